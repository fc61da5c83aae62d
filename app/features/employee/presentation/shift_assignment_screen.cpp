/*
 * Shows the staff with their shifts on one chosen day, lets permitted users assign shifts singly
 * or in a batch, and exports a month of schedules to a workbook or imports them through a dialog.
 * _loadData() fetches staff, shifts and the day's schedules into held lists, and rebuild() draws
 * the rows from those lists alone. Assigning, importing and picking a day all end in a new
 * _loadData(), and a generation counter lets only the newest load apply its results. Coroutines
 * that go on after a wait first check that the screen still exists.
 */
#include "features/employee/presentation/shift_assignment_screen.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/platform/app_paths.h"
#include "core/platform/file_dialogs.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/unreadable_label.h"
#include "core/workbook/workbook.h"
#include "core/workbook/workbook_writer.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/data/employee_repository.h"
#include "features/employee/presentation/batch_assignment_modal.h"
#include "features/employee/presentation/import_schedules_dialog.h"
#include "l10n/app_localizations.h"

namespace {

// Each entry holds a key, the English text and the Indonesian text; the caller fills %1 with a
// path or an error. Keys are matched as strings, so renaming one means changing its
// shiftAssignText() calls as well.
const L10nTable shiftAssignmentTexts({
    {"shiftAssignTitle", "Employee Scheduling", "Penjadwalan Karyawan"},
    {"shiftAssignManage", "Manage Shift", "Atur Shift"},
    {"shiftAssignSelect", "Select Shift", "Pilih Shift"},
    {"shiftAssignFor", "For ", "Untuk "},
    {"shiftAssignAssign", "Assign Shift", "Tugaskan Shift"},
    {"shiftAssignCancel", "Cancel", "Batal"},
    {"shiftAssignDone", "Shift successfully assigned", "Shift berhasil ditugaskan"},
    {"shiftExportWritten", "Schedules exported to: %1", "Jadwal diekspor ke: %1"},
    {"shiftExportNoViewer", "Schedules exported to: %1 (no application opens it here)",
     "Jadwal diekspor ke: %1 (tidak ada aplikasi untuk membukanya)"},
    {"shiftAssignDayFailed", "The schedule of this day could not be loaded: %1", "Jadwal hari ini gagal dimuat: %1"},
});

QString shiftAssignText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The username stands in only when the optional full name is absent.
QString assignName(const User& user)
{
    return user.fullName() ? *user.fullName() : user.username();
}

// The form in which days go to the repository: month and day are padded to two digits, so 5 March
// ends in 03-05.
QString ymd(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Owners and HR may assign anyone, themselves included. A manager may assign anyone whose role is
// not manager, which rules out the manager's own row but not that of an owner or HR. Without a
// signed-in user, or with another role, the answer is false and rebuild() leaves the button off
// the row.
bool ShiftAssignmentScreen::mayAssign(const std::optional<User>& signedIn, const User& employee)
{
    if (!signedIn)
        return false;
    const QString& role = signedIn->role();
    if (role == QLatin1String("owner") || role == QLatin1String("hr"))
        return true;
    return role == QLatin1String("manager") && employee.role() != QLatin1String("manager");
}

// The first row holds the column names, and each schedule adds one row of five cells in the same
// order. A missing user, email, full name or shift becomes an empty cell, so the columns keep
// their places: a schedule without a user gives three empty cells, then its date and shift name.
QList<QList<QString>> ShiftAssignmentScreen::exportRows(const QList<EmployeeSchedule>& schedules)
{
    QList<QList<QString>> rows;
    rows.append({QStringLiteral("username"), QStringLiteral("email"), QStringLiteral("full_name"), QStringLiteral("date"),
                 QStringLiteral("shift_name")});
    for (const EmployeeSchedule& s : schedules) {
        const std::optional<User>& user = s.user;
        rows.append({user ? user->username() : QString(), user ? user->email().value_or(QString()) : QString(),
                     user ? user->fullName().value_or(QString()) : QString(), s.date.toString(QStringLiteral("yyyy-MM-dd")),
                     s.workShift ? s.workShift->name : QString()});
    }
    return rows;
}

ShiftAssignmentScreen::ShiftAssignmentScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_date(appClock().now().date())
{
    setObjectName(QStringLiteral("ShiftAssignmentScreen"));
    setWindowTitle(shiftAssignText("shiftAssignTitle"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);

    PageHeader* header = PageHeader::of(this);
    // The button shows just an icon, so the tooltip text also serves as its accessible name. The
    // button is returned so that each call below can connect its own click.
    const auto action = [this, header](AppIcon icon, const QString& tip, const char* objectName) {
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
    connect(action(AppIcon::OutwardArrow, QStringLiteral("Export Schedules"), "exportButton"), &QToolButton::clicked, this,
            [this] { _exportSchedules(); });
    connect(action(AppIcon::Upload, QStringLiteral("Import Schedules"), "importButton"), &QToolButton::clicked, this,
            [this] { _importSchedules(); });
    connect(action(AppIcon::People, QStringLiteral("Batch Assignment"), "batchButton"), &QToolButton::clicked, this,
            [this] { _showBatchAssignmentModal(); });

    m_body = new QStackedWidget(this);
    auto* loading = new QWidget();
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // A range from 0 to 0 turns the bar into a busy indicator, as the fetches report no progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(160);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    loadingColumn->addStretch();
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    loadingColumn->addStretch();
    // The spinner is page 0 of the stack and the content added further down is page 1. rebuild()
    // switches by these indexes, so the order of the two calls matters.
    m_body->addWidget(loading);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QFrame(content);
    bar->setObjectName(QStringLiteral("dayBar"));
    // The rule names the object so that it stays on the bar; without a selector the labels and the
    // button inside would take the background too.
    bar->setStyleSheet(QStringLiteral("#dayBar { background: #E8F7F2; }"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    auto* calendarIcon = new QLabel(bar);
    calendarIcon->setPixmap(appIconPixmap(AppIcon::Calendar, QColor(AppColors::primaryDark), 20));
    barRow->addWidget(calendarIcon);
    m_dateLabel = new QLabel(bar);
    m_dateLabel->setObjectName(QStringLiteral("selectedDate"));
    QFont df = m_dateLabel->font();
    df.setBold(true);
    m_dateLabel->setFont(df);
    barRow->addWidget(m_dateLabel, 1);
    auto* edit = new QPushButton(appIcon(AppIcon::Pencil, QColor(AppColors::primary), 18), QStringLiteral("Edit"), bar);
    edit->setObjectName(QStringLiteral("changeDayButton"));
    AppTheme::markTextButton(edit);
    connect(edit, &QPushButton::clicked, this, [this] { _pickDate(); });
    barRow->addWidget(edit);
    column->addWidget(bar);
    m_errorLabel = new QLabel(content);
    m_errorLabel->setObjectName(QStringLiteral("scheduleError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(16, 8, 16, 0);
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    column->addWidget(m_errorLabel);
    m_usersLabel = makeUnreadableLabel(QStringLiteral("unreadableUsers"), content);
    column->addWidget(m_usersLabel);
    m_shiftsLabel = makeUnreadableLabel(QStringLiteral("unreadableShifts"), content);
    column->addWidget(m_shiftsLabel);
    m_schedulesLabel = makeUnreadableLabel(QStringLiteral("unreadableSchedules"), content);
    column->addWidget(m_schedulesLabel);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget();
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(16, 8, 16, 8);
    m_rows->setSpacing(8);
    scroll->setWidget(m_rowsHost);
    column->addWidget(scroll, 1);
    m_body->addWidget(content);
    page->addWidget(m_body, 1);

    // Who is signed in decides which rows get a manage button, so a change redraws the held lists
    // without fetching. This comes after the widgets are built because rebuild() uses the stack,
    // the labels and the row layout.
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
    // Started but not awaited, as a constructor cannot wait; loaded() tells when the load has
    // ended.
    _loadData();
}

ShiftAssignmentScreen::~ShiftAssignmentScreen() = default;

// Redraws everything from the held state and fetches nothing, so callers change the state first
// and call this afterwards. The rows are made anew on each call, even while the spinner page is in
// front.
void ShiftAssignmentScreen::rebuild()
{
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    // The day's header in Indonesian, whatever the app's language.
    m_dateLabel->setText(QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(m_date, QStringLiteral("dddd, dd MMMM yyyy")));
    // An empty m_scheduleError means there is no failure to report, so the line is hidden, though
    // its text is still set.
    m_errorLabel->setVisible(!m_scheduleError.isEmpty());
    m_errorLabel->setText(shiftAssignText("shiftAssignDayFailed").arg(m_scheduleError));
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately;
    // the closing stretch has no widget. hide() takes a row off the screen at once, while
    // deleteLater() keeps it alive until the event loop runs, so a button still handling its click
    // is not destroyed under it.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    for (const User& employee : std::as_const(m_employees)) {
        auto* row = new QFrame(m_rowsHost);
        row->setObjectName(QStringLiteral("employeeRow"));
        row->setProperty("userId", employee.id());
        row->setAccessibleName(assignName(employee));
        // QLabel is itself a QFrame, so a rule by type would put the border around the avatar and
        // the chips as well; the object name limits it to the row.
        row->setStyleSheet(QStringLiteral("#employeeRow { background: #FFFFFF; border: 1px solid %1; border-radius: 12px; }")
                               .arg(AppTheme::colorName(AppColors::border)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 10, 10);
        // The initial comes from the username even when the full name is shown beside it, and an
        // empty username leaves the circle blank. The corner radius of 18 is half the fixed size
        // of 36, which makes it round.
        auto* avatar = new QLabel(employee.username().left(1).toUpper(), row);
        avatar->setFixedSize(36, 36);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 18px; font-weight: 700;")
                                  .arg(AppTheme::colorName(AppColors::primary)));
        line->addWidget(avatar);
        auto* text = new QVBoxLayout();
        auto* name = new ElidedLabel(row);
        name->setFullText(assignName(employee));
        name->setObjectName(QStringLiteral("employeeName"));
        QFont nf = name->font();
        nf.setBold(true);
        name->setFont(nf);
        text->addWidget(name);
        auto* chips = new QHBoxLayout();
        auto* role = new QLabel(employee.role().toUpper(), row);
        role->setObjectName(QStringLiteral("roleChip"));
        role->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 6px; padding: 1px 6px; font-size: 11px;"));
        chips->addWidget(role);
        // An employee with no entry for the day, or with an entry that has no shift, gets the role
        // chip alone.
        const auto it = m_schedules.constFind(employee.id());
        if (it != m_schedules.cend() && it->workShift) {
            const WorkShift& shift = *it->workShift;
            auto* chip = new ElidedLabel(row);
            chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            chip->setFullText(QStringLiteral("%1 (%2 - %3)").arg(shift.name, shift.startTime, shift.endTime));
            chip->setObjectName(QStringLiteral("shiftChip"));
            chip->setStyleSheet(QStringLiteral("background: #E8F7F2; color: %1; border-radius: 6px; padding: 1px 6px; font-size: 11px;")
                                    .arg(AppTheme::colorName(AppColors::primaryDark)));
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        text->addLayout(chips);
        line->addLayout(text, 1);
        if (mayAssign(signedIn, employee)) {
            auto* manage = new QPushButton(shiftAssignText("shiftAssignManage"), row);
            manage->setObjectName(QStringLiteral("manageShiftButton"));
            manage->setAccessibleName(shiftAssignText("shiftAssignManage") + QStringLiteral(" ") + assignName(employee));
            // The lambda holds its own copy of the employee, and _assignShift() takes it by value,
            // because a reload may replace m_employees while the sheet is open.
            connect(manage, &QPushButton::clicked, this, [this, employee] { _assignShift(employee); });
            line->addWidget(manage);
        }
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // view.
    m_rows->addStretch(1);
}

// Runs the three fetches one after another and applies their results together after the last wait,
// so the rows are not redrawn from a half-finished load. loaded() is emitted both for a load that
// was applied and for one that was overtaken, but not when the screen has gone.
QCoro::Task<> ShiftAssignmentScreen::_loadData()
{
    m_loading = true;
    rebuild();
    // The coroutine may resume after the screen is deleted, when its members can no longer be
    // read. The guards live in the coroutine itself and are checked after each wait.
    QPointer<ShiftAssignmentScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    // The day and the load number are fixed before the first wait. If load 4 is still waiting when
    // setDate() starts load 5, m_loadGeneration is 5 by the time load 4 gets to the check below,
    // so it leaves without applying anything and load 5 takes the spinner down.
    const QDate day = m_date;
    const int generation = ++m_loadGeneration;
    auto usersTask = repository->getUsers();
    const Result<RecordList<User>> users = co_await std::move(usersTask);
    if (!self || !*alive)
        co_return;
    auto shiftsTask = repository->getWorkShifts();
    const Result<RecordList<WorkShift>> shifts = co_await std::move(shiftsTask);
    if (!self || !*alive)
        co_return;
    auto dailyTask = repository->getDailySchedules(ymd(day));
    const Result<RecordList<EmployeeSchedule>> daily = co_await std::move(dailyTask);
    if (!self || !*alive)
        co_return;
    // Another day was picked (or the day read again) meanwhile: that load shows what stands.
    if (generation != m_loadGeneration) {
        Q_EMIT loaded();
        co_return;
    }
    if (users)
        m_employees = *users;
    // Staff the list could not read (or why it read none) are named above the rows.
    showListOutcome(m_usersLabel, QStringLiteral("akun"), QStringLiteral("karyawan"), users);
    // Both the single sheet and the batch modal offer these shifts, so a failed fetch keeps the
    // ones held before.
    if (shifts)
        m_shifts = *shifts;
    showUnreadable(m_shiftsLabel, QStringLiteral("shift kerja"), shifts ? shifts->unreadable : UnreadableRecords());
    // An assignment that does not read is named: its staff would otherwise look unassigned.
    showUnreadable(m_schedulesLabel, QStringLiteral("jadwal"), daily ? daily->unreadable : UnreadableRecords());
    // The assignments on screen always belong to the date shown: a failed fetch clears them and
    // says so, rather than leaving another day's under this one.
    m_schedules.clear();
    m_scheduleError.clear();
    if (daily) {
        // Keyed by user id, which is how rebuild() and _assignShift() find an employee's shift of
        // the day.
        for (const EmployeeSchedule& s : *daily)
            m_schedules.insert(s.userId, s);
    } else {
        m_scheduleError = daily.error();
    }
    m_loading = false;
    rebuild();
    Q_EMIT loaded();
}

// The date changes before the load starts, because _loadData() copies m_date at its beginning. The
// task ends with the load, so a caller can await it. The day limits of the picker are not applied
// here.
QCoro::Task<> ShiftAssignmentScreen::setDate(QDate date)
{
    m_date = date;
    co_await _loadData();
}

QCoro::Task<> ShiftAssignmentScreen::_pickDate()
{
    const QDate today = appClock().now().date();
    QPointer<ShiftAssignmentScreen> self(this);
    // The range runs from 30 days before today to 365 days after it, counted from today and not
    // from the day shown, which is just where the picker opens. If no date comes back, nothing is
    // reloaded.
    auto shown = showDatePicker(this, QStringLiteral("Pilih Tanggal"), today.addDays(-30), today.addDays(365), m_date);
    const std::optional<QDate> picked = co_await std::move(shown);
    if (self && picked)
        co_await self->setDate(*picked);
}

// Builds the sheet, waits for a choice, sends it for the day in m_date and then loads that day
// again. The sheet's handlers and this coroutine share no locals: the choice travels in a property
// of the content widget.
QCoro::Task<> ShiftAssignmentScreen::_assignShift(User employee)
{
    // Pre-select the employee's shift of the day when the held list still has it.
    std::optional<qint64> selected;
    const auto it = m_schedules.constFind(employee.id());
    if (it != m_schedules.cend() && it->workShift) {
        // An assigned shift that is missing from m_shifts has no card to mark. With shifts 1, 2
        // and 3 held and 7 assigned, selected stays empty and the assign button starts disabled.
        for (const WorkShift& shift : std::as_const(m_shifts))
            if (shift.id == it->workShift->id)
                selected = shift.id;
    }
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("shiftSheet"));
    // Holds the current choice for the handlers below. An invalid QVariant means that nothing is
    // chosen yet.
    content->setProperty("selectedShift", selected ? QVariant(*selected) : QVariant());
    auto* column = new QVBoxLayout(content);
    auto* heading = new QLabel(shiftAssignText("shiftAssignSelect"), content);
    QFont hf = heading->font();
    hf.setPixelSize(17);
    hf.setBold(true);
    heading->setFont(hf);
    column->addWidget(heading);
    auto* forWhom = new ElidedLabel(content);
    forWhom->setObjectName(QStringLiteral("shiftSheetFor"));
    forWhom->setFullText(shiftAssignText("shiftAssignFor") + assignName(employee));
    column->addWidget(forWhom);
    auto* assign = new QPushButton(shiftAssignText("shiftAssignAssign"), content);
    assign->setObjectName(QStringLiteral("assignShiftButton"));
    QList<QPushButton*> cards;
    // A button cannot cut its text: the shift's name is a label inside it that can, so a long name
    // neither widens the sheet nor hides the times.
    for (const WorkShift& shift : std::as_const(m_shifts)) {
        const QString times = QStringLiteral("%1 - %2").arg(shift.startTime, shift.endTime);
        auto* card = new QPushButton(content);
        card->setObjectName(QStringLiteral("shiftChoice"));
        card->setProperty("shiftId", shift.id);
        card->setToolTip(shift.name + QStringLiteral("   ") + times);
        card->setAccessibleName(card->toolTip());
        card->setCheckable(true);
        // Comparing an empty optional with an id gives false, so without a pre-selected shift no
        // card starts checked.
        card->setChecked(selected == shift.id);
        AppTheme::markSecondaryButton(card);
        auto* inside = new QHBoxLayout(card);
        inside->setContentsMargins(24, 0, 24, 0);
        auto* name = new ElidedLabel(card);
        name->setObjectName(QStringLiteral("shiftChoiceName"));
        name->setFullText(shift.name);
        auto* time = new QLabel(times, card);
        time->setObjectName(QStringLiteral("shiftChoiceTime"));
        auto* mark = new QLabel(QStringLiteral("✓"), card);
        mark->setObjectName(QStringLiteral("shiftChoiceMark"));
        // toggled is emitted on a change only, and this card was checked before the connection
        // below is made, so its mark has to be set here once.
        mark->setVisible(card->isChecked());
        for (QLabel* label : {static_cast<QLabel*>(name), time, mark}) {
            label->setFont(card->font());
            // The labels lie on top of the button; without this they could take the mouse events,
            // and a press on the name or the times might not reach the card.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        inside->addWidget(name, 1);
        inside->addSpacing(12);
        inside->addWidget(time);
        inside->addWidget(mark);
        // Unchecking a card from code emits toggled too, so the marks of the other cards go out
        // without further work.
        connect(card, &QPushButton::toggled, mark, &QLabel::setVisible);
        cards.append(card);
        column->addWidget(card);
    }
    // A second loop, because each handler captures a copy of the whole list. Connected while the
    // cards were being made, the first card would know nothing of the later ones and could not
    // uncheck them.
    for (QPushButton* card : cards) {
        connect(card, &QPushButton::clicked, content, [content, card, cards, assign] {
            content->setProperty("selectedShift", card->property("shiftId"));
            // A click has already toggled the card, so a second click on the chosen one would
            // leave it unchecked; this sets it again. With cards A, B and C and a click on B, they
            // become false, true and false.
            for (QPushButton* other : cards)
                other->setChecked(other == card);
            assign->setEnabled(true);
        });
    }
    column->addStretch(1);
    // Held back until there is a shift to send, since closing with an invalid value would count as
    // no choice after the wait.
    assign->setEnabled(selected.has_value());
    column->addWidget(assign);
    auto* cancel = new QPushButton(shiftAssignText("shiftAssignCancel"), content);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markTextButton(cancel);
    column->addWidget(cancel);
    connect(assign, &QPushButton::clicked, content, [content] {
        // The property is read at the click, not when the handler is connected, so the latest card
        // counts. Its value arrives as `chosen` in the waiting coroutine.
        if (ModalBottomSheet* sheet = ModalBottomSheet::of(content))
            sheet->closeWith(content->property("selectedShift"));
    });
    connect(cancel, &QPushButton::clicked, content, [content] {
        if (ModalBottomSheet* sheet = ModalBottomSheet::of(content))
            sheet->dismiss();
    });

    QPointer<ShiftAssignmentScreen> self(this);
    auto alive = m_container.aliveFlag();
    BottomSheetOptions options;
    options.title = shiftAssignText("shiftAssignSelect");
    // The sheet is started first and awaited later, which leaves room to emit sheetOpened while it
    // is still waiting for an answer.
    auto showing = showModalBottomSheet(this, content, options);
    Q_EMIT sheetOpened(content);
    const QVariant chosen = co_await std::move(showing);
    if (!self || !*alive || !chosen.isValid())
        co_return;
    // The spinner page takes the place of the rows while the assignment is sent; the _loadData()
    // at the end brings them back after a success and a failure alike.
    m_loading = true;
    rebuild();
    auto repository = m_container.read(employeeRepositoryProvider);
    auto task = repository->assignWorkShift(employee.id(), chosen.toLongLong(), ymd(m_date));
    const VoidResult done = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // Fetched again either way: a lost answer may hide an assignment the back office made.
    if (done)
        showSnackBar(shiftAssignText("shiftAssignDone"), SnackBarKind::Success);
    else
        showSnackBar(done.error(), SnackBarKind::Error);
    co_await self->_loadData();
}

// Exports the whole month around m_date, not just the day shown, to a workbook in the documents
// directory. A failed fetch, encoding or write shows an error and leaves `written` empty, and
// exported() is emitted only when it holds a path.
QCoro::Task<> ShiftAssignmentScreen::_exportSchedules()
{
    m_loading = true;
    rebuild();
    QPointer<ShiftAssignmentScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    const FileOpener opener = m_container.read(fileOpenerProvider);
    const QDate first(m_date.year(), m_date.month(), 1);
    // One month on and one day back gives the last day whatever the month's length: 1 February
    // goes to 1 March and back to 28 or 29 February.
    const QDate last = first.addMonths(1).addDays(-1);
    // The month is named in English whatever the app's language, so a day in March gives
    // Schedules_Mar_ and the year. Another export of the same month has the same name and replaces
    // the earlier file.
    const QString fileName = QStringLiteral("Schedules_%1.xlsx").arg(QLocale(QLocale::English).toString(m_date, QStringLiteral("MMM_yyyy")));
    auto task = repository->getAllSchedules(ymd(first), ymd(last));
    const Result<RecordList<EmployeeSchedule>> schedules = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    QString written;
    if (!schedules) {
        showSnackBar(schedules.error(), SnackBarKind::Error);
    } else {
        WorkbookSheet sheet;
        sheet.name = QStringLiteral("Schedules");
        for (const QList<QString>& cells : exportRows(*schedules)) {
            WorkbookRow row;
            for (const QString& cell : cells)
                row.append(WorkbookCell::text(cell));
            sheet.rows.append(row);
        }
        const Result<QByteArray> bytes = encodeWorkbook({sheet});
        const QString path = documentsDirectory() + QLatin1Char('/') + fileName;
        QString failure;
        // The result is tested before its bytes are looked at, as there are none to read after a
        // failure. An empty encoding counts as a failure too, so no empty file is written.
        if (!bytes || bytes->isEmpty()) {
            failure = QStringLiteral("Failed to encode Excel");
        } else {
            // The outcome is not looked at here: if the directory is still missing, open() fails
            // below and its error is shown.
            QDir().mkpath(documentsDirectory());
            QSaveFile out(path);
            // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure
            // at any step leaves an earlier export as it was. The chain stops at the first step
            // that fails, and a short write counts as one.
            if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
                failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), out.errorString());
            else
                written = path;
        }
        // The file is written whether or not a viewer opens it: said as written, with where.
        if (!failure.isEmpty()) {
            showSnackBar(QStringLiteral("Export error: ") + failure, SnackBarKind::Error);
        } else {
            // An opener that is unset or returns false only changes the wording; the export still
            // counts as a success.
            const bool opened = opener && opener(written);
            QString said = shiftAssignText(opened ? "shiftExportWritten" : "shiftExportNoViewer").arg(QDir::toNativeSeparators(written));
            // Assignments that could not be read are not in the file: said after it.
            if (!schedules->unreadable.isEmpty())
                said += QLatin1Char('\n') + unreadableRecordsText(QStringLiteral("jadwal"), schedules->unreadable);
            showSnackBar(said, SnackBarKind::Success);
        }
    }
    // Failed and successful exports meet here to take the spinner down. The export changes no
    // schedule, so the held rows are drawn again without a fetch, and exported() follows once they
    // are back.
    m_loading = false;
    rebuild();
    if (!written.isEmpty())
        Q_EMIT exported(written);
}

// The dialog's result is not looked at: the day is loaded again however it was closed, so whatever
// it wrote shows up.
QCoro::Task<> ShiftAssignmentScreen::_importSchedules()
{
    QPointer<ShiftAssignmentScreen> self(this);
    auto* dialog = new ImportSchedulesDialog(m_container, this);
    QCoro::Task<int> shown = showDialog(dialog);
    co_await std::move(shown);
    if (self)
        co_await self->_loadData();
}

// A true answer reports success and loads the day again. Any other closing reloads only if a send
// had failed, and otherwise leaves the rows as they are.
QCoro::Task<> ShiftAssignmentScreen::_showBatchAssignmentModal()
{
    QPointer<ShiftAssignmentScreen> self(this);
    auto* modal = new BatchAssignmentModal(m_container, m_shifts, m_employees);
    // Shared between the handler and this coroutine, so the handler still has a valid flag to
    // write to if the coroutine ends before the modal is gone.
    auto failed = std::make_shared<bool>(false);
    connect(modal, &BatchAssignmentModal::sendFailed, this, [failed] { *failed = true; });
    BottomSheetOptions options;
    options.title = QStringLiteral("Batch Assignment");
    options.maxWidth = 720;
    auto showing = showModalBottomSheet(this, modal, options);
    Q_EMIT sheetOpened(modal);
    const QVariant answer = co_await std::move(showing);
    if (!self)
        co_return;
    // A sheet closed without an answer gives an invalid QVariant, which does not equal true. If a
    // failed send was followed by a good one, the answer is true and the reload at the end covers
    // both.
    if (answer != QVariant(true)) {
        // A send that failed (a lost answer) may have been written: the days show what stands.
        if (*failed)
            co_await self->_loadData();
        co_return;
    }
    showSnackBar(QStringLiteral("Shift berhasil ditugaskan secara massal"), SnackBarKind::Success);
    co_await self->_loadData();
}
