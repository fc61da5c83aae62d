/*
 * Checks an e-mail address locally, asks the repository to send reset instructions and then leads
 * on to the reset screen. The button and Enter in the field both reach _handleSubmit(), which
 * waits for the answer; a success passes the returned message to _showSuccessDialog(), and closing
 * that dialog calls _showResetTokenInput(). m_loading and the button's busy look are set and
 * cleared together around the request. Each coroutine checks through a QPointer that the screen
 * still exists before it goes on.
 */
#include "features/auth/presentation/forgot_password_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/reset_password_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

using namespace auth;

namespace {

const L10nTable forgotTexts({
    {"authForgotTitle", "Forgot Password?", "Lupa Password?"},
    {"authForgotExplanation", "Enter your email to receive password reset instructions.",
     "Masukkan email Anda untuk menerima instruksi reset password."},
    {"authEmail", "Email", "Email"},
    {"authEmailHint", "example@email.com", "contoh@email.com"},
    {"authSendInstructions", "Send Instructions", "Kirim Instruksi"},
    {"authEmailRequired", "Email is required", "Email wajib diisi"},
    {"authEmailInvalid", "Invalid email format", "Format email tidak valid"},
    {"authEmailSent", "Email Sent!", "Email Terkirim!"},
    {"authProceedToReset", "Proceed to Reset Password", "Lanjut ke Reset Password"},
});

QString forgotText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

ForgotPasswordScreen::ForgotPasswordScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ForgotPasswordScreen"));
    setAccessibleName(forgotText("authForgotTitle"));
    // The navigator's header brings the way back.
    QVBoxLayout* column = makeColumnPage(this, nullptr);
    column->addSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(appIconPixmap(AppIcon::LockReset, QColor::fromRgba(AppColors::primary), 72));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = makeText(forgotText("authForgotTitle"), 26, QFont::Bold, QColor::fromRgba(AppColors::textPrimary), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = makeText(forgotText("authForgotExplanation"), 15, QFont::Normal,
                          QColor::fromRgba(AppColors::textSecondary), this);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(16);

    m_email = new FormField(forgotText("authEmail"), this);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setPlaceholder(forgotText("authEmailHint"));
    // Only guides on-screen keyboards; a hardware keyboard can still type anything, so the
    // validator below decides.
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->lineEdit()->addAction(appIcon(AppIcon::Email, QColor::fromRgba(AppColors::textSecondary)),
                                   QLineEdit::LeadingPosition);
    // An empty return means valid. The empty text is tested first because it would fail the
    // pattern too and get the "invalid format" message instead of "required".
    m_email->addValidator([](const QString& v) {
        if (v.isEmpty())
            return forgotText("authEmailRequired");
        return isValidEmail(v) ? QString() : forgotText("authEmailInvalid");
    });
    column->addWidget(m_email);
    column->addSpacing(8);

    m_submit = makeActionButton(forgotText("authSendInstructions"), 52, this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    column->addWidget(m_submit);
    column->addStretch();

    connect(m_submit, &QPushButton::clicked, this, [this] { _handleSubmit(); });
    // The busy state disables the button but not the field, so Enter can still arrive during a
    // request and is dropped here.
    connect(m_email, &FormField::submitted, this, [this] {
        if (!m_loading)
            _handleSubmit();
    });
    setTabOrder(m_email->lineEdit(), m_submit);
    setFocusProxy(m_email);
}

ForgotPasswordScreen::~ForgotPasswordScreen() = default;

// Runs on each show, so focus already inside this screen is left alone. With no focused widget at
// all, isAncestorOf(nullptr) is false and the address field takes it.
void ForgotPasswordScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keyboard users start typing at once.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_email->lineEdit()->setFocus(Qt::OtherFocusReason);
}

bool ForgotPasswordScreen::isValidEmail(const QString& email)
{
    // A local part of word characters, dots and hyphens; labels ending in dots; a last label of
    // 2 to 4. ASCII word characters, as the back office checks them.
    static const QRegularExpression pattern(QStringLiteral("^[\\w.-]+@([\\w-]+\\.)+[\\w-]{2,4}$"));
    return pattern.match(email).hasMatch();
}

QCoro::Task<> ForgotPasswordScreen::_handleSubmit()
{
    // m_loading comes first, so a repeated submit during a request does not even run the
    // validators and their messages.
    if (m_loading || !validateFields({m_email}))
        co_return;
    QPointer<ForgotPasswordScreen> self(this);
    m_loading = true;
    m_submit->setBusy(true);
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    const QString email = m_email->text();
    const Result<QString> result = co_await repo->forgotPassword(email);
    if (!self)
        co_return;
    // Reset before the page test: a screen that still exists but is no longer shown gets its
    // button back, yet opens no snack bar or dialog.
    m_loading = false;
    m_submit->setBusy(false);
    if (!isPageStillShown(this))
        co_return;
    if (!result) {
        showAuthSnackBar(this, result.error(), SnackBarKind::Error);
        co_return;
    }
    co_await _showSuccessDialog(*result);
}

// The message is taken by value, so the coroutine frame owns it across the wait instead of relying
// on the caller's copy.
QCoro::Task<> ForgotPasswordScreen::_showSuccessDialog(QString message)
{
    QPointer<ForgotPasswordScreen> self(this);
    // Parented to the window, not to this screen, so the dialog does not go when the screen does;
    // hence the test of self after the wait.
    auto* dialog = new SuccessDialog(forgotText("authEmailSent"), message, forgotText("authProceedToReset"), window());
    co_await showDialog(dialog);
    if (self)
        _showResetTokenInput();
}

void ForgotPasswordScreen::_showResetTokenInput()
{
    // Replaces this screen, so going back from the reset screen returns to sign-in.
    if (Navigator* nav = navigatorHolding(this))
        nav->pushReplacement(new ResetPasswordScreen(m_container));
}
