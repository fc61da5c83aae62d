#include "features/auth/presentation/sign_in_navigation.h"

#include "core/providers/provider_container.h"
#include "core/widgets/navigator.h"
#include "features/auth/presentation/app_gate.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/force_sync_screen.h"
#include "features/auth/presentation/store_disabled_screen.h"
#include "features/auth/providers/auth_providers.h"
#include "features/dashboard/presentation/dashboard_screen.h"

using namespace auth;

void showHomeAfterSignIn(ProviderContainer& container, QWidget* page)
{
    Navigator* nav = navigatorHolding(page);
    if (!nav)
        return;
    const AppGate gate = chooseAppGate(
        container.read(isCfdModeProvider), container.read(isStoreDisabledProvider),
        container.read(isOfflineLimitExceededProvider), container.read(authTokenProvider).has_value());
    const QMetaObject* target = nullptr;
    switch (gate) {
    case AppGate::Dashboard: target = &DashboardScreen::staticMetaObject; break;
    case AppGate::StoreDisabled: target = &StoreDisabledScreen::staticMetaObject; break;
    case AppGate::ForceSync: target = &ForceSyncScreen::staticMetaObject; break;
    case AppGate::Cfd:
    case AppGate::Login: return;
    }
    // The root may already have put that screen at the bottom (the token changed its home).
    if (QWidget* home = nav->home(); home && home->metaObject() == target) {
        nav->popUntil([](QWidget*) { return false; });
        return;
    }
    QWidget* next = nullptr;
    if (target == &DashboardScreen::staticMetaObject)
        next = new DashboardScreen(container);
    else if (target == &StoreDisabledScreen::staticMetaObject)
        next = new StoreDisabledScreen(container);
    else
        next = new ForceSyncScreen(container);
    nav->pushAndRemoveAll(next);
}
