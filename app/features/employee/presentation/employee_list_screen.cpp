/*
 * Shows the staff accounts as cards and lets permitted users add, edit, delete, import and export
 * them. The state lies in a few members: offline, loading, error, users and unreadable records.
 * view() turns them into one page, and rebuild() redraws everything from them. Editing, importing
 * and a successful delete end in _refreshUsers(), which loads the list afresh instead of patching
 * it. The slow actions are coroutines, which check after a wait that the screen still exists
 * before they touch it.
 */
#include "features/employee/presentation/employee_list_screen.h"

#include <QLocale>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/widgets/request_cards.h"
#include "core/widgets/elided_label.h"
#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/platform_providers.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/data/employee_repository.h"
#include "features/employee/presentation/add_employee_screen.h"
#include "features/employee/presentation/import_employees_dialog.h"
#include "l10n/app_localizations.h"

namespace {

// Each entry holds a key, the English text and the Indonesian text; employeeListText() finds them
// by key through AppLocalizations. The delete question has a %1 that _deleteUser() fills with the
// username, so a translation must keep it.
const L10nTable employeeListTexts({
    {"employeeListTitle", "Employees", "Karyawan"},
    {"employeeListOffline", "Offline", "Luring (Offline)"},
    {"employeeListOfflineLine", "Connect to internet to manage employees", "Connect to internet to manage employees"},
    {"employeeListFailed", "Failed", "Gagal"},
    {"employeeListEmpty", "No employees found.", "Karyawan tidak ditemukan."},
    {"employeeListEdit", "Edit Profile", "Edit Profil"},
    {"employeeListDelete", "Delete", "Hapus"},
    {"employeeListAdd", "Add Employee", "Tambah Karyawan"},
    {"employeeListRefresh", "Refresh", "Segarkan"},
    {"employeeListLoading", "Loading...", "Memuat..."},
    {"employeeDeleteTitle", "Delete User", "Hapus Pengguna"},
    {"employeeDeleteText", "Are you sure you want to delete %1?", "Apakah Anda yakin ingin menghapus %1?"},
    {"employeeDeleteCancel", "Cancel", "Batal"},
    {"employeeDeleted", "User deleted", "Pengguna dihapus"},
    {"roleOwner", "Owner", "Pemilik"},
    {"roleManager", "Manager", "Manajer"},
    {"roleCashier", "Cashier", "Kasir"},
    {"roleKitchen", "Kitchen Staff", "Staf Dapur"},
    {"roleFinance", "Finance", "Keuangan"},
    {"roleAccounting", "Accounting", "Akuntansi"},
});

QString employeeListText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Falls back to the username when the full name is missing or empty, so a card does not end up
// with a blank title for want of a full name.
QString displayNameOf(const User& user)
{
    return user.fullName() && !user.fullName()->isEmpty() ? *user.fullName() : user.username();
}

// A message that means the back office could not be reached at all.
bool looksOffline(const QString& error)
{
    // One matching fragment is enough, in upper or lower case. An error with other wording is
    // treated as an ordinary failure and shown to the user as text.
    for (const char* fragment : {"Connection refused", "connection error", "Host not found", "Network unreachable",
                                 "Network is unreachable", "SocketError"}) {
        if (error.contains(QLatin1String(fragment), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// An empty list and a list holding just None both mean no connection. None together with another
// kind counts as connected.
bool noConnection(const QList<ConnectionKind>& kinds)
{
    return kinds.isEmpty() || (kinds.size() == 1 && kinds.first() == ConnectionKind::None);
}

// Draws the text in the full color on a faint wash of the same color: the alpha of 30 out of 255
// is about 12 percent.
QLabel* employeeBadge(const QString& text, QRgb color, QWidget* parent, const char* objectName)
{
    auto* badge = new QLabel(text, parent);
    badge->setObjectName(QLatin1String(objectName));
    const QColor c(color);
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 30); border-radius: 6px;"
                                        " padding: 2px 8px; font-size: 12px; font-weight: 600; }")
                             .arg(c.name())
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue()));
    return badge;
}

// Builds a centered page of optional picture, heading and optional detail line. A null icon or an
// empty line leaves that part out. The page has no parent, so the caller must place it in a
// container that takes it over. titleOut hands back the heading for callers that change its text
// later.
QWidget* employeeMessagePage(const QString& title, const QString& line, const QIcon& icon, const char* objectName,
                             QLabel** titleOut = nullptr)
{
    auto* page = new QWidget();
    page->setObjectName(QLatin1String(objectName));
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    if (!icon.isNull()) {
        auto* picture = new QLabel(page);
        picture->setPixmap(icon.pixmap(64, 64));
        picture->setAlignment(Qt::AlignCenter);
        column->addWidget(picture);
    }
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("messageTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = heading->font();
    f.setPixelSize(17);
    f.setBold(true);
    heading->setFont(f);
    column->addWidget(heading);
    if (!line.isEmpty()) {
        auto* detail = new QLabel(line, page);
        detail->setObjectName(QStringLiteral("messageLine"));
        detail->setAlignment(Qt::AlignCenter);
        detail->setWordWrap(true);
        detail->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        column->addWidget(detail);
    }
    // Twice the stretch of the top, so the content sits a third of the way down the free space and
    // not in the middle.
    column->addStretch(2);
    if (titleOut)
        *titleOut = heading;
    return page;
}

} // namespace

// Creates all pages once, connects the sources of change, and only then draws and starts loading.
// rebuild() uses the labels, the stack and the add button, so it must not run before they exist.
EmployeeListScreen::EmployeeListScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("EmployeeListScreen"));
    setWindowTitle(employeeListText("employeeListTitle"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    PageHeader* header = PageHeader::of(this);
    // The buttons belong to the page header, not to this screen. Their connections below name this
    // screen as context, so Qt drops them when the screen is destroyed.
    const auto headerButton = [header](AppIcon icon, const QString& tip, const char* objectName) {
        auto* button = new QToolButton(header);
        button->setObjectName(QLatin1String(objectName));
        button->setIcon(appIcon(icon, QColor(AppColors::textPrimary)));
        button->setIconSize(QSize(22, 22));
        button->setAutoRaise(true);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        header->addAction(button);
        return button;
    };
    auto* refresh = headerButton(AppIcon::Refresh, employeeListText("employeeListRefresh"), "refreshButton");
    connect(refresh, &QToolButton::clicked, this, [this] { _refreshUsers(); });
    // Does the same as the refresh button, with the platform's usual refresh key.
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { _refreshUsers(); });
    auto* import = headerButton(AppIcon::Upload, QStringLiteral("Impor Karyawan"), "importButton");
    connect(import, &QToolButton::clicked, this, [this] { _openImport(); });
    auto* exportButton = headerButton(AppIcon::OutwardArrow, QStringLiteral("Ekspor Karyawan"), "exportButton");
    connect(exportButton, &QToolButton::clicked, this, [this] { _exportEmployees(); });

    // rebuild() uses the number of the View value as the page index. The pages must therefore be
    // added in the order of that enum: offline, loading, failed, empty, list.
    m_body = new QStackedWidget(this);
    m_body->addWidget(employeeMessagePage(employeeListText("employeeListOffline"),
                                          employeeListText("employeeListOfflineLine"),
                                          appIcon(AppIcon::WifiOff, QColor(AppColors::textSecondary), 64), "offlineView"));
    auto* loading = new QWidget();
    loading->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range from 0 to 0 makes Qt show a busy bar with no percentage, which suits a request of
    // unknown length.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(employeeListText("employeeListLoading"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_body->addWidget(loading);
    // Title and line start empty; rebuild() writes the error into the heading through
    // m_errorLabel.
    m_body->addWidget(employeeMessagePage(QString(), QString(), QIcon(), "failedView", &m_errorLabel));
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    m_body->addWidget(employeeMessagePage(employeeListText("employeeListEmpty"), QString(),
                                          appIcon(AppIcon::People, QColor(AppColors::hint), 64), "emptyView"));
    QScrollArea* scroll = makeCardColumn(m_cardsHost, m_cards);
    scroll->setObjectName(QStringLiteral("listView"));
    m_body->addWidget(scroll);
    // Accounts the list could not read are named here; the others are listed as usual.
    m_unreadableLabel = makeUnreadableLabel(QStringLiteral("unreadableUsers"), this);
    page->addWidget(m_unreadableLabel);
    page->addWidget(m_body, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(16, 8, 16, 16);
    bottom->addStretch(1);
    m_addButton = new QPushButton(appIcon(AppIcon::Plus, Qt::white, 20), employeeListText("employeeListAdd"), this);
    m_addButton->setObjectName(QStringLiteral("addEmployeeButton"));
    m_addButton->setAccessibleName(employeeListText("employeeListAdd"));
    // An empty optional tells the editor that there is no existing account to change.
    connect(m_addButton, &QPushButton::clicked, this, [this] { _openEditor(std::nullopt); });
    bottom->addWidget(m_addButton);
    page->addLayout(bottom);

    // The edit and delete buttons depend on who is signed in, so a change of user redraws the
    // cards without loading them again.
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    auto monitor = m_container.read(connectivityProvider);
    // Later changes arrive through this signal; the state at the start is fetched once by
    // _checkConnectivity() below.
    connect(monitor.get(), &ConnectivityMonitor::changed, this,
            [this](const QList<ConnectionKind>& kinds) { setOffline(kinds); });

    // Draws a first state before the two tasks start. Neither task is awaited here: each runs up
    // to its first wait and finishes later from the event loop.
    rebuild();
    _checkConnectivity();
    _refreshUsers();
}

EmployeeListScreen::~EmployeeListScreen() = default;

// The order of the tests is the rule: offline hides everything else, loading hides an old error,
// and an error hides the list. With ten users loaded and the connection lost, the offline page
// shows, and the ten cards return once the connection does.
EmployeeListScreen::View EmployeeListScreen::view() const
{
    if (m_offline)
        return View::Offline;
    if (m_loading)
        return View::Loading;
    if (!m_error.isEmpty())
        return View::Failed;
    return m_users.isEmpty() ? View::Empty : View::List;
}

// An owner may edit every account. A manager may edit cashiers and their own account, so manager 5
// may open card 5 but not that of manager 6. Other roles, and nobody signed in, get false.
bool EmployeeListScreen::mayEdit(const std::optional<User>& signedIn, const User& card)
{
    if (!signedIn)
        return false;
    if (signedIn->role() == QLatin1String("owner"))
        return true;
    return signedIn->role() == QLatin1String("manager")
        && (card.role() == QLatin1String("cashier") || card.id() == signedIn->id());
}

// The test for one's own account comes first, so not even an owner can delete the account they are
// signed in with. After that an owner may delete any other account, and a manager only cashiers.
bool EmployeeListScreen::mayDelete(const std::optional<User>& signedIn, const User& card)
{
    if (!signedIn || card.id() == signedIn->id())
        return false;
    if (signedIn->role() == QLatin1String("owner"))
        return true;
    return signedIn->role() == QLatin1String("manager") && card.role() == QLatin1String("cashier");
}

// Ignores case when it looks for a known role. An unknown one is shown in capitals, so "barista"
// becomes "BARISTA" and no badge is blank for a role that has a name.
QString EmployeeListScreen::roleLabel(const QString& role)
{
    const QString word = role.toLower();
    if (word == QLatin1String("owner"))
        return employeeListText("roleOwner");
    if (word == QLatin1String("manager"))
        return employeeListText("roleManager");
    if (word == QLatin1String("cashier"))
        return employeeListText("roleCashier");
    if (word == QLatin1String("kitchen"))
        return employeeListText("roleKitchen");
    if (word == QLatin1String("finance"))
        return employeeListText("roleFinance");
    if (word == QLatin1String("accounting"))
        return employeeListText("roleAccounting");
    return role.toUpper();
}

// Roles other than these three share the grey, including the ones roleLabel() knows by name.
QRgb EmployeeListScreen::roleColor(const QString& role)
{
    const QString word = role.toLower();
    if (word == QLatin1String("owner"))
        return 0xFF7C3AED;  // purple
    if (word == QLatin1String("manager"))
        return 0xFFEA580C;  // orange
    if (word == QLatin1String("cashier"))
        return 0xFF16A34A;  // green
    return 0xFF6B7280;      // grey
}

QList<WorkbookRow> EmployeeListScreen::exportRows(const QList<User>& users)
{
    // The staff import's own columns, so the file reads back in: each account is then found by
    // its username and not made twice. Salaries are number cells, read back exactly.
    QList<WorkbookRow> rows;
    // The cells of each row below must keep this order, as a column is tied to its heading by
    // position alone.
    rows.append(workbookTextRow({"full_name", "username", "role", "position", "base_salary", "join_date", "branch_id"}));
    for (const User& user : users) {
        const std::optional<EmployeeDetail>& detail = user.employeeDetail();
        // These defaults stand for an account without employee details: it is exported with a
        // salary of 0 and an empty join date.
        double salary = 0;
        QString joined;
        if (detail) {
            salary = detail->baseSalary();
            // An ISO date takes ten characters, so the cut drops any time part:
            // 2024-03-05T08:00:00 becomes 2024-03-05.
            if (detail->joinDate())
                joined = detail->joinDate()->toString(Qt::ISODate).left(10);
        }
        // Missing texts become empty text cells. A missing branch becomes an empty cell and not 0,
        // which would read as a branch number.
        rows.append({WorkbookCell::text(user.fullName().value_or(QString())), WorkbookCell::text(user.username()),
                     WorkbookCell::text(user.role()),
                     WorkbookCell::text(detail ? detail->position().value_or(QString()) : QString()),
                     WorkbookCell::number(salary), WorkbookCell::text(joined),
                     user.branchId() ? WorkbookCell::number(double(*user.branchId())) : WorkbookCell()});
    }
    return rows;
}

void EmployeeListScreen::setOffline(const QList<ConnectionKind>& kinds)
{
    const bool offline = noConnection(kinds);
    // A report that changes nothing ends here, so the cards are not remade each time the monitor
    // repeats itself.
    if (offline == m_offline)
        return;
    m_offline = offline;
    rebuild();
}

// Asks for the present connection once and passes it on to setOffline(), the same path the
// monitor's signal takes.
QCoro::Task<> EmployeeListScreen::_checkConnectivity()
{
    auto monitor = m_container.read(connectivityProvider);
    QPointer<EmployeeListScreen> self(this);
    const QList<ConnectionKind> kinds = co_await monitor->currentKinds();
    if (self)
        self->setOffline(kinds);
}

// Loads the accounts and replaces users, unreadable records and error together. Results are
// gathered in locals and stored only at the end, so the screen never shows half of a new answer.
// Calls may overlap; the newest one wins.
QCoro::Task<> EmployeeListScreen::_refreshUsers()
{
    // Each call takes the next number. If calls 1 and 2 overlap and 1 answers last, it finds
    // m_fetch at 2 and drops its result.
    const int fetch = ++m_fetch;
    m_loading = true;
    m_error.clear();
    // Shows the loading page before the first wait, unless the screen is offline. The old users
    // stay in m_users until the answer is in.
    rebuild();
    QPointer<EmployeeListScreen> self(this);
    // The container has its own lifetime, so its flag is checked along with the screen before
    // anything more is read from it.
    auto alive = m_container.aliveFlag();

    QList<User> users;
    UnreadableRecords unreadable;
    QString error;
    auto monitor = m_container.read(connectivityProvider);
    const QList<ConnectionKind> kinds = co_await monitor->currentKinds();
    if (!self || !*alive)
        co_return;
    // Without a connection or a sign-in token no request is made, and the load ends with an empty
    // list and no error.
    if (!noConnection(kinds) && m_container.read(authTokenProvider)) {
        auto repository = m_container.read(employeeRepositoryProvider);
        auto task = repository->getUsers();
        const Result<RecordList<User>> result = co_await std::move(task);
        // The checks are repeated after each wait, since the earlier result says nothing about
        // what happened during this one.
        if (!self || !*alive)
            co_return;
        if (result) {
            users = *result;
            // Accounts that could not be read do not fail the whole load; they travel beside the
            // list and are named above the cards.
            unreadable = result->unreadable;
        } else if (looksOffline(result.error())) {
            m_offline = true;
        } else {
            error = result.error();
        }
    }
    // An outdated call leaves without clearing m_loading, because the newer call is still at work
    // and will clear it.
    if (fetch != m_fetch)
        co_return;
    m_loading = false;
    m_users = users;
    m_unreadable = unreadable;
    m_error = error;
    rebuild();
    // Sent after failed loads as well, so a listener must look at the state and not take the
    // signal as success.
    Q_EMIT usersLoaded();
}

QString EmployeeListScreen::unreadableUsersText(const UnreadableRecords& unreadable)
{
    return unreadableRecordsText(QStringLiteral("akun"), unreadable);
}

// The single place where state becomes display. Code that changes a member used by view() or the
// cards has to call it afterwards, or the old page stays up.
void EmployeeListScreen::rebuild()
{
    m_body->setCurrentIndex(int(view()));
    m_errorLabel->setText(employeeListText("employeeListFailed") + QStringLiteral(": ") + m_error);
    // Hidden on the offline and failed pages, where no list is shown that the notice could refer
    // to. It may appear above an empty list, which happens when none of the accounts could be
    // read.
    m_unreadableLabel->setVisible(!m_unreadable.isEmpty() && view() != View::Offline && view() != View::Failed);
    m_unreadableLabel->setText(unreadableUsersText(m_unreadable));
    // Matches the test at the start of _openEditor(), which also refuses to open while offline.
    m_addButton->setEnabled(!m_offline);
    rebuildCards();
}

// Removes every card and makes new ones from m_users, the signed-in user and the offline flag.
// Nothing in a card is updated in place, so a pointer to a card or its buttons must not be kept
// across a rebuild.
void EmployeeListScreen::rebuildCards()
{
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Deleting through the event loop keeps a button alive if its own click handler is
            // still running. The card is hidden first so that it does not linger on the screen.
            w->deleteLater();
        }
        delete item;
    }
    // With nobody signed in, mayEdit() and mayDelete() are false for every card, and the cards
    // then have no buttons.
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    for (const User& user : std::as_const(m_users)) {
        auto* card = new QFrame(m_cardsHost);
        card->setObjectName(QStringLiteral("employeeCard"));
        card->setProperty("userId", user.id());
        card->setStyleSheet(QStringLiteral("#employeeCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                                .arg(AppTheme::colorName(AppColors::border)));
        const QString name = displayNameOf(user);
        card->setAccessibleName(name);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 10, 12);
        row->setSpacing(12);

        auto* avatar = new QLabel(name.isEmpty() ? QString() : name.left(1).toUpper(), card);
        avatar->setObjectName(QStringLiteral("employeeAvatar"));
        avatar->setFixedSize(44, 44);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 22px; font-size: 18px; font-weight: 700;")
                                  .arg(AppTheme::colorName(AppColors::primary)));
        row->addWidget(avatar, 0, Qt::AlignTop);

        auto* text = new QVBoxLayout();
        text->setSpacing(4);
        auto* title = new ElidedLabel(card);
        title->setFullText(name);
        title->setObjectName(QStringLiteral("employeeName"));
        QFont f = title->font();
        f.setPixelSize(16);
        f.setBold(true);
        title->setFont(f);
        text->addWidget(title);
        // Three things can be missing here: the details, the position within them, or its text. In
        // each case the line is left out, so the card has no empty gap.
        if (user.employeeDetail() && user.employeeDetail()->position() && !user.employeeDetail()->position()->isEmpty()) {
            auto* position = new ElidedLabel(card);
            position->setFullText(*user.employeeDetail()->position());
            position->setObjectName(QStringLiteral("employeePosition"));
            position->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
            text->addWidget(position);
        }
        auto* badges = new QHBoxLayout();
        badges->setSpacing(6);
        badges->addWidget(employeeBadge(roleLabel(user.role()), roleColor(user.role()), card, "roleBadge"));
        if (user.branch()) {
            // A long branch name is cut with "…" rather than widening the card past the screen; its
            // padding is a margin so the cut leaves room for it.
            auto* branch = new ElidedLabel(card);
            branch->setObjectName(QStringLiteral("branchBadge"));
            branch->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            branch->setContentsMargins(8, 2, 8, 2);
            const QColor c(AppColors::textSecondary);
            branch->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 30); border-radius: 6px;"
                                                 " font-size: 12px; font-weight: 600; }")
                                      .arg(c.name())
                                      .arg(c.red())
                                      .arg(c.green())
                                      .arg(c.blue()));
            branch->setFullText(QStringLiteral("") + user.branch()->name());
            badges->addWidget(branch);
        }
        // Takes up the spare width, so the badges stay at their own size on the left.
        badges->addStretch(1);
        text->addLayout(badges);
        row->addLayout(text, 1);

        // Captures the card, row and name of this pass by reference, so it may be called only
        // within the loop body and must not be stored or connected to a signal.
        const auto cardButton = [&](AppIcon icon, QRgb color, const QString& tip, const char* objectName) {
            auto* button = new QToolButton(card);
            button->setObjectName(QLatin1String(objectName));
            button->setIcon(appIcon(icon, QColor(color)));
            button->setIconSize(QSize(20, 20));
            button->setAutoRaise(true);
            button->setToolTip(tip);
            // The name is added so that a screen reader can tell the same button on different
            // cards apart.
            button->setAccessibleName(tip + QStringLiteral(" ") + name);
            button->setEnabled(!m_offline);
            row->addWidget(button, 0, Qt::AlignVCenter);
            return button;
        };
        if (mayEdit(signedIn, user)) {
            auto* edit = cardButton(AppIcon::Pencil, AppColors::primary, employeeListText("employeeListEdit"), "editButton");
            // The lambda holds its own copy of the user. The loop variable refers into m_users,
            // which the next refresh replaces while the card may still be there.
            connect(edit, &QToolButton::clicked, this, [this, user] { _openEditor(user); });
        }
        if (mayDelete(signedIn, user)) {
            auto* remove = cardButton(AppIcon::Delete, AppColors::error, employeeListText("employeeListDelete"), "deleteButton");
            // Copied for the same reason; the account shown when the button was made is the one
            // the confirmation asks about.
            connect(remove, &QToolButton::clicked, this, [this, user] { _deleteUser(user); });
        }
        m_cards->addWidget(card);
    }
    // Keeps a short list at the top instead of spreading the cards over the full height.
    m_cards->addStretch(1);
}

// Opens the editor for the given account, or for a new one if the optional is empty. The list is
// loaded again however the editor was left, because its result is not looked at.
QCoro::Task<> EmployeeListScreen::_openEditor(std::optional<User> user)
{
    if (m_offline)
        co_return;
    // Without a navigator above this screen there is nowhere to push the editor, so the call ends
    // before one is created.
    Navigator* nav = Navigator::of(this);
    if (!nav)
        co_return;
    QPointer<EmployeeListScreen> self(this);
    auto* editor = new AddEmployeeScreen(m_container, std::move(user));
    QCoro::Task<QVariant> shown = nav->push(editor);
    co_await std::move(shown);
    // The refresh is awaited, so this task finishes only when the new list is in place.
    if (self)
        co_await self->_refreshUsers();
}

// Loads the list again after the dialog closes, whatever code it returned, since the code is not
// examined.
QCoro::Task<> EmployeeListScreen::_openImport()
{
    QPointer<EmployeeListScreen> self(this);
    auto* dialog = new ImportEmployeesDialog(m_container, this);
    QCoro::Task<int> shown = showDialog(dialog);
    co_await std::move(shown);
    if (self)
        co_await self->_refreshUsers();
}

// Asks for confirmation, deletes the account and loads the list again. The user comes in by value,
// so the coroutine keeps its own copy through all the waits, even when the card that started it is
// gone.
QCoro::Task<> EmployeeListScreen::_deleteUser(User user)
{
    if (m_offline)
        co_return;
    QPointer<EmployeeListScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto confirm = showConfirmDialog(this, employeeListText("employeeDeleteTitle"),
                                     employeeListText("employeeDeleteText").arg(user.username()),
                                     employeeListText("employeeListDelete"), employeeListText("employeeDeleteCancel"), true);
    const bool yes = co_await std::move(confirm);
    // The dialog may stay open for a long time. A sign-out in that time leaves no token, and the
    // deletion is then dropped without a message.
    if (!yes || !self || !*alive || !m_container.read(authTokenProvider))
        co_return;
    auto repository = m_container.read(employeeRepositoryProvider);
    // Lives in the coroutine for the whole request, because it is asked after the answer whether
    // the outcome is unknown.
    const KeyedWrite write;
    auto task = repository->deleteUser(user.id(), write);
    const Result<bool> deleted = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // An error with a known outcome only shows its message and leaves the list alone, as nothing
    // on it has changed.
    if (!deleted) {
        showSnackBar(deleted.error(), SnackBarKind::Error);
        // The back office may have deleted the account before its answer was lost: the list
        // shows what it holds now rather than a card whose second delete would be refused.
        if (write.outcomeUnknown())
            co_await self->_refreshUsers();
        co_return;
    }
    showSnackBar(employeeListText("employeeDeleted"), SnackBarKind::Success);
    // The card disappears through this load; it is not taken out of m_users by hand.
    co_await self->_refreshUsers();
}

// Fetches the accounts anew instead of using the cards, turns them into a workbook and saves it in
// the documents folder. Once the accounts are in, the file is written even if the user has left
// the screen; only messages, opening and the signal are then skipped.
QCoro::Task<> EmployeeListScreen::_exportEmployees()
{
    QPointer<EmployeeListScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    // Read before the wait, while the container can still be used, and kept as a copy for the last
    // step.
    const FileOpener opener = m_container.read(fileOpenerProvider);
    auto task = repository->getUsers();
    const Result<RecordList<User>> users = co_await std::move(task);
    // Tests the container alone and not the screen, which is what lets the export go on after the
    // screen is closed.
    if (!*alive)
        co_return;
    if (!users) {
        if (self)
            showSnackBar(QStringLiteral("Karyawan tidak diekspor: ") + users.error(), SnackBarKind::Error);
        co_return;
    }
    WorkbookSheet sheet;
    sheet.name = QStringLiteral("Sheet1");
    sheet.rows = exportRows(*users);
    const Result<QByteArray> bytes = encodeWorkbook({sheet});
    // An empty result counts as a failure too, so no file of zero bytes is saved and reported as
    // an export.
    if (!bytes || bytes->isEmpty()) {
        if (self)
            showSnackBar(QStringLiteral("Karyawan tidak diekspor: ") + (bytes ? QStringLiteral("berkas Excel kosong") : bytes.error()),
                         SnackBarKind::Error);
        co_return;
    }
    const QString folder = documentsDirectory();
    // The folder may not exist yet. The result is not checked here, because a missing folder makes
    // the open below fail with its own message.
    QDir().mkpath(folder);
    // The time in milliseconds gives each export a name of its own, so an earlier export is not
    // replaced by a later one.
    const QString path = folder + QStringLiteral("/karyawan_ekspor_%1.xlsx").arg(appClock().now().toMSecsSinceEpoch());
    QSaveFile out(path);
    // QSaveFile writes to a temporary file and puts it in place only on commit(). If opening,
    // writing or committing fails, no partial workbook is left under the final name. A write
    // shorter than the data counts as a failure.
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit()) {
        if (self)
            showSnackBar(QStringLiteral("Karyawan tidak diekspor ke %1: %2").arg(QDir::toNativeSeparators(path), out.errorString()),
                         SnackBarKind::Error);
        co_return;
    }
    // The file is already on disk at this point, so leaving here loses only the message, the
    // opening and the signal.
    if (!self)
        co_return;
    // The written file is said first; accounts that could not be read are not in it.
    QString said = QStringLiteral("Karyawan diekspor ke: ") + QDir::toNativeSeparators(path);
    // Unreadable accounts do not stop the export; a second line names them, so the user knows the
    // file is incomplete.
    if (!users->unreadable.isEmpty())
        said += QLatin1Char('\n') + unreadableUsersText(users->unreadable);
    showSnackBar(said, SnackBarKind::Success);
    // The opener is a callable that may be empty, and calling an empty one would fail.
    if (opener)
        opener(path);
    // Sent last, once the file is complete, with the full path it was saved under.
    Q_EMIT self->exported(path);
}
