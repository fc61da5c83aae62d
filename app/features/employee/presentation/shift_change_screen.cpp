/*
 * Builds the sheet for asking a colleague to swap shifts, and the cards on which such requests are
 * answered and approved. The form offers colleagues of the signed-in user's branch and, on submit,
 * first reads the requests already held, so that an open one is not asked again. A request leaves
 * "pending" when its target accepts or rejects it, and leaves "accepted" when HR or an owner
 * approves it; a card has buttons only for the step now due. After a decision that was taken, the
 * whole list is loaded again instead of changing the card in place.
 */
#include "features/employee/presentation/shift_change_screen.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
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
#include "core/widgets/unreadable_label.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/data/employee_repository.h"
#include "l10n/app_localizations.h"

namespace {

// Each row holds a key, the English text and the Indonesian text. The lookups below go by key
// through AppLocalizations, not through this object, so a key must be spelled the same in both
// places.
const L10nTable shiftChangeTexts({
    {"swapTitle", "Change Shift", "Tukar Shift"},
    {"swapRequestTitle", "Shift Swap Request", "Permintaan Tukar Shift"},
    {"swapWith", "Swap with", "Tukar dengan"},
    {"swapSubmit", "Submit", "Kirim"},
    {"swapReject", "Reject", "Tolak"},
    {"swapAccept", "Accepted", "Diterima"},
    {"swapApprove", "Approve", "Setujui"},
    {"swapRefresh", "Refresh", "Segarkan"},
    {"swapAlreadyAsked", "Your swap request for this day with this colleague is already open.",
     "Permintaan tukar shift Anda untuk hari ini dengan rekan ini sudah ada dan masih berjalan."},
});

QString swapText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The locale is fetched at the first call and then kept for the life of the process.
const QLocale& swapEnglish()
{
    static const QLocale locale = AppLocalizations::dateFormatterLocale();
    return locale;
}

QString swapStatusColor(const QString& status)
{
    // A swap the colleague accepted waits for an approver: blue.
    if (status == QLatin1String("accepted"))
        return QStringLiteral("#2563EB");
    return request_card::statusColor(status);
}

} // namespace

// ---- The form -------------------------------------------------------------------------------------

ShiftChangeForm::ShiftChangeForm(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_date(appClock().now().date())
{
    setObjectName(QStringLiteral("ShiftChangeForm"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(request_card::formTitle(swapText("swapRequestTitle"), this));
    auto* dateLabel = new QLabel(QStringLiteral("Tanggal Jadwal yang Ditukar"), this);
    AppTheme::markFieldLabel(dateLabel);
    column->addWidget(dateLabel);
    m_dateButton = new QPushButton(this);
    m_dateButton->setObjectName(QStringLiteral("swapDateButton"));
    AppTheme::markFieldButton(m_dateButton);
    dateLabel->setBuddy(m_dateButton);
    connect(m_dateButton, &QPushButton::clicked, this, [this] { _pickDate(); });
    column->addWidget(m_dateButton);
    auto* withLabel = new QLabel(swapText("swapWith"), this);
    AppTheme::markFieldLabel(withLabel);
    column->addWidget(withLabel);
    m_colleagueBox = new QComboBox(this);
    m_colleagueBox->setObjectName(QStringLiteral("colleagueChoice"));
    m_colleagueBox->setPlaceholderText(QStringLiteral("") + swapText("swapWith"));
    withLabel->setBuddy(m_colleagueBox);
    m_colleagueBox->setAccessibleName(withLabel->text());
    // QComboBox sends activated only for a choice made by the user, so the setCurrentIndex() call
    // inside chooseColleague() does not lead back here.
    connect(m_colleagueBox, &QComboBox::activated, this,
            [this](int index) { chooseColleague(m_colleagueBox->itemData(index).toLongLong()); });
    column->addWidget(m_colleagueBox);
    m_colleaguesNote = makeUnreadableLabel(QStringLiteral("unreadableUsers"), this);
    column->addWidget(m_colleaguesNote);
    column->addStretch(1);
    m_submit = new QPushButton(swapText("swapSubmit"), this);
    m_submit->setObjectName(QStringLiteral("swapSubmitButton"));
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_submit);
    // Gives the date button its text and leaves Submit disabled before the colleagues are known.
    // The load that follows is not awaited: it runs on by itself once the constructor has
    // returned.
    refresh();
    _loadColleagues();
}

void ShiftChangeForm::setDate(const QDate& date)
{
    m_date = date;
    refresh();
}

void ShiftChangeForm::chooseColleague(qint64 id)
{
    // findData() gives -1 for an id that is not in the box, which leaves the box without a
    // selection.
    m_chosen = id;
    m_colleagueBox->setCurrentIndex(m_colleagueBox->findData(id));
    refresh();
}

// Derives the date text and the state of Submit from m_date, m_chosen and m_submitting. Code that
// changes one of these must call it afterwards, or the form keeps showing the old state.
void ShiftChangeForm::refresh()
{
    m_dateButton->setText(swapEnglish().toString(m_date, QStringLiteral("dddd, dd MMMM yyyy")));
    // An accessible name replaces the button's text for a screen reader, so the date is repeated
    // in it and has to be renewed with every change.
    m_dateButton->setAccessibleName(QStringLiteral("Tanggal Jadwal yang Ditukar: ") + m_dateButton->text());
    m_submit->setEnabled(m_chosen.has_value() && !m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("...") : swapText("swapSubmit"));
}

QCoro::Task<> ShiftChangeForm::_loadColleagues()
{
    // The sheet can be closed or the container torn down while the request is under way. The
    // QPointer and the flag are taken before the wait because afterwards neither `this` nor
    // m_container may be touched until both have been checked.
    QPointer<ShiftChangeForm> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    auto task = repository->getUsers();
    const Result<RecordList<User>> users = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    // Colleagues the list could not read (or why it read none) are named under the choice.
    showListOutcome(m_colleaguesNote, QStringLiteral("akun"), QStringLiteral("rekan"), users);
    // When the read failed or nobody is signed in, the colleagues from before stay as they are.
    const std::optional<User>& me = m_container.read(currentUserProvider);
    if (users && me) {
        m_colleagues.clear();
        // Keeps the others of the same branch. With user 7 of branch 2 signed in, user 7 is left
        // out, user 9 of branch 2 is kept and user 12 of branch 3 is left out.
        for (const User& user : *users)
            if (user.id() != me->id() && user.branchId() == me->branchId())
                m_colleagues.append(user);
        m_colleagueBox->clear();
        // The id travels as item data, which the activated handler reads back; the visible name
        // falls back to the username when there is no full name.
        for (const User& user : std::as_const(m_colleagues))
            m_colleagueBox->addItem(user.fullName() ? *user.fullName() : user.username(), user.id());
        // Nobody is chosen on the user's behalf: index -1 shows the placeholder.
        m_colleagueBox->setCurrentIndex(-1);
    }
    // Reached after a failed read too, so colleaguesLoaded means that the attempt has ended, not
    // that there are colleagues.
    refresh();
    Q_EMIT colleaguesLoaded();
}

QCoro::Task<> ShiftChangeForm::_pickDate()
{
    // The picker is given a range from today to 365 days ahead, so on 1 March 2025 the last day is
    // 1 March 2026. When it returns no date, the chosen one stays. setDate() itself does not check
    // the range.
    const QDate today = appClock().now().date();
    QPointer<ShiftChangeForm> self(this);
    auto shown = showDatePicker(this, QStringLiteral("Tanggal Jadwal yang Ditukar"), today, today.addDays(365), m_date);
    const std::optional<QDate> picked = co_await std::move(shown);
    if (self && picked)
        self->setDate(*picked);
}

QCoro::Task<> ShiftChangeForm::_submit()
{
    if (!m_chosen || m_submitting)
        co_return;
    // Set before the first wait, so a second click during either request below returns at the
    // check above.
    m_submitting = true;
    refresh();
    QPointer<ShiftChangeForm> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    // The same swap asked twice would wait twice for the colleague and the approver: what the
    // back office holds now is read first, so a request filed from another till or whose answer
    // was lost counts too, and the open one is shown instead. When the list cannot be read, the
    // back office judges the request.
    auto reading = repository->getShiftChangeRequests();
    const Result<RecordList<ShiftChangeRequest>> held = co_await std::move(reading);
    if (!self || !*alive)
        co_return;
    if (held && isAlreadyAsked(*held)) {
        m_submitting = false;
        refresh();
        showSnackBar(swapText("swapAlreadyAsked"));
        closeFormSheet(this);
        co_return;
    }
    // There is no wait between isAlreadyAsked() and the call that sends, so the day and colleague
    // sent are the very ones that were checked, even if the user changed them during the read.
    const QString date = m_date.toString(QStringLiteral("yyyy-MM-dd"));
    // The key is made from the two values that define the request, so a changed day or colleague
    // is a different body.
    const KeyedWrite write{m_key.forBody(
        QJsonObject{{QStringLiteral("target_user_id"), *m_chosen}, {QStringLiteral("date"), date}})};
    // The callback clears m_submitting and refreshes, which lets the user press Submit again.
    auto sending = awaitFormSending(this, alive, repository->createShiftChangeRequest(date, *m_chosen, write),
                                    [this] {
                                        m_submitting = false;
                                        refresh();
                                    });
    // When the outcome is unknown this code leaves the sheet open and has the list reloaded. If
    // the request was taken after all, another press finds it through isAlreadyAsked().
    const bool sent = co_await std::move(sending);
    if (sent)
        closeFormSheet(this);
    else if (self && *alive && write.outcomeUnknown())
        Q_EMIT self->mayHaveBeenSent();
}

// Direction and status both count. If user 7 asks user 9 for 4 March, an open request from 7 to 9
// on that day matches, while one from 9 to 7, or a rejected or approved one, does not. Without a
// signed-in user the answer is false.
bool ShiftChangeForm::isAlreadyAsked(const QList<ShiftChangeRequest>& requests) const
{
    const std::optional<User>& me = m_container.read(currentUserProvider);
    if (!me || !m_chosen)
        return false;
    return std::any_of(requests.begin(), requests.end(), [&](const ShiftChangeRequest& r) {
        const bool open = r.status == QLatin1String("pending") || r.status == QLatin1String("accepted");
        return open && r.userId == me->id() && r.targetUserId == *m_chosen && r.date.date() == m_date;
    });
}

// ---- The screen -----------------------------------------------------------------------------------

bool ShiftChangeScreen::mayAnswer(const std::optional<User>& signedIn, const ShiftChangeRequest& request)
{
    // Looks only at the people involved; that the request is still pending is checked in
    // fillCard(). A request whose asker and target are the same user cannot be answered.
    return signedIn && signedIn->id() == request.targetUserId && request.userId != signedIn->id();
}

bool ShiftChangeScreen::mayApprove(const std::optional<User>& signedIn, const ShiftChangeRequest& request)
{
    // The roles are compared as exact strings, and the status is left to the caller, as in
    // mayAnswer().
    if (!signedIn || (signedIn->role() != QLatin1String("hr") && signedIn->role() != QLatin1String("owner")))
        return false;
    // Nobody approves a swap they asked for.
    return request.userId != signedIn->id();
}

ShiftChangeScreen::ShiftChangeScreen(ProviderContainer& container, QWidget* parent)
    : RequestCardScreen(container, QStringLiteral("swapCard"),
                        {QStringLiteral("ShiftChangeScreen"), swapText("swapTitle"), swapText("swapRefresh"),
                         QStringLiteral("permintaan tukar shift")},
                        {AppIcon::Swap, QStringLiteral("Belum ada permintaan tukar shift")},
                        {AppIcon::Swap, swapText("swapTitle"), QStringLiteral("requestSwapButton")}, parent)
{
    // In this constructor's body virtual calls reach fillCard(), reload() and add() of this class;
    // during the base constructor they would not yet.
    start();
}

void ShiftChangeScreen::fillCard(const request_card::Card& card, const ShiftChangeRequest& request,
                                 const std::optional<User>& signedIn)
{
    auto* people = new QHBoxLayout();
    // Builds one side of the card, name over caption, and is used for both people; a missing name
    // shows as "User".
    const auto person = [frame = card.frame](const std::optional<QString>& name, const QString& caption, const char* objectName,
                                             Qt::Alignment align) {
        auto* box = new QVBoxLayout();
        // A long name is cut, whole in its tooltip, rather than widen the list past the window.
        auto* label = new ElidedLabel(frame);
        label->setFullText(name.value_or(QStringLiteral("User")));
        label->setObjectName(QLatin1String(objectName));
        label->setAlignment(align | Qt::AlignVCenter);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        box->addWidget(label);
        auto* small = new QLabel(caption, frame);
        small->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::colorName(AppColors::textSecondary)));
        box->addWidget(small, 0, align);
        return box;
    };
    // Both sides get stretch 1, so they share the width equally and the icon stays between them.
    people->addLayout(person(request.requesterName, QStringLiteral("Pengaju"), "requesterName", Qt::AlignLeft), 1);
    auto* swap = new QLabel(card.frame);
    swap->setPixmap(appIconPixmap(AppIcon::Swap, QColor(AppColors::primary), 20));
    people->addWidget(swap);
    people->addLayout(person(request.targetName, QStringLiteral("Target"), "targetName", Qt::AlignRight), 1);
    card.column->addLayout(people);
    request_card::addDivider(card);
    auto* dateRow = new QHBoxLayout();
    auto* date = new QLabel(QStringLiteral("") + swapEnglish().toString(request.date.date(), QStringLiteral("dd MMMM yyyy")), card.frame);
    date->setObjectName(QStringLiteral("swapDate"));
    dateRow->addWidget(date, 1);
    QLabel* status = request_card::statusPill(request.status, swapStatusColor(request.status), card.frame);
    status->setObjectName(QStringLiteral("swapStatus"));
    dateRow->addWidget(status);
    card.column->addLayout(dateRow);
    // For a pending request from user 7 to user 9, only user 9 gets Reject and Accept. Once it is
    // accepted, an HR user or owner gets Approve, but not if that is user 7.
    if (request.status == QLatin1String("pending") && mayAnswer(signedIn, request)) {
        QPushButton* reject = request_card::rejectButton(swapText("swapReject"), card.frame);
        // The handlers capture a copy of the request, so they do not depend on the list entry,
        // which a reload may replace.
        wireDecision(reject, request.id, [this, request] { _handleStatus(request, QStringLiteral("rejected")); });
        auto* accept = new QPushButton(swapText("swapAccept"), card.frame);
        accept->setObjectName(QStringLiteral("acceptButton"));
        wireDecision(accept, request.id, [this, request] { _handleStatus(request, QStringLiteral("accepted")); });
        request_card::addButtonRow(card, reject, accept);
    } else if (request.status == QLatin1String("accepted") && mayApprove(signedIn, request)) {
        QPushButton* approve = request_card::approveButton(swapText("swapApprove"), card.frame);
        wireDecision(approve, request.id, [this, request] { _handleStatus(request, QStringLiteral("approved")); });
        card.column->addWidget(approve);
    }
}

QCoro::Task<> ShiftChangeScreen::_loadData()
{
    auto repository = m_container.read(employeeRepositoryProvider);
    // No member is used after this wait, so there is no liveness check here as there is in the
    // form.
    auto loading = loadRequests(repository->getShiftChangeRequests());
    co_await std::move(loading);
}

QCoro::Task<> ShiftChangeScreen::_showAddRequestSheet()
{
    auto* form = new ShiftChangeForm(m_container);
    // The list behind the sheet shows a request that was taken although its answer was lost.
    connect(form, &ShiftChangeForm::mayHaveBeenSent, this, [this] { _loadData(); });
    // sheetOpened is sent before the sheet is awaited, so that a listener gets the form while it
    // can still be used.
    auto showing = showRequestForm(this, form, swapText("swapRequestTitle"), [this] { return _loadData(); });
    Q_EMIT sheetOpened(form);
    co_await std::move(showing);
}

// Both arguments are taken by value because the coroutine outlives the call; a reference into the
// pressed button's handler could dangle once the cards are rebuilt.
QCoro::Task<> ShiftChangeScreen::_handleStatus(ShiftChangeRequest request, QString status)
{
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    // The right is checked again at the press, since another user may have signed in after the
    // card was drawn. Any status other than "approved" is judged as the target's answer.
    const bool allowed = status == QLatin1String("approved") ? mayApprove(signedIn, request) : mayAnswer(signedIn, request);
    // One press, one request.
    if (!allowed || m_busy.contains(request.id))
        co_return;
    // Marked before rebuild() and before the wait, so the redraw already knows the request is busy
    // and a second press is turned away above.
    m_busy.insert(request.id);
    rebuild();
    auto repository = m_container.read(employeeRepositoryProvider);
    auto deciding = awaitDecision(request.id, repository->updateShiftChangeStatus(request.id, status),
                                  QStringLiteral("Berhasil memperbarui permintaan"));
    // Only a decision that was taken leads to a reload, which brings the new status and with it
    // the buttons of the next step.
    const bool taken = co_await std::move(deciding);
    if (!taken)
        co_return;
    auto reloading = _loadData();
    co_await std::move(reloading);
}
