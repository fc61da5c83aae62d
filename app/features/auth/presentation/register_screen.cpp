/*
 * Builds the form that creates a store with its owner account and sends it to the auth repository.
 * Both constructors run build(), which makes the fields, their validators and the signals; the
 * second then fills fields from a Google record. Typing in the password field updates m_strength,
 * the animated bar and the label beneath it. The register button, or Enter in the password field,
 * starts _register(), which checks the fields, then the consent box, and awaits the repository.
 * What follows depends on authTokenProvider: with a token the home screen replaces the pages,
 * without one the answer is shown and this page is popped.
 */
#include "features/auth/presentation/register_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/sign_in_navigation.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

using namespace auth;

namespace {

// A row holds a key and its wording in two languages. registerText() finds the text by that key,
// so a key renamed here has to be renamed at its calls too.
const L10nTable registerTexts({
    {"authJoinQuorvel", "Join Quorvel", "Gabung Quorvel"},
    {"authStartJourney", "Start your business journey today", "Mulai perjalanan bisnis Anda hari ini"},
    {"authCreateStoreAccount", "Create your store account", "Buat akun toko Anda"},
    {"authCreateAccount", "Create Account", "Buat Akun"},
    {"authSetUpStoreProfile", "Set up your store profile", "Atur profil toko Anda"},
    {"authStoreName", "Store Name", "Nama Toko"},
    {"authOwnerFullName", "Owner Full Name", "Nama Lengkap Pemilik"},
    {"authAdminUsername", "Admin Username", "Username"},
    {"authRegisterEmail", "Email", "Email"},
    {"authRegisterPassword", "Password", "Password"},
    {"authPleaseEnterStoreName", "Please enter store name", "Silakan masukkan nama toko"},
    {"authRegisterEnterUsername", "Please enter username", "Silakan masukkan username"},
    {"authUsernameLettersNumbers", "Username must only contain letters and numbers",
     "Username must only contain letters and numbers"},
    {"authPleaseEnterEmail", "Please enter email", "Silakan masukkan email"},
    {"authPleaseEnterValidEmail", "Please enter a valid email", "Silakan masukkan email yang valid"},
    {"authRegisterEnterPassword", "Please enter password", "Silakan masukkan password"},
    {"authStrengthWeak", "Weak", "Lemah"},
    {"authStrengthMedium", "Medium", "Sedang"},
    {"authStrengthStrong", "Strong", "Kuat"},
    {"authRegister", "Register", "Daftar"},
    {"authAcceptTermsPrompt", "Accept Terms", "Terima Syarat"},
    {"authHaveAccount", "Already have an account?", "Sudah punya akun?"},
    {"authRegisterLogin", "Login", "Masuk"},
    {"authRegistrationSuccessful", "Registration successful", "Registration successful"},
    {"authPasswordStrength", "Password strength", "Kekuatan password"},
});

// Looks the key up in the language that is current at the call. Texts set in build() therefore
// keep the language the page was built in, while validators and the strength label ask again
// whenever they run.
QString registerText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

namespace auth {

// The thin meter under the password; moves to each new value in 500 ms, easing out.
class StrengthBar : public QWidget {
public:
    explicit StrengthBar(QWidget* parent) : QWidget(parent), m_animation(new ClockAnimation(this))
    {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(registerText("authPasswordStrength"));
    }
    // Starts from the width shown at this moment, not from the previous target, so typing quickly
    // does not make the bar jump. Going from 0.2 to 0.6, an eased t of 0.5 gives 0.2 + 0.4 * 0.5 =
    // 0.4.
    void setValue(double value)
    {
        m_target = value;
        const double from = m_shown;
        m_animation->start(500, QEasingCurve::OutCubic, [this, from, value](double t) {
            m_shown = from + (value - from) * t;
            update();
        });
    }
    double shownValue() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Half the height as radius gives fully rounded ends: 3 for the fixed height of 6.
        const qreal r = height() / 2.0;
        p.setBrush(QColor::fromRgba(AppColors::border));
        p.drawRoundedRect(rect(), r, r);
        // At 0 nothing but the grey track is drawn.
        if (m_shown > 0) {
            // The colour follows the target, so it changes at once while the width is still
            // moving.
            p.setBrush(RegisterScreen::strengthColor(m_target));
            // The filled part is a share of the width: 300 pixels at 0.4 give 120. The cap at 1.0
            // keeps it inside the track.
            p.drawRoundedRect(QRectF(0, 0, width() * std::min(1.0, m_shown), height()), r, r);
        }
    }

private:
    ClockAnimation* m_animation;
    // The strength last passed to setValue(); it decides the colour.
    double m_target = 0;
    // The strength drawn at present, moved towards m_target by the animation; it decides the
    // width.
    double m_shown = 0;
};

} // namespace auth

RegisterScreen::RegisterScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), m_container(container)
{
    build();
}

// build() has to come first, because the lines after it write into the fields it creates. A key
// missing from the record reads as an empty string and leaves its field empty.
RegisterScreen::RegisterScreen(ProviderContainer& container, const QJsonObject& googleRecord, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    build();
    const QString email = googleRecord.value(QStringLiteral("email")).toString();
    m_email->setText(email);
    m_fullName->setText(googleRecord.value(QStringLiteral("full_name")).toString());
    const QJsonValue token = googleRecord.value(QStringLiteral("google_token"));
    // Without a string token m_googleToken stays unset, the address stays editable and the request
    // goes out as an ordinary registration.
    if (token.isString()) {
        m_googleToken = token.toString();
        // The address belongs to the Google account.
        m_email->lineEdit()->setReadOnly(true);
        m_email->lineEdit()->setStyleSheet(QStringLiteral("QLineEdit { background-color: #F3F4F6; }"));
    }
    // Suggests the part before the @ as user name: "ann7@shop" gives "ann7". The field stays
    // editable and its validator still applies on submit.
    if (!email.isEmpty())
        m_username->setText(email.section(QLatin1Char('@'), 0, 0));
}

RegisterScreen::~RegisterScreen() = default;

void RegisterScreen::showEvent(QShowEvent* event)
{
    // Focus that is already inside the page is left where it is, so showing the page again does
    // not pull the user out of a field. With no focused widget at all, the store name gets it.
    QWidget::showEvent(event);
    // Keyboard users start typing at once.
    if (!isAncestorOf(QApplication::focusWidget()))
        m_storeName->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Shared by both constructors. The form is put together without a parent and handed to AuthPage
// near the end, once its fields, signals and tab order are in place.
void RegisterScreen::build()
{
    setObjectName(QStringLiteral("RegisterScreen"));
    setAccessibleName(registerText("authCreateAccount"));

    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("registerForm"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_storeName = new FormField(registerText("authStoreName"), form);
    m_storeName->setObjectName(QStringLiteral("storeNameField"));
    // In these validators an empty string means the value is accepted; other text is the message
    // for the user.
    m_storeName->addValidator([](const QString& v) { return v.isEmpty() ? registerText("authPleaseEnterStoreName") : QString(); });
    column->addWidget(m_storeName);

    // This field has no validator of its own here, so an empty owner name does not stop the form
    // at this point.
    m_fullName = new FormField(registerText("authOwnerFullName"), form);
    m_fullName->setObjectName(QStringLiteral("fullNameField"));
    column->addWidget(m_fullName);

    m_username = new FormField(registerText("authAdminUsername"), form);
    m_username->setObjectName(QStringLiteral("usernameField"));
    m_username->addValidator([](const QString& v) {
        static const QRegularExpression lettersAndDigits(QStringLiteral("^[A-Za-z0-9]+$"));
        // Empty input would fail the pattern as well; testing it first gives it its own message.
        // The pattern takes ASCII letters and digits: "toko12" passes, "toko 12" does not.
        if (v.isEmpty())
            return registerText("authRegisterEnterUsername");
        return lettersAndDigits.match(v).hasMatch() ? QString() : registerText("authUsernameLettersNumbers");
    });
    column->addWidget(m_username);

    m_email = new FormField(registerText("authRegisterEmail"), form);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->addValidator([](const QString& v) {
        if (v.isEmpty())
            return registerText("authPleaseEnterEmail");
        // Asks for an @ and leaves the rest of the address unexamined.
        return v.contains(QLatin1Char('@')) ? QString() : registerText("authPleaseEnterValidEmail");
    });
    column->addWidget(m_email);

    m_password = new FormField(registerText("authRegisterPassword"), form);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setPassword(true);
    addPasswordToggle(m_password->lineEdit());
    m_password->addValidator([](const QString& v) { return v.isEmpty() ? registerText("authRegisterEnterPassword") : QString(); });
    column->addWidget(m_password);

    m_strengthBar = new StrengthBar(form);
    column->addWidget(m_strengthBar);
    m_strengthLabel = new QLabel(form);
    m_strengthLabel->setObjectName(QStringLiteral("strengthLabel"));
    m_strengthLabel->setAlignment(Qt::AlignRight);
    QFont small(AppTheme::fontFamily());
    small.setPixelSize(12);
    small.setBold(true);
    m_strengthLabel->setFont(small);
    column->addWidget(m_strengthLabel);
    // The slot writes to the bar and the label, so both are created before this connection.
    // textChanged also fires for text set by code, not just for typing.
    connect(m_password->lineEdit(), &QLineEdit::textChanged, this, &RegisterScreen::_checkPasswordStrength);

    // The checkbox comes back through the first argument, so this call has to precede the tab
    // order and _register(), which use m_consent.
    auto* consentRow = makeConsentRow(&m_consent, QColor::fromRgba(AppColors::primary), false,
                                      [this](const QString& path) { _launchUrl(path); }, form);
    column->addWidget(consentRow);
    column->addSpacing(6);

    m_registerButton = makeActionButton(registerText("authRegister"), 56, form);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    column->addWidget(m_registerButton);

    auto* loginRow = new QHBoxLayout;
    loginRow->addStretch();
    loginRow->addWidget(makeText(registerText("authHaveAccount"), 14, QFont::Normal, QColor::fromRgba(AppColors::textSecondary), form));
    auto* loginLink = makeLinkButton(registerText("authRegisterLogin"), form);
    loginLink->setObjectName(QStringLiteral("loginLink"));
    loginRow->addWidget(loginLink);
    loginRow->addStretch();
    column->addLayout(loginRow);

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_registerButton, &QPushButton::clicked, this, [this] { _register(); });
    connect(loginLink, &QPushButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this))
            nav->pop();
    });
    // Enter in a field moves on to the next one. The loop stops one short of the end, as the
    // password field has no successor and submits the form instead.
    const QList<FormField*> chain{m_storeName, m_fullName, m_username, m_email, m_password};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        FormField* next = chain[i + 1];
        connect(chain[i], &FormField::submitted, this, [next] { next->lineEdit()->setFocus(Qt::TabFocusReason); });
        // Qt wants these calls made in sequence, first to second and then second to third, or the
        // chain is broken up. The three calls after the loop carry it on through the consent box
        // and the button to the login link.
        setTabOrder(chain[i]->lineEdit(), next->lineEdit());
    }
    connect(m_password, &FormField::submitted, this, [this] { _register(); });
    setTabOrder(m_password->lineEdit(), m_consent);
    setTabOrder(m_consent, m_registerButton);
    setTabOrder(m_registerButton, loginLink);

    AuthPageTexts texts;
    texts.icon = AppIcon::Store;
    texts.panelGradient = true;
    texts.panelTitle = registerText("authJoinQuorvel");
    texts.panelTagline = registerText("authStartJourney");
    texts.bandTitle = registerText("authJoinQuorvel");
    texts.bandTitleSize = 32;
    texts.bandTagline = registerText("authCreateStoreAccount");
    texts.heading = registerText("authCreateAccount");
    texts.subheading = registerText("authSetUpStoreProfile");
    texts.cardSubheading = registerText("authSetUpStoreProfile");
    m_page = new AuthPage(texts, form, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_page);
    // Focus given to the page as a whole lands in the store name.
    setFocusProxy(m_storeName);
}

// The result is one of 0, 0.2, 0.4, 0.6, 0.8 and 1. "abcdefgh" passes two tests and gives 0.4;
// "Abcdefg1" passes four and gives 0.8.
double RegisterScreen::passwordStrength(const QString& password)
{
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // Characters outside this set, such as - and _, earn nothing here.
    static const QRegularExpression symbol(QStringLiteral("[\"!@#$%^&*(),.?:{}|<>]"));
    int passed = 0;
    passed += !password.isEmpty();
    passed += password.size() > 7;
    passed += upper.match(password).hasMatch();
    passed += digit.match(password).hasMatch();
    passed += symbol.match(password).hasMatch();
    return passed * 0.2;
}

// The limits lie between the steps of 0.2, so rounding in the multiplication cannot move a
// password into another class: one test passed is weak, two or three are medium, four or five
// strong.
QString RegisterScreen::strengthLabel(double strength)
{
    if (strength <= 0)
        return QString();
    if (strength < 0.3)
        return registerText("authStrengthWeak");
    if (strength < 0.7)
        return registerText("authStrengthMedium");
    return registerText("authStrengthStrong");
}

// Uses the same limits as strengthLabel(); change them together or colour and word will disagree.
// 0 counts as red too, which is seen while the bar shrinks after the password is cleared.
QColor RegisterScreen::strengthColor(double strength)
{
    if (strength < 0.3)
        return QColor::fromRgba(0xFFEF4444);
    if (strength < 0.7)
        return QColor::fromRgba(0xFFF59E0B);
    return QColor::fromRgba(0xFF10B981);
}

QString RegisterScreen::strengthLabelText() const
{
    return m_strengthLabel->text();
}

void RegisterScreen::_checkPasswordStrength(const QString& password)
{
    m_strength = passwordStrength(password);
    m_strengthBar->setValue(m_strength);
    m_strengthLabel->setText(strengthLabel(m_strength));
    m_strengthLabel->setStyleSheet(QStringLiteral("color: %1;").arg(strengthColor(m_strength).name()));
}

void RegisterScreen::_launchUrl(const QString& path)
{
    launchDocument(m_container, path, this);
}

// Validation and consent are settled before anything is sent. The request is a snapshot of the
// fields, so edits made while the call is running do not alter it.
QCoro::Task<> RegisterScreen::_register()
{
    if (!validateFields({m_storeName, m_fullName, m_username, m_email, m_password}))
        co_return;
    if (!m_consent->isChecked()) {
        showAuthSnackBar(this, registerText("authAcceptTermsPrompt"), SnackBarKind::Error);
        co_return;
    }
    // The page can be destroyed while the coroutine waits. This pointer then turns null, and it
    // has to be tested before a member is touched again.
    QPointer<RegisterScreen> self(this);
    RegisterRequest request;
    request.acceptedTerms = true;
    request.email = m_email->text();
    request.fullName = m_fullName->text();
    // Unset unless the page was opened with a Google token.
    request.googleToken = m_googleToken;
    request.password = m_password->text();
    request.storeName = m_storeName->text();
    request.username = m_username->text();
    // Held in the coroutine for the whole call, so the repository outlives the wait even if the
    // provider drops it.
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    const Result<QString> result = co_await repo->registerAccount(request);
    // If the user has left the page meanwhile, neither a message nor a page change follows.
    if (!self || !isPageStillShown(self))
        co_return;
    if (!result) {
        showAuthSnackBar(this, result.error(), SnackBarKind::Error);
        co_return;
    }
    // Only a stored token means a session was opened; any other answer is a message.
    if (m_container.read(authTokenProvider)) {
        showAuthSnackBar(this, registerText("authRegistrationSuccessful"), SnackBarKind::Success, QColor(), 4000);
        // Comes last because it may remove this very page from the navigator.
        showHomeAfterSignIn(m_container, this);
        co_return;
    }
    // The repository answered without opening a session: its message is shown, then the user goes
    // back one page.
    showAuthSnackBar(this, *result, SnackBarKind::Info);
    if (Navigator* nav = navigatorHolding(this))
        nav->pop();
}
