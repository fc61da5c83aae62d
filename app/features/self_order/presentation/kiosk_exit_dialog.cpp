/*
 * Guards the way out of the kiosk with the account's password, and with a second-factor code once
 * the server asks for one. A press of the confirm button starts a coroutine that waits, sends the
 * login through a provided check function and turns the verdict into an accepted dialog, a code
 * field or an error text. The wait grows with a failure count that the dialog shares with its
 * creator through a pointer. Since the dialog may be destroyed during either wait, the coroutine
 * looks at a shared alive flag after each one before it touches a member.
 */
#include "features/self_order/presentation/kiosk_exit_dialog.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <algorithm>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/app_icons.h"
#include "features/printer/data/print_waiter.h"
#include "features/self_order/presentation/kiosk_texts.h"

namespace {

// Compared exactly with the "error" field of the login answer. If the server's wording differs,
// the answer falls through to the status test and a 4xx counts as a refusal.
constexpr const char* kTwoFactorRequired = "2FA code required";

// Parameters are taken by value because the coroutine suspends during the request and must own its
// strings. The client is a local for the same reason: it lives in the coroutine frame until the
// answer is in.
QCoro::Task<KioskPasswordVerdict> checkOnOwnClient(QString baseUrl, QString username, QString password,
                                                   std::optional<QString> code)
{
    HttpClient client(HttpClient::jsonOptions(baseUrl));
    // The log masks the password; no token handling is installed on this client.
    client.addInterceptor(std::make_shared<RequestLogInterceptor>());
    QJsonObject body;
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    // The field is left out altogether when no code was asked for, so the first try sends username
    // and password only.
    if (code)
        body.insert(QStringLiteral("totp_code"), *code);
    const QJsonValue payload(body);
    QCoro::Task<HttpResult> request = client.post(QStringLiteral("/auth/login"), payload);
    const HttpResult answer = co_await std::move(request);
    // Success of the request alone decides; the answer's body is not read and nothing from it is
    // kept.
    if (answer)
        co_return KioskPasswordVerdict::Accepted;
    if (answer.error().isOffline())
        co_return KioskPasswordVerdict::Unreachable;
    // Must come before the status test, because the request for a code also arrives as a failed
    // result and would otherwise end as Refused or Unreachable.
    if (answer.error().response && answer.error().response->data.isObject()
        && answer.error().response->data.toObject().value(QStringLiteral("error")).toString()
               == QLatin1String(kTwoFactorRequired))
        co_return KioskPasswordVerdict::CodeRequired;
    // A server fault or a missing status says nothing about the password: 503 or 0 gives
    // Unreachable, while 401 goes on to Refused.
    if (answer.error().statusCode() >= 500 || answer.error().statusCode() == 0)
        co_return KioskPasswordVerdict::Unreachable;
    co_return KioskPasswordVerdict::Refused;
}

} // namespace

// The base URL is copied into the function when the provider is built, so the check needs neither
// the ref nor the shared client afterwards.
const Provider<KioskPasswordCheck> kioskPasswordCheckProvider(QStringLiteral("kioskPasswordCheckProvider"), [](Ref& ref) {
    const QString baseUrl = ref.read(dioProvider)->options().baseUrl;
    return KioskPasswordCheck([baseUrl](QString username, QString password, std::optional<QString> code) {
        return checkOnOwnClient(baseUrl, std::move(username), std::move(password), std::move(code));
    });
});

// `failures` must not be null, as confirm() dereferences it unchecked. Passing the same pointer to
// the next dialog carries the grown wait over.
KioskExitDialog::KioskExitDialog(ProviderContainer& container, QString username, std::shared_ptr<int> failures,
                                 QWidget* parent)
    : QDialog(parent), m_container(container), m_username(std::move(username)), m_failures(std::move(failures))
{
    setObjectName(QStringLiteral("kioskExitDialog"));
    setWindowTitle(kioskText("kioskExitLabel"));
    setAccessibleName(kioskText("kioskExitLabel"));
    setModal(true);
    setMaximumWidth(400);
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(12);

    auto* lock = new QLabel(this);
    lock->setPixmap(appIconBadge(AppIcon::Lock, QColor(AppColors::error), 64));
    lock->setAlignment(Qt::AlignCenter);
    layout->addWidget(lock);
    auto* title = new QLabel(kioskText("kioskSecurityCheck"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    layout->addWidget(title);
    // The account's name is not shown: the kiosk faces the public.
    auto* message = new QLabel(kioskText("kioskExitMessage"), this);
    message->setObjectName(QStringLiteral("kioskExitMessage"));
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::textSecondary)));
    layout->addWidget(message);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("kioskExitPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("••••••••"));
    m_password->setAlignment(Qt::AlignCenter);
    m_password->setAccessibleName(kioskText("kioskPassword"));
    m_password->setMinimumHeight(kKioskTouch);
    layout->addWidget(m_password);

    m_codeLabel = new QLabel(kioskText("kioskTwoFactorHint"), this);
    m_codeLabel->setWordWrap(true);
    m_codeLabel->setAlignment(Qt::AlignCenter);
    m_codeLabel->hide();
    layout->addWidget(m_codeLabel);
    m_code = new QLineEdit(this);
    m_code->setObjectName(QStringLiteral("kioskExitCode"));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setMaxLength(6);
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->setAccessibleName(kioskText("kioskTwoFactorCode"));
    m_code->setMinimumHeight(kKioskTouch);
    // Hidden until the server asks for a code; confirm() takes this field's visibility as the sign
    // that a code must be sent.
    m_code->hide();
    m_codeLabel->setBuddy(m_code);
    layout->addWidget(m_code);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("kioskExitError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::colorName(AppColors::error)));
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(kioskText("kioskCancel"), this);
    m_cancel->setObjectName(QStringLiteral("kioskExitCancel"));
    m_cancel->setMinimumHeight(kKioskTouch);
    AppTheme::markSecondaryButton(m_cancel);
    m_confirm = new QPushButton(appIcon(AppIcon::Logout, Qt::white, 20), kioskText("kioskConfirmExit"), this);
    m_confirm->setObjectName(QStringLiteral("kioskExitConfirm"));
    m_confirm->setMinimumHeight(kKioskTouch);
    AppTheme::markDangerButton(m_confirm);
    // Only the button submits: Enter in the field does nothing.
    for (QPushButton* b : {m_cancel, m_confirm}) {
        // A push button inside a QDialog is auto-default unless told otherwise, and Enter would
        // then click it, so both flags are cleared.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 2);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    m_password->setFocus();
}

// A suspended confirm() holds its own reference to the flag, so it can still read false here after
// the members are gone.
KioskExitDialog::~KioskExitDialog()
{
    *m_alive = false;
}

// Doubles the first wait once per failure and caps it: 0 failures give the first wait, 1 gives
// twice, 3 give eight times. The loop stops once the cap is reached, so a large count cannot
// overflow.
int KioskExitDialog::waitBeforeCheckMs(int failures)
{
    qint64 wait = kFirstWaitMs;
    for (int i = 0; i < failures && wait < kLongestWaitMs; ++i)
        wait *= 2;
    return int(std::min<qint64>(wait, kLongestWaitMs));
}

QString KioskExitDialog::errorText() const
{
    return m_error->isVisible() || !m_error->text().isEmpty() ? m_error->text() : QString();
}

// Sets the flag that confirm() tests on entry along with the button's look, so a second check
// cannot start while one is running.
void KioskExitDialog::setVerifying(bool on)
{
    m_verifying = on;
    m_confirm->setEnabled(!on);
    m_confirm->setText(on ? QStringLiteral("…") : kioskText("kioskConfirmExit"));
}

QCoro::Task<> KioskExitDialog::confirm()
{
    if (m_verifying)
        co_return;
    // Copied into the coroutine frame, since reading m_alive itself after the dialog's destruction
    // would be invalid.
    const std::shared_ptr<bool> alive = m_alive;
    setVerifying(true);
    m_error->clear();
    m_error->hide();

    // A pause before every check, doubled by each refusal of this kiosk session.
    {
        QCoro::Task<> waiting = clockDelay(waitBeforeCheckMs(*m_failures));
        co_await std::move(waiting);
    }
    if (!*alive)
        co_return;
    const KioskPasswordCheck check = m_container.read(kioskPasswordCheckProvider);
    // Read after the pause, like the password, so text edited meanwhile is what gets sent. The
    // value is kept because it later decides which error a refusal shows.
    const std::optional<QString> code = m_code->isVisible() ? std::optional<QString>(m_code->text()) : std::nullopt;
    QCoro::Task<KioskPasswordVerdict> checking = check(m_username, m_password->text(), code);
    const KioskPasswordVerdict verdict = co_await std::move(checking);
    if (!*alive)
        co_return;
    setVerifying(false);
    switch (verdict) {
    case KioskPasswordVerdict::Accepted:
        *m_failures = 0;
        emit checkFinished();
        accept();
        co_return;
    // Not counted as a failure. The password stays in its field, so the next press sends it
    // together with the code.
    case KioskPasswordVerdict::CodeRequired:
        // The password was right: now the code.
        m_codeLabel->show();
        m_code->show();
        m_code->setFocus();
        break;
    case KioskPasswordVerdict::Refused:
        // Wrong passwords and wrong codes raise the same count, which lengthens the wait before
        // the next check.
        ++*m_failures;
        m_error->setText(code ? kioskText("kioskWrongCode") : kioskText("kioskIncorrectPassword"));
        m_error->show();
        break;
    // The count stays as it is, so an outage does not lengthen the wait.
    case KioskPasswordVerdict::Unreachable:
        m_error->setText(kioskText("kioskIncorrectPassword"));
        m_error->show();
        break;
    }
    // Reached by every verdict but Accepted, which emits the signal itself before closing the
    // dialog.
    emit checkFinished();
}
