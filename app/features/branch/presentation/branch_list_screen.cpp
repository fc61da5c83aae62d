/*
 * Shows the branches as cards and swaps that list for an offline, loading, error or empty page as
 * the state demands. Loads and connectivity reports change member fields, then rebuild() picks the
 * page through view() and makes the cards anew, so the widgets follow from the fields. Cards and
 * their buttons lead to the edit form or the table screen, as far as the user's role allows. The
 * waiting methods are coroutines, often started without being awaited, so each checks through a
 * QPointer that the screen still exists before touching its members again.
 */
#include "features/branch/presentation/branch_list_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "core/platform/platform_providers.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/branch_repository.h"
#include "features/branch/data/effective_settings.h"
#include "features/branch/presentation/add_edit_branch_screen.h"
#include "features/store/presentation/settings_widgets.h"
#include "features/table/presentation/table_management_screen.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key, the English text and the Indonesian text. The %1 is filled at the point of
// use, with the shown word for branch or branches, or with the time in branchListUpdatedAt, so
// both languages must keep it.
const L10nTable branchListTexts({
    {"branchListTitle", "Manage %1", "Kelola %1"},
    {"branchListOfflineTitle", "Offline", "Luring (Offline)"},
    {"branchListOfflineLine", "Connect to internet to manage branches", "Connect to internet to manage branches"},
    {"branchListLoading", "Loading...", "Memuat..."},
    {"branchListError", "Error loading %1", "Gagal memuat %1"},
    {"branchListEmptyTitle", "No %1 Yet", "Belum Ada %1"},
    {"branchListEmptyLine", "Add your first %1 to start selling.", "Tambahkan %1 pertama Anda untuk mulai berjualan."},
    {"branchListNew", "New %1", "%1 Baru"},
    {"branchListEdit", "Edit Profile", "Edit Profil"},
    {"branchListTables", "Manage Tables", "Kelola Meja"},
    {"branchListRefresh", "Refresh", "Segarkan"},
    {"branchListRefreshing", "Refreshing...", "Menyegarkan..."},
    {"branchListRefreshFailed", "Failed", "Gagal"},
    {"branchListUpdatedAt", "Last updated at %1", "Terakhir diperbarui pada %1"},
});

QString branchListText(const char* key)
{
    return AppLocalizations::current().text(key);
}


// One branch: name, address and phone, with the edit and table buttons on the right. The card
// itself opens the branch when `onOpen` is set (mouse, Enter or Space).
class BranchCard : public QFrame {
public:
    BranchCard(const Branch& branch, std::function<void()> onOpen, QWidget* parent) : QFrame(parent), m_onOpen(std::move(onOpen))
    {
        setObjectName(QStringLiteral("branchCard"));
        setProperty("branchId", branch.id());
        setStyleSheet(QStringLiteral("#branchCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }"
                                     "#branchCard:focus { border: 2px solid %2; }")
                          .arg(AppTheme::colorName(AppColors::border), AppTheme::colorName(AppColors::primary)));
        setAccessibleName(branch.name());
        // Without a callback the card takes no focus and keeps the normal cursor, so it doesn't
        // look clickable to a user who may not open the branch.
        if (m_onOpen) {
            setFocusPolicy(Qt::StrongFocus);
            setCursor(Qt::PointingHandCursor);
        }
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 10, 14);
        auto* text = new QVBoxLayout();
        text->setSpacing(4);
        // A long name is cut to the card's width (whole in the tooltip) so its buttons stay in view.
        auto* name = new ElidedLabel(this);
        name->setFullText(branch.name());
        name->setObjectName(QStringLiteral("branchName"));
        QFont f = name->font();
        f.setPixelSize(16);
        f.setBold(true);
        name->setFont(f);
        text->addWidget(name);
        // Adds an icon and text row below the name. A missing or empty value adds nothing, so a
        // branch without a phone leaves no stray icon. The inner `row` hides the card's own `row`
        // on purpose of scope only; the new one goes into the text column.
        const auto addLine = [&](AppIcon icon, const std::optional<QString>& value, const char* objectName) {
            if (!value || value->isEmpty())
                return;
            auto* row = new QHBoxLayout();
            row->setSpacing(6);
            auto* symbol = new QLabel(this);
            symbol->setPixmap(appIconPixmap(icon, QColor(AppColors::textSecondary), 16));
            row->addWidget(symbol, 0, Qt::AlignTop);
            auto* line = new QLabel(*value, this);
            line->setObjectName(QLatin1String(objectName));
            line->setWordWrap(true);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
            row->addWidget(line, 1);
            text->addLayout(row);
        };
        addLine(AppIcon::Pin, branch.address(), "branchAddress");
        addLine(AppIcon::Phone, branch.phone(), "branchPhone");
        // The text column takes all spare width, which leaves the button column at its natural
        // size on the right.
        row->addLayout(text, 1);
        m_buttons = new QVBoxLayout();
        m_buttons->setSpacing(2);
        row->addLayout(m_buttons);
    }

    // Appends an icon-only button to the right-hand column and returns it, so the caller can
    // connect and enable it. The tip doubles as the accessible name because the button has no
    // text.
    QToolButton* addButton(const QString& tip, const QIcon& icon, const char* objectName)
    {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(objectName));
        button->setIcon(icon);
        button->setIconSize(QSize(20, 20));
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        m_buttons->addWidget(button);
        return button;
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A press that is dragged off the card and released outside doesn't open it.
        if (m_onOpen && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onOpen();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        if (m_onOpen && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            m_onOpen();
            // A handled key stops here and isn't passed on to the parent widgets.
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onOpen;
    QVBoxLayout* m_buttons = nullptr;
};

// A centred message page: icon, title, optional detail.
QWidget* messagePage(const QIcon& icon, QLabel** title, QLabel** detail, const char* objectName)
{
    // The page starts without a parent; the stacked widget takes ownership when the caller adds
    // it. The two labels go back through `title` and `detail`, so both pointers must be valid.
    auto* page = new QWidget();
    page->setObjectName(QLatin1String(objectName));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* picture = new QLabel(page);
    picture->setPixmap(icon.pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    *title = new QLabel(page);
    (*title)->setAlignment(Qt::AlignCenter);
    (*title)->setWordWrap(true);
    QFont f = (*title)->font();
    f.setPixelSize(18);
    f.setBold(true);
    (*title)->setFont(f);
    column->addWidget(*title);
    *detail = new QLabel(page);
    (*detail)->setAlignment(Qt::AlignCenter);
    (*detail)->setWordWrap(true);
    (*detail)->setTextInteractionFlags(Qt::TextSelectableByMouse);
    (*detail)->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    column->addWidget(*detail);
    // With a stretch of 1 above and 2 below, the block sits higher than the middle: 300 spare
    // pixels split into 100 above and 200 below.
    column->addStretch(2);
    return page;
}

} // namespace

BranchListScreen::BranchListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("BranchListScreen"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    PageHeader* header = PageHeader::of(this);
    m_refreshLabel = new QLabel(header);
    m_refreshLabel->setObjectName(QStringLiteral("refreshStatus"));
    m_refreshLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    header->addAction(m_refreshLabel);
    m_refreshButton = makeHeaderIconButton(AppIcon::Refresh, branchListText("branchListRefresh"), header);
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setToolTip(branchListText("branchListRefresh") + QStringLiteral(" (F5)"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { _refresh(); });
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] {
        // The shortcut doesn't pass through the button, so it has to check the enabled state
        // itself; otherwise F5 would refresh on pages where the button is disabled.
        if (m_refreshButton->isEnabled())
            _refresh();
    });
    header->addAction(m_refreshButton);

    // rebuild() selects a page by casting a View value to an index, so the pages must be added in
    // the order of that enum: offline, loading, error, empty, list. A page inserted or moved here
    // needs the same change there.
    m_body = new QStackedWidget(this);
    QLabel* offlineTitle = nullptr;
    QLabel* offlineLine = nullptr;
    m_body->addWidget(messagePage(appIcon(AppIcon::WifiOff, QColor(AppColors::textSecondary), 64),
                                  &offlineTitle, &offlineLine, "offlineView"));
    offlineTitle->setText(branchListText("branchListOfflineTitle"));
    offlineLine->setText(branchListText("branchListOfflineLine"));

    auto* loading = new QWidget();
    loading->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(branchListText("branchListLoading"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_body->addWidget(loading);

    m_body->addWidget(messagePage(appIcon(AppIcon::Warning, QColor(AppColors::error), 64), &m_errorTitle,
                                  &m_errorDetail, "errorView"));
    m_body->addWidget(messagePage(appIcon(AppIcon::Store, QColor(AppColors::hint), 64), &m_emptyTitle,
                                  &m_emptyLine, "emptyView"));

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("listView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget();
    m_cards = new QVBoxLayout(m_cardsHost);
    m_cards->setContentsMargins(16, 12, 16, 12);
    m_cards->setSpacing(12);
    scroll->setWidget(new settings_ui::CentredColumn(m_cardsHost, 900));
    m_body->addWidget(scroll);
    page->addWidget(m_body, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    m_addButton = new QPushButton(this);
    m_addButton->setObjectName(QStringLiteral("addBranchButton"));
    m_addButton->setIcon(appIcon(AppIcon::Plus, Qt::white, 20));
    connect(m_addButton, &QPushButton::clicked, this, [this] { _navigateToBranchForm(std::nullopt); });
    bottom->addWidget(m_addButton);
    page->addLayout(bottom);

    // A changed user can alter the wording, the add button and the rights on each card, so
    // everything is rebuilt. The widgets that rebuild() writes to are all created above this
    // point.
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    auto monitor = m_container.read(connectivityProvider);
    connect(monitor.get(), &ConnectivityMonitor::changed, this, [this](QList<ConnectionKind> kinds) {
        // A report with the same kinds as the last one is dropped before it reaches
        // onConnectivity().
        if (m_lastKinds == kinds)
            return;
        m_lastKinds = kinds;
        onConnectivity(kinds);
    });

    rebuild();
    // The monitor's signal tells of changes only, so the state at opening is asked for once here.
    _checkConnectivity();
    _loadBranches(false);
}

BranchListScreen::~BranchListScreen() = default;

// The singular word for a branch as the user's store shows it, with a general word when there is
// no user or no store.
QString BranchListScreen::label() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && user->store() ? user->store()->shownBranchLabel() : auth::Store::shownBranchWord(false);
}

QString BranchListScreen::labels() const
{
    const auto& user = m_container.read(currentUserProvider);
    return user && user->store() ? user->store()->shownBranchesLabel() : auth::Store::shownBranchWord(true);
}

// The order of the tests is the priority. Offline hides even a loaded list, while loading and
// error count only as long as no list exists, so a failed refresh leaves the earlier cards in
// place. No list, no load and no error ends up as Empty.
BranchListScreen::View BranchListScreen::view() const
{
    if (m_offline)
        return View::Offline;
    if (m_busy && !m_branches)
        return View::Loading;
    if (!m_error.isEmpty() && !m_branches)
        return View::Error;
    if (!m_branches || m_branches->isEmpty())
        return View::Empty;
    return View::List;
}

// An owner may open each branch, a manager only the one whose id matches their own, and a manager
// without a branch none. Other users, or no user at all, get false.
bool BranchListScreen::mayOpen(const Branch& branch) const
{
    const auto& user = m_container.read(currentUserProvider);
    if (!user)
        return false;
    if (user->isOwner())
        return true;
    return user->isManager() && user->branchId() && *user->branchId() == branch.id();
}

// Requires mayOpen() first, so table rights never go beyond edit rights. A laundry store is
// refused before the branch and store settings are consulted.
bool BranchListScreen::mayManageTables(const Branch& branch) const
{
    const auto& user = m_container.read(currentUserProvider);
    if (!user || !mayOpen(branch))
        return false;
    if (user->store() && user->store()->isLaundry())
        return false;
    return branchTableManagementEnabled(branch, user->store());
}

// Brings the whole screen in line with the fields and can be called at any time after
// construction. Words inside a sentence are lowercased: a label \"Tenant\" gives \"New Tenant\" on
// the button but \"Add your first tenant to start selling.\" on the empty page.
void BranchListScreen::rebuild()
{
    const QString unit = label();
    const QString units = labels();
    setWindowTitle(branchListText("branchListTitle").arg(units));
    m_errorTitle->setText(branchListText("branchListError").arg(units.toLower()));
    m_errorDetail->setText(m_error);
    m_emptyTitle->setText(branchListText("branchListEmptyTitle").arg(units));
    m_emptyLine->setText(branchListText("branchListEmptyLine").arg(unit.toLower()));

    const View shown = view();
    m_body->setCurrentIndex(int(shown));
    // On the other pages the button, and F5 with it, is disabled and the status text is blanked,
    // though m_refreshStatus keeps its value.
    const bool canRefresh = shown == View::Empty || shown == View::List;
    m_refreshButton->setEnabled(canRefresh);
    m_refreshLabel->setText(canRefresh ? m_refreshStatus : QString());

    const auto& user = m_container.read(currentUserProvider);
    m_addButton->setVisible(user && user->isOwner());
    m_addButton->setText(branchListText("branchListNew").arg(unit));
    m_addButton->setAccessibleName(m_addButton->text());
    m_addButton->setEnabled(!m_offline && !m_busy);
    rebuildCards();
}

void BranchListScreen::rebuildCards()
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The card goes through deleteLater() because one of its own handlers may still be running;
    // hide() keeps it out of sight until then. The trailing stretch has no widget and only its
    // item is deleted.
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (m_branches) {
        for (const Branch& branch : *m_branches) {
            const bool open = mayOpen(branch);
            std::function<void()> onOpen;
            // The branch is captured by value, since m_branches can be replaced by a later load.
            if (open)
                onOpen = [this, branch] { _navigateToBranchForm(branch); };
            auto* card = new BranchCard(branch, onOpen, m_cardsHost);
            if (open) {
                auto* edit = card->addButton(branchListText("branchListEdit"), appIcon(AppIcon::Pencil, QColor(AppColors::primary)),
                                             "editButton");
                edit->setEnabled(!m_offline);
                connect(edit, &QToolButton::clicked, this, [this, branch] { _navigateToBranchForm(branch); });
            }
            if (mayManageTables(branch)) {
                auto* tables = card->addButton(branchListText("branchListTables"), appIcon(AppIcon::Table, QColor(AppColors::primary)),
                                               "tablesButton");
                tables->setEnabled(!m_offline);
                connect(tables, &QToolButton::clicked, this, [this, branch] { openTables(branch); });
            }
            m_cards->addWidget(card);
        }
    }
    // Keeps a short list at the top instead of spreading the cards over the height.
    m_cards->addStretch(1);
}

void BranchListScreen::onConnectivity(const QList<ConnectionKind>& kinds)
{
    // A None among the kinds means offline. An unchanged state returns early, which avoids
    // remaking the cards for a switch such as one network type to another.
    const bool offline = kinds.contains(ConnectionKind::None);
    if (offline == m_offline)
        return;
    m_offline = offline;
    rebuild();
    // Back online with nothing ever loaded and nothing running: load now rather than show an
    // empty page.
    if (!m_offline && !m_branches && !m_busy)
        _loadBranches(false);
}

QCoro::Task<> BranchListScreen::_checkConnectivity()
{
    auto monitor = m_container.read(connectivityProvider);
    QPointer<BranchListScreen> self(this);
    const QList<ConnectionKind> kinds = co_await monitor->currentKinds();
    if (self)
        onConnectivity(kinds);
}

// Reads the branches and shows the outcome. A quiet load leaves m_busy and the old error alone
// until the answer arrives, so the current page stays up; a loud one clears the error and shows
// the loading page if there is no list yet.
QCoro::Task<> BranchListScreen::_loadBranches(bool quiet)
{
    if (!quiet) {
        m_busy = true;
        m_error.clear();
        rebuild();
    }
    auto repository = m_container.read(branchRepositoryProvider);
    QPointer<BranchListScreen> self(this);
    QCoro::Task<BranchListLoad> loading = repository->loadBranches();
    BranchListLoad load = co_await loading;
    // The screen may have been closed during the wait, and its members must not be touched then.
    if (!self)
        co_return;
    m_busy = false;
    // A list read from the local copy is what was there before, not a refresh.
    m_lastLoadFresh = load.branches && !load.fromLocalCopy;
    if (load.branches) {
        m_branches = std::move(*load.branches);
        m_error.clear();
    } else if (load.serverUnreachable) {
        // No answer from the back office and no local copy either: that is being offline.
        m_offline = true;
        m_error.clear();
    } else {
        // m_branches is left as it was, so view() shows this error only when no list was loaded
        // before.
        m_error = load.branches.error();
    }
    rebuild();
}

QCoro::Task<> BranchListScreen::_refresh()
{
    // The first load is still running, and its result will fill the page anyway.
    if (m_busy && !m_branches)
        co_return;
    m_refreshStatus = branchListText("branchListRefreshing");
    m_refreshLabel->setText(m_refreshStatus);
    QPointer<BranchListScreen> self(this);
    co_await _loadBranches(true);
    if (!self)
        co_return;
    // A list from the local copy, or a state that went offline meanwhile, counts as failed. A
    // fresh load at five past two in the afternoon gives \"Last updated at 14:05:00\".
    m_refreshStatus = m_lastLoadFresh && !m_offline
        ? branchListText("branchListUpdatedAt").arg(appClock().now().time().toString(QStringLiteral("HH:mm:ss")))
        : branchListText("branchListRefreshFailed");
    // _loadBranches() has already rebuilt, but with the \"Refreshing...\" status; this second pass
    // puts the final one on the label.
    rebuild();
}

// Opens the form, empty for nullopt or filled for editing. The branch is taken by value so that it
// lives in the coroutine, apart from the card that was clicked.
QCoro::Task<> BranchListScreen::_navigateToBranchForm(std::optional<Branch> branch)
{
    if (m_offline)
        co_return;
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    QPointer<BranchListScreen> self(this);
    auto* form = new AddEditBranchScreen(m_container, std::move(branch));
    QCoro::Task<QVariant> shown = nav->push(form);
    co_await shown;
    // The form's result isn't read, so the list is reloaded even if nothing was saved; the quiet
    // load keeps the cards visible meanwhile.
    if (self)
        co_await _loadBranches(true);
}

// Passes on only the id and name, and unlike the form it neither waits for the table screen to
// close nor reloads the list afterwards.
void BranchListScreen::openTables(const Branch& branch)
{
    if (m_offline)
        return;
    if (Navigator* nav = Navigator::of(this))
        nav->push(new TableManagementScreen(m_container, branch.id(), branch.name()));
}
