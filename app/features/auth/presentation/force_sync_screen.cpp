/*
 * Builds a gate page with two actions, synchronise and sign out, each run as a coroutine. sync()
 * joins a run already under way or starts one; success keeps the button busy while the root swaps
 * the screen, failure brings a snack bar and frees the button. logout() asks first, then ends the
 * session through the repository. Both can end in openSignIn(), which puts the login screen in
 * place of the whole page stack. The screen may be deleted while a coroutine waits, so each holds
 * a QPointer and tests it after every co_await.
 */
#include "features/auth/presentation/force_sync_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "core/providers/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/presentation/sign_out_question.h"
#include "features/auth/providers/auth_providers.h"
#include "features/sync/services/auto_sync_service.h"
#include "l10n/app_localizations.h"

using namespace auth;

namespace {

const L10nTable forceSyncTexts({
    {"authSyncRequired", "Sync Required", "Sinkronisasi Diperlukan"},
    {"authOfflineTooLong",
     "You have been offline for more than 24 hours. Please connect to the internet to sync your data.",
     "Anda telah offline lebih dari 24 jam. Silakan hubungkan ke internet untuk menyinkronkan data Anda."},
    {"authConnectAndSync", "Connect & Sync", "Hubungkan & Sinkron"},
    {"authSyncFailed", "Sync failed. Please check your internet connection.",
     "Sinkronisasi gagal. Silakan periksa koneksi internet Anda."},
    {"authLogout", "Logout", "Logout"},
});

QString forceSyncText(const char* key)
{
    return AppLocalizations::current().text(key);
}

constexpr QRgb kForceSyncAmber = 0xFFF59E0B;
constexpr QRgb kForceSyncGreen = 0xFF10B981;

} // namespace

ForceSyncScreen::ForceSyncScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("ForceSyncScreen"));
    const QColor amber = QColor::fromRgba(kForceSyncAmber);
    // The same amber at alpha 36 of 255, about 14 percent, tints the circle behind the solid icon.
    auto* page = new GatePage(AppIcon::SyncProblem, amber, QColor(amber.red(), amber.green(), amber.blue(), 36),
                              forceSyncText("authSyncRequired"), forceSyncText("authOfflineTooLong"), this);
    m_sync = makeActionButton(forceSyncText("authConnectAndSync"), 50, page, kForceSyncGreen);
    m_sync->setObjectName(QStringLiteral("syncButton"));
    page->body()->addWidget(m_sync);
    m_logout = makeLinkButton(forceSyncText("authLogout"), page);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    page->body()->addWidget(m_logout, 0, Qt::AlignHCenter);
    setTabOrder(m_sync, m_logout);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    setAccessibleName(forceSyncText("authSyncRequired"));
    setFocusProxy(m_sync);

    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    // The member function is the coroutine, not the lambda, so nothing depends on the closure
    // living on.
    connect(m_sync, &QPushButton::clicked, this, [this] { sync(); });
    connect(m_logout, &QPushButton::clicked, this, [this] { logout(); });
}

ForceSyncScreen::~ForceSyncScreen()
{
    // Null unless a sync has succeeded. The pending callback captures this, so it must not fire
    // once the screen is gone.
    if (m_settle)
        m_settle->cancel();
}

QCoro::Task<> ForceSyncScreen::sync()
{
    if (m_busy)
        co_return;
    // A synchronisation needs a signed-in user; without one the way on is the sign-in.
    if (!m_container.read(authTokenProvider)) {
        openSignIn();
        co_return;
    }
    QPointer<ForceSyncScreen> self(this);
    m_busy = true;
    m_sync->setBusy(true);
    // The local shared_ptr keeps the service alive across the wait. syncFinished is awaited only
    // while a run is on; with none, there might be no signal to end the wait.
    const std::shared_ptr<AutoSyncService> service = m_container.read(autoSyncServiceProvider);
    // The run a sign-in starts may still be under way: its outcome is the one this press asks for.
    const bool ok = service->isSyncing() ? co_await qCoro(service.get(), &AutoSyncService::syncFinished)
                                         : co_await service->triggerManualSync();
    if (!self || !isPageStillShown(self))
        co_return;
    if (ok) {
        // The run cleared the offline flag; the root replaces this screen. Settle in case not.
        m_settle = appClock().singleShot(2000, this, [this] {
            if (!isPageStillShown(this))
                return;
            m_busy = false;
            m_sync->setBusy(false);
        });
        co_return;
    }
    m_busy = false;
    m_sync->setBusy(false);
    showAuthSnackBar(this, forceSyncText("authSyncFailed"), SnackBarKind::Error);
}

QCoro::Task<> ForceSyncScreen::logout()
{
    QPointer<ForceSyncScreen> self(this);
    const bool leave = co_await askToSignOut(m_container, this);
    if (!leave || !self)
        co_return;
    const std::shared_ptr<AuthRepository> repo = m_container.read(authRepositoryProvider);
    co_await repo->logout();
    if (!self || !isPageStillShown(self))
        co_return;
    openSignIn();
}

void ForceSyncScreen::openSignIn()
{
    // The offline flag outlives the session and a synchronisation needs a signed-in user: offer
    // the sign-in, after which the login screen brings the user back here to synchronise.
    Navigator* nav = navigatorHolding(this);
    if (!nav)
        nav = Navigator::root();
    // The login screen is created only once a navigator is found, so it is never left without a
    // taker. Both callers return right after this, which lets the call take this screen away.
    if (nav)
        nav->pushAndRemoveAll(new LoginScreen(m_container));
}
