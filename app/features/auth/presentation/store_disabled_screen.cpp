/*
 * Builds the lock page shown for a deactivated store and runs its two ways out as coroutines. One
 * button asks the server for the profile again; whatever the answer, the page itself never moves
 * on, because the root reacts to the flag. The other asks the sign-out question, logs out and puts
 * a fresh login screen in place of every page. The widget may be destroyed while either coroutine
 * is suspended, so each looks at a guarded pointer before touching members again.
 */
#include "features/auth/presentation/store_disabled_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/sign_out_question.h"
#include "features/auth/providers/auth_providers.h"
#include "l10n/app_localizations.h"

using namespace auth;

namespace {

const L10nTable storeDisabledTexts({
    {"authAccessSuspended", "Access Suspended", "Akses Ditangguhkan"},
    {"authStoreDeactivated",
     "This store account has been deactivated. Please contact your administrator for assistance.",
     "Akun toko ini telah dinonaktifkan. Silakan hubungi administrator untuk bantuan."},
    {"authCheckStatusNow", "Cek Status Sekarang", "Cek Status Sekarang"},
    {"authChecking", "Mengecek...", "Mengecek..."},
    {"authGateReturnToLogin", "Return to Login", "Kembali ke Halaman Masuk"},
});

QString storeDisabledText(const char* key)
{
    return AppLocalizations::current().text(key);
}

} // namespace

StoreDisabledScreen::StoreDisabledScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("StoreDisabledScreen"));
    const QColor red = QColor::fromRgba(AppColors::error);
    // The badge background is the same red with alpha 28 of 255, about 11 percent opaque.
    auto* page = new GatePage(AppIcon::Lock, red, QColor(red.red(), red.green(), red.blue(), 28),
                              storeDisabledText("authAccessSuspended"), storeDisabledText("authStoreDeactivated"), this);
    m_check = makeActionButton(storeDisabledText("authCheckStatusNow"), 50, page);
    m_check->setObjectName(QStringLiteral("checkStatusButton"));
    m_check->setIcon(appIcon(AppIcon::Refresh, Qt::white, 20));
    page->body()->addWidget(m_check);
    m_return = makeActionButton(storeDisabledText("authGateReturnToLogin"), 50, page, AppColors::textPrimary);
    m_return->setObjectName(QStringLiteral("returnToLoginButton"));
    page->body()->addWidget(m_return);
    setTabOrder(m_check, m_return);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    setAccessibleName(storeDisabledText("authAccessSuspended"));
    // Focus given to the screen lands on the status button.
    setFocusProxy(m_check);

    connect(m_check, &QPushButton::clicked, this, [this] { checkStatus(); });
    connect(m_return, &QPushButton::clicked, this, [this] { returnToLogin(); });
}

StoreDisabledScreen::~StoreDisabledScreen() = default;

QCoro::Task<> StoreDisabledScreen::checkStatus()
{
    // A second click while a check is running starts no second request.
    if (m_busy)
        co_return;
    QPointer<StoreDisabledScreen> self(this);
    m_busy = true;
    m_check->setBusy(true, storeDisabledText("authChecking"));
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    // A profile answer clears the flag itself, and the root then leaves this screen.
    const Result<User> result = co_await repo->getMe();
    // The pointer is tested first, since it is null once the screen has been destroyed during the
    // wait.
    if (!self || !isPageStillShown(self))
        co_return;
    if (!result)
        showAuthSnackBar(this, result.error(), SnackBarKind::Error);
    // Success and failure both end here, so the user can check again if the screen stays up.
    m_busy = false;
    m_check->setBusy(false);
}

QCoro::Task<> StoreDisabledScreen::returnToLogin()
{
    QPointer<StoreDisabledScreen> self(this);
    const bool leave = co_await askToSignOut(m_container, this);
    // Answering no leaves the session and this screen as they were.
    if (!leave || !self)
        co_return;
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    co_await repo->logout();
    if (!self || !isPageStillShown(self))
        co_return;
    // The flag stays set, so the root keeps naming this screen; the user signs in from here.
    Navigator* nav = navigatorHolding(this);
    // Without a navigator around this widget the root one is used; if there is none either,
    // nothing is pushed.
    if (!nav)
        nav = Navigator::root();
    if (nav)
        nav->pushAndRemoveAll(new LoginScreen(m_container));
}
