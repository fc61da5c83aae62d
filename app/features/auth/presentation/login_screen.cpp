/*
 * Signs the user in by password, with a second factor when asked for, or through Google. The
 * constructor builds one form and hands it to AuthPage, which lays it out for wide and narrow
 * windows. _login() validates and _performLogin() waits for the repository; one particular error
 * text leads to _show2FADialog(), which calls _performLogin() again with the typed code, so the
 * two can alternate until the sign-in ends or the user cancels. _googleLogin() has its own request
 * but finishes the same way: the token goes into authTokenProvider, then the home opens. Every
 * coroutine tests a QPointer after its wait, as the screen may be gone by then.
 */
#include "features/auth/presentation/login_screen.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/services/update_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/dialogs.h"
#include "core/widgets/first_paint.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/forgot_password_screen.h"
#include "features/auth/presentation/register_screen.h"
#include "features/auth/presentation/sign_in_navigation.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

using namespace auth;

namespace {

// Each row is a key, the English text and the Indonesian text. loginText() finds rows by key, so a
// key renamed here must change at its callers too.
const L10nTable loginTexts({
    {"authAppTitle", "Quorvel POS", "Quorvel POS"},
    {"authWordMark", "QUORVEL", "QUORVEL"},
    {"authTagline", "Manage your business with ease", "Kelola bisnis Anda dengan mudah"},
    {"authWelcomeBack", "Welcome Back!", "Selamat Datang Kembali!"},
    {"authLoginSubtitle", "Please login to your account", "Silakan masuk ke akun Anda"},
    {"authUsernameOrEmail", "Username or Email", "Username atau Email"},
    {"authPassword", "Password", "Password"},
    {"authPleaseEnterUsername", "Please enter username", "Silakan masukkan username"},
    {"authPleaseEnterPassword", "Please enter password", "Silakan masukkan password"},
    {"authLogin", "Login", "Masuk"},
    {"authSignInWithGoogle", "Sign in with Google", "Masuk dengan Google"},
    {"authNoAccount", "Don't have an account?", "Belum punya akun?"},
    {"authRegisterNow", "Register Now", "Daftar Sekarang"},
    {"authForgotPassword", "Forgot Password?", "Lupa Password?"},
    {"authTwoFactorTitle", "Two-Factor Authentication", "Otentikasi Dua Faktor"},
    {"authTwoFactorPrompt", "Please enter the 6-digit code...", "Silakan masukkan 6 digit kode..."},
    {"authCancel", "Cancel", "Batal"},
    {"authVerify", "Verify", "Verifikasi"},
    {"authTwoFactorCode", "Two-factor code", "Kode dua faktor"},
});

// Compared with the repository's error text character for character, and not meant for display or
// translation. If the two wordings differ, the code prompt does not open and the error lands in a
// snack bar.
const char* const kTwoFactorRequired = "2FA code required";
constexpr QRgb kLoginOrange = 0xFFFF9800;

// Looks the text up at the time of the call: labels keep the language the screen was built in,
// while validator messages are looked up at each validation.
QString loginText(const char* key)
{
    return AppLocalizations::current().text(key);
}

// The six-digit prompt. The code is not checked here: whatever was typed is sent.
class TwoFactorDialog : public QDialog {
public:
    explicit TwoFactorDialog(QWidget* parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("twoFactorDialog"));
        setWindowTitle(loginText("authTwoFactorTitle"));
        setModal(true);
        setMaximumWidth(400);
        setMinimumWidth(360);
        setAutoFillBackground(true);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 20);
        layout->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setPixmap(appIconPixmap(AppIcon::ShieldLock, QColor::fromRgba(AppColors::primary), 48));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        auto* title = makeText(loginText("authTwoFactorTitle"), 20, QFont::Bold, QColor::fromRgba(AppColors::textPrimary), this);
        title->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        auto* prompt = makeText(loginText("authTwoFactorPrompt"), 14, QFont::Normal, QColor::fromRgba(AppColors::textSecondary), this);
        prompt->setAlignment(Qt::AlignCenter);
        prompt->setWordWrap(true);
        layout->addWidget(prompt);

        m_code = new QLineEdit(this);
        m_code->setObjectName(QStringLiteral("twoFactorCode"));
        m_code->setAccessibleName(loginText("authTwoFactorCode"));
        // Caps the length at six and nothing more. There is no validator, and the digits hint
        // below only steers on-screen keyboards, so "12" or letters can be submitted as well.
        m_code->setMaxLength(6);
        m_code->setPlaceholderText(QStringLiteral("000000"));
        m_code->setAlignment(Qt::AlignCenter);
        m_code->setInputMethodHints(Qt::ImhDigitsOnly);
        QFont digits(AppTheme::fontFamily());
        digits.setPixelSize(24);
        digits.setBold(true);
        // Absolute spacing is in pixels and adds 8 to each character, so six digits run about 48
        // pixels wider than the plain font would set them.
        digits.setLetterSpacing(QFont::AbsoluteSpacing, 8);
        m_code->setFont(digits);
        prompt->setBuddy(m_code);
        layout->addWidget(m_code);
        layout->addSpacing(6);

        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton(loginText("authCancel"), this);
        cancel->setObjectName(QStringLiteral("cancelButton"));
        AppTheme::markSecondaryButton(cancel);
        // Push buttons in a QDialog are auto-default, which lets a focused one take over as the
        // default. With that off, Verify stays the button that Enter presses, even while Cancel
        // has the focus.
        cancel->setAutoDefault(false);
        auto* verify = new QPushButton(loginText("authVerify"), this);
        verify->setObjectName(QStringLiteral("verifyButton"));
        verify->setDefault(true);
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(verify);
        layout->addLayout(buttons);

        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(verify, &QPushButton::clicked, this, &QDialog::accept);
        // Enter in the input is "Verify" with what was typed.
        connect(m_code, &QLineEdit::returnPressed, this, &QDialog::accept);
        setTabOrder(m_code, verify);
        setTabOrder(verify, cancel);
        m_code->setFocus(Qt::OtherFocusReason);
    }

    // Read through the callback that _show2FADialog() gives to showDialog(), while the dialog
    // still exists.
    QString code() const { return m_code->text(); }

protected:
    // Repeats the constructor's request now that the dialog is visible, so typing goes to the code
    // whatever took the focus in between.
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        m_code->setFocus(Qt::OtherFocusReason);
    }

private:
    QLineEdit* m_code = nullptr;
};

} // namespace

LoginScreen::LoginScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("LoginScreen"));
    setAccessibleName(loginText("authLogin"));

    // Starts without a parent, since AuthPage receives it at the end of this constructor. The
    // fields and buttons are children of the form, not of the screen, so they move with it between
    // the two layouts.
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("loginForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_username = new FormField(loginText("authUsernameOrEmail"), form);
    m_username->setObjectName(QStringLiteral("usernameField"));
    // An empty string returned from a validator means the value is valid; any other text is the
    // message for the field.
    m_username->addValidator([](const QString& v) { return v.isEmpty() ? loginText("authPleaseEnterUsername") : QString(); });
    column->addWidget(m_username);

    m_password = new FormField(loginText("authPassword"), form);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPassword(true);
    m_password->addValidator([](const QString& v) { return v.isEmpty() ? loginText("authPleaseEnterPassword") : QString(); });
    addPasswordToggle(m_password->lineEdit());
    column->addWidget(m_password);
    column->addSpacing(4);

    auto* login = makeActionButton(loginText("authLogin"), 56, form);
    login->setObjectName(QStringLiteral("loginButton"));
    m_loginButton = login;
    column->addWidget(login);

    // Remembers the last control of whichever branch runs, so that the shared "forgot" link can be
    // chained behind it: login, Google, forgot on desktop; login, register, forgot elsewhere.
    QWidget* lastInChain = login;
    if (isDesktopPlatform()) {
        auto* google = new QPushButton(loginText("authSignInWithGoogle"), form);
        google->setObjectName(QStringLiteral("googleButton"));
        google->setIcon(appIcon(AppIcon::SignIn, QColor::fromRgba(AppColors::textPrimary)));
        google->setIconSize(QSize(24, 24));
        google->setFixedHeight(52);
        google->setCursor(Qt::PointingHandCursor);
        AppTheme::markSecondaryButton(google);
        column->addWidget(google);
        connect(google, &QPushButton::clicked, this, [this] { _googleLogin(); });
        setTabOrder(login, google);
        lastInChain = google;
    } else {
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(makeText(loginText("authNoAccount"), 14, QFont::Normal, QColor::fromRgba(AppColors::textSecondary), form));
        auto* registerLink = makeLinkButton(loginText("authRegisterNow"), form);
        registerLink->setObjectName(QStringLiteral("registerLink"));
        row->addWidget(registerLink);
        row->addStretch();
        column->addLayout(row);
        // The navigator is looked up at the click, because the screen is constructed before it is
        // put into one. push() keeps this screen underneath, so going back returns to it with the
        // typed values.
        connect(registerLink, &QPushButton::clicked, this, [this] {
            if (Navigator* nav = Navigator::of(this))
                nav->push(new RegisterScreen(m_container));
        });
        lastInChain = registerLink;
    }

    auto* forgot = makeLinkButton(loginText("authForgotPassword"), form);
    forgot->setObjectName(QStringLiteral("forgotPasswordLink"));
    column->addWidget(forgot, 0, Qt::AlignHCenter);
    connect(forgot, &QPushButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->push(new ForgotPasswordScreen(m_container));
    });

    // The calls run front to back on purpose: each one places its second widget right after its
    // first, so a later link must start from a widget that already has its place.
    setTabOrder(m_username->lineEdit(), m_password->lineEdit());
    setTabOrder(m_password->lineEdit(), login);
    setTabOrder(lastInChain, forgot);

    // Enter in the user name moves on instead of submitting. The Tab reason makes the line edit
    // select its content, so typing replaces an old password.
    connect(m_username, &FormField::submitted, this, [this] { m_password->lineEdit()->setFocus(Qt::TabFocusReason); });
    // Enter here and the Login button share _login(), so neither can skip the validation.
    connect(m_password, &FormField::submitted, this, [this] { _login(); });
    connect(login, &QPushButton::clicked, this, [this] { _login(); });

    AuthPageTexts texts;
    texts.icon = AppIcon::Till;
    texts.panelTitle = loginText("authAppTitle");
    texts.panelTagline = loginText("authTagline");
    texts.bandTitle = loginText("authWordMark");
    texts.bandTitleSize = 36;
    texts.bandTitleSpaced = true;
    texts.bandTagline = loginText("authTagline");
    texts.heading = loginText("authWelcomeBack");
    texts.subheading = loginText("authLoginSubtitle");
    // The wide column and the narrow card have separate heading fields; both are filled with the
    // same texts so that the greeting survives a change of layout.
    texts.cardHeading = loginText("authWelcomeBack");
    texts.cardSubheading = loginText("authLoginSubtitle");
    m_page = new AuthPage(texts, form, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    setFocusProxy(m_username);
}

LoginScreen::~LoginScreen() = default;

void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Whenever the screen shows (start, sign-out, back from the password reset) the user name
    // takes the typing, unless the user already chose a field here.
    QWidget* focused = window()->focusWidget();
    // Uses the window's remembered focus widget rather than the application's, so a field chosen
    // here still counts while the window is inactive. Focus left on a widget outside this screen
    // does not count.
    if (!focused || !isAncestorOf(focused))
        m_username->lineEdit()->setFocus(Qt::OtherFocusReason);
    if (m_updateChecked)
        return;
    // Set before the check is scheduled. The screen is shown again whenever a page above it
    // closes, and this limits it to one update check per LoginScreen object.
    m_updateChecked = true;
    // After the first frame, as the main screen does.
    runAfterNextPaint(this, [this] { UpdateService::checkForUpdate(this); });
}

// Entry point for a first attempt, made without a code. The retry from _show2FADialog() goes
// straight to _performLogin() and is not validated again.
void LoginScreen::_login()
{
    if (!validateFields({m_username, m_password}))
        return;
    _performLogin();
}

// totpCode is empty on the first attempt and holds the typed code on a retry. Name and password
// are read from the fields on each call, so a retry sends what they contain at that moment and
// nothing has to be carried through the dialog.
QCoro::Task<> LoginScreen::_performLogin(std::optional<QString> totpCode)
{
    QPointer<LoginScreen> self(this);
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    const QString username = m_username->text();
    const QString password = m_password->text();
    const Result<QString> result = co_await repo->login(username, password, totpCode);
    // Tested before the result is looked at: an answer that comes after the user has left neither
    // stores a token nor opens the home. self goes first, since it is null once the screen is
    // deleted.
    if (!self || !isPageStillShown(self))
        co_return;
    if (result) {
        // Stored before the home opens, so that whatever opens next already finds a signed-in
        // user. An empty optional in this provider stands for signed out, hence the wrapping.
        setState(m_container, authTokenProvider, std::optional<QString>(*result));
        showSignedInHome();
        co_return;
    }
    // Applies to retries as well: the same text in answer to a code opens the prompt once more,
    // while any other error falls through to the snack bar.
    if (result.error() == QLatin1String(kTwoFactorRequired)) {
        co_await _show2FADialog();
        co_return;
    }
    showAuthSnackBar(this, result.error(), SnackBarKind::Error);
}

QCoro::Task<> LoginScreen::_show2FADialog()
{
    QPointer<LoginScreen> self(this);
    auto* dialog = new TwoFactorDialog(window());
    // No value means the prompt was cancelled, and the attempt ends silently. An accepted but
    // empty input is still a value: pressing Verify with nothing typed sends an empty code.
    const std::optional<QString> code =
        co_await showDialog(dialog, [](TwoFactorDialog& d) { return d.code(); });
    if (!self || !code)
        co_return;
    // Awaited rather than dropped, so the first _performLogin() finishes only after the retry has;
    // each further round adds two waiting coroutines.
    co_await _performLogin(*code);
}

QCoro::Task<> LoginScreen::_googleLogin()
{
    QPointer<LoginScreen> self(this);
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    const Result<QString> result = co_await repo->googleLogin(isDesktopPlatform());
    if (!self || !isPageStillShown(self))
        co_return;
    if (result) {
        setState(m_container, authTokenProvider, std::optional<QString>(*result));
        showSignedInHome();
        co_return;
    }
    // The error may be plain text or a JSON object, so a failed parse is an ordinary case here and
    // not reported as such.
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(result.error().toUtf8(), &parseError);
    // {"error":"register_required"} passes all three tests. "Timeout" fails to parse, an array is
    // not an object, and an object without "error" yields an empty string, so each of these is
    // shown as an ordinary error.
    const bool registerRequired = parseError.error == QJsonParseError::NoError && doc.isObject()
        && doc.object().value(QStringLiteral("error")).toString() == QLatin1String("register_required");
    if (!registerRequired) {
        showAuthSnackBar(this, result.error(), SnackBarKind::Error);
        co_return;
    }
    if (isDesktopPlatform()) {
        // The explicit orange replaces the background that goes with the Info kind.
        showAuthSnackBar(this, QStringLiteral("Account not found. Please register via Mobile App or Web."),
                         SnackBarKind::Info, QColor::fromRgba(kLoginOrange));
    } else if (Navigator* nav = Navigator::of(this)) {
        nav->push(new RegisterScreen(m_container, doc.object()));
    }
}

// Shared last step of both sign-in paths; call it only after the token has been stored.
void LoginScreen::showSignedInHome()
{
    showHomeAfterSignIn(m_container, this);
}
