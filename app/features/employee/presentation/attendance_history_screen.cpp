/*
 * Loads attendance records and shows them as one of four pages, with a chip above for each filter
 * in force. The constructor makes the fixed widgets once, and rebuild() redraws the changing parts
 * from the member fields. _loadData() is where data is fetched: refresh, retry, chip removal, the
 * filter sheet and the import dialog lead to it. The signed-in role decides which repository call
 * is made and whether the user filter is sent. The screen may be destroyed during a wait, so the
 * coroutines test a QPointer before using members again, and a counter lets the newest load win.
 */
#include "features/employee/presentation/attendance_history_screen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_header.h"
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/presentation/import_attendance_dialog.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable attendanceHistoryTexts({
    {"attendanceHistoryTitle", "Attendance History", "Riwayat Absensi"},
});

const QLocale& historyEnglish()
{
    static const QLocale locale = AppLocalizations::dateFormatterLocale();
    return locale;
}

// Goes through the fixed locale, so that chips, cards and the filter sheet name the months alike.
QString historyDay(const QDate& date, const char* format)
{
    return historyEnglish().toString(date, QLatin1String(format));
}

QString rangeText(const std::pair<QDate, QDate>& range)
{
    return historyDay(range.first, "dd MMM") + QStringLiteral(" - ") + historyDay(range.second, "dd MMM");
}

// The cross is part of the visible text alone; the accessible name carries the filter without it.
QPushButton* historyChip(const QString& text, QWidget* parent)
{
    auto* chip = new QPushButton(text + QStringLiteral("  ✕"), parent);
    chip->setObjectName(QStringLiteral("filterChip"));
    chip->setAccessibleName(text);
    chip->setToolTip(QStringLiteral("Remove filter"));
    chip->setStyleSheet(QStringLiteral("QPushButton { background: #E8F7F2; color: %1; border-radius: 14px; padding: 4px 12px; }")
                            .arg(AppTheme::colorName(AppColors::primaryDark)));
    return chip;
}

} // namespace

// Both days of the range are included. An unset range leaves the two dates at the query's
// defaults, while status and user pass through as they are.
AttendanceQuery AttendanceHistoryScreen::queryFor(const std::optional<std::pair<QDate, QDate>>& range,
                                                  const std::optional<QString>& status,
                                                  const std::optional<qint64>& userId)
{
    AttendanceQuery query;
    if (range) {
        const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
        query.startDate = QDateTime(range->first, QTime(0, 0)).toString(format);
        // The end is midnight after the last day, so that the whole last day falls inside: 5 to 7
        // March gives a start of 5 March 00:00 and an end of 8 March 00:00. The text carries no
        // time zone offset.
        query.endDate = QDateTime(range->second.addDays(1), QTime(0, 0)).toString(format);
    }
    query.status = status;
    query.userId = userId;
    return query;
}

AttendanceHistoryScreen::AttendanceHistoryScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("AttendanceHistoryScreen"));
    setWindowTitle(AppLocalizations::current().text("attendanceHistoryTitle"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    PageHeader* header = PageHeader::of(this);
    const QString role = roleWord();
    // Read once, while the header is built: a role that changes later neither adds nor removes the
    // import button on this screen.
    if (role == QLatin1String("owner") || role == QLatin1String("manager") || role == QLatin1String("hr")) {
        auto* import = new QToolButton(header);
        import->setObjectName(QStringLiteral("importButton"));
        import->setIcon(appIcon(AppIcon::Upload, QColor(AppColors::textPrimary)));
        import->setIconSize(QSize(22, 22));
        import->setAutoRaise(true);
        import->setToolTip(QStringLiteral("Import Absensi"));
        import->setAccessibleName(QStringLiteral("Import Absensi"));
        connect(import, &QToolButton::clicked, this, [this] { _openImport(); });
        header->addAction(import);
    }
    auto* refresh = new QToolButton(header);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setIcon(appIcon(AppIcon::Refresh, QColor(AppColors::textPrimary)));
    refresh->setAutoRaise(true);
    refresh->setToolTip(QStringLiteral("Refresh (F5)"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    connect(refresh, &QToolButton::clicked, this, [this] { _loadData(); });
    header->addAction(refresh);
    auto* refreshKey = new QShortcut(QKeySequence::Refresh, this);
    connect(refreshKey, &QShortcut::activated, this, [this] { _loadData(); });
    // No icon is set here because rebuild() chooses its colour by whether a filter is set.
    m_filterButton = new QToolButton(header);
    m_filterButton->setObjectName(QStringLiteral("filterButton"));
    m_filterButton->setAutoRaise(true);
    m_filterButton->setToolTip(QStringLiteral("Filters"));
    m_filterButton->setAccessibleName(QStringLiteral("Filters"));
    connect(m_filterButton, &QToolButton::clicked, this, [this] { _showFilterSheet(); });
    header->addAction(m_filterButton);

    m_filterStrip = new QWidget(this);
    m_filterStrip->setObjectName(QStringLiteral("activeFilters"));
    m_chips = new QHBoxLayout(m_filterStrip);
    m_chips->setContentsMargins(16, 8, 16, 0);
    m_chips->setSpacing(8);
    page->addWidget(m_filterStrip);
    m_usersLabel = makeUnreadableLabel(QStringLiteral("unreadableUsers"), this);
    page->addWidget(m_usersLabel);
    m_recordsLabel = makeUnreadableLabel(QStringLiteral("unreadableAttendance"), this);
    page->addWidget(m_recordsLabel);

    // Pages must be added in the order of the View enum, since rebuild() uses the enum value as
    // the page index: loading 0, error 1, empty 2, list 3.
    m_body = new QStackedWidget(this);
    auto* loading = new QWidget();
    loading->setObjectName(QStringLiteral("loadingView"));
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 makes the bar show endless motion instead of a percentage, as the length
    // of a load is unknown.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    m_body->addWidget(loading);

    auto* errorPage = new QWidget();
    errorPage->setObjectName(QStringLiteral("errorView"));
    auto* errorColumn = new QVBoxLayout(errorPage);
    errorColumn->addStretch();
    m_errorLabel = new QLabel(errorPage);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    errorColumn->addWidget(m_errorLabel);
    auto* retry = new QPushButton(QStringLiteral("Retry"), errorPage);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, [this] { _loadData(); });
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);
    errorColumn->addStretch();
    m_body->addWidget(errorPage);

    auto* emptyPage = new QWidget();
    emptyPage->setObjectName(QStringLiteral("emptyView"));
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->addStretch();
    auto* emptyIcon = new QLabel(emptyPage);
    emptyIcon->setPixmap(appIconPixmap(AppIcon::History, QColor(AppColors::hint), 64));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    auto* emptyText = new QLabel(QStringLiteral("No attendance records found"), emptyPage);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyText);
    m_clearFilters = new QPushButton(QStringLiteral("Clear Filters"), emptyPage);
    m_clearFilters->setObjectName(QStringLiteral("clearFiltersButton"));
    AppTheme::markTextButton(m_clearFilters);
    connect(m_clearFilters, &QPushButton::clicked, this, [this] { _resetFilters(); });
    emptyColumn->addWidget(m_clearFilters, 0, Qt::AlignCenter);
    emptyColumn->addStretch();
    m_body->addWidget(emptyPage);

    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("listView"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cardsHost = new QWidget();
    m_cards = new QVBoxLayout(m_cardsHost);
    m_cards->setContentsMargins(16, 12, 16, 12);
    m_cards->setSpacing(8);
    scroll->setWidget(m_cardsHost);
    m_body->addWidget(scroll);
    page->addWidget(m_body, 1);

    // These calls come last because both use the stack, the chips and the cards at once:
    // _loadData() redraws before its first wait.
    rebuild();
    _loadData();
}

AttendanceHistoryScreen::~AttendanceHistoryScreen() = default;

// An empty word means nobody is signed in. It matches none of the role tests, so there is no
// import button and the load asks for the user's own attendance.
QString AttendanceHistoryScreen::roleWord() const
{
    const std::optional<User>& user = m_container.read(currentUserProvider);
    return user ? user->role() : QString();
}

// The order of the tests matters. Loading counts just while there are no records, so a refresh
// keeps the old cards on view instead of flashing the spinner. An error comes before the records,
// so a failed refresh hides cards that are still held in m_records.
AttendanceHistoryScreen::View AttendanceHistoryScreen::view() const
{
    if (m_loading && m_records.isEmpty())
        return View::Loading;
    if (!m_error.isEmpty())
        return View::Error;
    return m_records.isEmpty() ? View::Empty : View::List;
}

// Draws from the fields and fetches nothing. Chips and cards are thrown away and made anew, so no
// pointer to one may be kept across a call.
void AttendanceHistoryScreen::rebuild()
{
    m_body->setCurrentIndex(int(view()));
    m_errorLabel->setText(m_error);
    m_clearFilters->setVisible(hasFilters());
    m_filterButton->setIcon(appIcon(AppIcon::Filter, QColor(hasFilters() ? AppColors::primary : AppColors::textPrimary)));
    rebuildFilters();
    rebuildCards();
}

void AttendanceHistoryScreen::rebuildFilters()
{
    // The clicked chip may be among those removed: its handler starts a load, which rebuilds
    // before the click has returned. deleteLater() keeps the button alive until then, and hide()
    // takes it off the screen meanwhile. Deleting the layout item does not delete its widget, and
    // the stretch at the end has no widget.
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_filterStrip->setVisible(hasFilters());
    if (!hasFilters())
        return;
    if (m_range) {
        auto* chip = historyChip(rangeText(*m_range), m_filterStrip);
        connect(chip, &QPushButton::clicked, this, [this] {
            m_range.reset();
            _loadData();
        });
        m_chips->addWidget(chip);
    }
    if (m_statusFilter) {
        auto* chip = historyChip(m_statusFilter->toUpper(), m_filterStrip);
        connect(chip, &QPushButton::clicked, this, [this] {
            m_statusFilter.reset();
            _loadData();
        });
        m_chips->addWidget(chip);
    }
    if (m_userFilter) {
        // The word "User" stays when the id is not in the employee list or that account has no
        // full name. The list is fetched for owners and managers alone, so a user filter set under
        // another role reads this way.
        QString name = QStringLiteral("User");
        for (const User& user : std::as_const(m_employees))
            if (user.id() == *m_userFilter && user.fullName())
                name = *user.fullName();
        auto* chip = historyChip(name, m_filterStrip);
        connect(chip, &QPushButton::clicked, this, [this] {
            m_userFilter.reset();
            _loadData();
        });
        m_chips->addWidget(chip);
    }
    auto* reset = new QPushButton(QStringLiteral("Reset"), m_filterStrip);
    reset->setObjectName(QStringLiteral("resetFiltersButton"));
    AppTheme::markTextButton(reset);
    connect(reset, &QPushButton::clicked, this, [this] { _resetFilters(); });
    m_chips->addWidget(reset);
    m_chips->addStretch(1);
}

// Makes one card per record, in the order the repository gave them. Old cards are hidden before
// their delayed deletion, so that they do not show behind the new ones.
void AttendanceHistoryScreen::rebuildCards()
{
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const Attendance& record : std::as_const(m_records)) {
        auto* card = new QFrame(m_cardsHost);
        card->setObjectName(QStringLiteral("attendanceCard"));
        card->setStyleSheet(QStringLiteral("#attendanceCard { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                                .arg(AppTheme::colorName(AppColors::border)));
        const QString name = record.fullName ? *record.fullName : record.username ? *record.username : QStringLiteral("Unknown User");
        // Kept apart from the shown name so that a record with neither name gets the badge "?" and
        // not the "U" of "Unknown User". A full name "budi" gives "B".
        const QString initialSource = record.fullName ? *record.fullName : record.username.value_or(QString());
        card->setAccessibleName(name);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        auto* top = new QHBoxLayout();
        auto* badge = new QLabel(initialSource.isEmpty() ? QStringLiteral("?") : initialSource.left(1).toUpper(), card);
        badge->setObjectName(QStringLiteral("attendanceInitial"));
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background: #E8F7F2; color: %1; border-radius: 18px; font-weight: 700;")
                                 .arg(AppTheme::colorName(AppColors::primaryDark)));
        top->addWidget(badge);
        auto* names = new QVBoxLayout();
        auto* title = new ElidedLabel(card);
        title->setFullText(name);
        title->setObjectName(QStringLiteral("attendanceName"));
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        names->addWidget(title);
        auto* day = new QLabel(historyDay(record.checkInTime.date(), "dd MMM yyyy"), card);
        day->setObjectName(QStringLiteral("attendanceDate"));
        day->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
        names->addWidget(day);
        top->addLayout(names, 1);
        const bool late = record.status == QLatin1String("late");
        auto* status = new QLabel(record.status.toUpper(), card);
        status->setObjectName(QStringLiteral("attendanceStatus"));
        status->setProperty("late", late);
        status->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(late ? QStringLiteral("#EA580C") : QStringLiteral("#16A34A")));
        top->addWidget(status, 0, Qt::AlignTop);
        column->addLayout(top);
        auto* times = new QHBoxLayout();
        const auto timeColumn = [&](const QString& caption, const QString& value, const char* objectName) {
            auto* box = new QVBoxLayout();
            auto* c = new QLabel(caption, card);
            c->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::textSecondary)));
            box->addWidget(c);
            auto* v = new QLabel(value, card);
            v->setObjectName(QLatin1String(objectName));
            box->addWidget(v);
            times->addLayout(box, 1);
        };
        timeColumn(QStringLiteral("Check In"), record.checkInTime.toString(QStringLiteral("HH:mm")), "checkInTime");
        timeColumn(QStringLiteral("Check Out"),
                   record.checkOutTime ? record.checkOutTime->toString(QStringLiteral("HH:mm")) : QStringLiteral("-"),
                   "checkOutTime");
        column->addLayout(times);
        if (record.note && !record.note->isEmpty()) {
            auto* note = new QLabel(QStringLiteral("Note: ") + *record.note, card);
            note->setObjectName(QStringLiteral("attendanceNote"));
            QFont italic = note->font();
            italic.setItalic(true);
            note->setFont(italic);
            note->setWordWrap(true);
            column->addWidget(note);
        }
        m_cards->addWidget(card);
    }
    // Takes up the spare height, so that a few cards stay at the top.
    m_cards->addStretch(1);
}

// Redraws as loading, fetches the employee list if it is needed and still empty, fetches the
// records, then stores the outcome and redraws. It may be started again while an earlier run is
// waiting; that run is not cancelled, but the counter keeps it from storing its records.
QCoro::Task<> AttendanceHistoryScreen::_loadData()
{
    m_loading = true;
    m_error.clear();
    rebuild();
    QPointer<AttendanceHistoryScreen> self(this);
    // The two guards cover different losses: `self` turns null when the screen is destroyed, and
    // `alive` comes from the container. Both are tested after each wait, before a member is
    // touched.
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    // If load 1 is waiting when a chip click starts load 2, the counter is 2 as load 1 returns; 1
    // is not 2, so its records or error are dropped and m_loading is left to load 2.
    const int generation = ++m_loadGeneration;
    const QString role = roleWord();
    // Once an attempt has yielded accounts, the list is kept and a refresh does not fetch it
    // again. A failure does not stop the load: the list stays empty, the filter sheet leaves out
    // the employee choice, and the next load tries again.
    if (m_employees.isEmpty() && (role == QLatin1String("owner") || role == QLatin1String("manager"))) {
        auto task = repository->getUsers();
        const Result<RecordList<User>> users = co_await std::move(task);
        if (!self || !*alive)
            co_return;
        if (users)
            m_employees = *users;
        // Staff the list could not read (or why it read none) are named under the filters.
        showListOutcome(m_usersLabel, QStringLiteral("akun"), QStringLiteral("karyawan"), users);
    }
    // HR and finance see everybody's records too, although the employee list above is not fetched
    // for them. Any other role gets its own attendance, with the user filter left out.
    const bool everyone = role == QLatin1String("owner") || role == QLatin1String("manager") || role == QLatin1String("hr")
        || role == QLatin1String("finance");
    // Built after the wait for the employee list, so it takes the filters as they are now, not as
    // they were when the load began.
    AttendanceQuery query = queryFor(m_range, m_statusFilter, everyone ? m_userFilter : std::nullopt);
    Result<RecordList<Attendance>> result = Err(QString());
    if (everyone) {
        auto task = repository->getEmployeeAttendance(query);
        result = co_await std::move(task);
    } else {
        auto task = repository->getMyAttendance(query);
        result = co_await std::move(task);
    }
    if (!self || !*alive)
        co_return;
    // A newer load (a filter applied or cleared meanwhile) decides what is shown.
    if (generation != m_loadGeneration) {
        Q_EMIT loaded();
        co_return;
    }
    m_loading = false;
    if (result) {
        m_records = *result;
        m_error.clear();
    } else {
        // m_records is left as it was; view() shows the error page for as long as m_error has
        // text, and the next load clears it.
        m_error = result.error();
    }
    // Records the list could not read are named over the cards (the error view says the rest).
    showUnreadable(m_recordsLabel, QStringLiteral("catatan absensi"), result ? result->unreadable : UnreadableRecords());
    rebuild();
    // Sent after the redraw, so a receiver finds fields and widgets already up to date.
    Q_EMIT loaded();
}

// Clears the three filters together and loads once, where removing them chip by chip would load
// after each.
QCoro::Task<> AttendanceHistoryScreen::_resetFilters()
{
    m_range.reset();
    m_statusFilter.reset();
    m_userFilter.reset();
    rebuild();
    co_await _loadData();
}

// Loads again however the dialog was closed, as its result is not looked at.
QCoro::Task<> AttendanceHistoryScreen::_openImport()
{
    QPointer<AttendanceHistoryScreen> self(this);
    auto* dialog = new ImportAttendanceDialog(m_container, this);
    QCoro::Task<int> shown = showDialog(dialog);
    co_await std::move(shown);
    if (self)
        co_await self->_loadData();
}

// The controls write to the filter fields straight away, and the sheet's result just tells what
// happens next: "apply" loads with the new filters, "reset" clears them and loads, and any other
// way of closing keeps the choices and redraws the chips without a load.
QCoro::Task<> AttendanceHistoryScreen::_showFilterSheet()
{
    QPointer<AttendanceHistoryScreen> self(this);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("attendanceFilterSheet"));
    auto* column = new QVBoxLayout(content);
    auto* head = new QHBoxLayout();
    auto* heading = new QLabel(QStringLiteral("Filters"), content);
    QFont hf = heading->font();
    hf.setPixelSize(17);
    hf.setBold(true);
    heading->setFont(hf);
    head->addWidget(heading, 1);
    auto* resetAll = new QPushButton(QStringLiteral("Reset All"), content);
    resetAll->setObjectName(QStringLiteral("resetAllButton"));
    AppTheme::markTextButton(resetAll);
    head->addWidget(resetAll);
    column->addLayout(head);

    column->addWidget(new QLabel(QStringLiteral("Status"), content));
    auto* chips = new QHBoxLayout();
    QList<QPushButton*> statusChips;
    for (const char* word : {"on_time", "late", "absent"}) {
        auto* chip = new QPushButton(QString::fromLatin1(word).toUpper(), content);
        chip->setObjectName(QStringLiteral("statusChip_%1").arg(QLatin1String(word)));
        chip->setCheckable(true);
        chip->setChecked(m_statusFilter == QLatin1String(word));
        AppTheme::markSecondaryButton(chip);
        statusChips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    for (QPushButton* chip : statusChips) {
        connect(chip, &QPushButton::clicked, content, [this, self, chip, statusChips] {
            if (!self)
                return;
            // The object name doubles as the stored value: "statusChip_late" without its
            // 11-character prefix is "late". Renaming the buttons therefore changes the status
            // that is sent.
            const QString word = chip->objectName().mid(QStringLiteral("statusChip_").size());
            if (m_statusFilter == word)
                m_statusFilter.reset();
            else
                m_statusFilter = word;
            // The click has already flipped the button's own check mark, so the buttons are all
            // set again from the filter. This leaves one checked at most, and none after a second
            // click on the chosen one.
            for (QPushButton* other : statusChips)
                other->setChecked(m_statusFilter == other->objectName().mid(QStringLiteral("statusChip_").size()));
        });
    }

    column->addWidget(new QLabel(QStringLiteral("Date Range"), content));
    auto* rangeBox = new QPushButton(m_range ? rangeText(*m_range) : QStringLiteral("Select Period"), content);
    rangeBox->setObjectName(QStringLiteral("dateRangeBox"));
    rangeBox->setAccessibleName(QStringLiteral("Date Range"));
    AppTheme::markFieldButton(rangeBox);
    column->addWidget(rangeBox);
    connect(rangeBox, &QPushButton::clicked, content, [this, rangeBox] { _pickDateRange(rangeBox); });

    if (!m_employees.isEmpty()) {
        auto* label = new QLabel(QStringLiteral("Employee"), content);
        column->addWidget(label);
        auto* employee = new QComboBox(content);
        employee->setObjectName(QStringLiteral("employeeChoice"));
        employee->setPlaceholderText(QStringLiteral("Select Employee"));
        label->setBuddy(employee);
        employee->setAccessibleName(QStringLiteral("Employee"));
        // The empty QVariant means no user filter: the handler below finds it invalid and clears
        // the field, while the other items carry an account id.
        employee->addItem(QStringLiteral("All Employees"), QVariant());
        for (const User& user : std::as_const(m_employees))
            employee->addItem(user.fullName() ? *user.fullName() : user.username(), user.id());
        // Index -1 selects nothing and shows the placeholder. findData() also gives -1 when the
        // filtered account is not in the list.
        employee->setCurrentIndex(m_userFilter ? employee->findData(*m_userFilter) : -1);
        // activated comes from the user's choice alone, so setting the index above cannot change
        // the filter.
        connect(employee, &QComboBox::activated, content, [this, self, employee](int index) {
            if (!self)
                return;
            const QVariant id = employee->itemData(index);
            m_userFilter = id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
        });
        column->addWidget(employee);
    }

    auto* apply = new QPushButton(QStringLiteral("Apply Filters"), content);
    apply->setObjectName(QStringLiteral("applyFiltersButton"));
    column->addWidget(apply);
    // The button just closes the sheet with a word; the load is started after the wait below.
    connect(apply, &QPushButton::clicked, content, [content] {
        if (ModalBottomSheet* sheet = ModalBottomSheet::of(content))
            sheet->closeWith(QStringLiteral("apply"));
    });
    connect(resetAll, &QPushButton::clicked, content, [content] {
        if (ModalBottomSheet* sheet = ModalBottomSheet::of(content))
            sheet->closeWith(QStringLiteral("reset"));
    });

    BottomSheetOptions options;
    options.title = QStringLiteral("Filters");
    auto showing = showModalBottomSheet(this, content, options);
    const QVariant result = co_await std::move(showing);
    if (!self)
        co_return;
    if (result.toString() == QLatin1String("apply"))
        co_await self->_loadData();
    else if (result.toString() == QLatin1String("reset"))
        co_await self->_resetFilters();
    else
        self->rebuild();
}

// Stores the two chosen days in m_range; the load waits for Apply Filters. `box` is taken by value
// because the coroutine outlives the call, and as a QPointer because the sheet and its button may
// be destroyed during the wait.
QCoro::Task<> AttendanceHistoryScreen::_pickDateRange(QPointer<QPushButton> box)
{
    if (!box)
        co_return;
    QPointer<AttendanceHistoryScreen> self(this);
    auto* dialog = new QDialog(box);
    dialog->setWindowTitle(QStringLiteral("Date Range"));
    auto* form = new QFormLayout(dialog);
    const QDate today = appClock().now().date();
    auto* from = new QDateEdit(m_range ? m_range->first : today, dialog);
    auto* to = new QDateEdit(m_range ? m_range->second : today, dialog);
    for (QDateEdit* edit : {from, to}) {
        edit->setCalendarPopup(true);
        // No day after today can be picked. A stored day outside these limits is moved to the
        // nearest limit in its editor.
        edit->setDateRange(QDate(2020, 1, 1), today);
        edit->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    }
    form->addRow(QStringLiteral("From"), from);
    form->addRow(QStringLiteral("To"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    auto shown = showDialog(dialog, [from, to](QDialog&) {
        // The smaller day goes first whichever editor holds it: From 9 March and To 3 March gives
        // 3 to 9 March, the order queryFor() expects.
        return std::pair{std::min(from->date(), to->date()), std::max(from->date(), to->date())};
    });
    const auto picked = co_await std::move(shown);
    // Cancel gives no value and leaves the former range in place.
    if (!self || !picked)
        co_return;
    m_range = *picked;
    if (box)
        box->setText(rangeText(*m_range));
}
