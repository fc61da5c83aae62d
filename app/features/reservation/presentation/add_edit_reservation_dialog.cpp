/*
 * Collects a reservation in a modal form and hands it to the repository as a write that runs on
 * after the dialog has closed. The constructor builds the fields and fills them, from the given
 * reservation or with defaults for a new one. Saving validates the name and the guest count,
 * builds a ReservationsCompanion, reads the token and starts a create or an update. An edit is
 * compared field by field with the copy taken at opening, so each field must be read back in the
 * form in which it was shown. The outcome of the write reaches the user through the message bar,
 * not through the dialog.
 */
#include "features/reservation/presentation/add_edit_reservation_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/form_field.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/reservation/data/reservation_repository.h"
#include "features/reservation/presentation/reservation_texts.h"

namespace {

// One entry of the status box: value is the word that is stored and compared, the label is only
// what the user reads. Each row of the table below sets either labelKey or fixedLabel and leaves
// the other null.
struct ReservationStatusChoice {
    const char* value;
    const char* labelKey; // null: the fixed label below
    const char* fixedLabel;
};

// The box lists these in this order. The values must match the stored words letter for letter,
// because findData looks them up case-sensitively: "Confirmed" as a stored status would select
// nothing.
const ReservationStatusChoice kReservationStatuses[] = {
    {"pending", "resStatusPending", nullptr},
    {"confirmed", nullptr, "Confirmed"},
    {"arrived", nullptr, "Arrived"},
    {"cancelled", "resStatusCancelled", nullptr},
};

QLabel* reservationSectionTitle(const char* key, QWidget* parent)
{
    auto* label = new QLabel(reservationText(key).toUpper(), parent);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600; letter-spacing: 1px;")
                             .arg(AppTheme::colorName(AppColors::textSecondary)));
    return label;
}

// A field's label with its icon in front.
QWidget* reservationLabelled(AppIcon icon, const QString& text, QWidget* field, QWidget* parent)
{
    // The field arrives with another parent; adding it to this box's layout reparents it to the
    // box, so the label and the field are shown, hidden and destroyed together.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    auto* symbol = new QLabel(box);
    symbol->setPixmap(appIconPixmap(icon, QColor(AppColors::textSecondary), 16));
    row->addWidget(symbol);
    auto* label = new QLabel(text, box);
    AppTheme::markFieldLabel(label);
    // Ties the label to its field, so that assistive tools can name a field that carries no text
    // of its own.
    label->setBuddy(field);
    row->addWidget(label, 1);
    column->addLayout(row);
    column->addWidget(field);
    return box;
}

// A form field whose label carries an icon.
void decorateReservationField(FormField* field, AppIcon icon)
{
    field->lineEdit()->addAction(appIcon(icon, QColor(AppColors::textSecondary), 16), QLineEdit::LeadingPosition);
}

// Waits for the write and speaks up only on failure. The task is taken by value, so it lives in
// this coroutine's frame until it is done, and nothing here refers to the dialog, which is usually
// closed by then.
QCoro::Task<> reportReservationWrite(QCoro::Task<VoidResult> write)
{
    const VoidResult result = co_await std::move(write);
    if (!result) {
        SnackBarOptions options;
        options.text = result.error();
        options.kind = SnackBarKind::Error;
        options.durationMs = 6000;
        showSnackBar(options);
    }
}

} // namespace

// The returned task is dropped on purpose: a QCoro task starts running when it is called, and
// destroying the task object does not cancel the coroutine behind it.
void startReservationWrite(QCoro::Task<VoidResult> write)
{
    reportReservationWrite(std::move(write));
}

// selectedDate gives the day of a new reservation, while its time starts at the current hour and
// minute; an edited one overrides both. The reservation is moved into m_reservation first, so the
// body must read the member and not the emptied parameter.
AddEditReservationDialog::AddEditReservationDialog(ProviderContainer& container, std::optional<Reservation> reservation,
                                                   QDateTime selectedDate, qint64 branchId, QWidget* parent)
    : QDialog(parent), m_container(container), m_reservation(std::move(reservation)), m_branchId(branchId)
{
    setObjectName(QStringLiteral("AddEditReservationDialog"));
    const bool editing = m_reservation.has_value();
    const QString title = reservationText(editing ? "resEditTitle" : "resNew");
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(500);
    setMaximumHeight(700);
    setStyleSheet(QStringLiteral("#AddEditReservationDialog, #reservationForm { background: #FFFFFF; }"));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 24, 20);
    page->setSpacing(12);

    auto* header = new QHBoxLayout();
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    QFont f = heading->font();
    f.setPixelSize(20);
    f.setBold(true);
    heading->setFont(f);
    header->addWidget(heading, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setIcon(appIcon(AppIcon::Close, QColor(AppColors::textSecondary), 18));
    close->setToolTip(reservationText("resClose"));
    close->setAccessibleName(reservationText("resClose"));
    close->setStyleSheet(QStringLiteral("QToolButton { background: #F3F4F6; border: none; border-radius: 14px; padding: 5px; }"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    page->addLayout(header);

    // The form fits the dialog's 700 pixels: it needs no scrolling of its own.
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("reservationForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Guest information.
    column->addWidget(reservationSectionTitle("resGuestInfo", form));
    m_nameController = new FormField(reservationText("resCustomerName"), form);
    m_nameController->setObjectName(QStringLiteral("nameField"));
    decorateReservationField(m_nameController, AppIcon::Person);
    // Only an empty name is refused.
    const QString required = reservationText("resRequired");
    m_nameController->addValidator([required](const QString& v) { return v.isEmpty() ? required : QString(); });
    column->addWidget(m_nameController);
    auto* contactRow = new QHBoxLayout();
    contactRow->setSpacing(12);
    m_contactController = new FormField(reservationText("resContact"), form);
    m_contactController->setObjectName(QStringLiteral("contactField"));
    decorateReservationField(m_contactController, AppIcon::Phone);
    contactRow->addWidget(m_contactController, 2);
    m_paxController = new FormField(reservationText("resGuests"), form);
    m_paxController->setObjectName(QStringLiteral("guestsField"));
    decorateReservationField(m_paxController, AppIcon::People);
    m_paxController->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    const QString invalid = reservationText("resInvalid");
    m_paxController->addValidator([required](const QString& v) { return v.isEmpty() ? required : QString(); });
    // Two tests together: the pattern demands an optional sign and digits, the conversion demands
    // a value that fits 64 bits. "abc" fails the first; "99999999999999999999" passes it and fails
    // the second.
    m_paxController->addValidator([invalid](const QString& v) {
        static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        bool fits = false;
        v.trimmed().toLongLong(&fits);
        return wholeNumber.match(v).hasMatch() && fits ? QString() : invalid;
    });
    // A table is booked for somebody: no booking of 0 or fewer guests.
    const QString atLeastOne = reservationText("resGuestsAtLeastOne");
    // Stays silent for text that is no number, which the validator above already refuses. "0" and
    // "-3" are well-formed numbers and are turned down here.
    m_paxController->addValidator([atLeastOne](const QString& v) {
        bool fits = false;
        const qint64 guests = v.trimmed().toLongLong(&fits);
        return fits && guests < 1 ? atLeastOne : QString();
    });
    contactRow->addWidget(m_paxController, 1);
    column->addLayout(contactRow);

    // Date and time.
    column->addWidget(reservationSectionTitle("resDateTime", form));
    // Fixed to Indonesian whatever language the texts use, so month names here agree with those on
    // the list screen.
    const QLocale indonesian(QLocale::Indonesian, QLocale::Indonesia);
    const QDateTime now = appClock().now().toLocalTime();
    QDate day = selectedDate.toLocalTime().date();
    // Seconds are dropped because the time field shows hours and minutes only.
    QTime time(now.time().hour(), now.time().minute());
    if (editing) {
        // Shown in local time; _saveReservation converts the original the same way before it
        // compares.
        const QDateTime at = m_reservation->reservationTime().toLocalTime();
        day = at.date();
        time = QTime(at.time().hour(), at.time().minute());
    }
    auto* whenRow = new QHBoxLayout();
    whenRow->setSpacing(12);
    m_selectedDate = new QDateEdit(form);
    m_selectedDate->setObjectName(QStringLiteral("dateEdit"));
    m_selectedDate->setLocale(indonesian);
    m_selectedDate->setDisplayFormat(QStringLiteral("d MMM yyyy"));
    m_selectedDate->setCalendarPopup(true);
    // A year either side of today; an edited reservation further off keeps its own day.
    const QDate first = now.date().addDays(-365);
    const QDate last = now.date().addDays(365);
    // The range has to be set before the date, since a date edit does not take a day outside its
    // range. For a reservation 400 days back, first is 365 days back and day is earlier, so the
    // range starts at day and the date is kept.
    m_selectedDate->setDateRange(std::min(first, day), std::max(last, day));
    m_selectedDate->setDate(day);
    whenRow->addWidget(reservationLabelled(AppIcon::Calendar, reservationText("resDate"), m_selectedDate, form), 1);
    m_selectedTime = new QTimeEdit(form);
    m_selectedTime->setObjectName(QStringLiteral("timeEdit"));
    m_selectedTime->setLocale(indonesian);
    m_selectedTime->setDisplayFormat(QStringLiteral("HH.mm"));
    // Typed or stepped with the arrow keys.
    m_selectedTime->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_selectedTime->setTime(time);
    whenRow->addWidget(reservationLabelled(AppIcon::Clock, reservationText("resTime"), m_selectedTime, form), 1);
    column->addLayout(whenRow);

    // Details.
    column->addWidget(reservationSectionTitle("resDetails", form));
    m_statusBox = new QComboBox(form);
    m_statusBox->setObjectName(QStringLiteral("statusBox"));
    for (const ReservationStatusChoice& choice : kReservationStatuses) {
        const QString label = choice.labelKey ? reservationText(choice.labelKey) : QLatin1String(choice.fixedLabel);
        m_statusBox->addItem(label, QLatin1String(choice.value));
    }
    // The status is held in m_status and not read from the box, because the box cannot represent a
    // word outside the table.
    m_status = editing ? m_reservation->status() : QStringLiteral("pending");
    // An unknown word of the server shows no choice and is kept until another is picked.
    m_statusBox->setCurrentIndex(m_statusBox->findData(m_status));
    // activated fires for a choice made by the user and not for setCurrentIndex, so filling the
    // box leaves m_status alone.
    connect(m_statusBox, &QComboBox::activated, this, [this](int index) {
        m_status = m_statusBox->itemData(index).toString();
    });
    column->addWidget(reservationLabelled(AppIcon::Info, reservationText("resStatus"), m_statusBox, form));
    m_noteController = new QPlainTextEdit(form);
    m_noteController->setObjectName(QStringLiteral("noteEdit"));
    // Tab leaves the note for the next control instead of inserting a tab character.
    m_noteController->setTabChangesFocus(true);
    m_noteController->setFixedHeight(m_noteController->fontMetrics().lineSpacing() * 3 + 20);
    column->addWidget(reservationLabelled(AppIcon::EventNote, reservationText("resNote"), m_noteController, form));
    page->addWidget(form, 1);

    auto* footer = new QHBoxLayout();
    footer->addStretch(1);
    auto* cancel = new QPushButton(reservationText("resCancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    AppTheme::markTextButton(cancel);
    // Without this, Enter would press Cancel while it has the focus; now Enter goes to the default
    // button, Save.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    m_saveButton = new QPushButton(reservationText("resSave"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    m_saveButton->setStyleSheet(QStringLiteral("QPushButton { background: #111827; color: white; border-radius: 10px; "
                                               "padding: 10px 20px; font-weight: 600; }"));
    connect(m_saveButton, &QPushButton::clicked, this, &AddEditReservationDialog::_saveReservation);
    footer->addWidget(m_saveButton);
    page->addLayout(footer);

    if (editing) {
        m_nameController->setText(m_reservation->customerName());
        // An absent contact or note is shown as empty text; the comparison when saving treats the
        // two as equal for the same reason.
        m_contactController->setText(m_reservation->contact().value_or(QString()));
        m_paxController->setText(QString::number(m_reservation->pax()));
        m_noteController->setPlainText(m_reservation->note().value_or(QString()));
        m_tableId = m_reservation->tableId();
    } else {
        m_paxController->setText(QStringLiteral("2"));
    }
    m_nameController->lineEdit()->setFocus();
}

// Combines both fields into a local date and time with the seconds at zero. The comparison when
// saving relies on that.
QDateTime AddEditReservationDialog::reservationTime() const
{
    const QTime time = m_selectedTime->time();
    return QDateTime(m_selectedDate->date(), QTime(time.hour(), time.minute()));
}

// The order matters: validation and the token come before the write, and each of them returns with
// the dialog open and the input intact. accept() is reached only once a write has been started.
void AddEditReservationDialog::_saveReservation()
{
    // Contact and note are free text and may be empty, so they are not checked.
    if (!validateFields({m_nameController, m_paxController}))
        return;

    ReservationsCompanion values;
    // The client id follows the row when the synchronisation gives it the server's id meanwhile.
    if (m_reservation) {
        // The id and the client id serve to find the row, so they are set even when nothing else
        // has changed.
        values.id = m_reservation->id();
        if (m_reservation->clientId())
            values.clientId = *m_reservation->clientId();
    }
    values.branchId = m_reservation ? m_reservation->branchId() : m_branchId;
    // An edit carries only what its user changed: the rest (a status set at the front desk
    // meanwhile among them) stays as the back office and this till hold it.
    const Reservation* was = m_reservation ? &*m_reservation : nullptr;
    // For a new reservation was is null and the tests for name, contact, time, guests, status and
    // note all pass, so these are all given. For an edit, a field left unset in values means the
    // user did not touch it.
    const QString name = m_nameController->text();
    if (!was || name != was->customerName())
        values.customerName = name;
    const QString contact = m_contactController->text();
    if (!was || contact != was->contact().value_or(QString()))
        values.contact = contact;
    const QDateTime at = reservationTime();
    // The original is cut to whole minutes as the field showed it. One stored at 18:30:45 appears
    // as 18.30 and reads back as 18:30:00; compared uncut it would look changed, and correcting
    // only the name would also move the time.
    QDateTime shown = was ? was->reservationTime().toLocalTime() : QDateTime();
    if (was)
        shown.setTime(QTime(shown.time().hour(), shown.time().minute()));
    if (!was || at != shown)
        values.reservationTime = at;
    // The conversion cannot fail here: the validators have let through only whole numbers of at
    // least 1 that fit.
    const qint64 pax = m_paxController->text().trimmed().toLongLong();
    if (!was || pax != was->pax())
        values.pax = pax;
    // An unknown word that was not replaced still equals the original, so it is not sent back.
    if (!was || m_status != was->status())
        values.status = m_status;
    const QString note = m_noteController->toPlainText();
    if (!was || note != was->note().value_or(QString()))
        values.note = note;
    if (m_tableId && (!was || m_tableId != was->tableId()))
        values.tableId = *m_tableId;
    // Stamped on each save, also when no field differs.
    values.updatedAt = appClock().now();

    const std::optional<QString> token = m_container.read(authTokenProvider);
    if (!token) {
        SnackBarOptions options;
        options.text = QStringLiteral("Authentication error. Please login again.");
        options.kind = SnackBarKind::Error;
        options.durationMs = 4000;
        showSnackBar(options);
        return;
    }
    auto repository = m_container.read(reservationRepositoryProvider);
    if (m_reservation)
        startReservationWrite(repository->updateReservation(*token, values));
    else
        startReservationWrite(repository->createReservation(*token, values));
    // Closes without waiting for the answer; a refusal appears in the message bar later.
    accept();
}
