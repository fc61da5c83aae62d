#pragma once

#include <QString>

#include <functional>

class ProviderContainer;
class QWidget;

// The signed-in screens (the dashboard and every page it opens, the customer display) live in a
// library of their own, loaded when a session or the customer display first needs them: the
// sign-in screen starts without its code and relocations. The library registers its entry points
// when it loads; a program that links it has them from the start.
struct SignedInScreens {
    std::function<QWidget*(ProviderContainer&)> dashboard;
    std::function<QWidget*(ProviderContainer&)> customerDisplay;
};

namespace screens_module {

// Called once by the screens library as it loads.
void provide(SignedInScreens screens);
// The entry points, loading the library beside the app library the first time; null when it
// cannot be loaded (lastError() says why).
const SignedInScreens* load();
QString lastError();
// The dashboard and the customer display, loading the library first; without it, a page that
// says the library is missing.
QWidget* dashboard(ProviderContainer& container);
QWidget* customerDisplay(ProviderContainer& container);

// The class name of the dashboard, for callers that look for it on the navigator's stack.
inline constexpr const char* kDashboardClass = "DashboardScreen";

} // namespace screens_module

extern const QString kScreensMissing;
