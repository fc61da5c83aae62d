#include "startup/app_startup.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QScreen>

#include <algorithm>

#include "config/env.h"
#include "core/platform/platform_providers.h"
#include "core/platform/qt_translations.h"
#include "core/providers/provider_container.h"
#include "core/services/startup_service.h"
#include "core/theme/app_theme.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/printer/services/receipt_printer_service.h"
#include "l10n/app_localizations.h"
#include "my_app.h"
#include "startup/core_wiring.h"

namespace quorvel {

namespace {
MyApp* g_root = nullptr;
}

bool isCfdModeArgument(const QStringList& arguments)
{
    for (const auto& a : arguments)
        if (a == QLatin1String("--cfd") || a == QLatin1String("-c"))
            return true;
    return false;
}

QSize initialWindowSize(const QRect& available)
{
    const QSize wanted(1280, 720);
    return available.isValid() ? wanted.boundedTo(available.size()) : wanted;
}

MyApp* rootView()
{
    return g_root;
}

void shutdownApp()
{
    delete g_root;
    g_root = nullptr;
    delete appContainer();
    setAppContainer(nullptr);
}

QCoro::Task<> startApp(QStringList arguments, std::vector<Override> overrides)
{
    // No cloud-platform start-up on Windows or Linux; the window (title, size, theme) is the
    // host's on Windows and the root view's on Linux. Qt's locale data covers every locale's dates.
    QLocale::setDefault(QLocale(QStringLiteral("id_ID")));
    // Qt's standard buttons and menus speak the app's language too.
    installQtTranslations(*QCoreApplication::instance(), AppLocalizations::current().localeName());
    if (auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance()))
        AppTheme::apply(*gui);

    // A refused API address is reported now rather than at the first request.
    (void)Env::instance().apiBaseUrl();

    const bool cfdMode = isCfdModeArgument(arguments);
    overrides.push_back(isCfdModeProvider.overrideWithValue(cfdMode));
    registerCoreInterfaces();
    setAppContainer(new ProviderContainer(std::move(overrides)));

    co_await appContainer()->read(authRepositoryProvider)->init();
    StartupService::setPreferences(appContainer()->read(preferencesProvider));
    co_await StartupService::initialize();

    g_root = new MyApp(*appContainer());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    g_root->resize(initialWindowSize(available));
    if (available.isValid())
        g_root->move(available.left() + std::clamp(available.width() - g_root->width(), 0, 10),
                     available.top() + std::clamp(available.height() - g_root->height(), 0, 10));
    g_root->show();
    // Finding an absent USB or Bluetooth printer can take many seconds: the stored printer is
    // reconnected in the background once the window is up.
    (void)appContainer()->read(receiptPrinterProvider)->init();
}

} // namespace quorvel
