/*
 * Shows one month's payroll records as cards, loads them page by page, and lets the user generate
 * payroll for a period and pay or delete a draft. Members hold the records, the page counter, the
 * footer state and the busy marks; refreshView() turns them into the visible page and button
 * states, and rebuildCards() makes the cards anew. Generating, paying and deleting run as
 * coroutines that mark themselves busy, ask in a dialog, send the request and reload through
 * _loadPayroll(true). The screen can be closed during a co_await, so its members may be touched
 * again only after checking that it still exists.
 */
#include "features/commission/presentation/payroll_dashboard_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/utils/currency_formatter.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/busy_page.h"
#include "core/widgets/unreadable_label.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "features/accounting/data/accounting_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/commission/data/payroll_repository.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/commission/models/commission_tier.h"
#include "features/commission/presentation/commission_settings_screen.h"
#include "features/commission/presentation/commission_widgets.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds the key, the English text and the Indonesian text. The numbered placeholders must
// stand in both languages, as the code fills them by number: in pdPenalty, %1 is the late count
// and %2 the absent count.
const L10nTable payrollDashboardTexts({
    {"pdTitle", "Payroll Dashboard", "Dashboard Payroll"},
    {"pdMonthHelp", "Select Payroll Month", "Pilih Bulan Payroll"},
    {"pdRangeHelp", "Select Payroll Period", "Pilih Periode Payroll"},
    {"pdGenerate", "Generate", "Generate"},
    {"pdGenerateNow", "Generate Now", "Generate Sekarang"},
    {"pdEmptyTitle", "No payroll data", "Belum ada data payroll"},
    {"pdEmptyLine", "Please generate payroll for this month", "Silakan generate payroll untuk bulan ini"},
    {"pdGenerated", "Payroll generated successfully", "Payroll berhasil digenerate"},
    {"pdPayTitle", "Confirm Payment", "Konfirmasi Pembayaran"},
    {"pdPayQuestion", "Mark salary for %1 as paid?", "Tandai gaji untuk %1 sebagai sudah dibayar?"},
    {"pdCancel", "Batal", "Batal"},
    {"pdPay", "Pay", "Bayar"},
    {"pdDeleteTitle", "Delete Draft Payroll?", "Hapus Draft Payroll?"},
    {"pdDeleteText", "This action cannot be undone. Linked advances will be returned to unpaid status.",
     "Tindakan ini tidak dapat dibatalkan. Advance yang terkait akan dikembalikan ke status belum terbayar."},
    {"pdDelete", "Delete", "Hapus"},
    {"pdDeleteDraft", "Delete Draft", "Hapus Draft"},
    {"pdNoPosition", "No Position", "No Position"},
    {"pdWorkDays", "Work Days", "Hari Kerja"},
    {"pdPresent", "Present", "Hadir"},
    {"pdLate", "Late", "Telat"},
    {"pdAbsent", "Absent", "Absen"},
    {"pdBaseSalary", "Base Salary", "Gaji Pokok"},
    {"pdCommissions", "Commissions", "Komisi"},
    {"pdDeductions", "Total Deductions", "Total Potongan"},
    {"pdPenalty", "Incl. penalties: %1 Late, %2 Absent", "Termasuk denda: %1x Telat, %2x Absen"},
    {"pdTakeHome", "Take Home Pay", "Take Home Pay"},
    {"pdTierSettings", "Commission Settings", "Pengaturan Komisi"},
    {"pdLoadMore", "Load more", "Muat lebih banyak"},
    {"pdLoadingMore", "Loading...", "Memuat..."},
    {"pdLoadFailed", "Failed to load. Try again", "Gagal memuat. Coba lagi"},
    {"pdNoMore", "No more data", "Tidak ada data lagi"},
    {"pdRefresh", "Refresh", "Muat Ulang"},
    {"pdMonth", "Payroll month", "Bulan payroll"},
});

QString pdText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// These are 0xAARRGGBB values, so the leading FF makes them opaque.
constexpr QRgb kPdGreen = 0xFF10B981;
constexpr QRgb kPdAmber = 0xFFF59E0B;
constexpr QRgb kPdRed = 0xFFEF4444;

// The month is kept as text such as "2025-03". The same form goes to the repository and is
// compared in _chooseMonth() to see whether the month has changed.
QString pdMonthOf(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

// Turns "2025-03" into 1 March 2025. A text that gives no valid date yields today instead, so
// callers have a real date to work with.
QDate pdFirstDayOf(const QString& month)
{
    const QDate date = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date : appClock().now().date();
}

} // namespace

namespace payroll_text {

// The tier is added only when the record names one, giving for instance "Commissions (Gold 5%)"
// for a tier called Gold. Both values go into one arg() call, so a "%2" inside a tier name is not
// taken for a placeholder.
QString commissionLabel(const Payroll& record)
{
    QString label = pdText("pdCommissions");
    if (!record.appliedTierName.isEmpty())
        label += QStringLiteral(" (%1 %2%)").arg(record.appliedTierName, decimalTextWithPoint(record.commissionRate));
    return label;
}

// Returns an empty text when there is neither a late nor an absent day, and the card then leaves
// the line out. With 3 late and 0 absent both counts are still shown.
QString penaltyLine(const Payroll& record)
{
    if (record.totalLate <= 0 && record.totalAbsent <= 0)
        return {};
    return pdText("pdPenalty").arg(record.totalLate).arg(record.totalAbsent);
}

// The year is written once, after the end date, as in "01 Jan - 31 Jan 2025".
QString period(const Payroll& record)
{
    const QLocale english = AppLocalizations::dateFormatterLocale();
    return english.toString(record.startDate.date(), QStringLiteral("dd MMM")) + QStringLiteral(" - ")
           + english.toString(record.endDate.date(), QStringLiteral("dd MMM yyyy"));
}

// The title follows the language of the app, whereas period() uses the locale set for formatted
// dates.
QString monthTitle(const QString& month)
{
    const QLocale locale(AppLocalizations::current().localeName());
    return locale.toString(pdFirstDayOf(month), QStringLiteral("MMMM yyyy"));
}

} // namespace payroll_text

PayrollDashboardScreen::PayrollDashboardScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_selectedMonth(pdMonthOf(appClock().now().date()))
{
    setObjectName(QStringLiteral("PayrollDashboardScreen"));
    setWindowTitle(pdText("pdTitle"));
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _buildHeader(layout);
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadablePayroll"), this);
    layout->addWidget(m_unreadableLabel);

    m_stack = new QStackedWidget(this);
    // refreshView() uses int(view()) as the page index, so the pages must be added in the order of
    // the View values: spinner, empty page, list. Another page put in between would shift the ones
    // after it.
    m_stack->addWidget(makeBusyPage(pdText("pdTitle")));
    m_stack->addWidget(_buildEmptyState());

    auto* scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("payrollList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget(scroll);
    auto* hostLayout = new QVBoxLayout(m_cardsHost);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    hostLayout->setSpacing(12);
    // The cards get a layout of their own inside the host's, so rebuildCards() can empty it
    // without touching the load button and the stretch below.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(12);
    hostLayout->addLayout(m_cardsLayout);
    m_loadMoreButton = new QPushButton(m_cardsHost);
    m_loadMoreButton->setObjectName(QStringLiteral("loadMoreButton"));
    AppTheme::markTextButton(m_loadMoreButton);
    hostLayout->addWidget(m_loadMoreButton, 0, Qt::AlignHCenter);
    hostLayout->addStretch();
    scroll->setWidget(m_cardsHost);
    m_stack->addWidget(scroll);
    layout->addWidget(m_stack, 1);

    connect(m_loadMoreButton, &QPushButton::clicked, this, [this] {
        // These are the conditions under which refreshView() enables the button. A failed page
        // passes the check, and as m_page did not move, the press asks for that same page again.
        if (m_footer != Footer::Loading && m_footer != Footer::NoMore && !m_refreshing)
            _loadPayroll(false);
    });
    auto* refresh = makeHeaderIconButton(AppIcon::Refresh, pdText("pdRefresh"), this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    PageHeader::of(this)->addAction(refresh);
    connect(refresh, &QToolButton::clicked, this, [this] { _loadPayroll(true); });
    auto* f5 = new QShortcut(QKeySequence::Refresh, this);
    connect(f5, &QShortcut::activated, this, [this] { _loadPayroll(true); });

    // The month title, the stack page and the buttons are set from the initial state first, which
    // needs all the widgets above to exist.
    refreshView();
    // The returned task is dropped on purpose here and in the click handlers: a QCoro coroutine
    // starts at once and runs on without its task object.
    _loadPayroll(true);
}

PayrollDashboardScreen::~PayrollDashboardScreen() = default;

void PayrollDashboardScreen::_buildHeader(QVBoxLayout* layout)
{
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("payrollHeader"));
    band->setStyleSheet(QStringLiteral("QFrame#payrollHeader { background: white; border-bottom: 1px solid %1; }")
                            .arg(AppTheme::colorName(AppColors::border)));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);

    m_monthButton = new QPushButton(band);
    m_monthButton->setObjectName(QStringLiteral("monthButton"));
    m_monthButton->setAccessibleName(pdText("pdMonth"));
    AppTheme::markFieldButton(m_monthButton);
    m_monthButton->setMinimumHeight(44);
    // The icon, month and arrow are child labels laid out inside the button. They do not take the
    // mouse press themselves, so a click on them still reaches the button.
    auto* monthRow = new QHBoxLayout(m_monthButton);
    monthRow->setContentsMargins(12, 0, 12, 0);
    auto* calendarIcon = new QLabel(m_monthButton);
    calendarIcon->setPixmap(appIconPixmap(AppIcon::Calendar, QColor::fromRgba(AppColors::primary), 20));
    m_monthLabel = commission_ui::text(QString(), 15, 600, AppColors::textPrimary, m_monthButton);
    m_monthLabel->setObjectName(QStringLiteral("monthLabel"));
    auto* arrow = commission_ui::text(QStringLiteral("\u25BE"), 14, 400, AppColors::textSecondary, m_monthButton);
    monthRow->addWidget(calendarIcon);
    monthRow->addWidget(m_monthLabel, 1);
    monthRow->addWidget(arrow);
    row->addWidget(m_monthButton, 1);
    connect(m_monthButton, &QPushButton::clicked, this, [this] { _chooseMonth(); });

    m_tierButton = new QToolButton(band);
    m_tierButton->setObjectName(QStringLiteral("tierSettingsButton"));
    m_tierButton->setIcon(appIcon(AppIcon::Growth, QColor::fromRgba(AppColors::primary)));
    m_tierButton->setIconSize(QSize(22, 22));
    m_tierButton->setFixedSize(44, 44);
    m_tierButton->setToolTip(pdText("pdTierSettings"));
    m_tierButton->setAccessibleName(pdText("pdTierSettings"));
    m_tierButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px; "
                                               "background: white; }")
                                    .arg(AppTheme::colorName(AppColors::border)));
    // The tier settings are for the roles the settings hub offers them to.
    m_tierButton->setVisible(canOpenTierSettings());
    row->addWidget(m_tierButton);
    connect(m_tierButton, &QToolButton::clicked, this, [this] { openTierSettings(); });
    // The signed-in user can change while the screen is open, so the button is shown or hidden
    // again on each change.
    m_container.listen(currentUserProvider, this, [this] { m_tierButton->setVisible(canOpenTierSettings()); });

    m_generateButton = new QPushButton(pdText("pdGenerate"), band);
    m_generateButton->setObjectName(QStringLiteral("generateButton"));
    m_generateButton->setIcon(appIcon(AppIcon::Settings, Qt::white, 18));
    m_generateButton->setMinimumHeight(44);
    row->addWidget(m_generateButton);
    connect(m_generateButton, &QPushButton::clicked, this, [this] { _generate(); });

    layout->addWidget(band);
}

QWidget* PayrollDashboardScreen::_buildEmptyState()
{
    // The page is made without a parent because QStackedWidget::addWidget() takes ownership of it
    // in the constructor.
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("payrollEmpty"));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* icon = new QLabel(page);
    icon->setPixmap(appIconBadge(AppIcon::Payment, QColor::fromRgba(AppColors::primary), 88));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = commission_ui::text(pdText("pdEmptyTitle"), 18, 700, AppColors::textPrimary, page);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* line = commission_ui::text(pdText("pdEmptyLine"), 14, 400, AppColors::textSecondary, page);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    auto* button = new QPushButton(pdText("pdGenerateNow"), page);
    // refreshButtons() finds this button by its name to switch it off together with the one in the
    // header, so the two names must stay the same.
    button->setObjectName(QStringLiteral("emptyGenerateButton"));
    column->addSpacing(12);
    column->addWidget(button, 0, Qt::AlignHCenter);
    // With one part of stretch above and two below, the content sits a little above the middle.
    column->addStretch(2);
    connect(button, &QPushButton::clicked, this, [this] { _generate(); });
    return page;
}

QWidget* PayrollDashboardScreen::_buildStatItem(const QString& label, qint64 value, QRgb color, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* number = commission_ui::text(QString::number(value), 18, 700, color, box);
    number->setObjectName(QStringLiteral("statValue"));
    number->setAlignment(Qt::AlignCenter);
    auto* caption = commission_ui::text(label, 12, 400, AppColors::textSecondary, box);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    column->addWidget(caption);
    return box;
}

// Makes one line of label and amount. The label is cut when space runs short, while the amount
// keeps its full text. A total gets larger type and a tinted box, and isNegative wins over isTotal
// when the colour is chosen.
QWidget* PayrollDashboardScreen::_buildInfoRow(const QString& label, const QString& value, QWidget* parent,
                                               bool isNegative, bool isTotal)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(isTotal ? 12 : 0, isTotal ? 10 : 0, isTotal ? 12 : 0, isTotal ? 10 : 0);
    auto* name = commission_ui::elidedText(label, isTotal ? 15 : 14, isTotal ? 700 : 400,
                                     isTotal ? AppColors::textPrimary : AppColors::textSecondary, row);
    name->setObjectName(QStringLiteral("infoLabel"));
    const QRgb valueColor = isNegative ? kPdRed : (isTotal ? AppColors::primary : AppColors::textPrimary);
    auto* amount = commission_ui::text(value, isTotal ? 19 : 14, isTotal ? 800 : 600, valueColor, row);
    amount->setObjectName(QStringLiteral("infoValue"));
    amount->setProperty("negative", isNegative);
    line->addWidget(name, 1);
    line->addWidget(amount);
    if (isTotal) {
        row->setObjectName(QStringLiteral("totalBox"));
        // The attribute makes a plain QWidget paint the background from its style sheet. The rule
        // goes by the name totalBox, so a total row must keep that name; the commission and
        // deduction rows can be renamed by the caller because they carry no such style.
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("QWidget#totalBox { background: #ECFDF5; border-radius: 10px; }"));
    }
    return row;
}

QWidget* PayrollDashboardScreen::_buildPayrollCard(const Payroll& record, QWidget* parent)
{
    QFrame* card = commission_ui::card(parent, QStringLiteral("payrollCard"));
    // refreshButtons() reads this id back to match a card with its entry in m_busyRecords.
    card->setProperty("recordId", record.id);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Identity.
    auto* identity = new QHBoxLayout;
    // The letter is the first character of the username in upper case, so "budi" gives "B". A
    // record without a user, or a user with an empty name, gets "?".
    const QString letter = record.user ? (record.user->username().isEmpty() ? QStringLiteral("?")
                                                                             : record.user->username().left(1).toUpper())
                                       : QStringLiteral("?");
    auto* avatar = commission_ui::avatar(letter, QColor::fromRgba(AppColors::primary), card);
    avatar->setObjectName(QStringLiteral("payrollAvatar"));
    identity->addWidget(avatar);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* name = commission_ui::elidedText(record.displayName(), 16, 700, AppColors::textPrimary, card);
    name->setObjectName(QStringLiteral("payrollName"));
    // The position stays unset when the record has no user or the user has no employee detail, and
    // the label then falls back to the "No Position" text.
    std::optional<QString> position;
    if (record.user && record.user->employeeDetail())
        position = record.user->employeeDetail()->position();
    auto* positionLabel = commission_ui::elidedText(position.value_or(pdText("pdNoPosition")), 13, 400,
                                              AppColors::textSecondary, card);
    positionLabel->setObjectName(QStringLiteral("payrollPosition"));
    auto* periodLabel = commission_ui::text(payroll_text::period(record), 12, 400, AppColors::hint, card);
    periodLabel->setObjectName(QStringLiteral("payrollPeriod"));
    names->addWidget(name);
    names->addWidget(positionLabel);
    names->addWidget(periodLabel);
    identity->addLayout(names, 1);
    // The badge shows the status text as it came, in upper case, but its colour depends on
    // isPaid() alone: whatever is not paid is amber.
    auto* badge = commission_ui::pill(record.status.toUpper(), QColor::fromRgba(record.isPaid() ? kPdGreen : kPdAmber),
                                      card);
    badge->setObjectName(QStringLiteral("statusBadge"));
    badge->setProperty("paid", record.isPaid());
    identity->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(identity);

    // Attendance figures.
    auto* stats = new QHBoxLayout;
    stats->addWidget(_buildStatItem(pdText("pdWorkDays"), record.totalWorkDays, AppColors::textPrimary, card), 1);
    stats->addWidget(_buildStatItem(pdText("pdPresent"), record.totalPresent, kPdGreen, card), 1);
    stats->addWidget(_buildStatItem(pdText("pdLate"), record.totalLate, kPdAmber, card), 1);
    stats->addWidget(_buildStatItem(pdText("pdAbsent"), record.totalAbsent, kPdRed, card), 1);
    column->addLayout(stats);

    // Amounts.
    column->addWidget(_buildInfoRow(pdText("pdBaseSalary"), CurrencyFormatter::format(record.baseSalary), card));
    // The commission row appears only for an amount above zero. The deduction row below is shown
    // for zero as well, in red and with a leading minus sign.
    if (record.commissions > 0) {
        QWidget* commission = _buildInfoRow(payroll_text::commissionLabel(record),
                                            CurrencyFormatter::format(record.commissions), card);
        commission->setObjectName(QStringLiteral("commissionRow"));
        column->addWidget(commission);
    }
    QWidget* deductions = _buildInfoRow(pdText("pdDeductions"),
                                        QStringLiteral("- ") + CurrencyFormatter::format(record.deductions), card, true);
    deductions->setObjectName(QStringLiteral("deductionRow"));
    column->addWidget(deductions);
    const QString penalty = payroll_text::penaltyLine(record);
    if (!penalty.isEmpty()) {
        auto* line = commission_ui::text(penalty, 12, 400, AppColors::textSecondary, card);
        line->setObjectName(QStringLiteral("penaltyLine"));
        line->setAlignment(Qt::AlignRight);
        column->addWidget(line);
    }
    column->addWidget(_buildInfoRow(pdText("pdTakeHome"), CurrencyFormatter::format(record.netSalary), card, false,
                                    true));

    // Actions of a draft.
    if (!record.isPaid()) {
        auto* actions = new QHBoxLayout;
        auto* remove = new QPushButton(appIcon(AppIcon::Delete, QColor::fromRgba(kPdRed), 18), pdText("pdDeleteDraft"),
                                       card);
        remove->setObjectName(QStringLiteral("deleteDraftButton"));
        remove->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1; "
                                             "border-radius: 10px; padding: 8px 14px; font-weight: 600; }"
                                             "QPushButton:disabled { color: #FCA5A5; border-color: #FCA5A5; }")
                                  .arg(AppTheme::colorName(kPdRed)));
        auto* pay = new QPushButton(appIcon(AppIcon::Check, Qt::white, 18), pdText("pdPay"), card);
        pay->setObjectName(QStringLiteral("payButton"));
        pay->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                          "border-radius: 10px; padding: 9px 14px; font-weight: 600; }"
                                          "QPushButton:disabled { background: #A7F3D0; }")
                               .arg(AppTheme::colorName(kPdGreen)));
        // Cards can be rebuilt while a payment or deletion is still running, for example by a
        // reload. The new buttons therefore start from the busy mark and not simply enabled.
        const bool busy = m_busyRecords.contains(record.id);
        remove->setEnabled(!busy);
        pay->setEnabled(!busy);
        actions->addWidget(remove, 1);
        actions->addWidget(pay, 1);
        column->addLayout(actions);
        // The handler keeps its own copy of the record. A reference into m_records would be left
        // hanging once a reload replaces the list.
        connect(remove, &QPushButton::clicked, this, [this, record] { _delete(record); });
        connect(pay, &QPushButton::clicked, this, [this, record] { _pay(record); });
    }
    return card;
}

// Throws away all the cards and builds new ones from m_records. It does not choose the visible
// page, so a caller follows it with refreshView().
void PayrollDashboardScreen::rebuildCards()
{
    // takeAt() hands over the layout item but does not delete the widget it holds, so both need
    // removing. deleteLater() keeps the card alive until control is back in the event loop, in
    // case one of its buttons is still handling an event, and hide() takes it out of sight until
    // then.
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const Payroll& record : m_records)
        m_cardsLayout->addWidget(_buildPayrollCard(record, m_cardsHost));
}

// Records decide before the loading flag does. A reload with cards on screen keeps showing them,
// and the spinner appears only while there is nothing to show.
PayrollDashboardScreen::View PayrollDashboardScreen::view() const
{
    if (m_records.isEmpty())
        return m_isLoading ? View::Spinner : View::Empty;
    return View::List;
}

// Goes through the layout and not through the children of m_cardsHost, because old cards waiting
// for deleteLater() are still children there but have already left the layout.
QList<QWidget*> PayrollDashboardScreen::cards() const
{
    QList<QWidget*> out;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        if (QWidget* w = m_cardsLayout->itemAt(i)->widget())
            out.append(w);
    return out;
}

// Brings the title, the stack page, the unreadable notice, the footer and the buttons in line with
// the members. Nothing calls it automatically, so code that changes that state has to call it
// afterwards.
void PayrollDashboardScreen::refreshView()
{
    m_monthLabel->setText(payroll_text::monthTitle(m_selectedMonth));
    m_stack->setCurrentIndex(int(view()));
    showUnreadable(m_unreadableLabel, QStringLiteral("data gaji"), m_unreadable);
    const char* footerKey = "pdLoadMore";
    switch (m_footer) {
    case Footer::Idle: footerKey = "pdLoadMore"; break;
    case Footer::Loading: footerKey = "pdLoadingMore"; break;
    case Footer::Failed: footerKey = "pdLoadFailed"; break;
    case Footer::NoMore: footerKey = "pdNoMore"; break;
    }
    m_loadMoreButton->setText(pdText(footerKey));
    // No further page can be asked for while page 1 is being reloaded, even when the footer itself
    // is idle.
    m_loadMoreButton->setEnabled((m_footer == Footer::Idle || m_footer == Footer::Failed) && !m_refreshing);
    refreshButtons();
}

// Sets the buttons from m_generating and m_busyRecords without rebuilding anything, so it is
// enough when just a busy mark has changed.
void PayrollDashboardScreen::refreshButtons()
{
    m_generateButton->setEnabled(!m_generating);
    for (QPushButton* b : findChildren<QPushButton*>(QStringLiteral("emptyGenerateButton")))
        b->setEnabled(!m_generating);
    for (QWidget* card : cards()) {
        const bool busy = m_busyRecords.contains(card->property("recordId").toLongLong());
        // A busy record has both its delete and its pay button switched off, so the two actions
        // cannot run on it together. A paid card has no such buttons and is left as it is.
        for (QPushButton* b : card->findChildren<QPushButton*>())
            b->setEnabled(!busy);
    }
}

void PayrollDashboardScreen::showError(const QString& text)
{
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(text, SnackBarKind::Error);
}

// With nobody signed in the answer is false; otherwise the user must be an owner, a manager or HR.
bool PayrollDashboardScreen::canOpenTierSettings() const
{
    const std::optional<User>& user = m_container.read(currentUserProvider);
    return user && (user->isOwner() || user->isManager() || user->isHr());
}

void PayrollDashboardScreen::openTierSettings()
{
    // The button is hidden from other roles, and this check covers a call that does not come
    // through the button.
    if (!canOpenTierSettings())
        return;
    if (auto* nav = Navigator::of(this))
        nav->push(new CommissionSettingsScreen(m_container));
}

// With refresh true it replaces the list with page 1; with false it appends page m_page. Each
// refresh raises m_loadGeneration, and an answer that started under an older number is dropped. If
// a reload raises it from 4 to 5, the late answer of load 4 changes nothing.
QCoro::Task<> PayrollDashboardScreen::_loadPayroll(bool refresh)
{
    // These two locals live in the coroutine's own frame, so they can still be read after the
    // screen has been destroyed, when its members cannot.
    QPointer<PayrollDashboardScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    if (refresh) {
        // Page 1 again; no next page is asked for meanwhile (it would repeat it and skip page 2). The
        // page counter stays with the records shown until page 1 has come: after a failed reload the
        // next page follows them, not page 1 appended to them a second time.
        ++m_loadGeneration;
        m_refreshing = true;
        // A next page still running is dropped when it answers: the footer does not wait for it.
        if (m_footer == Footer::Loading)
            m_footer = Footer::Idle;
        refreshView();
    } else {
        if (m_refreshing)
            co_return;
        m_footer = Footer::Loading;
        refreshView();
    }
    // The generation, month and page are copied before the wait because the members can change
    // while the request runs. For a refresh the page is 1 while m_page keeps its old value.
    const int generation = m_loadGeneration;
    const QString month = m_selectedMonth;
    const int page = refresh ? 1 : m_page;
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    auto task = repository->getPayrollSummary(month, page);
    const Result<RecordList<Payroll>> result = co_await std::move(task);
    // The order matters: self is tested first, and the tests after it run only if the screen still
    // exists.
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    // A newer refresh (another month, a reload) has taken the list over.
    if (generation != m_loadGeneration)
        co_return;
    // Reached only by the newest refresh, since older ones have returned above. An outdated answer
    // therefore cannot free the footer while a newer reload is still running.
    if (refresh)
        m_refreshing = false;
    // A failure leaves m_records and m_page as they were. After a failed reload the old cards
    // stay; after a failed next page the footer offers that page again.
    if (!result) {
        showError(result.error());
        if (refresh)
            m_isLoading = false;
        else
            m_footer = Footer::Failed;
        refreshView();
        co_return;
    }
    const QList<Payroll>& list = *result;
    if (refresh) {
        m_records = list;
        m_unreadable = result->unreadable;
        m_page = 1;
        // The footer is idle even after a short first page. If page 1 held everything, the next
        // press brings an empty page, and that turns the footer to "No more data".
        m_footer = Footer::Idle;
    } else {
        m_records.append(list);
        m_unreadable.append(result->unreadable);
        // A record left out unread still counts towards a full page.
        m_footer = list.size() + result->unreadable.size() >= PayrollRepository::kPayrollPageSize ? Footer::Idle
                                                                                                  : Footer::NoMore;
    }
    m_isLoading = false;
    // The counter moves on only when the page held something, readable or not. A first page with
    // records takes it from 1 to 2, while an empty answer leaves it where it was.
    if (!list.isEmpty() || !result->unreadable.isEmpty())
        ++m_page;
    // The cards come first, because refreshView() goes on to set the buttons of the cards it finds
    // in the layout.
    rebuildCards();
    refreshView();
}

QCoro::Task<> PayrollDashboardScreen::_chooseMonth()
{
    // Keeps a second press from opening another dialog while the first one is still open.
    if (m_choosingMonth)
        co_return;
    m_choosingMonth = true;
    QPointer<PayrollDashboardScreen> self(this);
    auto* dialog = new PayrollMonthDialog(pdText("pdMonthHelp"), pdFirstDayOf(m_selectedMonth), this);
    auto readDate = [](PayrollMonthDialog& d) { return d.selectedDate(); };
    auto picking = showDialog(dialog, readDate);
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self)
        co_return;
    // Cleared before the checks below, so the dialog can be opened again after it was cancelled.
    m_choosingMonth = false;
    if (!picked || !picked->isValid())
        co_return;
    // Only the month of the picked day counts: 3 May and 17 May 2025 both give "2025-05". Picking
    // the month already shown keeps its cards and just reloads them.
    const QString month = pdMonthOf(*picked);
    if (month != m_selectedMonth) {
        // The cards shown are the old month's: they go now, so that a load that fails cannot leave
        // them under the new month's title (with Pay buttons), nor a next page join them.
        m_records.clear();
        m_unreadable.clear();
        m_page = 1;
        m_footer = Footer::Idle;
        m_isLoading = true;
        rebuildCards();
    }
    m_selectedMonth = month;
    refreshView();
    // There is no wait between clearing the list and this call, which raises the generation at
    // once. An answer for the old month can therefore not get in between and fill the new list.
    _loadPayroll(true);
}

QCoro::Task<> PayrollDashboardScreen::_generate()
{
    if (m_generating)
        co_return;
    QPointer<PayrollDashboardScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    // Set before the dialog opens, so both generate buttons stay off from the choice of the period
    // until the request is done.
    m_generating = true;
    refreshButtons();
    const QDate first = pdFirstDayOf(m_selectedMonth);
    // The proposed period is the whole month. For "2024-02", one month after 1 February is 1
    // March, and a day less gives 29 February, so month lengths and leap years need no table.
    auto* dialog = new PayrollRangeDialog(pdText("pdRangeHelp"), first, first.addMonths(1).addDays(-1), this);
    auto readRange = [](PayrollRangeDialog& d) { return d.range(); };
    auto picking = showDialog(dialog, readRange);
    const std::optional<std::pair<QDate, QDate>> range = co_await std::move(picking);
    if (!self)
        co_return;
    // Cancelling has to take back the busy mark, or the generate buttons would stay off.
    if (!range) {
        m_generating = false;
        refreshButtons();
        co_return;
    }
    m_isLoading = true;
    refreshView();
    const QString month = m_selectedMonth;
    const QString start = range->first.toString(QStringLiteral("yyyy-MM-dd"));
    const QString end = range->second.toString(QStringLiteral("yyyy-MM-dd"));
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    // A repeat of the same period after an unknown outcome goes under the same key: the back office
    // may still be generating when the list is read again, and must not generate the month twice.
    const KeyedWrite write{m_generateKey.forBody(QJsonObject{{QStringLiteral("month"), month},
                                                             {QStringLiteral("start_date"), start},
                                                             {QStringLiteral("end_date"), end}})};
    // Taken as a local reference because the call after the wait must not go through this, which
    // may be gone by then.
    ProviderContainer& container = m_container;
    auto task = repository->generatePayroll(month, start, end, write);
    const VoidResult result = co_await std::move(task);
    // Runs before the check on self, so it also happens when the screen was closed during the
    // request. Its last argument is true both for a success and for an outcome that is not known,
    // since either may have changed the books.
    afterBooking(container, alive, result || write.outcomeUnknown());
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    m_generating = false;
    if (!result) {
        // Without this an empty month would go on showing the spinner after a refusal.
        // m_generateKey is left alone here, so a repeat of the same period can go under the same
        // key.
        m_isLoading = false;
        refreshView();
        showError(result.error());
        // It may have been generated: the list shows the month as it now stands.
        if (write.outcomeUnknown())
            _loadPayroll(true);
        co_return;
    }
    // Generated: a later press (after drafts were deleted) is a new write.
    m_generateKey = RepeatKey();
    // m_isLoading is still true at this point, so a month without cards shows the spinner, not the
    // empty page, until the reload below answers.
    refreshView();
    if (auto* messenger = ScaffoldMessenger::of(this))
        messenger->showSnackBar(pdText("pdGenerated"));
    _loadPayroll(true);
}

// The record is taken by value because the coroutine needs it after its waits, when the card that
// started it may already have been replaced.
QCoro::Task<> PayrollDashboardScreen::_pay(Payroll record)
{
    // The busy mark is kept per record, so other drafts can be paid or deleted in the meantime.
    if (m_busyRecords.contains(record.id))
        co_return;
    QPointer<PayrollDashboardScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    m_busyRecords.insert(record.id);
    refreshButtons();
    auto ask = showConfirmDialog(this, pdText("pdPayTitle"), pdText("pdPayQuestion").arg(record.displayName()),
                                 pdText("pdPay"), pdText("pdCancel"));
    const bool yes = co_await std::move(ask);
    if (!self)
        co_return;
    if (!yes) {
        m_busyRecords.remove(record.id);
        refreshButtons();
        co_return;
    }
    m_isLoading = true;
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    // A repeat for the same record after an unknown outcome goes under the same key.
    const KeyedWrite write{m_payKeys[record.id].forContent(QByteArray::number(record.id))};
    ProviderContainer& container = m_container;
    auto task = repository->payPayroll(record.id, write);
    const VoidResult result = co_await std::move(task);
    // As in _generate(), this comes before the check on self, because a payment counts even if the
    // user has left the screen.
    afterBooking(container, alive, result || write.outcomeUnknown());
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    m_busyRecords.remove(record.id);
    if (!result) {
        // Not left busy: the screen answers to the next press as before.
        m_isLoading = false;
        refreshView();
        showError(result.error());
        // It may have been paid: the list shows the record as it now stands.
        if (write.outcomeUnknown())
            _loadPayroll(true);
        co_return;
    }
    refreshButtons();
    _loadPayroll(true);
}

// Follows the same steps as _pay() and shares its busy marks, so a draft being paid cannot be
// deleted at the same time.
QCoro::Task<> PayrollDashboardScreen::_delete(Payroll record)
{
    if (m_busyRecords.contains(record.id))
        co_return;
    QPointer<PayrollDashboardScreen> self(this);
    const std::shared_ptr<const bool> alive = m_container.aliveFlag();
    m_busyRecords.insert(record.id);
    refreshButtons();
    auto ask = showConfirmDialog(this, pdText("pdDeleteTitle"), pdText("pdDeleteText"), pdText("pdDelete"),
                                 pdText("pdCancel"), true);
    const bool yes = co_await std::move(ask);
    if (!self)
        co_return;
    // Declining the question frees the record again and sends nothing.
    if (!yes) {
        m_busyRecords.remove(record.id);
        refreshButtons();
        co_return;
    }
    m_isLoading = true;
    // A draft deleted (or perhaps deleted) makes the next generate of its period a new write, not a
    // repeat the back office would answer without generating the draft again.
    m_generateKey = RepeatKey();
    std::shared_ptr<PayrollRepository> repository = m_container.read(payrollRepositoryProvider);
    // Unlike in _pay(), no kept key is passed in, so each deletion is a write of its own. The
    // object is still needed afterwards to tell a plain refusal from an unknown outcome.
    const KeyedWrite write;
    ProviderContainer& container = m_container;
    auto task = repository->deletePayroll(record.id, write);
    const VoidResult result = co_await std::move(task);
    afterBooking(container, alive, result || write.outcomeUnknown());
    if (!self || !*alive || !isPageStillShown(self))
        co_return;
    m_busyRecords.remove(record.id);
    // After a plain refusal the cards stay as they are and the message is shown. Only an unknown
    // outcome needs the list read again.
    if (!result) {
        m_isLoading = false;
        refreshView();
        showError(result.error());
        // It may have been deleted: the list shows the month as it now stands.
        if (write.outcomeUnknown())
            _loadPayroll(true);
        co_return;
    }
    refreshButtons();
    // The reload starts from page 1 and replaces the whole list, so further pages loaded before
    // have to be asked for again.
    _loadPayroll(true);
}
