/*
 * Sets a new password with a reset code. The constructor builds three fields whose Enter key leads
 * from code to password to confirmation and then submits. _handleSubmit() validates them, marks
 * the page as loading and awaits the repository; an error is shown in place, while success goes on
 * to _showSuccessDialog(), which returns to the first route once the dialog is closed. Both
 * coroutines hold a QPointer to the page and test it after waiting, since the page may be gone by
 * then.
 */
#include "features/auth/presentation/reset_password_screen.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

using namespace auth;

namespace {

const L10nTable resetTexts({
    {"authResetPasswordTitle", "Reset Password", "Reset Password"},
    {"authCreateNewPassword", "Create New Password", "Buat Password Baru"},
    {"authResetExplanation", "Enter the reset code you received via email and set your new password.",
     "Masukkan kode reset yang Anda terima melalui email dan tentukan password baru Anda."},
    {"authResetCode", "Reset Code (Token)", "Kode Reset (Token)"},
    {"authResetCodeHint", "Enter token from email", "Masukkan token dari email"},
    {"authNewPassword", "New Password", "Password Baru"},
    {"authConfirmPassword", "Confirm Password", "Konfirmasi Password"},
    {"authSavePassword", "Save Password", "Simpan Password"},
    {"authTokenRequired", "Token is required", "Token wajib diisi"},
    {"authPasswordRequired", "Password is required", "Password wajib diisi"},
    {"authMinSixChars", "Minimum 6 characters", "Minimal 6 karakter"},
    {"authConfirmRequired", "Konfirmasi password wajib diisi", "Konfirmasi password wajib diisi"},
    {"authPasswordsDoNotMatch", "Passwords do not match", "Password tidak cocok"},
    {"authSuccess", "Success", "Berhasil"},
    {"authReturnToLogin", "Return to Login", "Kembali ke Halaman Masuk"},
});

// Resolves the key in the language current at the call, so validator messages follow a language
// change while labels set in the constructor do not.
QString resetText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

ResetPasswordScreen::ResetPasswordScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ResetPasswordScreen"));
    setAccessibleName(resetText("authResetPasswordTitle"));
    setWindowTitle(resetText("authResetPasswordTitle"));
    QVBoxLayout* column = makeColumnPage(this, nullptr);
    column->addSpacing(8);
    auto* title = makeText(resetText("authCreateNewPassword"), 24, QFont::Bold, QColor::fromRgba(AppColors::textPrimary), this);
    column->addWidget(title);
    auto* text = makeText(resetText("authResetExplanation"), 15, QFont::Normal, QColor::fromRgba(AppColors::textSecondary), this);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(12);

    const QColor grey = QColor::fromRgba(AppColors::textSecondary);
    m_token = new FormField(resetText("authResetCode"), this);
    m_token->setObjectName(QStringLiteral("tokenField"));
    m_token->setPlaceholder(resetText("authResetCodeHint"));
    m_token->lineEdit()->addAction(appIcon(AppIcon::Key, grey), QLineEdit::LeadingPosition);
    // An empty result means accepted; the code itself is judged by the repository call.
    m_token->addValidator([](const QString& v) { return v.isEmpty() ? resetText("authTokenRequired") : QString(); });
    column->addWidget(m_token);

    m_password = new FormField(resetText("authNewPassword"), this);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPassword(true);
    m_password->lineEdit()->addAction(appIcon(AppIcon::Lock, grey), QLineEdit::LeadingPosition);
    // One flag shows or hides both password fields.
    addPasswordToggle(m_password->lineEdit(), [this](bool shown) { setPasswordShown(shown); });
    m_password->addValidator([](const QString& v) {
        // Tested apart from the length so that an empty field gets its own message. After that
        // five characters are refused and six are accepted.
        if (v.isEmpty())
            return resetText("authPasswordRequired");
        return v.size() < 6 ? resetText("authMinSixChars") : QString();
    });
    column->addWidget(m_password);

    m_confirm = new FormField(resetText("authConfirmPassword"), this);
    m_confirm->setObjectName(QStringLiteral("confirmField"));
    m_confirm->setPassword(true);
    m_confirm->lineEdit()->addAction(appIcon(AppIcon::Lock, grey), QLineEdit::LeadingPosition);
    // Reads the password field when the check runs, not when it is set up. A password changed
    // after the confirmation was typed is therefore caught on submit, because _handleSubmit()
    // validates the fields together again.
    m_confirm->addValidator([this](const QString& v) {
        if (v.isEmpty())
            return resetText("authConfirmRequired");
        return v != m_password->text() ? resetText("authPasswordsDoNotMatch") : QString();
    });
    column->addWidget(m_confirm);
    column->addSpacing(8);

    m_submit = makeActionButton(resetText("authSavePassword"), 52, this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    column->addWidget(m_submit);
    column->addStretch();

    // The button and Enter in the confirmation field both start _handleSubmit(), so two calls can
    // overlap; m_loading sorts that out. The dropped task keeps running by itself.
    connect(m_submit, &QPushButton::clicked, this, [this] { _handleSubmit(); });
    connect(m_token, &FormField::submitted, this, [this] { m_password->lineEdit()->setFocus(Qt::TabFocusReason); });
    connect(m_password, &FormField::submitted, this, [this] { m_confirm->lineEdit()->setFocus(Qt::TabFocusReason); });
    connect(m_confirm, &FormField::submitted, this, [this] { _handleSubmit(); });
    // The calls follow the order on screen, as Qt needs for a connected chain.
    setTabOrder(m_token->lineEdit(), m_password->lineEdit());
    setTabOrder(m_password->lineEdit(), m_confirm->lineEdit());
    setTabOrder(m_confirm->lineEdit(), m_submit);
    setFocusProxy(m_token);
}

ResetPasswordScreen::~ResetPasswordScreen() = default;

void ResetPasswordScreen::showEvent(QShowEvent* event)
{
    // Moves the focus just when it lies outside the page, so a field in use keeps it when the page
    // is shown again.
    QWidget::showEvent(event);
    // Keyboard users start typing at once.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_token->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Called by the toggle on the password field to bring the confirmation field into the same state.
// The toggle is set up before m_confirm is created, so this must not run until the constructor has
// got that far.
void ResetPasswordScreen::setPasswordShown(bool shown)
{
    m_showPassword = shown;
    m_confirm->lineEdit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
}

QCoro::Task<> ResetPasswordScreen::_handleSubmit()
{
    // m_loading is tested first: during a request a second submit ends here without running the
    // validators again.
    if (m_loading || !validateFields({m_token, m_password, m_confirm}))
        co_return;
    QPointer<ResetPasswordScreen> self(this);
    m_loading = true;
    m_submit->setBusy(true);
    // The shared pointer keeps the repository alive until the answer arrives.
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    // Copies are taken before the wait, so the request does not depend on later edits or on the
    // fields still existing.
    const QString token = m_token->text();
    const QString password = m_password->text();
    const Result<QString> result = co_await repo->resetPassword(token, password);
    // Nothing of the page may be touched before this test, not even to clear the flag.
    if (!self)
        co_return;
    // Cleared before asking whether the page is still shown. The other way round, a page that was
    // covered when the answer came would stay busy and refuse later submits.
    m_loading = false;
    m_submit->setBusy(false);
    if (!isPageStillShown(this))
        co_return;
    if (!result) {
        // The fields keep their contents, so the user can correct the code and submit again.
        showAuthSnackBar(this, result.error(), SnackBarKind::Error);
        co_return;
    }
    co_await _showSuccessDialog(*result);
}

// Takes the message by value: a coroutine's own copy stays valid across its waits, where a
// reference might not.
QCoro::Task<> ResetPasswordScreen::_showSuccessDialog(QString message)
{
    QPointer<ResetPasswordScreen> self(this);
    // The parent is the window and not this page, so the dialog does not vanish with the page if
    // that is destroyed first.
    auto* dialog = new SuccessDialog(resetText("authSuccess"), message, resetText("authReturnToLogin"), window());
    co_await showDialog(dialog);
    if (!self)
        co_return;
    // Back to the first route: the sign-in screen while signed out.
    if (Navigator* nav = navigatorHolding(this))
        nav->popUntil([](QWidget*) { return false; });
}
