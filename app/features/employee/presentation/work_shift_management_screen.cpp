/*
 * Lists the work shifts as cards and lets an owner or HR user add or change one in a dialog. A
 * load fills m_shifts and rebuild() redraws from it, with newCard() making the card whose click
 * opens the editor. A new shift is sent under a repeat key, while an edit first reads the shifts
 * again and merges the user's changes into the current one. A successful save is followed by a
 * reload. Loads are numbered so that an overtaken one applies nothing, and after a wait the
 * coroutines check that the screen still exists before they use it.
 */
#include "features/employee/presentation/work_shift_management_screen.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/edit_over_record.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/form_field.h"
#include "core/widgets/request_cards.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/data/employee_repository.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key, the English text and the Indonesian text; workShiftText() finds them by
// key for the current language.
const L10nTable workShiftTexts({
    {"workShiftTitle", "Master Work Shift", "Master Shift Kerja"},
    {"workShiftEmpty", "No work shifts defined", "Belum ada shift kerja yang didefinisikan"},
    {"workShiftAddFirst", "Add First Shift", "Tambah Shift Pertama"},
    {"workShiftAdd", "Add Work Shift", "Tambah Shift Kerja"},
    {"workShiftEdit", "Edit Work Shift", "Edit Shift Kerja"},
    {"workShiftSubtitle", "Manage operational shift schedule", "Atur jadwal shift operasional"},
    {"workShiftName", "Shift Name", "Nama Shift"},
    {"workShiftGone", "the shift is no longer at head office", "shift tidak ada lagi di kantor pusat"},
    {"workShiftNameHint", "Example: Morning, Noon, Night", "Contoh: Pagi, Siang, Malam"},
    {"workShiftNameRequired", "Shift name is required", "Nama shift wajib diisi"},
    {"workShiftStart", "Start Time", "Waktu Mulai"},
    {"workShiftEnd", "End Time", "Waktu Selesai"},
    {"workShiftRequired", "Required", "Wajib diisi"},
    {"workShiftSave", "Save Shift", "Simpan Shift"},
    {"workShiftDuration", "Duration", "Durasi"},
    {"workShiftHours", "Hours", "Jam"},
    {"workShiftMinutes", "Minutes", "Menit"},
    {"workShiftRefresh", "Refresh", "Segarkan"},
});

QString workShiftText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// Reads the first two parts of a time as minutes since midnight and ignores the rest, so "08:30"
// and "08:30:00" both give 510. A text without a colon or with a part that is no number gives
// nothing. The range is not checked: "24:00" gives 1440.
std::optional<int> minutesOfDay(const QString& time)
{
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    bool okHour = false;
    bool okMinute = false;
    const int hour = parts.at(0).toInt(&okHour);
    const int minute = parts.at(1).toInt(&okMinute);
    if (!okHour || !okMinute)
        return std::nullopt;
    return hour * 60 + minute;
}

// A time field: shows "HH:mm" or its hint; a click opens a time picker.
class ShiftTimeField : public QWidget {
public:
    ShiftTimeField(const QString& label, const QString& hint, const QString& value, QWidget* parent)
        : QWidget(parent), m_hint(hint)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(label, this);
        AppTheme::markFieldLabel(caption);
        column->addWidget(caption);
        button = new QPushButton(this);
        AppTheme::markFieldButton(button);
        caption->setBuddy(button);
        // pick() reuses this name as the dialog's title and as the name of its time edit.
        button->setAccessibleName(label);
        column->addWidget(button);
        error = new QLabel(this);
        error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::error)));
        error->hide();
        column->addWidget(error);
        // Has to come after the button is made, because setValue() writes to it.
        setValue(value);
        QObject::connect(button, &QPushButton::clicked, this, [this] { pick(); });
    }
    QString value() const { return m_value; }
    void setValue(const QString& value)
    {
        // m_value stays empty while the button shows the hint, so a field reading "08:00" may
        // still be unset. value() and validate() go by m_value and never by the button's text.
        m_value = value;
        button->setText(value.isEmpty() ? m_hint : value);
    }
    QCoro::Task<> pick()
    {
        // Start at the field's own time when it is exactly "HH:mm", else now.
        QTime start = appClock().now().time();
        const QStringList parts = m_value.split(QLatin1Char(':'));
        bool okH = false;
        bool okM = false;
        if (parts.size() == 2) {
            const int h = parts.at(0).toInt(&okH);
            const int m = parts.at(1).toInt(&okM);
            // A text such as "24:00" splits into two numbers but is no valid QTime, so the picker
            // then opens at the present time. The same happens with "08:30:00", which has three
            // parts.
            if (okH && okM && QTime(h, m).isValid())
                start = QTime(h, m);
        }
        auto* dialog = new QDialog(this);
        dialog->setWindowTitle(button->accessibleName());
        auto* column = new QVBoxLayout(dialog);
        auto* edit = new QTimeEdit(start, dialog);
        edit->setObjectName(QStringLiteral("shiftTimePicker"));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setAccessibleName(button->accessibleName());
        column->addWidget(edit);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        column->addWidget(buttons);
        // The field may be destroyed while the picker is open, so it is reached through the
        // QPointer afterwards. Without a picked time the old value stays; a picked one is stored
        // as "HH:mm", even where the old value had seconds.
        QPointer<ShiftTimeField> self(this);
        auto shown = showDialog(dialog, [edit](QDialog&) { return edit->time(); });
        const std::optional<QTime> picked = co_await std::move(shown);
        if (self && picked)
            self->setValue(picked->toString(QStringLiteral("HH:mm")));
    }
    // Checks only that a time was set, not how the start and end relate, since an end before the
    // start is a shift that runs past midnight. A later call with a value hides the message again.
    bool validate(const QString& message)
    {
        error->setText(message);
        error->setVisible(m_value.isEmpty());
        return !m_value.isEmpty();
    }

    QPushButton* button = nullptr;
    QLabel* error = nullptr;

private:
    QString m_hint;
    QString m_value;
};

// A frame that can be clicked as a whole. onOpen stays unset for users who may not manage shifts,
// and the card then does nothing on a click.
class ShiftCard : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onOpen;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The base handler still runs on this card afterwards, so onOpen must not delete the card
        // directly.
        if (onOpen && event->button() == Qt::LeftButton)
            onOpen();
        QFrame::mouseReleaseEvent(event);
    }
};

} // namespace

// An end earlier than the start counts as the next day: 22:00 to 06:00 is 360 - 1320 = -960, plus
// 1440 gives 480 minutes. Equal times give 0, not a full day, and so does a time that cannot be
// read.
int WorkShiftManagementScreen::durationMinutes(const QString& start, const QString& end)
{
    const std::optional<int> from = minutesOfDay(start);
    const std::optional<int> to = minutesOfDay(end);
    if (!from || !to)
        return 0;
    int minutes = *to - *from;
    if (minutes < 0)
        minutes += 24 * 60;
    return minutes;
}

// Uses the current language; the overload below takes the texts as an argument, so the result can
// be had in another one.
QString WorkShiftManagementScreen::durationText(const QString& start, const QString& end)
{
    return durationText(start, end, AppLocalizations::current());
}

QString WorkShiftManagementScreen::durationText(const QString& start, const QString& end, const AppLocalizations& texts)
{
    const int minutes = durationMinutes(start, end);
    // Whole hours come first and the rest follows only when there is one: 510 minutes becomes "8
    // Hours 30 Minutes", 480 becomes "8 Hours" and 45 becomes "0 Hours 45 Minutes".
    QString text = QStringLiteral("%1 %2").arg(minutes / 60).arg(texts.text("workShiftHours"));
    if (minutes % 60 > 0)
        text += QStringLiteral(" %1 %2").arg(minutes % 60).arg(texts.text("workShiftMinutes"));
    return text;
}

WorkShiftManagementScreen::WorkShiftManagementScreen(ProviderContainer& container, QWidget* parent)
    : RequestScreen(container,
                    {QStringLiteral("WorkShiftManagementScreen"),
                     workShiftText("workShiftTitle"), workShiftText("workShiftRefresh"), QStringLiteral("shift kerja")},
                    {AppIcon::Clock, workShiftText("workShiftEmpty")},
                    {AppIcon::Plus, workShiftText("workShiftAdd"), QStringLiteral("addShiftButton")}, parent)
{
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_firstShift = new QPushButton(workShiftText("workShiftAddFirst"));
    m_firstShift->setObjectName(QStringLiteral("addFirstShiftButton"));
    // No shift passed means that a new one is added.
    connect(m_firstShift, &QPushButton::clicked, this, [this] { _addEditShift(std::nullopt); });
    m_body->addToEmptyView(m_firstShift);
    // The empty view's button comes before the bottom one, as on screen.
    setTabOrder(m_firstShift, m_addButton);

    watchSignedInUser();
    // The first load shows the loading view. It is not awaited, so it goes on after the
    // constructor has returned.
    _loadShifts(true);
}

WorkShiftManagementScreen::~WorkShiftManagementScreen() = default;

// Read anew at each call and not stored, so that the buttons, the cards and the editor follow
// whoever is signed in at that moment. Without a user the answer is false.
bool WorkShiftManagementScreen::canManageShifts() const
{
    const std::optional<User>& user = m_container.read(currentUserProvider);
    return user && (user->role() == QLatin1String("owner") || user->role() == QLatin1String("hr"));
}

// Loading comes before the content, so shifts already held are hidden while m_loading is set.
// Empty also appears when the first load failed, because m_shifts then has nothing in it.
WorkShiftManagementScreen::View WorkShiftManagementScreen::view() const
{
    if (m_loading)
        return View::Loading;
    return m_shifts.isEmpty() ? View::Empty : View::List;
}

void WorkShiftManagementScreen::rebuild()
{
    // Both ways to add a shift, the one in the empty view and the one at the bottom, depend on the
    // role, which may have changed since the last rebuild.
    const bool manage = canManageShifts();
    m_firstShift->setVisible(manage);
    m_addButton->setVisible(manage);
    RequestScreen::rebuild();
}

QWidget* WorkShiftManagementScreen::newCard(int index, const std::optional<User>&)
{
    // This reference is good only while the card is being built, since a later load replaces
    // m_shifts. The handlers below therefore capture a copy of the shift.
    const WorkShift& shift = m_shifts.at(index);
    auto* card = new ShiftCard(m_body->cardsHost());
    request_card::styleFrame(card, QStringLiteral("shiftCard"));
    card->setAccessibleName(shift.name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    auto* times = new QVBoxLayout();
    auto* start = new QLabel(shift.startTime, card);
    start->setObjectName(QStringLiteral("shiftStart"));
    QFont bold = start->font();
    bold.setBold(true);
    start->setFont(bold);
    times->addWidget(start, 0, Qt::AlignHCenter);
    times->addWidget(new QLabel(shift.endTime, card), 0, Qt::AlignHCenter);
    row->addLayout(times);
    auto* line = new QFrame(card);
    line->setFrameShape(QFrame::VLine);
    row->addWidget(line);
    auto* text = new QVBoxLayout();
    auto* name = new ElidedLabel(card);
    name->setFullText(shift.name);
    name->setObjectName(QStringLiteral("shiftName"));
    QFont f = name->font();
    f.setPixelSize(16);
    f.setBold(true);
    name->setFont(f);
    text->addWidget(name);
    auto* duration = new QLabel(QStringLiteral("%1: %2").arg(workShiftText("workShiftDuration"),
                                                                durationText(shift.startTime, shift.endTime)),
                                card);
    duration->setObjectName(QStringLiteral("shiftDuration"));
    duration->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    text->addWidget(duration);
    row->addLayout(text, 1);
    // The whole card and the pencil open the same editor. A left click on the pencil is taken by
    // the button and does not reach the card's handler, so the editor opens once.
    if (canManageShifts()) {
        card->setCursor(Qt::PointingHandCursor);
        card->onOpen = [this, shift] { _addEditShift(shift); };
        auto* edit = new QToolButton(card);
        edit->setObjectName(QStringLiteral("editShiftButton"));
        edit->setIcon(appIcon(AppIcon::Pencil, QColor(AppColors::primary)));
        edit->setAutoRaise(true);
        edit->setToolTip(workShiftText("workShiftEdit"));
        edit->setAccessibleName(workShiftText("workShiftEdit") + QStringLiteral(" ") + shift.name);
        connect(edit, &QToolButton::clicked, this, [this, shift] { _addEditShift(shift); });
        row->addWidget(edit);
    }
    return card;
}

// Reads the shifts and shows them. With showLoading false the view is left as it is during the
// read, which suits _addEditShift(), where m_loading is already set.
QCoro::Task<> WorkShiftManagementScreen::_loadShifts(bool showLoading)
{
    if (showLoading) {
        m_loading = true;
        rebuild();
    }
    QPointer<WorkShiftManagementScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    // The newest load gets the highest number. If load 1 is still waiting when load 2 starts and
    // ends, load 1 comes back with 1 against a counter of 2 and leaves the list of load 2 alone.
    const int generation = ++m_listGeneration;
    auto task = repository->getWorkShifts();
    const Result<RecordList<WorkShift>> shifts = co_await std::move(task);
    // This check has to come first, because the comparison after it already reads a member.
    if (!self || !*alive)
        co_return;
    // A newer load started meanwhile shows what stands.
    if (generation != m_listGeneration) {
        Q_EMIT loaded();
        co_return;
    }
    // A failed read keeps the shifts shown before and only reports the error.
    if (shifts) {
        m_shifts = *shifts;
        showUnreadableRecords(shifts->unreadable);
    } else
        showSnackBar(shifts.error(), SnackBarKind::Error);
    // Also when this load did not set it: an overtaken first load left it set.
    m_loading = false;
    // loaded is sent last, so a listener finds the new list and view in place. It is sent after a
    // failed or overtaken load as well.
    rebuild();
    Q_EMIT loaded();
}

// Opens the editor for `shift`, or for a new one when it is empty, then saves and reloads. The
// shift is taken by value because the coroutine runs on long after the click that started it.
QCoro::Task<> WorkShiftManagementScreen::_addEditShift(std::optional<WorkShift> shift)
{
    // The role is checked here as well as where the buttons are shown, since it may have changed
    // after the last rebuild.
    if (!canManageShifts())
        co_return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("shiftEditor"));
    dialog->setWindowTitle(workShiftText(shift ? "workShiftEdit" : "workShiftAdd"));
    dialog->setMaximumWidth(400);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = new QLabel((shift ? QStringLiteral("✎ ") : QStringLiteral("＋ ")) + dialog->windowTitle(), dialog);
    QFont hf = heading->font();
    hf.setPixelSize(17);
    hf.setBold(true);
    heading->setFont(hf);
    column->addWidget(heading);
    column->addWidget(new QLabel(workShiftText("workShiftSubtitle"), dialog));
    auto* name = new FormField(workShiftText("workShiftName"), dialog);
    name->setObjectName(QStringLiteral("shiftNameField"));
    name->setPlaceholder(workShiftText("workShiftNameHint"));
    const QString nameRequired = workShiftText("workShiftNameRequired");
    // For the field, an empty result means that the input is valid.
    name->addValidator([nameRequired](const QString& v) { return v.isEmpty() ? nameRequired : QString(); });
    if (shift)
        name->setText(shift->name);
    column->addWidget(name);
    auto* times = new QHBoxLayout();
    auto* start = new ShiftTimeField(workShiftText("workShiftStart"), QStringLiteral("08:00"), shift ? shift->startTime : QString(), dialog);
    start->setObjectName(QStringLiteral("shiftStartField"));
    auto* end = new ShiftTimeField(workShiftText("workShiftEnd"), QStringLiteral("16:00"), shift ? shift->endTime : QString(), dialog);
    end->setObjectName(QStringLiteral("shiftEndField"));
    times->addWidget(start, 1);
    times->addWidget(end, 1);
    column->addLayout(times);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(QStringLiteral("Batal"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markSecondaryButton(cancel);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* save = new QPushButton(workShiftText("workShiftSave"), dialog);
    save->setObjectName(QStringLiteral("saveShiftButton"));
    const QString required = workShiftText("workShiftRequired");
    // The three checks run on their own before they are combined. Written as one && chain, the
    // first failure would skip the others, and their messages would appear only at a later press.
    connect(save, &QPushButton::clicked, dialog, [dialog, name, start, end, required] {
        const bool okName = validateFields({name});
        const bool okStart = start->validate(required);
        const bool okEnd = end->validate(required);
        if (okName && okStart && okEnd)
            dialog->accept();
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(save, 1);
    column->addLayout(buttons);

    QPointer<WorkShiftManagementScreen> self(this);
    auto alive = m_container.aliveFlag();
    // Sent once the dialog is fully built and before it is awaited, so that a listener can fill in
    // its fields.
    Q_EMIT editorOpened(dialog);
    // The fields belong to the dialog, so the callback copies their contents into a plain
    // WorkShift. The id is only a filler until it is set below.
    auto shown = showDialog(dialog, [name, start, end](QDialog&) {
        return WorkShift{.id = 0, .name = name->text(), .startTime = start->value(), .endTime = end->value()};
    });
    std::optional<WorkShift> edited = co_await std::move(shown);
    // A cancelled dialog ends here, before anything on the screen has changed.
    if (!self || !*alive || !edited)
        co_return;
    // From here on, each path that goes on with the screen and container alive has to clear
    // m_loading and rebuild, or view() stays at Loading.
    m_loading = true;
    rebuild();
    edited->id = shift ? shift->id : 0;
    auto repository = m_container.read(employeeRepositoryProvider);
    // Starts as an error only to have a value; both branches below replace it before it is read.
    Result<WorkShift> saved = Err(QString());
    // Only a create gets a key. It comes from a member, not a local, so that the same shift
    // entered again in a newly opened editor after a lost answer can go under the same key.
    const KeyedWrite write{shift ? QString() : m_createKey.forBody(edited->toJson())};
    if (shift) {
        // Only what the user changed goes, over the shift as head office holds it now.
        edited->branchId = shift->branchId;
        auto reading = repository->getWorkShifts();
        const Result<RecordList<WorkShift>> all = co_await std::move(reading);
        if (!self || !*alive)
            co_return;
        // Holds the reason for a failure until the shift is found: the read's own error if the
        // list could not be fetched, else that the shift is gone. The loop runs over an empty list
        // when the read failed.
        Result<QJsonObject> current = Err(all ? workShiftText("workShiftGone") : all.error());
        for (const WorkShift& s : all ? *all : RecordList<WorkShift>())
            if (s.id == shift->id)
                current = s.toJson();
        // Gives the name field its visible label; the other fields keep their JSON key.
        const EditFieldNames names{[](const QString& key) {
                                       return key == QLatin1String("name") ? workShiftText("workShiftName") : key;
                                   },
                                   {}};
        // Three versions go in: the shift as the editor opened it, as the user left it and as it
        // is held now. If the user moved the end from 16:00 to 17:00 while someone else renamed
        // the shift, the new name and 17:00 both stand.
        auto merging = editToSend(this, shift->toJson(), edited->toJson(), current, names);
        const EditToSend edit = co_await std::move(merging);
        if (!self || !*alive)
            co_return;
        // Without a body nothing is sent. The refusal is shown if there is one, and the screen
        // goes back to the list it had.
        if (!edit.body) {
            if (!edit.refusal.isEmpty())
                showSnackBar(edit.refusal, SnackBarKind::Error);
            m_loading = false;
            rebuild();
            co_return;
        }
        QJsonObject merged = *edit.body;
        // The id is put into the body before it is parsed and set once more afterwards, so the
        // update is always for the shift that was opened.
        merged.insert(QStringLiteral("id"), shift->id);
        if (Result<WorkShift> read = WorkShift::fromJson(merged))
            edited = *read;
        edited->id = shift->id;
        auto task = repository->updateWorkShift(shift->id, *edited);
        saved = co_await std::move(task);
    } else {
        auto task = repository->createWorkShift(*edited, write);
        saved = co_await std::move(task);
    }
    if (!self || !*alive)
        co_return;
    if (!saved) {
        showSnackBar(saved.error(), SnackBarKind::Error);
        // The back office may have made the shift although its answer was lost: the list shows
        // what it holds, so the shift is not made a second time.
        if (write.outcomeUnknown()) {
            // The loading view stays up during this reload, so the add button cannot be judged
            // against an old list. m_createKey is left as it is, ready for a repeat of the same
            // shift.
            auto reload = _loadShifts(false);
            co_await std::move(reload);
            if (!self || !*alive)
                co_return;
        }
        m_loading = false;
        rebuild();
        co_return;
    }
    // A shift that was made uses up its key: the next one is a new shift even if its values are
    // the same. An edit used no key and leaves it alone.
    if (!shift)
        m_createKey = RepeatKey();
    auto reload = _loadShifts(false);
    co_await std::move(reload);
    if (!self)
        co_return;
    // The reload clears this itself unless a newer load overtook it; it then returns early, and
    // the loading view would stay until that newer load ends.
    m_loading = false;
    rebuild();
}
