#include "core/services/app_startup.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>

#include "config/env.h"
#include "core/platform/platform_providers.h"
#include "core/providers/provider_container.h"
#include "core/services/receipt_printer_service.h"
#include "core/services/startup_service.h"
#include "core/theme/app_theme.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "my_app.h"

namespace quorvel {

namespace {
ProviderContainer* g_container = nullptr;
MyApp* g_root = nullptr;
}

bool isCfdModeArgument(const QStringList& arguments)
{
    for (const auto& a : arguments)
        if (a == QLatin1String("--cfd") || a == QLatin1String("-c"))
            return true;
    return false;
}

ProviderContainer* appContainer()
{
    return g_container;
}

MyApp* rootView()
{
    return g_root;
}

void shutdownApp()
{
    delete g_root;
    g_root = nullptr;
    delete g_container;
    g_container = nullptr;
}

QCoro::Task<> startApp(QStringList arguments, std::vector<Override> overrides)
{
    // No cloud-platform start-up on Windows or Linux; the window (title, size, theme) is the
    // host's on Windows and the root view's on Linux. Qt's locale data covers every locale's dates.
    QLocale::setDefault(QLocale(QStringLiteral("id_ID")));
    if (auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*gui);

    // A refused API address is reported now rather than at the first request.
    (void)Env::instance().apiBaseUrl();

    const bool cfdMode = isCfdModeArgument(arguments);
    overrides.push_back(isCfdModeProvider.overrideWithValue(cfdMode));
    g_container = new ProviderContainer(std::move(overrides));

    co_await g_container->read(authRepositoryProvider)->init();
    StartupService::setPreferences(g_container->read(preferencesProvider));
    co_await StartupService::initialize();

    g_root = new MyApp(*g_container);
    g_root->resize(1280, 720);
    g_root->show();
    // Finding an absent USB or Bluetooth printer can take many seconds: the stored printer is
    // reconnected in the background once the window is up.
    (void)g_container->read(receiptPrinterProvider)->init();
}

} // namespace quorvel
