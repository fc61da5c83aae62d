/*
 * Lists leave requests as cards, takes new ones through a form sheet, and lets an owner, hr or
 * manager approve or reject those of others. In the form, the setters and _pickDate() change the
 * members, refresh() copies them to the widgets, and _submit() checks and sends them. On the
 * screen, _loadData() fetches the list, fillCard() draws one request, and its buttons run
 * _handleStatus(), which may ask for a reason, sends the decision and reloads. m_busy holds the
 * ids being decided, so a second press on the same request is turned away.
 */
#include "features/employee/presentation/leave_permit_screen.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/request_cards.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/data/employee_repository.h"
#include "l10n/app_localizations.h"

namespace {

// Each entry is a key, the English text and the Indonesian one. leaveText() asks for texts by
// these keys, so a key renamed here must be renamed at its callers too. Texts written directly in
// the code below, such as "Harus diisi", are the same in both languages.
const L10nTable leaveTexts({
    {"leaveTitle", "Leave & Permit", "Cuti & Izin"},
    {"leaveRequest", "Request Leave", "Ajukan Cuti"},
    {"leaveTypeLabel", "Leave Type", "Tipe Cuti"},
    {"leaveTypeCuti", "Annual Leave", "Cuti Tahunan"},
    {"leaveTypeSakit", "Sick Leave", "Sakit"},
    {"leaveTypeIzin", "Other Permit", "Izin Lainnya"},
    {"leaveStart", "Start Date", "Tanggal Mulai"},
    {"leaveEnd", "End Date", "Tanggal Selesai"},
    {"leaveReason", "Reason", "Alasan"},
    {"leaveSubmit", "Submit", "Kirim"},
    {"leaveDateOrder", "The end date cannot be before the start date", "Tanggal selesai tidak boleh sebelum tanggal mulai"},
    {"leaveReject", "Reject", "Tolak"},
    {"leaveApprove", "Approve", "Setujui"},
    {"leaveRejectionReason", "Rejection Reason", "Alasan Penolakan"},
    {"leaveRejectTitle", "Reject Request", "Tolak Pengajuan"},
    {"leaveRejectText", "Provide a reason so the employee understands the decision.",
     "Berikan alasan penolakan agar karyawan dapat memahami keputusan ini."},
    {"leaveRejectHint", "e.g. Annual leave quota exceeded...", "Contoh: Kuota cuti tahunan habis..."},
    {"leaveCancel", "Cancel", "Batal"},
    {"leaveRefresh", "Refresh", "Segarkan"},
});

QString leaveText(const char* key)
{
    return AppLocalizations::current().text(key);
}

const QLocale& leaveEnglish()
{
    // Built on first use and kept for the life of the process.
    static const QLocale locale = AppLocalizations::dateFormatterLocale();
    return locale;
}

} // namespace

// ---- The form -------------------------------------------------------------------------------------

LeaveRequestForm::LeaveRequestForm(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("LeaveRequestForm"));
    // The clock is read once so that both defaults come from the same moment: opened on 2024-02-06
    // at 10:00, the form proposes 6 to 7 February.
    const QDateTime now = appClock().now();
    m_start = now.date();
    m_end = now.addSecs(86400).date();
    auto* column = new QVBoxLayout(this);
    column->addWidget(request_card::formTitle(leaveText("leaveRequest"), this));
    auto* typeLabel = new QLabel(leaveText("leaveTypeLabel"), this);
    AppTheme::markFieldLabel(typeLabel);
    column->addWidget(typeLabel);
    m_typeBox = new QComboBox(this);
    m_typeBox->setObjectName(QStringLiteral("leaveTypeChoice"));
    typeLabel->setBuddy(m_typeBox);
    m_typeBox->setAccessibleName(typeLabel->text());
    // The item's data is the value stored in m_type and sent, while its text is only for display.
    // refresh() finds the entry by that data, so a type outside these three would leave the box
    // with no selection.
    m_typeBox->addItem(leaveText("leaveTypeCuti"), QStringLiteral("cuti"));
    m_typeBox->addItem(leaveText("leaveTypeSakit"), QStringLiteral("sakit"));
    m_typeBox->addItem(leaveText("leaveTypeIzin"), QStringLiteral("izin"));
    // activated fires for the user's choice only, not for setCurrentIndex(), so refresh() cannot
    // call back into setType().
    connect(m_typeBox, &QComboBox::activated, this, [this](int index) { setType(m_typeBox->itemData(index).toString()); });
    column->addWidget(m_typeBox);
    auto* dates = new QHBoxLayout();
    // Adds a caption and its button to the dates row and returns the button, still without text.
    // The click handler copies `start`, so it stays valid after the constructor has ended.
    const auto dateField = [this, dates](const QString& label, const char* objectName, bool start) {
        auto* box = new QVBoxLayout();
        auto* caption = new QLabel(label, this);
        AppTheme::markFieldLabel(caption);
        box->addWidget(caption);
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(objectName));
        AppTheme::markFieldButton(button);
        caption->setBuddy(button);
        connect(button, &QPushButton::clicked, this, [this, start] { _pickDate(start); });
        box->addWidget(button);
        dates->addLayout(box, 1);
        return button;
    };
    m_startButton = dateField(leaveText("leaveStart"), "leaveStartButton", true);
    m_endButton = dateField(leaveText("leaveEnd"), "leaveEndButton", false);
    column->addLayout(dates);
    // Created hidden; _submit() shows or hides it on each attempt.
    m_dateError = new QLabel(leaveText("leaveDateOrder"), this);
    m_dateError->setObjectName(QStringLiteral("leaveDateError"));
    m_dateError->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::colorName(AppColors::error)));
    m_dateError->hide();
    column->addWidget(m_dateError);
    auto* reasonLabel = new QLabel(leaveText("leaveReason"), this);
    AppTheme::markFieldLabel(reasonLabel);
    column->addWidget(reasonLabel);
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("leaveReasonField"));
    m_reason->setFixedHeight(60);
    // Tab moves on to the submit button instead of typing a tab into the reason.
    m_reason->setTabChangesFocus(true);
    reasonLabel->setBuddy(m_reason);
    m_reason->setAccessibleName(reasonLabel->text());
    column->addWidget(m_reason);
    m_reasonError = new QLabel(QStringLiteral("Harus diisi"), this);
    m_reasonError->setObjectName(QStringLiteral("leaveReasonError"));
    m_reasonError->setStyleSheet(m_dateError->styleSheet());
    m_reasonError->hide();
    column->addWidget(m_reasonError);
    m_submit = new QPushButton(leaveText("leaveSubmit"), this);
    m_submit->setObjectName(QStringLiteral("leaveSubmitButton"));
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_submit);
    // Comes last because refresh() touches the type box, both date buttons and the submit button,
    // and it gives the date buttons their first text.
    refresh();
}

void LeaveRequestForm::setType(const QString& type)
{
    m_type = type;
    refresh();
}

void LeaveRequestForm::setDates(const QDate& start, const QDate& end)
{
    // The dates are taken as given, even in the wrong order; _submit() is where the order is
    // checked.
    m_start = start;
    m_end = end;
    refresh();
}

void LeaveRequestForm::setReason(const QString& reason)
{
    // The text field itself holds the reason, with no member beside it, so no refresh() is needed.
    m_reason->setPlainText(reason);
}

void LeaveRequestForm::refresh()
{
    // Copies one way, from the members to the widgets, so every change of a member has to be
    // followed by a call to this method.
    m_typeBox->setCurrentIndex(m_typeBox->findData(m_type));
    m_startButton->setText(m_start.toString(QStringLiteral("dd/MM/yyyy")));
    // The button shows a bare date, so its accessible name adds which of the two dates it is.
    m_startButton->setAccessibleName(leaveText("leaveStart") + QStringLiteral(": ") + m_startButton->text());
    m_endButton->setText(m_end.toString(QStringLiteral("dd/MM/yyyy")));
    m_endButton->setAccessibleName(leaveText("leaveEnd") + QStringLiteral(": ") + m_endButton->text());
    m_submit->setEnabled(!m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("...") : leaveText("leaveSubmit"));
}

QCoro::Task<> LeaveRequestForm::_pickDate(bool start)
{
    const QDate today = appClock().now().date();
    // A start may not be picked before today, nor an end before the chosen start.
    const QDate first = start ? today : m_start;
    QPointer<LeaveRequestForm> self(this);
    // The last day offered is 365 days from today, or `first` when that is later, so the range is
    // never reversed. An end that lies before the start opens on the start: with start 10 February
    // and end 7 February, the picker opens on 10 February.
    auto shown = showDatePicker(this, leaveText(start ? "leaveStart" : "leaveEnd"), first, std::max(first, today.addDays(365)),
                                start ? m_start : std::max(m_end, first));
    const std::optional<QDate> picked = co_await std::move(shown);
    // A picker closed without a choice leaves both dates as they were.
    if (!self || !picked)
        co_return;
    // Moving the start past the end does not move the end along; _submit() then refuses the period
    // until one of them is changed.
    if (start)
        m_start = *picked;
    else
        m_end = *picked;
    refresh();
}

QCoro::Task<> LeaveRequestForm::_submit()
{
    if (m_submitting)
        co_return;
    const QString reason = m_reason->toPlainText();
    // Both errors are set before returning, so one press shows everything that is wrong, and a
    // message from an earlier attempt disappears once its cause is corrected. Equal dates pass as
    // a leave of one day.
    m_reasonError->setVisible(reason.isEmpty());
    // A period that ends before it starts is no period.
    m_dateError->setVisible(m_end < m_start);
    if (reason.isEmpty() || m_end < m_start)
        co_return;
    // Set before the first wait, so that a second press while the request is under way returns at
    // the top.
    m_submitting = true;
    refresh();
    auto repository = m_container.read(employeeRepositoryProvider);
    // The sent form of the dates, unlike the dd/MM/yyyy shown on the buttons.
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QString start = m_start.toString(format);
    const QString end = m_end.toString(format);
    // The key is made from the same four values that createLeaveRequest() gets below, so an
    // unchanged form sent again after a lost answer is the same write. A field added to the
    // request has to be added here too.
    const KeyedWrite write{m_key.forBody(QJsonObject{{QStringLiteral("type"), m_type},
                                                     {QStringLiteral("start_date"), start},
                                                     {QStringLiteral("end_date"), end},
                                                     {QStringLiteral("reason"), reason}})};
    QPointer<LeaveRequestForm> self(this);
    auto alive = m_container.aliveFlag();
    // The callback makes the form usable again by clearing m_submitting and redrawing the button.
    auto sending = awaitFormSending(this, alive,
                                    repository->createLeaveRequest(m_type, start, end, reason, write),
                                    [this] {
                                        m_submitting = false;
                                        refresh();
                                    });
    const bool sent = co_await std::move(sending);
    if (!sent) {
        // An unknown outcome means the request may have been taken although no answer came. The
        // form stays open, and the signal lets the list behind it reload. `self` is tested first
        // because the form may have been destroyed during the wait.
        if (self && *alive && write.outcomeUnknown())
            Q_EMIT self->mayHaveBeenSent();
        co_return;
    }
    Q_EMIT submitted();
    closeFormSheet(this);
}

// ---- The screen -----------------------------------------------------------------------------------

bool LeavePermitScreen::mayDecide(const std::optional<User>& signedIn, const LeaveRequest& request)
{
    // Asked twice: fillCard() uses it to decide whether a card gets buttons, and _handleStatus()
    // asks again before it sends anything.
    if (!signedIn)
        return false;
    // Roles are compared exactly and with case, so "Manager" or a role outside these three may not
    // decide.
    const QString& role = signedIn->role();
    if (role != QLatin1String("owner") && role != QLatin1String("hr") && role != QLatin1String("manager"))
        return false;
    // Nobody decides their own request.
    return request.userId != signedIn->id();
}

LeavePermitScreen::LeavePermitScreen(ProviderContainer& container, QWidget* parent)
    : RequestCardScreen(container, QStringLiteral("leaveCard"),
                        {QStringLiteral("LeavePermitScreen"), leaveText("leaveTitle"), leaveText("leaveRefresh"),
                         QStringLiteral("pengajuan cuti")},
                        {AppIcon::Calendar, QStringLiteral("Belum ada pengajuan")},
                        {AppIcon::Plus, leaveText("leaveRequest"), QStringLiteral("requestLeaveButton")}, parent)
{
    // Called from this class's own constructor body, when its overrides are in place; a virtual
    // call made in the base constructor would not reach them yet.
    start();
}

void LeavePermitScreen::fillCard(const request_card::Card& card, const LeaveRequest& request,
                                 const std::optional<User>& signedIn)
{
    // The full name comes first, then the username, then the plain word "User", so the card and
    // its accessible name have something to show for a request that carries neither.
    const QString name = request.fullName ? *request.fullName : request.username ? *request.username : QStringLiteral("User");
    card.frame->setAccessibleName(name);
    auto* top = new QHBoxLayout();
    auto* who = new QVBoxLayout();
    // A long name is cut, whole in its tooltip, rather than widen the list past the window.
    auto* nameLabel = new ElidedLabel(card.frame);
    nameLabel->setFullText(name);
    nameLabel->setObjectName(QStringLiteral("leaveName"));
    QFont nf = nameLabel->font();
    nf.setBold(true);
    nameLabel->setFont(nf);
    who->addWidget(nameLabel);
    auto* type = new QLabel(request.type.toUpper(), card.frame);
    type->setObjectName(QStringLiteral("leaveType"));
    type->setStyleSheet(QStringLiteral("background: #F3F4F6; border-radius: 6px; padding: 1px 6px; font-size: 11px;"));
    who->addWidget(type, 0, Qt::AlignLeft);
    top->addLayout(who, 1);
    QLabel* status = request_card::statusPill(request.status, request_card::statusColor(request.status), card.frame);
    status->setObjectName(QStringLiteral("leaveStatus"));
    top->addWidget(status, 0, Qt::AlignTop);
    card.column->addLayout(top);
    request_card::addDivider(card);
    // Only the end carries the year: a leave from 6 to 7 February 2024 reads "06 Feb - 07 Feb
    // 2024" with English month names. A leave that runs over New Year therefore shows just the
    // later year.
    auto* period = new QLabel(QStringLiteral("") + leaveEnglish().toString(request.startDate.date(), QStringLiteral("dd MMM"))
                                  + QStringLiteral(" - ")
                                  + leaveEnglish().toString(request.endDate.date(), QStringLiteral("dd MMM yyyy")),
                              card.frame);
    period->setObjectName(QStringLiteral("leavePeriod"));
    card.column->addWidget(period);
    // An absent reason and an empty one are treated alike: no label is added, so the card has no
    // blank line.
    if (request.reason && !request.reason->isEmpty()) {
        auto* reason = new QLabel(QStringLiteral("") + *request.reason, card.frame);
        reason->setObjectName(QStringLiteral("leaveReason"));
        reason->setWordWrap(true);
        card.column->addWidget(reason);
    }
    // Tied to the status as well as the text, so a rejection reason on a request in another status
    // is not shown.
    if (request.status == QLatin1String("rejected") && request.rejectionReason && !request.rejectionReason->isEmpty()) {
        auto* box = new QLabel(leaveText("leaveRejectionReason") + QStringLiteral("\n") + *request.rejectionReason, card.frame);
        box->setObjectName(QStringLiteral("rejectionReasonBox"));
        box->setWordWrap(true);
        box->setStyleSheet(QStringLiteral("background: #FEE2E2; color: #991B1B; border-radius: 8px; padding: 8px;"));
        card.column->addWidget(box);
    }
    // A request already decided, or one this user may not decide, gets no buttons at all rather
    // than disabled ones.
    if (request.status == QLatin1String("pending") && mayDecide(signedIn, request)) {
        QPushButton* reject = request_card::rejectButton(leaveText("leaveReject"), card.frame);
        // The handler keeps its own copy of the request, because the reference passed to
        // fillCard() need not be valid any more when the button is pressed.
        wireDecision(reject, request.id, [this, request] { _handleStatus(request, QStringLiteral("rejected")); });
        QPushButton* approve = request_card::approveButton(leaveText("leaveApprove"), card.frame);
        wireDecision(approve, request.id, [this, request] { _handleStatus(request, QStringLiteral("approved")); });
        request_card::addButtonRow(card, reject, approve);
    }
}

QCoro::Task<> LeavePermitScreen::_loadData()
{
    auto repository = m_container.read(employeeRepositoryProvider);
    // The base shows the outcome of the call. The same path serves the reload after a sent form,
    // after an answer that was lost and after a decision.
    auto loading = loadRequests(repository->getLeaveRequests());
    co_await std::move(loading);
}

QCoro::Task<> LeavePermitScreen::_showAddRequestSheet()
{
    auto* form = new LeaveRequestForm(m_container);
    // The list behind the sheet shows a request that was taken although its answer was lost.
    connect(form, &LeaveRequestForm::mayHaveBeenSent, this, [this] { _loadData(); });
    auto showing = showRequestForm(this, form, leaveText("leaveRequest"), [this] { return _loadData(); });
    // Emitted between starting the sheet and waiting for it; after the co_await it would come only
    // once the sheet had finished.
    Q_EMIT sheetOpened(form);
    co_await std::move(showing);
}

QCoro::Task<std::optional<QString>> LeavePermitScreen::_showRejectionDialog()
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("rejectionDialog"));
    dialog->setWindowTitle(leaveText("leaveRejectTitle"));
    auto* column = new QVBoxLayout(dialog);
    auto* mark = new QLabel(QStringLiteral("✕"), dialog);
    mark->setAlignment(Qt::AlignCenter);
    // A width fixed at 40 px, a height of at least 40 px and a radius of half that draw the mark
    // as a round badge.
    mark->setStyleSheet(QStringLiteral("color: white; background: #DC2626; border-radius: 20px; min-width: 40px; min-height: 40px; max-width: 40px; font-size: 20px;"));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* title = new QLabel(leaveText("leaveRejectTitle"), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(17);
    title->setFont(tf);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(leaveText("leaveRejectText"), dialog);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto* field = new QPlainTextEdit(dialog);
    field->setObjectName(QStringLiteral("rejectionReasonField"));
    field->setPlaceholderText(leaveText("leaveRejectHint"));
    field->setAccessibleName(leaveText("leaveRejectionReason"));
    field->setFixedHeight(72);
    field->setTabChangesFocus(true);
    column->addWidget(field);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(leaveText("leaveCancel"), dialog);
    AppTheme::markSecondaryButton(cancel);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* reject = new QPushButton(leaveText("leaveReject"), dialog);
    reject->setObjectName(QStringLiteral("confirmRejectButton"));
    AppTheme::markDangerButton(reject);
    connect(reject, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(reject, 1);
    column->addLayout(buttons);
    // The lambda reads the field's text as the dialog's result. The caller takes none as backing
    // out, so confirming with an empty field is still a rejection, with an empty reason.
    auto shown = showDialog(dialog, [field](QDialog&) { return field->toPlainText(); });
    const std::optional<QString> reason = co_await std::move(shown);
    co_return reason;
}

QCoro::Task<> LeavePermitScreen::_handleStatus(LeaveRequest request, QString status, std::optional<QString> reason)
{
    // Read afresh because another user may have signed in since the card was drawn. This is a
    // reference to the provider's value, so it is used only before the first wait.
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    // One press, one request; and nobody decides their own request.
    if (m_busy.contains(request.id) || !mayDecide(signedIn, request))
        co_return;
    QPointer<LeavePermitScreen> self(this);
    auto alive = m_container.aliveFlag();
    // Marked busy before the reason dialog opens, not just before sending, so the request cannot
    // be approved from elsewhere while the dialog waits.
    m_busy.insert(request.id);
    rebuild();
    // A caller that already passes a reason skips the dialog; the card's own Reject button passes
    // none.
    if (status == QLatin1String("rejected") && !reason) {
        auto asking = _showRejectionDialog();
        reason = co_await std::move(asking);
        // The screen may have closed while the dialog was open; m_busy goes with it and must not
        // be touched then.
        if (!self || !*alive)
            co_return;
        if (!reason) {
            // Backing out has to release the id, or each later press on this request would be
            // turned away by the check at the top.
            m_busy.remove(request.id);
            rebuild();
            co_return;
        }
    }
    // Only a rejection carries a reason; one passed along with an approval is dropped.
    if (status != QLatin1String("rejected"))
        reason.reset();
    auto repository = m_container.read(employeeRepositoryProvider);
    // The id goes along with the call: this method itself takes it out of m_busy only when the
    // dialog is cancelled.
    auto deciding = awaitDecision(request.id, repository->updateLeaveStatus(request.id, status, reason),
                                  QStringLiteral("Berhasil memperbarui status"));
    const bool taken = co_await std::move(deciding);
    // A decision that was not taken is neither announced nor followed by a reload.
    if (!taken)
        co_return;
    // Emitted before the reload, so listeners learn of the decision without waiting for the list.
    Q_EMIT decided();
    auto reloading = _loadData();
    co_await std::move(reloading);
}
