/*
 * Moves the navigator to the screen that the gate table names once a sign-in is done. It compares
 * that screen's class with the bottom page: on a match it uncovers the existing page, otherwise it
 * builds a new one and replaces the stack.
 */
#include "features/auth/presentation/sign_in_navigation.h"

#include "core/modules/screens_module.h"
#include "core/providers/provider_container.h"
#include "core/widgets/navigator.h"
#include "features/auth/presentation/app_gate.h"
#include "features/auth/presentation/auth_widgets.h"
#include "features/auth/presentation/force_sync_screen.h"
#include "features/auth/presentation/store_disabled_screen.h"
#include "features/auth/providers/auth_providers.h"

using namespace auth;

void showHomeAfterSignIn(ProviderContainer& container, QWidget* page)
{
    Navigator* nav = navigatorHolding(page);
    if (!nav)
        return;
    // Read after the sign-in, so the new token counts in the choice.
    const AppGate gate = chooseAppGate(
        container.read(isCfdModeProvider), container.read(isStoreDisabledProvider),
        container.read(isOfflineLimitExceededProvider), container.read(authTokenProvider).has_value());
    // The dashboard lives in the screens library: it is known by its class name.
    const char* target = nullptr;
    switch (gate) {
    case AppGate::Dashboard: target = screens_module::kDashboardClass; break;
    case AppGate::StoreDisabled: target = StoreDisabledScreen::staticMetaObject.className(); break;
    case AppGate::ForceSync: target = ForceSyncScreen::staticMetaObject.className(); break;
    // These gates have no target here, so the pages stay as they are. Past the switch, target is
    // therefore not null.
    case AppGate::Cfd:
    case AppGate::Login: return;
    }
    // The root may already have put that screen at the bottom (the token changed its home).
    if (QWidget* home = nav->home(); home && qstrcmp(home->metaObject()->className(), target) == 0) {
        // The predicate accepts no page, so popping goes down to the first one, which is reused
        // with its state.
        nav->popUntil([](QWidget*) { return false; });
        return;
    }
    QWidget* next = nullptr;
    if (gate == AppGate::Dashboard)
        next = screens_module::dashboard(container);
    else if (gate == AppGate::StoreDisabled)
        next = new StoreDisabledScreen(container);
    else
        next = new ForceSyncScreen(container);
    nav->pushAndRemoveAll(next);
}
