/*
 * Runs the update check through a replaceable provider and carries a log-out through to the login
 * screen.
 */
#include "features/dashboard/presentation/screen_support.h"

#include "core/services/update_service.h"
#include "core/widgets/navigator.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/login_screen.h"
#include "features/auth/providers/auth_providers.h"

const Provider<AppUpdateCheck> appUpdateCheckProvider("appUpdateCheckProvider", [](Ref&) -> AppUpdateCheck {
    return [](QWidget* context, bool manual) { UpdateService::checkForUpdate(context, manual); };
});

QCoro::Task<> logoutToLoginScreen(ProviderContainer& container, QPointer<QWidget> from)
{
    auto repository = container.read(authRepositoryProvider);
    co_await repository->logout();
    // The page may have been destroyed while the log-out was awaited; the QPointer then reads
    // null, and there is nothing to navigate from.
    if (!from || !isPageStillShown(from))
        co_return;
    Navigator* nav = Navigator::of(from);
    if (nav)
        nav->pushAndRemoveAll(new LoginScreen(container));
}
