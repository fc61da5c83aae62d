#pragma once

// A signed-in app around the main screen for widget tests: a window with the root navigator and
// message bar, a container pointed at a stand-in back office, and users built to order.

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/platform/till_identity.h"
#include "core/providers/provider_container.h"
#include "core/services/server_status.h"
#include "core/theme/app_theme.h"
#include "core/utils/clock.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/cfd/presentation/cfd_screen.h"
#include "features/dashboard/presentation/screen_support.h"
#include "support/app_start.h"
#include "support/stand_in_server.h"

// The defaults describe a user with a branch and a retail store, both with shifts off, and with
// the terms accepted; a test changes just the fields it is about. The branch fields count only
// while `hasBranch` is true, and the store fields only while `hasStore` is.
struct TestUserOptions {
    QString username = QStringLiteral("kasir");
    std::optional<QString> fullName = QStringLiteral("Kasir Satu");
    bool hasBranch = true;
    QString branchName = QStringLiteral("Main");
    bool branchShift = false;
    bool kitchenDisplay = false;
    bool hasStore = true;
    QString systemType = QStringLiteral("retail");
    bool storeShift = false;
    std::optional<QString> storeAddress = QStringLiteral("Jl. Merdeka 1");
    bool acceptedTerms = true;
};

// Ids are fixed at user 7, branch 3 and store 1, so scripted answers can refer to them. Two calls
// with different options therefore give the same user in another condition, which lets a test
// change a user who is already signed in.
inline User testUser(const QString& role, const TestUserOptions& o = {})
{
    UserFields f;
    f.id = 7;
    f.username = o.username;
    f.fullName = o.fullName;
    f.role = role;
    if (o.hasBranch) {
        f.branchId = 3;
        f.branch = Branch({.id = 3, .storeId = 1, .name = o.branchName, .address = QStringLiteral("Jl. Cabang 2"),
                           .phone = QStringLiteral("0211234"), .isShiftEnabled = o.branchShift,
                           .isKitchenDisplayEnabled = o.kitchenDisplay});
    }
    // Without a store the user keeps the branch, whose `storeId` still says 1; only the user's own
    // store fields stay unset.
    if (o.hasStore) {
        f.storeId = 1;
        auth::StoreFields s;
        s.id = 1;
        s.name = QStringLiteral("Toko Uji");
        s.systemType = o.systemType;
        s.isShiftEnabled = o.storeShift;
        s.address = o.storeAddress;
        f.store = auth::Store(s);
    }
    // A fixed moment, so users don't differ from run to run; left unset, the terms count as not
    // accepted.
    if (o.acceptedTerms)
        f.acceptedTermsAt = QDateTime::fromSecsSinceEpoch(1767225600);
    return User(f);
}

class MainScreenFixture {
public:
    // Time stands still until a test advances it, so timed behaviour such as a message expiring
    // needs no real waiting.
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<StandInServer> server;
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<MemoryPreferences> prefs;
    QTemporaryDir dataDir;  // the local database of the screens under test
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    // Navigator and messenger are children of the window and are deleted with it, so neither
    // pointer may be used after `window` is reset.
    Navigator* navigator = nullptr;
    ScaffoldMessenger* messenger = nullptr;
    int updateChecks = 0;
    bool lastUpdateCheckManual = false;

    MainScreenFixture()
    {
        // A fixture is built for each test, but the theme belongs to the application object and is
        // applied once per process.
        static bool themed = false;
        if (!themed) {
            AppTheme::apply(*qApp);
            themed = true;
        }
        clock = std::make_shared<FakeClock>();
        setAppClock(clock);
        server = std::make_unique<StandInServer>();
        server->start();
        storage = std::make_shared<MemorySecureStorage>();
        prefs = std::make_shared<MemoryPreferences>();
    }
    ~MainScreenFixture()
    {
        // Users go before what they use: screens hold a reference to the container, and the
        // container's providers talk to the server. The clock is released last, once these are
        // gone.
        window.reset();
        container.reset();
        server.reset();
        setAppClock(nullptr);
    }

    // The container, with the back office's client, an idle connection probe and a counted
    // update check; `extra` adds overrides of the test.
    void makeContainer(std::vector<Override> extra = {})
    {
        // The factories below copy the address and paths instead of reaching through the fixture,
        // so they still work after a test has destroyed `server` to play an outage.
        const QString base = server->apiBaseUrl();
        const QString dbPath = dataDir.filePath(QStringLiteral("db.sqlite"));
        std::vector<Override> overrides{
            databaseProvider.overrideWith([dbPath](Ref&) { return std::make_shared<AppDatabase>(dbPath); }),
            secureStorageProvider.overrideWithValue(storage),
            preferencesProvider.overrideWithValue(prefs),
            tillIdProvider.overrideWith([folder = dataDir.path()](Ref&) { return tillIdIn(folder); }),
            apiClientAt(base),
            serverStatusProvider.overrideWith([base](Ref&) {
                return std::make_shared<ServerStatusNotifier>(std::make_shared<FakeConnectivityMonitor>(), base);
            }),
            appUpdateCheckProvider.overrideWithValue([this](QWidget*, bool manual) {
                // Writes through the captured `this`, which holds because the destructor drops the
                // container while the counters still exist.
                ++updateChecks;
                lastUpdateCheckManual = manual;
            }),
        };
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // Sets provider state only and writes nothing to `storage`; a test that needs a stored token
    // puts it there itself. The token goes in before the user, so whatever reacts to the user
    // finds it. A null user gives a session with a token but nobody behind it.
    void signIn(const std::optional<User>& user, const QString& token = QStringLiteral("token-1"))
    {
        setState(*container, authTokenProvider, std::optional<QString>(token));
        setState(*container, currentUserProvider, user);
    }

    // A window of the given size holding the root navigator and message bar.
    void makeWindow(int width, int height)
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        Navigator::setRoot(navigator);
        messenger = new ScaffoldMessenger(window.get());
        ScaffoldMessenger::setRoot(messenger);
        // The route generator keeps this raw pointer, so the container has to exist already and
        // must outlive the window.
        ProviderContainer* c = container.get();
        // Only "/cfd" can be opened by name here; any other name yields no page.
        navigator->setRouteGenerator([c](const QString& name, const QVariant&) -> QWidget* {
            return name == QLatin1String("/cfd") ? new CfdScreen(*c) : nullptr;
        });
        window->resize(width, height);
    }

    template <class Screen>
    Screen* showHome(Screen* screen)
    {
        // The home is set before the window is shown, so the first frame already contains the
        // screen. The same pointer comes back with its own type, which lets a caller create and
        // show a screen in one expression.
        navigator->setHome(screen);
        window->show();
        QCoreApplication::processEvents();
        return screen;
    }

    void resize(int width, int height)
    {
        window->resize(width, height);
        // Handles what the resize has queued, so a test can check the new layout on its next line.
        QCoreApplication::processEvents();
    }

    // Saves the window into $QUORVEL_TEST_OUTPUT (or the current folder).
    QString screenshot(const QString& name)
    {
        QCoreApplication::processEvents();
        QString dir = qEnvironmentVariable("QUORVEL_TEST_OUTPUT");
        if (dir.isEmpty())
            dir = QDir::currentPath();
        // Creates missing parent folders too, and succeeds when the folder already exists.
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        window->grab().save(path);
        return path;
    }
};
