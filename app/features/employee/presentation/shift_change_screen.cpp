#include "features/employee/presentation/shift_change_screen.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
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
#include "core/widgets/page_header.h"
#include "core/widgets/request_cards.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/providers/auth_providers.h"
#include "features/employee/data/employee_repository.h"
#include "l10n/app_localizations.h"

namespace {

const L10nTable shiftChangeTexts({
    {"swapTitle", "Change Shift", "Tukar Shift"},
    {"swapRequestTitle", "Shift Swap Request", "Permintaan Tukar Shift"},
    {"swapWith", "Swap with", "Tukar dengan"},
    {"swapSubmit", "Submit", "Kirim"},
    {"swapReject", "Reject", "Tolak"},
    {"swapAccept", "Accepted", "Diterima"},
    {"swapApprove", "Approve", "Setujui"},
    {"swapRefresh", "Refresh", "Segarkan"},
});

QString swapText(const char* key)
{
    return AppLocalizations::current().text(key);
}

const QLocale& swapEnglish()
{
    static const QLocale locale = AppLocalizations::current().locale();
    return locale;
}

QString swapStatusColor(const QString& status)
{
    if (status == QLatin1String("accepted"))
        return QStringLiteral("#2563EB");
    if (status == QLatin1String("approved"))
        return QStringLiteral("#16A34A");
    if (status == QLatin1String("rejected"))
        return QStringLiteral("#DC2626");
    return QStringLiteral("#EA580C");
}

} // namespace

// ---- The form -------------------------------------------------------------------------------------

ShiftChangeForm::ShiftChangeForm(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_date(appClock().now().date())
{
    setObjectName(QStringLiteral("ShiftChangeForm"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(swapText("swapRequestTitle"), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    column->addWidget(title);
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
    connect(m_colleagueBox, &QComboBox::activated, this,
            [this](int index) { chooseColleague(m_colleagueBox->itemData(index).toLongLong()); });
    column->addWidget(m_colleagueBox);
    column->addStretch(1);
    m_submit = new QPushButton(swapText("swapSubmit"), this);
    m_submit->setObjectName(QStringLiteral("swapSubmitButton"));
    m_submit->setMinimumHeight(44);
    connect(m_submit, &QPushButton::clicked, this, [this] { _submit(); });
    column->addWidget(m_submit);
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
    m_chosen = id;
    m_colleagueBox->setCurrentIndex(m_colleagueBox->findData(id));
    refresh();
}

void ShiftChangeForm::refresh()
{
    m_dateButton->setText(swapEnglish().toString(m_date, QStringLiteral("dddd, dd MMMM yyyy")));
    m_dateButton->setAccessibleName(QStringLiteral("Tanggal Jadwal yang Ditukar: ") + m_dateButton->text());
    m_submit->setEnabled(m_chosen.has_value() && !m_submitting);
    m_submit->setText(m_submitting ? QStringLiteral("...") : swapText("swapSubmit"));
}

QCoro::Task<> ShiftChangeForm::_loadColleagues()
{
    QPointer<ShiftChangeForm> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    auto task = repository->getUsers();
    const Result<QList<User>> users = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    const std::optional<User>& me = m_container.read(currentUserProvider);
    if (users && me) {
        m_colleagues.clear();
        for (const User& user : *users)
            if (user.id() != me->id() && user.branchId() == me->branchId())
                m_colleagues.append(user);
        m_colleagueBox->clear();
        for (const User& user : std::as_const(m_colleagues))
            m_colleagueBox->addItem(user.fullName() ? *user.fullName() : user.username(), user.id());
        m_colleagueBox->setCurrentIndex(-1);
    }
    refresh();
    Q_EMIT colleaguesLoaded();
}

QCoro::Task<> ShiftChangeForm::_pickDate()
{
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(QStringLiteral("Tanggal Jadwal yang Ditukar"));
    auto* column = new QVBoxLayout(dialog);
    auto* calendar = new QCalendarWidget(dialog);
    const QDate today = appClock().now().date();
    calendar->setDateRange(today, today.addDays(365));
    calendar->setSelectedDate(m_date);
    column->addWidget(calendar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    column->addWidget(buttons);
    QPointer<ShiftChangeForm> self(this);
    auto shown = showDialog(dialog, [calendar](QDialog&) { return calendar->selectedDate(); });
    const std::optional<QDate> picked = co_await std::move(shown);
    if (self && picked)
        self->setDate(*picked);
}

QCoro::Task<> ShiftChangeForm::_submit()
{
    if (!m_chosen || m_submitting)
        co_return;
    m_submitting = true;
    refresh();
    QPointer<ShiftChangeForm> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    auto task = repository->createShiftChangeRequest(m_date.toString(QStringLiteral("yyyy-MM-dd")), *m_chosen);
    const VoidResult done = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    m_submitting = false;
    refresh();
    if (!done) {
        showSnackBar(done.error(), SnackBarKind::Error);
        co_return;
    }
    if (ModalBottomSheet* sheet = ModalBottomSheet::of(this))
        sheet->closeWith(true);
}

// ---- The screen -----------------------------------------------------------------------------------

bool ShiftChangeScreen::mayAnswer(const std::optional<User>& signedIn, const ShiftChangeRequest& request)
{
    return signedIn && signedIn->id() == request.targetUserId && request.userId != signedIn->id();
}

bool ShiftChangeScreen::mayApprove(const std::optional<User>& signedIn, const ShiftChangeRequest& request)
{
    if (!signedIn || (signedIn->role() != QLatin1String("hr") && signedIn->role() != QLatin1String("owner")))
        return false;
    // Nobody approves a swap they asked for.
    return request.userId != signedIn->id();
}

ShiftChangeScreen::ShiftChangeScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ShiftChangeScreen"));
    setWindowTitle(swapText("swapTitle"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    addRefreshAction(this, swapText("swapRefresh"), [this] { _loadData(); });
    m_body = new RequestListBody(AppIcon::Swap, QStringLiteral("Belum ada permintaan tukar shift"), this);
    page->addWidget(m_body, 1);
    auto* add = addBottomAction(page, appIcon(AppIcon::Swap, Qt::white, 20), swapText("swapTitle"), this);
    add->setObjectName(QStringLiteral("requestSwapButton"));
    connect(add, &QPushButton::clicked, this, [this] { _showAddRequestSheet(); });

    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    rebuild();
    _loadData();
}

ShiftChangeScreen::~ShiftChangeScreen() = default;

void ShiftChangeScreen::rebuild()
{
    m_body->showState(m_loading, m_requests.isEmpty());
    m_body->clearCards();
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    for (const ShiftChangeRequest& request : std::as_const(m_requests)) {
        auto* card = new QFrame(m_body->cardsHost());
        request_card::styleFrame(card, QStringLiteral("swapCard"));
        card->setProperty("requestId", request.id);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        auto* people = new QHBoxLayout();
        const auto person = [card](const std::optional<QString>& name, const QString& caption, const char* objectName,
                                   Qt::Alignment align) {
            auto* box = new QVBoxLayout();
            auto* label = new QLabel(name.value_or(QStringLiteral("User")), card);
            label->setObjectName(QLatin1String(objectName));
            QFont f = label->font();
            f.setBold(true);
            label->setFont(f);
            box->addWidget(label, 0, align);
            auto* small = new QLabel(caption, card);
            small->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::colorName(AppColors::textSecondary)));
            box->addWidget(small, 0, align);
            return box;
        };
        people->addLayout(person(request.requesterName, QStringLiteral("Pengaju"), "requesterName", Qt::AlignLeft), 1);
        auto* swap = new QLabel(card);
        swap->setPixmap(appIconPixmap(AppIcon::Swap, QColor(AppColors::primary), 20));
        people->addWidget(swap);
        people->addLayout(person(request.targetName, QStringLiteral("Target"), "targetName", Qt::AlignRight), 1);
        column->addLayout(people);
        auto* divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
        auto* dateRow = new QHBoxLayout();
        auto* date = new QLabel(QStringLiteral("") + swapEnglish().toString(request.date.date(), QStringLiteral("dd MMMM yyyy")), card);
        date->setObjectName(QStringLiteral("swapDate"));
        dateRow->addWidget(date, 1);
        QLabel* status = request_card::statusPill(request.status, swapStatusColor(request.status), card);
        status->setObjectName(QStringLiteral("swapStatus"));
        dateRow->addWidget(status);
        column->addLayout(dateRow);
        const bool busy = m_busy.contains(request.id);
        if (request.status == QLatin1String("pending") && mayAnswer(signedIn, request)) {
            auto* buttons = new QHBoxLayout();
            QPushButton* reject = request_card::rejectButton(swapText("swapReject"), card);
            reject->setEnabled(!busy);
            connect(reject, &QPushButton::clicked, this, [this, request] { _handleStatus(request, QStringLiteral("rejected")); });
            auto* accept = new QPushButton(swapText("swapAccept"), card);
            accept->setObjectName(QStringLiteral("acceptButton"));
            accept->setEnabled(!busy);
            connect(accept, &QPushButton::clicked, this, [this, request] { _handleStatus(request, QStringLiteral("accepted")); });
            buttons->addWidget(reject, 1);
            buttons->addWidget(accept, 1);
            column->addLayout(buttons);
        } else if (request.status == QLatin1String("accepted") && mayApprove(signedIn, request)) {
            QPushButton* approve = request_card::approveButton(swapText("swapApprove"), card);
            approve->setEnabled(!busy);
            connect(approve, &QPushButton::clicked, this, [this, request] { _handleStatus(request, QStringLiteral("approved")); });
            column->addWidget(approve);
        }
        m_body->addCard(card);
    }
    m_body->endCards();
}

QCoro::Task<> ShiftChangeScreen::_loadData()
{
    auto repository = m_container.read(employeeRepositoryProvider);
    auto fetching = fetchRequestList(QPointer<QWidget>(this), m_container.aliveFlag(), repository->getShiftChangeRequests());
    std::optional<QList<ShiftChangeRequest>> list = co_await std::move(fetching);
    if (!list)
        co_return;
    m_requests = std::move(*list);
    m_loading = false;
    rebuild();
    Q_EMIT loaded();
}

QCoro::Task<> ShiftChangeScreen::_showAddRequestSheet()
{
    auto* form = new ShiftChangeForm(m_container);
    auto showing = showRequestForm(this, form, swapText("swapRequestTitle"), [this] { return _loadData(); });
    Q_EMIT sheetOpened(form);
    co_await std::move(showing);
}

QCoro::Task<> ShiftChangeScreen::_handleStatus(ShiftChangeRequest request, QString status)
{
    const std::optional<User>& signedIn = m_container.read(currentUserProvider);
    const bool allowed = status == QLatin1String("approved") ? mayApprove(signedIn, request) : mayAnswer(signedIn, request);
    // One press, one request.
    if (!allowed || m_busy.contains(request.id))
        co_return;
    m_busy.insert(request.id);
    rebuild();
    QPointer<ShiftChangeScreen> self(this);
    auto alive = m_container.aliveFlag();
    auto repository = m_container.read(employeeRepositoryProvider);
    auto task = repository->updateShiftChangeStatus(request.id, status);
    const VoidResult done = co_await std::move(task);
    if (!self || !*alive)
        co_return;
    m_busy.remove(request.id);
    rebuild();
    if (!done) {
        showSnackBar(done.error(), SnackBarKind::Error);
        co_return;
    }
    showSnackBar(QStringLiteral("Berhasil memperbarui permintaan"), SnackBarKind::Success);
    co_await self->_loadData();
}
