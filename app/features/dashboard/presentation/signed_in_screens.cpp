// The screens library's entry points, handed to the app library as this library loads.

#include "core/modules/screens_module.h"
#include "features/cfd/presentation/cfd_screen.h"
#include "features/dashboard/presentation/dashboard_screen.h"

namespace {
const bool kSignedInScreensProvided = [] {
    screens_module::provide(SignedInScreens{
        .dashboard = [](ProviderContainer& c) -> QWidget* { return new DashboardScreen(c); },
        .customerDisplay = [](ProviderContainer& c) -> QWidget* { return new CfdScreen(c); },
    });
    return true;
}();
} // namespace
