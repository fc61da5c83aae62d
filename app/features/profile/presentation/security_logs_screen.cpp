/*
 * Shows one day of security events, a page at a time, under filters for day, event type, IP
 * address and, for a super admin, store and user. A changed filter is kept in a member and goes
 * through reloadFromFirstPage() to _fetchLogs(), which builds the query from those members, waits
 * for the repository and stores the rows. refreshList() and refreshPagination() then derive the
 * view from m_loading, m_rows, m_loadError and m_page. The requests are coroutines, and the screen
 * may be deleted while one waits, so they check a QPointer before touching members again.
 */
#include "features/profile/presentation/security_logs_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/elided_label.h"
#include "core/utils/clock.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/profile/data/security_filter_repository.h"
#include "features/profile/data/security_repository.h"
#include "core/widgets/app_icons.h"
#include "features/profile/presentation/searchable_dropdown.h"

namespace {

// This screen's texts are fixed Indonesian texts in both languages.
const QString kSecurityLogsTitle = QStringLiteral("Log Keamanan");
// Serves as the first option, the accessible name and the placeholder, so the box reads the same
// whether that option or none is selected.
const QString kAllEvents = QStringLiteral("Semua Event");

// Built on first use and then shared; it fixes the month and day names whatever language the
// application runs in.
const QLocale& indonesian()
{
    static const QLocale locale(QLocale::Indonesian, QLocale::Indonesia);
    return locale;
}


// Returns bare declarations without a selector, so a caller can append more of them. The alpha of
// 31 out of 255 is about 12 percent: the background is a pale wash of the colour that the text has
// in full.
QString tintStyle(const QColor& color)
{
    return QStringLiteral("background: rgba(%1,%2,%3,31); color: %4;")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.name());
}

// One row of the log; a click, Enter or Space opens and closes its details.
class LogCard : public QFrame {
public:
    // Reads the event once while building the labels and keeps no copy, so a changed event needs a
    // new card.
    LogCard(const SecurityEvent& event, QWidget* parent) : QFrame(parent)
    {
        setObjectName(QStringLiteral("logCard"));
        // Without a focus policy the card could not be reached with Tab, and keyPressEvent would
        // have nothing to handle.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#logCard { background: white; border: 1px solid %1; border-radius: 12px; }"
                                     " #logCard:focus { border-color: %2; }")
                          .arg(AppTheme::colorName(AppColors::border), AppTheme::colorName(AppColors::primary)));
        const QColor typeColor = SecurityLogsScreen::_getEventTypeColor(event.eventType);
        const QColor red = QColor::fromRgba(AppColors::error);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);

        auto* icon = new QLabel(this);
        // Success decides the icon and its colour. The chip below keeps the colour of the event
        // type even for a failed event.
        icon->setObjectName(event.success ? QStringLiteral("successIcon") : QStringLiteral("failureIcon"));
        icon->setPixmap(event.success ? appIconBadge(AppIcon::CheckCircle, typeColor, 40)
                                      : appIconBadge(AppIcon::Warning, red, 40));
        row->addWidget(icon, 0, Qt::AlignTop);

        auto* middle = new QVBoxLayout;
        middle->setSpacing(4);
        // Works on a copy, as replace() changes the string in place: FAILED_LOGIN is shown as
        // "FAILED LOGIN".
        auto* chip = new QLabel(QString(event.eventType).replace(QLatin1Char('_'), QLatin1Char(' ')), this);
        chip->setObjectName(QStringLiteral("eventChip"));
        chip->setStyleSheet(tintStyle(typeColor) + QStringLiteral(" border-radius: 6px; padding: 2px 8px;"
                                                                  " font-size: 12px; font-weight: 700;"));
        auto* chipRow = new QHBoxLayout;
        chipRow->addWidget(chip);
        chipRow->addStretch();
        middle->addLayout(chipRow);
        // A long user name is cut with "…", so the time stays in view.
        auto* who = new ElidedLabel(this);
        who->setFullText(event.username.value_or(QStringLiteral("Unknown")) + QStringLiteral(" \u2022 ") + event.ipAddress);
        who->setObjectName(QStringLiteral("eventWho"));
        who->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        middle->addWidget(who);
        row->addLayout(middle, 1);

        auto* right = new QVBoxLayout;
        right->setSpacing(2);
        auto* time = new QLabel(indonesian().toString(event.timestamp, QStringLiteral("HH:mm")), this);
        time->setObjectName(QStringLiteral("eventTime"));
        time->setAlignment(Qt::AlignRight);
        time->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* date = new QLabel(indonesian().toString(event.timestamp, QStringLiteral("d MMM")), this);
        date->setObjectName(QStringLiteral("eventDate"));
        date->setAlignment(Qt::AlignRight);
        date->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        right->addWidget(time);
        right->addWidget(date);
        row->addLayout(right);
        layout->addLayout(row);

        m_details = new QWidget(this);
        m_details->setObjectName(QStringLiteral("eventDetails"));
        auto* detailsLayout = new QVBoxLayout(m_details);
        // The left margin of 52 is the icon's 40 plus the row spacing of 12, which lines the
        // details up with the text column above.
        detailsLayout->setContentsMargins(52, 4, 0, 0);
        detailsLayout->setSpacing(6);
        // Missing and empty details are treated alike: the info line is left out, and the full
        // time stands alone.
        if (event.details && !event.details->isEmpty()) {
            auto* line = new QHBoxLayout;
            auto* infoIcon = new QLabel(m_details);
            infoIcon->setPixmap(appIconPixmap(AppIcon::Info, QColor::fromRgba(AppColors::textSecondary), 16));
            auto* text = new QLabel(*event.details, m_details);
            text->setObjectName(QStringLiteral("eventDetailsText"));
            // Keeps the label from guessing at rich text, so angle brackets in the details appear
            // as they were written.
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(infoIcon, 0, Qt::AlignTop);
            line->addWidget(text, 1);
            detailsLayout->addLayout(line);
        }
        auto* fullTime = new QLabel(
            indonesian().toString(event.timestamp, QStringLiteral("dddd, d MMM yyyy \u2022 HH:mm:ss")), m_details);
        fullTime->setObjectName(QStringLiteral("eventFullTime"));
        fullTime->setStyleSheet(QStringLiteral("font-style: italic; color: %1; font-size: 12px;")
                                    .arg(AppTheme::colorName(AppColors::textSecondary)));
        detailsLayout->addWidget(fullTime);
        m_details->hide();
        layout->addWidget(m_details);

        setAccessibleName(chip->text() + QStringLiteral(", ") + who->text() + QStringLiteral(", ") + time->text());
    }

    // isVisible() also asks whether the parents are shown, so details are closed only while the
    // card itself is on screen; otherwise the call marks them to be shown.
    void toggle() { m_details->setVisible(!m_details->isVisible()); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release must fall inside the card, so a press can still be called off by dragging
        // away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            toggle();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            toggle();
            return;
        }
        // Other keys go to the base class, which lets them travel on to the parent, such as the
        // scroll area.
        QFrame::keyPressEvent(event);
    }

private:
    QWidget* m_details = nullptr;
};

} // namespace

// Builds and wires the widgets, then brings them in line with the starting state. m_selectedDay
// begins as the current moment, not midnight, which pickDay() has to allow for.
SecurityLogsScreen::SecurityLogsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_selectedDay(appClock().now())
{
    setObjectName(QStringLiteral("SecurityLogsScreen"));
    // A plain QWidget subclass paints no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#SecurityLogsScreen { background: %1; }").arg(AppTheme::colorName(AppColors::scaffoldBackground)));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setWindowTitle(kSecurityLogsTitle);

    // Filters.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("filterPanel"));
    panel->setStyleSheet(QStringLiteral("#filterPanel { background: white; border-bottom: 1px solid %1; }")
                             .arg(AppTheme::colorName(AppColors::border)));
    auto* filters = new QVBoxLayout(panel);
    filters->setContentsMargins(16, 12, 16, 12);
    filters->setSpacing(10);

    auto* firstRow = new QHBoxLayout;
    m_dayButton = new QPushButton(panel);
    m_dayButton->setObjectName(QStringLiteral("dayButton"));
    m_dayButton->setIcon(appIcon(AppIcon::CalendarBlank, QColor::fromRgba(AppColors::primary), 20));
    AppTheme::markFieldButton(m_dayButton);
    m_eventTypes = new QComboBox(panel);
    m_eventTypes->setObjectName(QStringLiteral("eventTypeFilter"));
    m_eventTypes->setAccessibleName(kAllEvents);
    m_eventTypes->setPlaceholderText(kAllEvents);
    m_eventTypes->setMinimumHeight(36);
    firstRow->addWidget(m_dayButton, 3);
    firstRow->addWidget(m_eventTypes, 2);
    filters->addLayout(firstRow);

    m_adminRow = new QWidget(panel);
    auto* adminLayout = new QHBoxLayout(m_adminRow);
    adminLayout->setContentsMargins(0, 0, 0, 0);
    m_storeDropdown = new SearchableDropdown(QStringLiteral("Toko"), QStringLiteral("Cari Toko"), m_adminRow);
    m_storeDropdown->setObjectName(QStringLiteral("storeFilter"));
    m_userDropdown = new SearchableDropdown(QStringLiteral("Pengguna"), QStringLiteral("Cari Pengguna"), m_adminRow);
    m_userDropdown->setObjectName(QStringLiteral("userFilter"));
    adminLayout->addWidget(m_storeDropdown, 1);
    adminLayout->addWidget(m_userDropdown, 1);
    // Stays hidden until _checkRoleAndFetchFilters() has found a super admin.
    m_adminRow->hide();
    filters->addWidget(m_adminRow);
    m_unreadableUsers = makeUnreadableLabel(QStringLiteral("unreadableUsers"), panel);
    filters->addWidget(m_unreadableUsers);

    auto* ipRow = new QHBoxLayout;
    m_ipInput = new QLineEdit(panel);
    m_ipInput->setObjectName(QStringLiteral("ipFilter"));
    m_ipInput->setPlaceholderText(QStringLiteral("Filter berdasarkan IP"));
    m_ipInput->setAccessibleName(QStringLiteral("Filter berdasarkan IP"));
    m_ipInput->setMinimumHeight(36);
    m_searchButton = new QToolButton(panel);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_searchButton->setIcon(appIcon(AppIcon::Search, Qt::white, 20));
    m_searchButton->setAccessibleName(QStringLiteral("Cari"));
    m_searchButton->setToolTip(QStringLiteral("Cari"));
    m_searchButton->setMinimumSize(40, 36);
    m_searchButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; }")
                                      .arg(AppTheme::colorName(AppColors::primary)));
    ipRow->addWidget(m_ipInput, 1);
    ipRow->addWidget(m_searchButton);
    filters->addLayout(ipRow);
    root->addWidget(panel);

    // The list: loading, empty, rows.
    m_listStack = new QStackedWidget(this);
    m_listStack->setObjectName(QStringLiteral("logStack"));
    auto* loading = new QWidget(m_listStack);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // An empty range turns the bar into a busy indicator that moves without showing progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    spinner->setAccessibleName(QStringLiteral("Memuat"));
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();

    auto* empty = new QWidget(m_listStack);
    empty->setObjectName(QStringLiteral("emptyView"));
    auto* emptyLayout = new QVBoxLayout(empty);
    auto* emptyIcon = new QLabel(empty);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::Shield, QColor::fromRgba(AppColors::hint), 56));
    auto* emptyTitle = new QLabel(QStringLiteral("Tidak ada log keamanan ditemukan"), empty);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    auto* emptyHint = new QLabel(QStringLiteral("Coba atur ulang filter atau tanggal"), empty);
    emptyHint->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignCenter);
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignCenter);
    emptyLayout->addWidget(emptyHint, 0, Qt::AlignCenter);
    emptyLayout->addStretch();

    auto* scroll = new QScrollArea(m_listStack);
    scroll->setObjectName(QStringLiteral("logList"));
    // Makes the content follow the width of the view, so the cards stretch and their texts wrap
    // rather than scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listContent = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(16, 16, 16, 16);
    m_listLayout->setSpacing(12);
    scroll->setWidget(m_listContent);

    // A failed request with nothing to show says so, rather than "no logs found".
    auto* failed = new QWidget(m_listStack);
    failed->setObjectName(QStringLiteral("errorView"));
    auto* failedLayout = new QVBoxLayout(failed);
    auto* failedIcon = new QLabel(failed);
    failedIcon->setPixmap(appIconPixmap(AppIcon::WifiOff, QColor::fromRgba(AppColors::hint), 56));
    auto* failedTitle = new QLabel(QStringLiteral("Gagal memuat log"), failed);
    failedTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    m_errorDetail = new QLabel(failed);
    m_errorDetail->setObjectName(QStringLiteral("errorDetail"));
    m_errorDetail->setWordWrap(true);
    m_errorDetail->setAlignment(Qt::AlignCenter);
    m_errorDetail->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    auto* retry = new QPushButton(QStringLiteral("Coba lagi"), failed);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setIcon(appIcon(AppIcon::Refresh, Qt::white, 18));
    // Repeats the request with the filters and page as they stand now, not as they were when it
    // failed.
    connect(retry, &QPushButton::clicked, this, [this] { _fetchLogs(); });
    failedLayout->addStretch();
    failedLayout->addWidget(failedIcon, 0, Qt::AlignCenter);
    failedLayout->addWidget(failedTitle, 0, Qt::AlignCenter);
    failedLayout->addWidget(m_errorDetail);
    failedLayout->addSpacing(8);
    failedLayout->addWidget(retry, 0, Qt::AlignCenter);
    failedLayout->addStretch();

    // The order is relied on by refreshList(), which selects pages by number: 0 loading, 1 empty,
    // 2 rows, 3 failed. A new page belongs at the end, or those numbers must change too.
    m_listStack->addWidget(loading);
    m_listStack->addWidget(empty);
    m_listStack->addWidget(scroll);
    m_listStack->addWidget(failed);
    m_unreadableRows = makeUnreadableLabel(QStringLiteral("unreadableLogs"), this);
    // Placed outside the stack, so it does not depend on which page of the stack is shown.
    root->addWidget(m_unreadableRows);
    root->addWidget(m_listStack, 1);

    // Paging.
    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("paginationBar"));
    bottom->setStyleSheet(QStringLiteral("#paginationBar { background: white; border-top: 1px solid %1; }")
                              .arg(AppTheme::colorName(AppColors::border)));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(16, 8, 16, 8);
    m_totalLabel = new QLabel(bottom);
    m_totalLabel->setObjectName(QStringLiteral("totalLabel"));
    m_previousButton = new QToolButton(bottom);
    m_previousButton->setObjectName(QStringLiteral("previousPageButton"));
    m_previousButton->setIcon(appIcon(AppIcon::Back, QColor::fromRgba(AppColors::textPrimary), 20));
    m_previousButton->setAccessibleName(QStringLiteral("Halaman sebelumnya"));
    m_previousButton->setToolTip(m_previousButton->accessibleName());
    m_pageChip = new QLabel(bottom);
    m_pageChip->setObjectName(QStringLiteral("pageChip"));
    m_pageChip->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 3px 10px;"
                                             " font-weight: 600;")
                                  .arg(AppTheme::colorName(AppColors::primary)));
    m_nextButton = new QToolButton(bottom);
    m_nextButton->setObjectName(QStringLiteral("nextPageButton"));
    m_nextButton->setIcon(appIcon(AppIcon::Forward, QColor::fromRgba(AppColors::textPrimary), 20));
    m_nextButton->setAccessibleName(QStringLiteral("Halaman berikutnya"));
    m_nextButton->setToolTip(m_nextButton->accessibleName());
    bottomLayout->addWidget(m_totalLabel, 1);
    bottomLayout->addWidget(m_previousButton);
    bottomLayout->addWidget(m_pageChip);
    bottomLayout->addWidget(m_nextButton);
    root->addWidget(bottom);

    connect(m_dayButton, &QPushButton::clicked, this, [this] { _selectDate(); });
    // activated comes only from the user. refreshEventTypes() can refill the box without starting
    // a request, which currentIndexChanged would not allow.
    connect(m_eventTypes, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QString id = m_eventTypes->itemData(index).toString();
        // The option for all events has an empty id, which turns into "no filter" here.
        m_eventType = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        reloadFromFirstPage();
    });
    connect(m_storeDropdown, &SearchableDropdown::selectionChanged, this, [this](std::optional<qint64> id) {
        // Reset first, so a cleared choice, which arrives as an empty id, leaves no store filter.
        // The id is looked up in m_stores, which must therefore hold the same stores as the
        // drop-down.
        m_selectedStore.reset();
        for (const auto& store : m_stores)
            if (id && store.id() == *id)
                m_selectedStore = store;
        reloadFromFirstPage();
    });
    connect(m_userDropdown, &SearchableDropdown::selectionChanged, this, [this](std::optional<qint64> id) {
        m_selectedUser.reset();
        for (const auto& user : m_users)
            if (id && user.id() == *id)
                m_selectedUser = user;
        reloadFromFirstPage();
    });
    // Typing an address sends nothing; the text is read when Return or the search button starts a
    // fetch, or when another filter does.
    connect(m_ipInput, &QLineEdit::returnPressed, this, &SecurityLogsScreen::reloadFromFirstPage);
    connect(m_searchButton, &QToolButton::clicked, this, &SecurityLogsScreen::reloadFromFirstPage);
    connect(m_previousButton, &QToolButton::clicked, this, [this] {
        if (m_page <= 1)
            return;
        --m_page;
        // Shows the new page number at once, before the answer arrives.
        refreshPagination();
        _fetchLogs();
    });
    connect(m_nextButton, &QToolButton::clicked, this, [this] {
        // Same test as in refreshPagination(). If the rows run out exactly at the end of a full
        // page, one more step is still offered and leads to an empty page.
        if (m_rows.size() != SecurityRepository::kPageSize)
            return;
        ++m_page;
        refreshPagination();
        _fetchLogs();
    });

    setTabOrder(m_dayButton, m_eventTypes);
    setTabOrder(m_eventTypes, m_storeDropdown);
    setTabOrder(m_storeDropdown, m_userDropdown);
    setTabOrder(m_userDropdown, m_ipInput);
    setTabOrder(m_ipInput, m_searchButton);

    // The options depend on the user's role, so they are rebuilt when the user changes; the direct
    // call after it fills the box for the present user.
    m_container.listen(currentUserProvider, this, [this] { refreshEventTypes(); });
    refreshEventTypes();
    refreshDayButton();
    refreshList();
    refreshPagination();

    // As a separate step once the screen exists: the role check, then the first page, neither
    // waiting for the other.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Both coroutines run until their first wait and then return here. Their tasks are not
            // kept, so each goes on by itself and has to find out on its own whether the screen
            // still exists.
            _checkRoleAndFetchFilters();
            _fetchLogs();
        },
        Qt::QueuedConnection);
}

SecurityLogsScreen::~SecurityLogsScreen() = default;

// Without a user there are no options at all. Otherwise seven are common to every role, the first
// being "all events" with an empty id, and the role adds its own: "finance" gets 8, "manager" 9
// and "owner" 11. The order of appending is the order in the box.
QList<SecurityLogsScreen::EventTypeOption> SecurityLogsScreen::_getEventTypes(const std::optional<User>& user)
{
    if (!user)
        return {};
    const QString& role = user->role();
    // Role names are compared whole and with case, so they must be spelled just as the user record
    // has them.
    const auto oneOf = [&role](std::initializer_list<const char*> roles) {
        for (const char* r : roles)
            if (role == QLatin1String(r))
                return true;
        return false;
    };
    QList<EventTypeOption> types{
        {QString(), kAllEvents},
        {QStringLiteral("LOGIN"), QStringLiteral("Login")},
        {QStringLiteral("LOGOUT"), QStringLiteral("Logout")},
        {QStringLiteral("FAILED_LOGIN"), QStringLiteral("Login Gagal")},
        {QStringLiteral("PASSWORD_CHANGE"), QStringLiteral("Ganti Password")},
        {QStringLiteral("2FA_ENABLED"), QStringLiteral("2FA Aktif")},
        {QStringLiteral("2FA_DISABLED"), QStringLiteral("2FA Nonaktif")},
    };
    if (oneOf({"super_admin", "owner", "finance"}))
        types.append({QStringLiteral("PAYOUT_REQUEST"), QStringLiteral("Permintaan Pencairan")});
    if (oneOf({"super_admin", "owner", "manager", "kitchen"})) {
        types.append({QStringLiteral("ORDER_CANCELLED"), QStringLiteral("Pesanan Dibatalkan")});
        types.append({QStringLiteral("INVENTORY_ADJUSTMENT"), QStringLiteral("Penyesuaian Stok")});
    }
    if (oneOf({"super_admin", "owner", "hr"}))
        types.append({QStringLiteral("HR_ACTION"), QStringLiteral("Aksi HR")});
    return types;
}

QColor SecurityLogsScreen::_getEventTypeColor(const QString& eventType)
{
    // Comes before the LOGIN test because FAILED_LOGIN contains both words and would otherwise get
    // the colour of a normal login. Types that match none of the tests get the neutral colour at
    // the end.
    if (eventType.contains(QLatin1String("FAILED")))
        return QColor(0xDC, 0x26, 0x26);
    if (eventType.contains(QLatin1String("LOGIN")))
        return QColor(0x25, 0x63, 0xEB);
    if (eventType.contains(QLatin1String("LOGOUT")))
        return QColor(0xEA, 0x58, 0x0C);
    if (eventType.contains(QLatin1String("2FA")))
        return QColor(0x93, 0x33, 0xEA);
    if (eventType.contains(QLatin1String("PAYOUT")))
        return QColor(0x16, 0xA3, 0x4A);
    return QColor(0x37, 0x41, 0x51);
}

// Refills the box and looks for the chosen type by its id, since its position can differ between
// roles. With no type chosen the wanted id is empty and matches the first option; with no user the
// index stays -1 and the placeholder shows.
void SecurityLogsScreen::refreshEventTypes()
{
    const QList<EventTypeOption> types = _getEventTypes(m_container.read(currentUserProvider));
    const QString wanted = m_eventType.value_or(QString());
    m_eventTypes->clear();
    int current = -1;
    for (const auto& type : types) {
        m_eventTypes->addItem(type.label, type.id);
        if (type.id == wanted)
            current = m_eventTypes->count() - 1;
    }
    m_eventTypes->setCurrentIndex(current);
}

// To be called after m_selectedDay changes, as the button does not follow it by itself. The
// accessible name adds what the date is for, which sighted users take from the calendar icon.
void SecurityLogsScreen::refreshDayButton()
{
    const QString text = indonesian().toString(m_selectedDay, QStringLiteral("d MMM yyyy"));
    m_dayButton->setText(text);
    m_dayButton->setAccessibleName(QStringLiteral("Tanggal: ") + text);
}

// Depends on m_page, m_total and m_rows. It therefore runs twice for a page change: before the
// request for the page number, and after it for the total and the next button.
void SecurityLogsScreen::refreshPagination()
{
    m_totalLabel->setText(QStringLiteral("Menampilkan %1 event").arg(m_total));
    m_pageChip->setText(QStringLiteral("Halaman %1").arg(m_page));
    m_previousButton->setEnabled(m_page > 1);
    // A full page is the only sign of more rows; the total is only shown.
    m_nextButton->setEnabled(m_rows.size() == SecurityRepository::kPageSize);
}

// Loading wins over everything else, so old rows are not shown during a request. Rows come next:
// after a failed request the earlier ones return, and only an empty list gives way to the failed
// or the empty page.
void SecurityLogsScreen::refreshList()
{
    if (m_loading) {
        m_listStack->setCurrentIndex(0);
        return;
    }
    if (m_rows.isEmpty()) {
        m_errorDetail->setText(m_loadError);
        // Failure is known here only by its text, so _fetchLogs() has to empty m_loadError after a
        // success.
        m_listStack->setCurrentIndex(m_loadError.isEmpty() ? 1 : 3);
        return;
    }
    // takeAt() hands over the layout item but not its widget, so the two are deleted separately.
    // The stretch at the end of the list has no widget.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const SecurityEvent& event : m_rows)
        m_listLayout->addWidget(_buildLogCard(event, m_listContent));
    // Takes up the spare height, so a few cards stay at the top at their natural size.
    m_listLayout->addStretch(1);
    m_listStack->setCurrentIndex(2);
}

QWidget* SecurityLogsScreen::_buildLogCard(const SecurityEvent& event, QWidget* parent)
{
    return new LogCard(event, parent);
}

// Filter changes come through here because a page number means nothing under another filter: page
// 5 of one day may not exist on the next.
void SecurityLogsScreen::reloadFromFirstPage()
{
    m_page = 1;
    refreshPagination();
    _fetchLogs();
}

void SecurityLogsScreen::pickDay(const QDate& day)
{
    // Midnight stands for the whole day. On a screen opened at 14:05, the first pick of today
    // changes 14:05 to 00:00 and loads again; a second pick of today is equal and does nothing.
    const QDateTime picked(day, QTime(0, 0));
    // Compared as points in time: the first pick of today differs from the opening time.
    if (!day.isValid() || picked == m_selectedDay)
        return;
    m_selectedDay = picked;
    refreshDayButton();
    reloadFromFirstPage();
}

// Lets the user pick a day in a dialog and hands it to pickDay(), which decides whether anything
// changed. Without a picked date the selection stays as it is.
QCoro::Task<> SecurityLogsScreen::_selectDate()
{
    QPointer<SecurityLogsScreen> self(this);
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("datePickerDialog"));
    dialog->setWindowTitle(QStringLiteral("Pilih Tanggal"));
    auto* layout = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("datePicker"));
    calendar->setLocale(indonesian());
    // The range ends today by the application's clock, so a day still to come cannot be picked.
    calendar->setDateRange(QDate(2020, 1, 1), appClock().now().date());
    calendar->setSelectedDate(m_selectedDay.date());
    calendar->setGridVisible(false);
    layout->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(dialog);
    AppTheme::markSecondaryButton(buttons->addButton(QStringLiteral("Batal"), QDialogButtonBox::RejectRole));
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Double-clicking a day or pressing Enter on it accepts the dialog without the OK button.
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    // The calendar is read inside the callback, so the code after the wait needs neither the
    // dialog nor its children.
    const std::optional<QDate> picked =
        co_await showDialog(dialog, [calendar](QDialog&) { return calendar->selectedDate(); });
    if (!self || !picked)
        co_return;
    pickDay(*picked);
}

// Loads the page for the present filters. The query is filled before the wait, so changes made
// while it runs affect only the next request.
QCoro::Task<> SecurityLogsScreen::_fetchLogs()
{
    QPointer<SecurityLogsScreen> self(this);
    // Set before refreshList(), which would otherwise not switch to the loading page.
    m_loading = true;
    refreshList();
    SecurityLogQuery query;
    query.day = m_selectedDay;
    query.eventType = m_eventType;
    query.ipAddress = m_ipInput->text().trimmed();
    query.page = m_page;
    if (m_selectedStore)
        query.storeId = m_selectedStore->id();
    if (m_selectedUser)
        query.userId = m_selectedUser->id();
    // The local shared pointer keeps the repository alive for as long as the request runs.
    const std::shared_ptr<SecurityRepository> repository = m_container.read(securityRepositoryProvider);
    const Result<SecurityLogPage> result = co_await repository->getSecurityLogs(query);
    // Must come before any use of a member, since the screen may have been closed during the wait.
    if (!self)
        co_return;
    m_loadError = result ? QString() : result.error();
    showUnreadable(m_unreadableRows, QStringLiteral("catatan log"), result ? result->unreadable : QStringList());
    if (result) {
        // Replaced only on success. A failure leaves the rows and the total from the last good
        // answer in place.
        m_rows = result->data;
        // Without a count from the server the rows on screen are all that is known.
        m_total = result->total().value_or(m_rows.size());
    } else {
        SnackBarOptions options;
        options.text = QStringLiteral("Gagal memuat log: ") + result.error();
        options.kind = SnackBarKind::Error;
        // There may be no messenger around the screen; the message is then left out, while
        // m_loadError still serves the failed page.
        if (auto* messenger = ScaffoldMessenger::of(this))
            messenger->showSnackBar(options);
    }
    // Has to be cleared before refreshList(), or the list would stay on the loading page.
    // Pagination follows because the next button depends on the new rows.
    m_loading = false;
    refreshList();
    refreshPagination();
}

// Opens the store and user filters to a super admin and loads their items. For others it returns
// at once, so the row stays hidden and neither list is requested. The constructor's queued step is
// where it starts.
QCoro::Task<> SecurityLogsScreen::_checkRoleAndFetchFilters()
{
    const std::optional<User> user = m_container.read(currentUserProvider);
    if (!user || !user->isSuperAdmin())
        co_return;
    m_isPlatformAdministrator = true;
    m_adminRow->show();
    QPointer<SecurityLogsScreen> self(this);
    // Both requests are started before either is waited for, so they run side by side; the two
    // waits only hold on until the slower one is done.
    QCoro::Task<> stores = _fetchStores();
    QCoro::Task<> users = _fetchUsers();
    co_await stores;
    co_await users;
    (void)self;
}

// Fills the store filter. A failure is not reported and leaves the drop-down without items, while
// the log itself still loads.
QCoro::Task<> SecurityLogsScreen::_fetchStores()
{
    QPointer<SecurityLogsScreen> self(this);
    const std::shared_ptr<SecurityFilterRepository> repository = m_container.read(securityFilterRepositoryProvider);
    const Result<QList<auth::Store>> stores = co_await repository->getStores(100);
    if (!self || !stores)
        co_return;  // the store filter simply stays empty
    // Stored before the drop-down gets its items, because the selection handler looks the picked
    // id up in this list.
    m_stores = *stores;
    QList<std::pair<qint64, QString>> items;
    for (const auto& store : m_stores)
        items.append({store.id(), store.name()});
    m_storeDropdown->setItems(items);
}

// Fills the user filter in the same way as the stores, but reports what went wrong or could not be
// read.
QCoro::Task<> SecurityLogsScreen::_fetchUsers()
{
    QPointer<SecurityLogsScreen> self(this);
    const std::shared_ptr<SecurityFilterRepository> repository = m_container.read(securityFilterRepositoryProvider);
    const Result<RecordList<User>> users = co_await repository->getUsers();
    if (!self)
        co_return;
    // A filter without every user says which it lacks, or why it has none.
    showListOutcome(m_unreadableUsers, QStringLiteral("akun"), QStringLiteral("pengguna"), users);
    // Placed after the report, so that a failed request is shown to the user before the function
    // gives up.
    if (!users)
        co_return;
    m_users = *users;
    QList<std::pair<qint64, QString>> items;
    for (const auto& user : m_users)
        items.append({user.id(), user.username()});
    m_userDropdown->setItems(items);
}
