/*
 * Shows salary advances one status at a time and lets an owner, HR or finance user approve or
 * reject pending ones. A tab change or refresh runs _loadAdvances, which fills m_advances and
 * rebuilds the cards, while _loadAllStats fills the header figures. A card's button starts
 * _handleAdvance, which asks through AdvanceConfirmDialog, sends the decision and reloads both.
 * These coroutines can outlive the page, so after a wait they check that it still exists before
 * touching a member, and generation counters drop overtaken answers. m_busy and m_decided keep an
 * advance from being decided twice.
 */
#include "features/commission/presentation/advance_management_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/commission/data/payroll_repository.h"
#include "features/commission/presentation/commission_widgets.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key and its two wordings. The keys are repeated as plain literals wherever a
// text is looked up, so a renamed key has to be changed in both places; the compiler does not
// notice a mismatch.
const L10nTable advanceManagementTexts({
    {"amTitle", "Manage Advances", "Kelola Kasbon"},
    {"amDenied", "Access Denied", "Akses Ditolak"},
    {"amDeniedLine", "You do not have access to this page", "Anda tidak memiliki akses ke halaman ini"},
    {"amTotalPending", "Total pending: ", "Total pending: "},
    {"amNoPending", "No pending requests", "Tidak ada pengajuan menunggu"},
    {"amPending", "Pending", "Menunggu"},
    {"amApproved", "Approved", "Disetujui"},
    {"amRejected", "Rejected", "Ditolak"},
    {"amEmptyApproved", "No approved requests yet", "Belum ada pengajuan yang disetujui"},
    {"amEmptyRejected", "No rejected requests yet", "Belum ada pengajuan yang ditolak"},
    {"amEmptyPending", "No requests waiting for approval", "Tidak ada pengajuan menunggu persetujuan"},
    {"amPullToRefresh", "Pull to refresh", "Tarik ke bawah untuk refresh"},
    {"amRefresh", "Refresh", "Muat Ulang"},
    {"amRequestAmount", "Request Amount", "Jumlah Pengajuan"},
    {"amReason", "Reason", "Alasan"},
    {"amReject", "Reject", "Tolak"},
    {"amApprove", "Setujui", "Setujui"},
    {"amApprovedSnack", "Advance approved", "Pengajuan kasbon disetujui"},
    {"amRejectedSnack", "Advance rejected", "Pengajuan kasbon ditolak"},
    {"amConfirmApprove", "Setujui Pengajuan?", "Setujui Pengajuan?"},
    {"amConfirmReject", "Tolak Pengajuan?", "Tolak Pengajuan?"},
    {"amIrreversible", "Tindakan ini tidak dapat dibatalkan", "Tindakan ini tidak dapat dibatalkan"},
    {"amApproveInfo", "Kasbon akan dipotong dari gaji karyawan pada periode berikutnya.",
     "Kasbon akan dipotong dari gaji karyawan pada periode berikutnya."},
    {"amRejectReason", "Alasan Penolakan", "Alasan Penolakan"},
    {"amRejectHint", "Jelaskan alasan penolakan...", "Jelaskan alasan penolakan..."},
    {"amReasonRequired", "Alasan penolakan wajib diisi", "Alasan penolakan wajib diisi"},
    {"amCancel", "Batal", "Batal"},
    {"amDialogReject", "Tolak", "Tolak"},
});

QString amText(const char* key)
{
    return AppLocalizations::current().text(key);
}

constexpr QRgb kAmOrange = 0xFFF59E0B;
constexpr QRgb kAmGreen = 0xFF10B981;
constexpr QRgb kAmRed = 0xFFEF4444;

// A status other than "approved" or "rejected", even an empty one, falls through to the pending
// orange. amStatusKey falls back the same way, so colour and wording agree, but buildCard offers
// the buttons only when the status is exactly "pending".
QRgb amStatusColor(const QString& status)
{
    if (status == QLatin1String("approved"))
        return kAmGreen;
    if (status == QLatin1String("rejected"))
        return kAmRed;
    return kAmOrange;
}

const char* amStatusKey(const QString& status)
{
    if (status == QLatin1String("approved"))
        return "amApproved";
    if (status == QLatin1String("rejected"))
        return "amRejected";
    return "amPending";
}

AppIcon amStatusIcon(const QString& status)
{
    if (status == QLatin1String("approved"))
        return AppIcon::CheckCircle;
    if (status == QLatin1String("rejected"))
        return AppIcon::Close;
    return AppIcon::Clock;
}

// Month names come out in Indonesian whatever the app language is, so May reads "Mei".
QString amCreatedText(const QDateTime& time)
{
    return QLocale(QStringLiteral("id")).toString(time.toLocalTime(), QStringLiteral("dd MMM yyyy, HH:mm"));
}

// The outlined form has 8 px of vertical padding plus a 1 px border, the filled one 9 px and no
// border, so both take 9 px above and below the text and line up side by side.
QString amButtonStyle(QRgb color, bool filled)
{
    const QString c = AppTheme::colorName(color);
    if (filled)
        return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; "
                              "padding: 9px 14px; font-weight: 600; } QPushButton:disabled { background: #D1D5DB; }")
            .arg(c);
    return QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; border-radius: 10px; "
                          "padding: 8px 14px; font-weight: 600; } QPushButton:disabled { color: #9CA3AF; "
                          "border-color: #D1D5DB; }")
        .arg(c);
}

} // namespace

// ---- AdvanceConfirmDialog

AdvanceConfirmDialog::AdvanceConfirmDialog(const SalaryAdvance& advance, const QString& action, QWidget* parent)
    : QDialog(parent), m_action(action)
{
    // Whatever is not "reject" gets the approval form. _handleConfirm makes the same split, so the
    // reason field exists in just the case where it is read.
    const bool reject = action == QLatin1String("reject");
    const QRgb color = reject ? kAmRed : kAmGreen;
    const QString title = amText(reject ? "amConfirmReject" : "amConfirmApprove");
    setObjectName(QStringLiteral("advanceConfirmDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);

    auto* icon = new QLabel(this);
    icon->setPixmap(appIconBadge(reject ? AppIcon::Close : AppIcon::CheckCircle, QColor::fromRgba(color), 64));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* heading = commission_ui::text(title, 19, 700, AppColors::textPrimary, this);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    if (reject) {
        QLabel* warning = commission_ui::text(amText("amIrreversible"), 13, 500, kAmRed, this);
        warning->setAlignment(Qt::AlignCenter);
        column->addWidget(warning);
    }

    // Who and how much.
    auto* who = new QFrame(this);
    // The object name ties the style to this one frame: QLabel derives from QFrame, so a bare
    // QFrame selector would paint the labels inside as well.
    who->setObjectName(QStringLiteral("requesterBox"));
    who->setStyleSheet(QStringLiteral("QFrame#requesterBox { background: #F9FAFB; border-radius: 12px; }"));
    auto* whoRow = new QHBoxLayout(who);
    whoRow->addWidget(commission_ui::avatar(advance.avatarLetter(), QColor::fromRgba(color), who, false));
    auto* whoText = new QVBoxLayout;
    // Cut, not grown: a long name would widen the dialog past a small till's screen, its buttons with it.
    QLabel* name = commission_ui::elidedText(advance.displayName(), 15, 700, AppColors::textPrimary, who);
    name->setObjectName(QStringLiteral("dialogName"));
    whoText->addWidget(name);
    QLabel* amount = commission_ui::text(CurrencyFormatter::format(advance.amount), 16, 800, color, who);
    amount->setObjectName(QStringLiteral("dialogAmount"));
    whoText->addWidget(amount);
    whoRow->addLayout(whoText, 1);
    column->addWidget(who);

    if (reject) {
        auto* label = new QLabel(amText("amRejectReason") + QStringLiteral(" <span style=\"color:#EF4444\">*</span>"),
                                 this);
        label->setTextFormat(Qt::RichText);
        column->addWidget(label);
        m_reasonField = new QPlainTextEdit(this);
        m_reasonField->setObjectName(QStringLiteral("rejectReasonField"));
        m_reasonField->setPlaceholderText(amText("amRejectHint"));
        m_reasonField->setAccessibleName(amText("amRejectReason"));
        m_reasonField->setTabChangesFocus(true);
        // Room for three lines of text plus 20 px: a line spacing of 16 px gives 3 * 16 + 20 = 68
        // px.
        m_reasonField->setFixedHeight(m_reasonField->fontMetrics().lineSpacing() * 3 + 20);
        label->setBuddy(m_reasonField);
        column->addWidget(m_reasonField);
        m_reasonError = commission_ui::text(amText("amReasonRequired"), 12, 500, kAmRed, this);
        m_reasonError->setObjectName(QStringLiteral("reasonError"));
        m_reasonError->setPixmap(QPixmap());
        m_reasonError->hide();
        column->addWidget(m_reasonError);
        // Takes the error away as soon as the field holds something, even a lone space.
        // _handleConfirm trims the text first, so a reason of spaces alone brings the error back
        // on the next press.
        connect(m_reasonField, &QPlainTextEdit::textChanged, this, [this] {
            if (m_showReasonError && !m_reasonField->toPlainText().isEmpty())
                setReasonError(false);
        });
        setReasonError(false);
    } else {
        QLabel* info = commission_ui::text(amText("amApproveInfo"), 13, 400, AppColors::textPrimary, this);
        info->setObjectName(QStringLiteral("approveInfo"));
        info->setWordWrap(true);
        info->setStyleSheet(info->styleSheet() + QStringLiteral("background: #ECFDF5; border-radius: 10px; padding: 10px;"));
        column->addWidget(info);
    }

    auto* buttons = new QHBoxLayout;
    m_cancelButton = new QPushButton(amText("amCancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(m_cancelButton);
    m_actionButton = new QPushButton(appIcon(reject ? AppIcon::Close : AppIcon::Check, Qt::white, 18),
                                     amText(reject ? "amDialogReject" : "amApprove"), this);
    m_actionButton->setObjectName(QStringLiteral("actionButton"));
    m_actionButton->setStyleSheet(amButtonStyle(color, true));
    buttons->addWidget(m_cancelButton, 1);
    buttons->addWidget(m_actionButton, 1);
    column->addLayout(buttons);
    // QDialog::reject means closing without a decision here. The "reject" action is something
    // else: it goes through _handleConfirm and ends in accept, as an approval does.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_actionButton, &QPushButton::clicked, this, &AdvanceConfirmDialog::_handleConfirm);
}

// Keeps the flag, the message and the field's border in step. The flag lets the textChanged
// handler skip the restyling while no error is up. Without a reason field, as in an approval, only
// the flag is set.
void AdvanceConfirmDialog::setReasonError(bool shown)
{
    m_showReasonError = shown;
    if (!m_reasonField)
        return;
    m_reasonError->setVisible(shown);
    m_reasonField->setStyleSheet(shown ? QStringLiteral("QPlainTextEdit { border: 2px solid #EF4444; border-radius: 8px; }")
                                       : QStringLiteral("QPlainTextEdit { border: 1px solid #E5E7EB; border-radius: 8px; }"));
}

// Stores the decision before accept, because _handleAdvance gets it from the dialog once that has
// been answered. A rejection whose trimmed reason is empty stops here with the error shown and the
// dialog still open; "  late  " is kept as "late".
void AdvanceConfirmDialog::_handleConfirm()
{
    if (m_action == QLatin1String("reject")) {
        const QString reason = m_reasonField->toPlainText().trimmed();
        if (reason.isEmpty()) {
            setReasonError(true);
            return;
        }
        m_decision = AdvanceDecision{true, reason};
    } else {
        m_decision = AdvanceDecision{true, std::nullopt};
    }
    accept();
}

// ---- AdvanceManagementScreen

AdvanceManagementScreen::AdvanceManagementScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AdvanceManagementScreen"));
    setWindowTitle(amText("amTitle"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new QStackedWidget(this);
    // The order fixes the indexes applyUser switches between: 0 for the denied page, 1 for the
    // real one. Both are built even for a user without access, so the labels refreshHeader writes
    // to exist in either case.
    m_root->addWidget(buildDenied());
    m_root->addWidget(buildPage());
    layout->addWidget(m_root);

    auto* refresh = makeHeaderIconButton(AppIcon::Refresh, amText("amRefresh"), this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    PageHeader::of(this)->addAction(refresh);
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_allowed)
            _refresh();
    });
    // The shortcut does not depend on the button being visible, so it needs its own m_allowed test
    // to keep a denied user from starting a load.
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] {
        if (m_allowed)
            _refresh();
    });

    // Comes last because applyUser switches m_root and writes to labels made in buildPage. The
    // direct call settles the first state; the listener covers a change of user while the page is
    // open.
    m_container.listen(currentUserProvider, this, [this] { applyUser(); });
    applyUser();
}

bool AdvanceManagementScreen::allowed(const std::optional<User>& user)
{
    return user && (user->isOwner() || user->isHr() || user->isFinance());
}

void AdvanceManagementScreen::applyUser()
{
    m_allowed = allowed(m_container.read(currentUserProvider));
    for (QToolButton* b : findChildren<QToolButton*>(QStringLiteral("refreshButton")))
        b->setVisible(m_allowed);
    m_root->setCurrentIndex(m_allowed ? 1 : 0);
    // Nothing is asked of the back office for a user the page is not for.
    if (m_allowed && !m_started) {
        // Makes the first load happen once: a later change of user only switches the pages and
        // redraws. The two loads are not awaited; a QCoro task starts running at the call and goes
        // on by itself when the returned object is dropped.
        m_started = true;
        _loadAllStats();
        _loadAdvances();
    }
    refreshView();
}

QWidget* AdvanceManagementScreen::buildDenied()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("advanceDenied"));
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    auto* icon = new QLabel(page);
    icon->setPixmap(appIconPixmap(AppIcon::Lock, QColor::fromRgba(AppColors::hint), 72));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* title = commission_ui::text(amText("amDenied"), 19, 700, AppColors::textPrimary, page);
    title->setObjectName(QStringLiteral("deniedTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* line = commission_ui::text(amText("amDeniedLine"), 14, 400, AppColors::textSecondary, page);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch();
    return page;
}

QWidget* AdvanceManagementScreen::buildPage()
{
    auto* page = new QWidget();
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, subtitle and the three counts.
    auto* header = new QFrame(page);
    header->setObjectName(QStringLiteral("advanceHeader"));
    header->setStyleSheet(QStringLiteral("QFrame#advanceHeader { background: %1; }")
                              .arg(AppTheme::colorName(AppColors::primary)));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 16, 20, 16);
    auto* titleRow = new QHBoxLayout;
    auto* wallet = new QLabel(header);
    wallet->setPixmap(appIconPixmap(AppIcon::Wallet, Qt::white, 32));
    titleRow->addWidget(wallet);
    auto* titles = new QVBoxLayout;
    titles->addWidget(commission_ui::text(amText("amTitle"), 20, 700, 0xFFFFFFFF, header));
    m_subtitle = commission_ui::text(QString(), 13, 400, 0xFFECFDF5, header);
    m_subtitle->setObjectName(QStringLiteral("advanceSubtitle"));
    titles->addWidget(m_subtitle);
    titleRow->addLayout(titles, 1);
    headerColumn->addLayout(titleRow);
    auto* tiles = new QHBoxLayout;
    // Builds one tile and returns its count label, which refreshHeader fills later. The name
    // serves as object name and as style selector, so it has to be different for each tile. A 10
    // px square with a 5 px radius makes the dot round.
    auto makeTile = [header, tiles](const char* key, QRgb color, const QString& name) {
        auto* tile = new QFrame(header);
        tile->setObjectName(name);
        tile->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255,255,255,0.16); border-radius: 12px; }")
                                .arg(name));
        auto* row = new QHBoxLayout(tile);
        auto* dot = new QLabel(tile);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(AppTheme::colorName(color)));
        row->addWidget(dot);
        row->addWidget(commission_ui::text(amText(key), 13, 500, 0xFFFFFFFF, tile), 1);
        QLabel* count = commission_ui::text(QStringLiteral("0"), 18, 700, 0xFFFFFFFF, tile);
        count->setObjectName(QStringLiteral("tileCount"));
        row->addWidget(count);
        tiles->addWidget(tile, 1);
        return count;
    };
    m_pendingTile = makeTile("amPending", kAmOrange, QStringLiteral("pendingTile"));
    m_approvedTile = makeTile("amApproved", kAmGreen, QStringLiteral("approvedTile"));
    m_rejectedTile = makeTile("amRejected", kAmRed, QStringLiteral("rejectedTile"));
    headerColumn->addLayout(tiles);
    column->addWidget(header);

    // Tabs.
    m_tabs = new QTabBar(page);
    m_tabs->setObjectName(QStringLiteral("advanceTabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    // The tabs must stand in the order of _statuses, because selectTab uses the tab number as an
    // index into it.
    m_tabs->addTab(amText("amPending"));
    m_tabs->addTab(amText("amApproved"));
    m_tabs->addTab(amText("amRejected"));
    m_pendingPill = commission_ui::pill(QStringLiteral("0"), QColor::fromRgba(kAmOrange), m_tabs, true);
    m_pendingPill->setObjectName(QStringLiteral("pendingPill"));
    m_tabs->setTabButton(0, QTabBar::RightSide, m_pendingPill);
    m_pendingPill->hide();
    // Connected after the tabs are in: adding the first tab to an empty QTabBar already emits
    // currentChanged, which would call selectTab before the body below exists.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
    column->addWidget(m_tabs);

    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableAdvances"), page);
    column->addWidget(m_unreadableLabel);

    // Body.
    m_body = new QStackedWidget(page);
    // refreshView picks these pages by index: 0 the busy page, 1 the empty view, 2 the card list
    // added at the end. A page inserted in between means renumbering there.
    m_body->addWidget(makeBusyPage(amText("amTitle")));
    m_body->addWidget(buildEmptyView());
    auto* scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("advanceList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget(scroll);
    auto* hostLayout = new QVBoxLayout(m_cardsHost);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(12);
    hostLayout->addLayout(m_cardsLayout);
    // The stretch sits outside m_cardsLayout. It keeps a short list at the top, and rebuildCards
    // can empty that layout completely without losing it.
    hostLayout->addStretch();
    scroll->setWidget(m_cardsHost);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);
    return page;
}

// Icon and message stay blank here, since they depend on the selected tab; refreshView fills them.
QWidget* AdvanceManagementScreen::buildEmptyView()
{
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("advanceEmpty"));
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    m_emptyIcon = new QLabel(page);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyIcon);
    m_emptyMessage = commission_ui::text(QString(), 15, 600, AppColors::textPrimary, page);
    m_emptyMessage->setObjectName(QStringLiteral("emptyMessage"));
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyMessage);
    QLabel* pull = commission_ui::text(amText("amPullToRefresh"), 13, 400, AppColors::textSecondary, page);
    pull->setAlignment(Qt::AlignCenter);
    column->addWidget(pull);
    auto* again = new QPushButton(amText("amRefresh"), page);
    again->setObjectName(QStringLiteral("emptyRefreshButton"));
    AppTheme::markTextButton(again);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch();
    connect(again, &QPushButton::clicked, this, [this] { _refresh(); });
    return page;
}

// Draws one advance from its data and the present state of m_busy and m_decided. A card is not
// updated afterwards, so a change to either set shows on the buttons only after rebuildCards.
QWidget* AdvanceManagementScreen::buildCard(const SalaryAdvance& advance, int index, QWidget* parent)
{
    QFrame* card = commission_ui::card(parent, QStringLiteral("advanceCard"));
    card->setProperty("advanceId", advance.id);
    card->setProperty("index", index);
    const QRgb color = amStatusColor(advance.status);
    auto* column = new QVBoxLayout(card);
    // No margin at the top and sides lets the colour band reach the card's edges; the inner layout
    // puts 16 px back for the rest.
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(10);
    // The status colour tints the top band.
    auto* band = new QFrame(card);
    band->setFixedHeight(6);
    band->setStyleSheet(QStringLiteral("background: %1; border-top-left-radius: 14px; border-top-right-radius: 14px;")
                            .arg(AppTheme::colorName(color)));
    column->addWidget(band);

    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(10);
    auto* top = new QHBoxLayout;
    QLabel* avatar = commission_ui::avatar(advance.avatarLetter(), QColor::fromRgba(AppColors::primary), card, false);
    avatar->setObjectName(QStringLiteral("advanceAvatar"));
    top->addWidget(avatar);
    auto* names = new QVBoxLayout;
    QLabel* name = commission_ui::elidedText(advance.displayName(), 15, 700, AppColors::textPrimary, card);
    name->setObjectName(QStringLiteral("advanceName"));
    names->addWidget(name);
    auto* timeRow = new QHBoxLayout;
    auto* clock = new QLabel(card);
    clock->setPixmap(appIconPixmap(AppIcon::Clock, QColor::fromRgba(AppColors::hint), 14));
    timeRow->addWidget(clock);
    QLabel* created = commission_ui::text(amCreatedText(advance.createdAt), 12, 400, AppColors::textSecondary, card);
    created->setObjectName(QStringLiteral("advanceCreated"));
    timeRow->addWidget(created, 1);
    names->addLayout(timeRow);
    top->addLayout(names, 1);
    QLabel* badge = commission_ui::pill(amText(amStatusKey(advance.status)), QColor::fromRgba(color), card);
    badge->setObjectName(QStringLiteral("advanceBadge"));
    badge->setProperty("statusColor", QColor::fromRgba(color).name());
    top->addWidget(badge, 0, Qt::AlignTop);
    inner->addLayout(top);

    auto* amountBox = new QFrame(card);
    amountBox->setObjectName(QStringLiteral("amountBox"));
    amountBox->setStyleSheet(QStringLiteral("QFrame#amountBox { background: #F9FAFB; border-radius: 10px; }"));
    auto* amountRow = new QHBoxLayout(amountBox);
    auto* money = new QLabel(amountBox);
    money->setPixmap(appIconPixmap(AppIcon::Payment, QColor::fromRgba(AppColors::primary), 20));
    amountRow->addWidget(money);
    amountRow->addWidget(commission_ui::text(amText("amRequestAmount"), 13, 400, AppColors::textSecondary, amountBox), 1);
    QLabel* amount = commission_ui::text(CurrencyFormatter::format(advance.amount), 16, 700, AppColors::textPrimary,
                                         amountBox);
    amount->setObjectName(QStringLiteral("advanceAmount"));
    amountRow->addWidget(amount);
    inner->addWidget(amountBox);

    if (!advance.reason.isEmpty()) {
        auto* reasonBox = new QFrame(card);
        reasonBox->setObjectName(QStringLiteral("reasonBox"));
        reasonBox->setStyleSheet(QStringLiteral("QFrame#reasonBox { background: #F9FAFB; border-radius: 10px; }"));
        auto* reasonColumn = new QVBoxLayout(reasonBox);
        auto* reasonTitle = new QHBoxLayout;
        auto* notes = new QLabel(reasonBox);
        notes->setPixmap(appIconPixmap(AppIcon::EventNote, QColor::fromRgba(AppColors::textSecondary), 16));
        reasonTitle->addWidget(notes);
        reasonTitle->addWidget(commission_ui::text(amText("amReason"), 12, 600, AppColors::textSecondary, reasonBox), 1);
        reasonColumn->addLayout(reasonTitle);
        QLabel* reason = commission_ui::text(advance.reason, 14, 400, AppColors::textPrimary, reasonBox);
        reason->setObjectName(QStringLiteral("advanceReason"));
        reason->setWordWrap(true);
        reasonColumn->addWidget(reason);
        inner->addWidget(reasonBox);
    }

    if (advance.status == QLatin1String("pending")) {
        // m_busy covers an advance whose dialog or request is open, m_decided one that is settled
        // but still in the list. Both buttons are disabled together, so an approval and a
        // rejection of the same advance cannot overlap.
        const bool busy = m_busy.contains(advance.id) || m_decided.contains(advance.id);
        auto* actions = new QHBoxLayout;
        auto* reject = new QPushButton(appIcon(AppIcon::Close, QColor::fromRgba(kAmRed), 18), amText("amReject"), card);
        reject->setObjectName(QStringLiteral("rejectButton"));
        reject->setStyleSheet(amButtonStyle(kAmRed, false));
        auto* approve = new QPushButton(appIcon(AppIcon::Check, Qt::white, 18), amText("amApprove"), card);
        approve->setObjectName(QStringLiteral("approveButton"));
        approve->setStyleSheet(amButtonStyle(kAmGreen, true));
        reject->setEnabled(!busy);
        approve->setEnabled(!busy);
        actions->addWidget(reject, 1);
        actions->addWidget(approve, 1);
        inner->addLayout(actions);
        // Each handler holds its own copy of the advance. A reload can replace m_advances while
        // the dialog is open, so a reference into the list would not last.
        connect(reject, &QPushButton::clicked, this, [this, advance] { _handleAdvance(advance, QStringLiteral("reject")); });
        connect(approve, &QPushButton::clicked, this,
                [this, advance] { _handleAdvance(advance, QStringLiteral("approve")); });
    }
    column->addLayout(inner);
    return card;
}

// Replaces all cards from m_advances. takeAt hands over the layout item, and deleting that does
// not delete the widget, so the two are released separately. The widget goes through deleteLater
// because a click on one of its buttons can lead here, and that button must outlive its own
// signal; hide keeps the old card out of sight until then.
void AdvanceManagementScreen::rebuildCards()
{
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < m_advances.size(); ++i)
        m_cardsLayout->addWidget(buildCard(m_advances[i], i, m_cardsHost));
}

QList<QWidget*> AdvanceManagementScreen::cards() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        if (QWidget* w = m_cardsLayout->itemAt(i)->widget())
            out.append(w);
    return out;
}

// The order of the tests matters: no access beats loading, and loading beats the earlier list,
// which may still be in m_advances. A reload without the spinner leaves m_isLoading alone, so the
// present list or empty view stays up.
AdvanceManagementScreen::View AdvanceManagementScreen::view() const
{
    if (!m_allowed)
        return View::Denied;
    if (m_isLoading)
        return View::Spinner;
    return m_advances.isEmpty() ? View::Empty : View::List;
}

QString AdvanceManagementScreen::subtitle() const
{
    return m_subtitle->text();
}

// The total decides the subtitle, the count decides the pill. Pending advances of 500,000 and
// 250,000 give a subtitle with 750,000 and a pill with 2; with none, the pill disappears while the
// tile keeps showing 0.
void AdvanceManagementScreen::refreshHeader()
{
    m_subtitle->setText(m_totalPendingAmount > 0
                            ? amText("amTotalPending") + CurrencyFormatter::format(m_totalPendingAmount)
                            : amText("amNoPending"));
    m_pendingTile->setText(QString::number(m_pendingCount));
    m_approvedTile->setText(QString::number(m_approvedCount));
    m_rejectedTile->setText(QString::number(m_rejectedCount));
    m_pendingPill->setText(QString::number(m_pendingCount));
    m_pendingPill->setVisible(m_pendingCount > 0);
}

void AdvanceManagementScreen::refreshView()
{
    refreshHeader();
    switch (view()) {
    case View::Denied: return;
    case View::Spinner: m_body->setCurrentIndex(0); break;
    case View::Empty: m_body->setCurrentIndex(1); break;
    case View::List: m_body->setCurrentIndex(2); break;
    }
    showUnreadable(m_unreadableLabel, QStringLiteral("kasbon"), m_unreadable);
    // Starts from the pending look and changes it for the other two tabs. This is done even while
    // the list shows, so the empty view is right whenever it comes up.
    QRgb color = kAmOrange;
    AppIcon icon = AppIcon::Inventory;
    const char* key = "amEmptyPending";
    if (m_selectedStatus == QLatin1String("approved")) {
        color = kAmGreen;
        icon = AppIcon::CheckCircle;
        key = "amEmptyApproved";
    } else if (m_selectedStatus == QLatin1String("rejected")) {
        color = kAmRed;
        icon = AppIcon::Close;
        key = "amEmptyRejected";
    }
    m_emptyIcon->setPixmap(appIconBadge(icon, QColor::fromRgba(color), 80));
    m_emptyMessage->setText(amText(key));
}

void AdvanceManagementScreen::showError(const QString& text)
{
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(text, SnackBarKind::Error);
}

// Serves both a click, arriving through currentChanged, and a call from code. A call with 2 while
// the bar stands at 0 only moves the bar; the signal then re-enters with bar and index equal, sets
// the status and loads, so there is one load. An index out of range, or the status already shown,
// is ignored.
void AdvanceManagementScreen::selectTab(int index)
{
    if (index < 0 || index >= _statuses.size() || _statuses[index] == m_selectedStatus)
        return;
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index);  // comes back here through currentChanged
        return;
    }
    m_selectedStatus = _statuses[index];
    _loadAdvances(true);
}

QCoro::Task<> AdvanceManagementScreen::_loadAdvances(bool showLoading)
{
    // self tells after the wait whether the page survived it, alive whether the container did.
    QPointer<AdvanceManagementScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    // Taking a number also retires a load still under way: if load 1 is waiting when load 2
    // starts, load 1 finds 2 in the counter and leaves. It does not clear m_isLoading on the way
    // out, because the spinner then belongs to the newer load.
    const int generation = ++m_loadGeneration;
    if (showLoading) {
        m_isLoading = true;
        refreshView();
    }
    const QString status = m_selectedStatus;
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    auto task = repository->getAllAdvances(status);
    const Result<RecordList<SalaryAdvance>> result = co_await std::move(task);
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    // A newer load (another tab, a refresh) answers for the page now.
    if (generation != m_loadGeneration)
        co_return;
    // A failed load leaves m_advances and m_decided as they were, so an advance decided a moment
    // ago stays blocked.
    if (!result) {
        showError(result.error());
    } else {
        m_advances = *result;
        m_unreadable = result->unreadable;
        // The fresh list replaces the one the blocks were for, so they can go. This has to precede
        // rebuildCards, which reads m_decided for the buttons.
        m_decided.clear();
        rebuildCards();
    }
    // Reached after success and failure alike, or an error would leave the spinner up.
    m_isLoading = false;
    refreshView();
}

// Gets the counts by reading the three lists one after the other, since m_advances holds only the
// selected status. Between the waits only locals are used, with the repository held by its shared
// pointer, so a single check of the page after the last answer is enough.
QCoro::Task<> AdvanceManagementScreen::_loadAllStats()
{
    QPointer<AdvanceManagementScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    const int generation = ++m_statsGeneration;
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    auto pendingTask = repository->getAllAdvances(QStringLiteral("pending"));
    const Result<RecordList<SalaryAdvance>> pending = co_await std::move(pendingTask);
    auto approvedTask = repository->getAllAdvances(QStringLiteral("approved"));
    const Result<RecordList<SalaryAdvance>> approved = co_await std::move(approvedTask);
    auto rejectedTask = repository->getAllAdvances(QStringLiteral("rejected"));
    const Result<RecordList<SalaryAdvance>> rejected = co_await std::move(rejectedTask);
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    // Figures read since (after a decision) are the newer ones.
    if (generation != m_statsGeneration)
        co_return;
    // A read that failed counts as 0 and shows no message; the other figures are still taken.
    m_pendingCount = pending ? int(pending->size()) : 0;
    m_approvedCount = approved ? int(approved->size()) : 0;
    m_rejectedCount = rejected ? int(rejected->size()) : 0;
    double total = 0;
    if (pending)
        for (const SalaryAdvance& advance : *pending)
            total += advance.amount;
    m_totalPendingAmount = total;
    refreshHeader();
}

// Reloads the list without the spinner, then the figures. The page may be destroyed during the
// first wait, so self has to be tested before another member function is called.
QCoro::Task<> AdvanceManagementScreen::_refresh()
{
    QPointer<AdvanceManagementScreen> self(this);
    auto load = _loadAdvances(false);
    co_await std::move(load);
    if (!self)
        co_return;
    auto stats = _loadAllStats();
    co_await std::move(stats);
}

// Takes one advance from the click to the reload. Both parameters are taken by value: the cards
// are rebuilt before the first wait, which dooms the clicked button, and the handler's captures go
// with it.
QCoro::Task<> AdvanceManagementScreen::_handleAdvance(SalaryAdvance advance, QString action)
{
    if (m_busy.contains(advance.id) || m_decided.contains(advance.id))
        co_return;
    QPointer<AdvanceManagementScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    // Blocked before the dialog opens, so the guard above holds through the question and the
    // request. The cancelled and failed paths below take the id out again, or the buttons would
    // stay disabled.
    m_busy.insert(advance.id);
    rebuildCards();
    auto* dialog = new AdvanceConfirmDialog(advance, action, this);
    auto readDecision = [](AdvanceConfirmDialog& d) { return d.decision(); };
    auto asking = showDialog(dialog, readDecision);
    const std::optional<AdvanceDecision> decision = co_await std::move(asking);
    if (!self)
        co_return;
    // No decision and an unconfirmed one both mean the user backed out: nothing is sent and the
    // buttons come back.
    if (!decision || !decision->confirmed) {
        m_busy.remove(advance.id);
        rebuildCards();
        co_return;
    }
    const std::optional<QString> reason =
        action == QLatin1String("reject") ? decision->rejectionReason : std::optional<QString>();
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    // Kept in a local because outcomeUnknown is asked after the call, to tell a plain failure from
    // one that may have taken effect.
    const KeyedWrite write;
    // Taken while the page still exists. afterBooking runs before the page is checked, since an
    // approval counts even if the page was closed meanwhile, and reading m_container then could
    // touch a destroyed object. alive goes along because the container may have ended too.
    ProviderContainer& container = m_container;
    auto task = repository->handleAdvance(advance.id, action, reason, write);
    const VoidResult result = co_await std::move(task);
    // An approval lends the cash: it is in the books.
    afterBooking(container, alive, action == QLatin1String("approve") && (result || write.outcomeUnknown()));
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    if (!result) {
        m_busy.remove(advance.id);
        rebuildCards();
        showError(result.error());
        // The back office may have decided it before the answer was lost: the lists and figures
        // show the advance as it now stands, not as still waiting.
        if (write.outcomeUnknown()) {
            _loadAdvances(false);
            _loadAllStats();
        }
        co_return;
    }
    // The block passes from m_busy to m_decided without a gap. The cards need no rebuild here, as
    // their buttons were already disabled when the id entered m_busy.
    m_busy.remove(advance.id);
    m_decided.insert(advance.id);
    const bool approved = action == QLatin1String("approve");
    SnackBarOptions options;
    options.text = amText(approved ? "amApprovedSnack" : "amRejectedSnack");
    options.background = QColor::fromRgba(approved ? kAmGreen : kAmOrange);
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(options);
    // The decided advance stays blocked until the reload replaces the list.
    _loadAdvances(false);
    // Runs alongside the list reload. With 3 pending and 5 approved before, an approval gives 2
    // and 6 if nothing else has changed.
    _loadAllStats();
}
