/*
 * Builds a form that assigns one shift to many employees and sends it as a single request. The
 * setters change the stored choices and then call refresh(), which derives button texts, ticks and
 * enabled states from them. rebuildList() remakes the employee rows and is needed only when the
 * search or a bulk selection changes. Sending is a coroutine that locks the surrounding sheet
 * while it waits, then unlocks it and closes it on success. The chosen ids are kept apart from the
 * rows, so a search that hides an employee does not drop the tick.
 */
#include "features/employee/presentation/batch_assignment_modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/snack_bar.h"
#include "features/employee/data/employee_repository.h"
#include "l10n/app_localizations.h"

namespace {

// Each entry holds a key, the English text and the Indonesian text. Nothing here reads the table
// by name; batchText() looks the keys up through AppLocalizations.
const L10nTable batchAssignmentTexts({
    {"shiftBatchTitle", "Batch Assignment", "Penugasan Massal"},
    {"batchRange", "Select Date Range", "Pilih Rentang Tanggal"},
    {"batchShift", "Select Shift", "Pilih Shift"},
    {"batchEmployees", "Select Employee", "Pilih Karyawan"},
    {"batchSelectAll", "Select All", "Pilih Semua"},
    {"batchUnselectAll", "Unselect All", "Batal Pilih Semua"},
    {"batchSearch", "Search Employee...", "Cari Karyawan..."},
    {"batchSend", "Assign Shift to Selected Employees", "Tugaskan Shift ke Karyawan Terpilih"},
    {"shiftBatchClose", "Close", "Tutup"},
});

QString batchText(const char* key)
{
    return AppLocalizations::current().text(key);
}

QString batchName(const User& user)
{
    return user.fullName() ? *user.fullName() : user.username();
}

// A line of an employee row; a click on it ticks the row like a click on a check box's own text.
class TickText : public ElidedLabel {
public:
    TickText(QCheckBox* box, QWidget* parent) : ElidedLabel(parent), m_box(box) {}

protected:
    // Accepting the left press makes this label receive the matching release; a plain label
    // ignores the press and it would go to the parent. Other buttons are left unaccepted and
    // travel on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the label cancels the click, as it does on a real button. Going
        // through click() makes the box emit toggled, so the choice is stored by the same path as
        // a direct tick.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_box->isEnabled())
            m_box->click();
    }

private:
    QCheckBox* m_box;
};

} // namespace

// Takes both lists by value and keeps them for its lifetime, so the offered shifts and employees
// do not change while the form is open.
BatchAssignmentModal::BatchAssignmentModal(ProviderContainer& container, QList<WorkShift> shifts, QList<User> employees,
                                           QWidget* parent)
    : QWidget(parent), m_container(container), m_shifts(std::move(shifts)), m_employees(std::move(employees))
{
    setObjectName(QStringLiteral("BatchAssignmentModal"));
    auto* column = new QVBoxLayout(this);
    auto* head = new QHBoxLayout();
    auto* title = new QLabel(batchText("shiftBatchTitle"), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    head->addWidget(title, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("batchCloseButton"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setAccessibleName(batchText("shiftBatchClose"));
    m_close->setAutoRaise(true);
    connect(m_close, &QToolButton::clicked, this, [this] {
        // of() may give null when the form is not inside a sheet; the button then does nothing.
        if (ModalBottomSheet* sheet = ModalBottomSheet::of(this))
            sheet->dismiss();
    });
    head->addWidget(m_close);
    column->addLayout(head);

    auto* rangeLabel = new QLabel(batchText("batchRange"), this);
    AppTheme::markFieldLabel(rangeLabel);
    column->addWidget(rangeLabel);
    m_rangeBox = new QPushButton(this);
    m_rangeBox->setObjectName(QStringLiteral("batchRangeBox"));
    AppTheme::markFieldButton(m_rangeBox);
    rangeLabel->setBuddy(m_rangeBox);
    connect(m_rangeBox, &QPushButton::clicked, this, [this] { _pickRange(); });
    column->addWidget(m_rangeBox);

    auto* shiftLabel = new QLabel(batchText("batchShift"), this);
    AppTheme::markFieldLabel(shiftLabel);
    column->addWidget(shiftLabel);
    m_shiftBox = new QComboBox(this);
    m_shiftBox->setObjectName(QStringLiteral("batchShiftChoice"));
    m_shiftBox->setPlaceholderText(batchText("batchShift"));
    m_shiftBox->setAccessibleName(batchText("batchShift"));
    shiftLabel->setBuddy(m_shiftBox);
    // Items are added in the order of m_shifts, because setShift() uses the combo index directly
    // as an index into that list.
    for (const WorkShift& shift : std::as_const(m_shifts))
        m_shiftBox->addItem(QStringLiteral("%1 (%2-%3)").arg(shift.name, shift.startTime, shift.endTime));
    // Nothing is preselected: the box shows its placeholder and m_shift stays empty, which keeps
    // canSend() false until the user picks.
    m_shiftBox->setCurrentIndex(-1);
    // activated fires only on a user's choice, so the setCurrentIndex() call inside setShift()
    // does not come back here.
    connect(m_shiftBox, &QComboBox::activated, this, [this](int index) { setShift(index); });
    column->addWidget(m_shiftBox);

    auto* employeesRow = new QHBoxLayout();
    auto* employeesLabel = new QLabel(batchText("batchEmployees"), this);
    AppTheme::markFieldLabel(employeesLabel);
    employeesRow->addWidget(employeesLabel, 1);
    m_selectAll = new QPushButton(this);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    AppTheme::markTextButton(m_selectAll);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleSelectAll(); });
    employeesRow->addWidget(m_selectAll);
    column->addLayout(employeesRow);
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("batchSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("") + batchText("batchSearch"));
    m_searchField->setAccessibleName(batchText("batchSearch"));
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) { setSearch(text); });
    column->addWidget(m_searchField);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setObjectName(QStringLiteral("batchEmployeeList"));
    // Made without a parent because setWidget() below hands it to the scroll area. The layout is
    // installed first so that the scroll area can size the content.
    m_listHost = new QWidget();
    m_list = new QVBoxLayout(m_listHost);
    scroll->setWidget(m_listHost);
    column->addWidget(scroll, 1);

    m_send = new QPushButton(batchText("batchSend"), this);
    m_send->setObjectName(QStringLiteral("batchSendButton"));
    m_send->setMinimumHeight(44);
    connect(m_send, &QPushButton::clicked, this, [this] { _send(); });
    column->addWidget(m_send);

    // Both calls come last since they use widgets made above: rebuildList() links the tab order to
    // the search field and the send button, and refresh() writes to nearly every control.
    rebuildList();
    refresh();
}

// Compares lower-cased names, so "AN" finds "Budi Santoso". An empty search shows everyone,
// because every string contains the empty one. The username is matched only for a user who has no
// full name.
QList<User> BatchAssignmentModal::visibleEmployees() const
{
    QList<User> visible;
    const QString needle = m_search.toLower();
    for (const User& user : m_employees)
        if (batchName(user).toLower().contains(needle))
            visible.append(user);
    return visible;
}

// The one gate for sending, used both to enable the button and at the start of _send(). It is
// false during a send, which stops a second request from a repeated click.
bool BatchAssignmentModal::canSend() const
{
    return !m_sending && m_range && m_shift && !m_chosen.isEmpty();
}

// An empty optional clears the range, which puts the prompt back on the button and disables
// sending.
void BatchAssignmentModal::setRange(std::optional<std::pair<QDate, QDate>> range)
{
    m_range = std::move(range);
    refresh();
}

void BatchAssignmentModal::setShift(int index)
{
    // An index outside the list, such as -1, leaves the earlier shift in place instead of clearing
    // it.
    if (index >= 0 && index < m_shifts.size()) {
        m_shift = m_shifts.at(index);
        m_shiftBox->setCurrentIndex(index);
    }
    refresh();
}

void BatchAssignmentModal::setSearch(const QString& text)
{
    m_search = text;
    // When the call comes from code, setText() emits textChanged and enters this method once more.
    // The texts then match, so the nesting ends after one level.
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    rebuildList();
    refresh();
}

void BatchAssignmentModal::setChosen(qint64 id, bool chosen)
{
    // Removing first keeps each id in the list at most once: choosing id 7 twice still leaves a
    // single 7, moved to the end.
    m_chosen.removeAll(id);
    if (chosen)
        m_chosen.append(id);
    refresh();
}

// Works on the employees the search shows and leaves the hidden ones as they are. With 1 and 2
// chosen and only 2 visible, a click removes 2 and keeps 1. If just some of the visible ones are
// chosen, the click adds the rest, and the next click removes them all.
void BatchAssignmentModal::toggleSelectAll()
{
    const QList<User> visible = visibleEmployees();
    // all_of is true for an empty list, so an empty search result is dealt with before the test
    // below.
    if (visible.isEmpty())
        return;
    const bool allChosen = std::all_of(visible.cbegin(), visible.cend(), [this](const User& u) { return m_chosen.contains(u.id()); });
    for (const User& user : visible) {
        if (allChosen)
            m_chosen.removeAll(user.id());
        else if (!m_chosen.contains(user.id()))
            m_chosen.append(user.id());
    }
    // The new rows read their ticks from m_chosen, so the list must be updated before this call.
    rebuildList();
    refresh();
}

void BatchAssignmentModal::rebuildList()
{
    // takeAt() gives up ownership of the layout item, so the item is deleted by hand. The row
    // widget is a separate object and goes later through the event loop; hiding it keeps it from
    // showing beside the new rows until then.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<User> visible = visibleEmployees();
    if (visible.isEmpty())
        m_list->addWidget(new QLabel(QStringLiteral("Tidak ada karyawan ditemukan"), m_listHost));
    // A check box cannot cut its text, so the name and role sit beside it in labels that can: a
    // long name no longer widens the list past the sheet.
    QWidget* previous = m_searchField;
    for (const User& user : visible) {
        auto* row = new QWidget(m_listHost);
        row->setObjectName(QStringLiteral("employeeTickRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        auto* box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("employeeTick"));
        // refresh() reads this property to match a box with its employee, so both places must use
        // the same name.
        box->setProperty("userId", user.id());
        box->setToolTip(batchName(user));
        box->setAccessibleName(batchName(user));
        box->setAccessibleDescription(user.role());
        // Set before toggled is connected below, so the starting tick does not run setChosen() for
        // every row.
        box->setChecked(m_chosen.contains(user.id()));
        line->addWidget(box, 0, Qt::AlignTop);
        auto* text = new QVBoxLayout();
        text->setSpacing(0);
        auto* name = new TickText(box, row);
        name->setObjectName(QStringLiteral("employeeTickName"));
        name->setFullText(batchName(user));
        name->setBuddy(box);
        text->addWidget(name);
        auto* role = new TickText(box, row);
        role->setObjectName(QStringLiteral("employeeTickRole"));
        role->setFullText(user.role());
        text->addWidget(role);
        line->addLayout(text, 1);
        // The id is copied for the lambda because user refers into the local list, which is gone
        // when this method returns.
        const qint64 id = user.id();
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setChosen(id, on); });
        m_list->addWidget(row);
        // Rows made after a search would otherwise come after the send button.
        setTabOrder(previous, box);
        previous = box;
    }
    setTabOrder(previous, m_send);
    m_list->addStretch(1);
}

// Raises only the height: a layout hint of 300 becomes 520, while one of 700 stays 700.
QSize BatchAssignmentModal::sizeHint() const
{
    // Tall where the window allows; a fixed minimum pushed the send button below a small till's screen.
    return QWidget::sizeHint().expandedTo(QSize(0, 520));
}

// Brings the controls in line with the stored choices without making or removing rows. It is safe
// to repeat, as it changes none of those choices.
void BatchAssignmentModal::refresh()
{
    m_rangeBox->setText(m_range ? m_range->first.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ")
                                      + m_range->second.toString(QStringLiteral("dd/MM/yyyy"))
                                : batchText("batchRange"));
    m_rangeBox->setAccessibleName(batchText("batchRange") + QStringLiteral(": ") + m_rangeBox->text());
    const QList<User> visible = visibleEmployees();
    // The empty check keeps the button at "Select All" when the search finds nobody, since all_of
    // alone would report true.
    const bool allChosen = !visible.isEmpty()
        && std::all_of(visible.cbegin(), visible.cend(), [this](const User& u) { return m_chosen.contains(u.id()); });
    m_selectAll->setText(batchText(allChosen ? "batchUnselectAll" : "batchSelectAll"));
    // Rows replaced by rebuildList() can still be found here until the event loop deletes them;
    // setting their ticks has no effect on the choices.
    for (QCheckBox* box : m_listHost->findChildren<QCheckBox*>(QStringLiteral("employeeTick"))) {
        // Without the blocker each changed tick would emit toggled and call setChosen(), which
        // would run refresh() again from inside this loop.
        const QSignalBlocker block(box);
        box->setChecked(m_chosen.contains(box->property("userId").toLongLong()));
    }
    m_send->setText(m_sending ? QStringLiteral("...") : batchText("batchSend"));
    m_send->setEnabled(canSend());
    m_close->setEnabled(!m_sending);
}

// Asks for a start and an end date in a dialog and stores the pair through setRange(). The fields
// open on the current range, or on today for both ends if none is set.
QCoro::Task<> BatchAssignmentModal::_pickRange()
{
    // The form may be destroyed while the dialog is open, so after the wait it is reached only
    // through this pointer.
    QPointer<BatchAssignmentModal> self(this);
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(batchText("batchRange"));
    auto* form = new QFormLayout(dialog);
    const QDate today = appClock().now().date();
    auto* from = new QDateEdit(m_range ? m_range->first : today, dialog);
    auto* to = new QDateEdit(m_range ? m_range->second : today, dialog);
    for (QDateEdit* edit : {from, to}) {
        edit->setCalendarPopup(true);
        // Limits both fields to today and the 365 days after it. Qt moves a date outside these
        // limits to the nearest one, so a range chosen before midnight may open with a later
        // start.
        edit->setDateRange(today, today.addDays(365));
        edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    form->addRow(QStringLiteral("Mulai"), from);
    form->addRow(QStringLiteral("Selesai"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    form->addRow(buttons);
    auto shown = showDialog(dialog, [from, to](QDialog&) {
        // Puts the dates in order, so a start of the 20th with an end of the 12th gives the 12th
        // to the 20th. m_range->first is thus never after second when it comes from this dialog.
        return std::pair{std::min(from->date(), to->date()), std::max(from->date(), to->date())};
    });
    const auto picked = co_await std::move(shown);
    // Without a picked value the earlier range stays as it was.
    if (self && picked)
        self->setRange(*picked);
}

// Sends the chosen ids, shift and range in one request. The order matters: mark as sending, lock
// the sheet, wait, check that the form still exists, unlock, then report the outcome.
QCoro::Task<> BatchAssignmentModal::_send()
{
    if (!canSend())
        co_return;
    m_sending = true;
    // With m_sending set, this disables the send and close buttons and shows the send text as dots
    // before the wait starts.
    refresh();
    // Closed mid-send, the sheet would take the outcome with it while the write may have gone through.
    ModalBottomSheet* sheet = ModalBottomSheet::of(this);
    // The earlier setting is remembered so that a sheet that could not be dismissed before the
    // send does not become dismissible after it.
    const bool wasDismissible = sheet && sheet->isDismissible();
    if (sheet)
        sheet->setDismissible(false);
    QPointer<BatchAssignmentModal> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    // The request carries plain dates in this form, so 5 March 2025 goes out as 2025-03-05,
    // whatever format the button shows.
    const QString format = QStringLiteral("yyyy-MM-dd");
    auto task = repository->assignBatchShifts(m_chosen, m_shift->id, m_range->first.toString(format),
                                              m_range->second.toString(format));
    const VoidResult done = co_await std::move(task);
    // Past this wait the form or its container may be gone. Both are checked before any member is
    // used.
    if (!self || !*alive)
        co_return;
    m_sending = false;
    refresh();
    // Looked up afresh because the plain pointer taken before the wait does not tell whether its
    // sheet still exists.
    sheet = ModalBottomSheet::of(this);
    if (sheet)
        sheet->setDismissible(wasDismissible);
    // On failure the sheet stays open with the range, shift and ticks unchanged, so the user can
    // try again without filling in the form anew.
    if (!done) {
        Q_EMIT sendFailed();
        showSnackBar(done.error(), SnackBarKind::Error);
        co_return;
    }
    // Listeners are told first, while the sheet is still open; closing it with true then passes
    // the success to whoever opened it.
    Q_EMIT assigned();
    if (sheet)
        sheet->closeWith(true);
}
