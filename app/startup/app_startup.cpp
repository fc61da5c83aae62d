#include "startup/app_startup.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

#include "config/env.h"
#include "core/platform/app_paths.h"
#include "core/platform/platform_providers.h"
#include "core/platform/session_handoff.h"
#include "core/platform/qt_translations.h"
#include "core/providers/provider_container.h"
#include "core/services/startup_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/click_through_guard.h"
#include "core/widgets/first_paint.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cfd/providers/cfd_provider.h"
#include "features/printer/services/receipt_printer_service.h"
#include "l10n/app_localizations.h"
#include "my_app.h"
#include "startup/core_wiring.h"

namespace quorvel {

namespace {

MyApp* g_root = nullptr;
// The till's side and the display's side of the session handoff (one of them, or none).
session_handoff::Server* g_handoff = nullptr;
CfdSessionLink* g_sessionLink = nullptr;

// Resumes once `window` has drawn its next frame, or after a quarter second when no frame comes
// (a window that starts out of sight is not drawn until it is looked at).
struct FirstFrame {
    QWidget* window;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed] {
            if (std::exchange(*resumed, true))
                return;
            handle.resume();
        };
        runAfterNextPaint(window, resume);
        QTimer::singleShot(250, QCoreApplication::instance(), resume);
    }
    void await_resume() const noexcept {}
};

} // namespace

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
    delete g_handoff;
    g_handoff = nullptr;
    delete g_sessionLink;
    g_sessionLink = nullptr;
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
    auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The colours now, for the window's first frame; the fonts and style sheet after it.
    if (gui)
        AppTheme::applyPalette(*gui);

    // A refused API address is reported now rather than at the first request.
    (void)Env::instance().apiBaseUrl();

    const bool cfdMode = isCfdModeArgument(arguments);
    overrides.push_back(isCfdModeProvider.overrideWithValue(cfdMode));
    registerCoreInterfaces();
    setAppContainer(new ProviderContainer(std::move(overrides)));

    co_await appContainer()->read(authRepositoryProvider)->init();
    // Where no key store answers, the display beside a till asks the till for its session.
    const QString handoffPath = session_handoff::socketPath(documentsDirectory());
    if (cfdMode) {
        if (!appContainer()->read(authTokenProvider)) {
            g_sessionLink = new CfdSessionLink(*appContainer(), handoffPath);
            g_sessionLink->start();
        }
    } else if (session_handoff::isAvailable()) {
        ProviderContainer* container = appContainer();
        g_handoff = new session_handoff::Server(handoffPath, [container]() -> std::optional<QString> {
            return appContainer() == container ? container->read(authTokenProvider) : std::nullopt;
        });
        if (const VoidResult listening = g_handoff->listen(); !listening)
            qWarning().noquote() << "The customer display cannot be handed the session: " + listening.error();
    }
    StartupService::setPreferences(appContainer()->read(preferencesProvider));
    co_await StartupService::initialize();

    g_root = new MyApp(*appContainer(), nullptr, MyApp::Start::Later);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    g_root->resize(initialWindowSize(available));
    if (available.isValid())
        g_root->move(available.left() + std::clamp(available.width() - g_root->width(), 0, 10),
                     available.top() + std::clamp(available.height() - g_root->height(), 0, 10));
    g_root->show();
    // The window is up at once, empty; its first page (the fonts loaded, the widgets made and
    // polished, most of the start-up's time) follows in the next frame.
    co_await FirstFrame{g_root};
    if (!g_root)
        co_return;
    if (gui) {
        AppTheme::apply(*gui);
        installClickThroughGuard(*gui);
    }
    g_root->start();
    // Finding an absent USB or Bluetooth printer can take many seconds: the stored printer is
    // reconnected in the background once the window is up.
    (void)appContainer()->read(receiptPrinterProvider)->init();
}

} // namespace quorvel
