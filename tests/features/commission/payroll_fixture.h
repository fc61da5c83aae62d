/*
 * Puts a screen in front of a local HTTP server, with fixed time and an in-memory session. setUp()
 * has to run first, because signIn() and open() use the container and host it creates. Fill
 * extraOverrides before setUp(); role, employeeDetail and signedIn are read at sign-in, so they
 * can change up to open(). Requests made through dioProvider go to the server's base URL, and
 * tearDown() takes everything down again.
 */
#pragma once

// Shared by the payroll, advance and tier tests: the stand-in back office, a container whose client
// carries the token and logs like the app's, a signed-in user with an employee detail, a fake clock
// and a window with a page stack and a message bar.

#include <QJsonObject>
#include <QtTest>

#include <memory>

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/network/request_log.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/utils/clock.h"
#include "features/auth/providers/auth_providers.h"
#include "features/store/settings_test_host.h"
#include "support/stand_in_server.h"

// Members are destroyed in reverse order, so even without tearDown() the host goes before the
// container and the container before the server.
struct PayrollFixture {
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsTestHost> host;
    std::shared_ptr<FakeClock> clock;
    QString role = QStringLiteral("owner");
    QJsonValue employeeDetail = QJsonObject{{"id", 3}, {"position", "Kasir"}, {"base_salary", 4000000}};
    bool signedIn = true;
    // More overrides for the next setUp().
    std::vector<Override> extraOverrides;

    // 2025-03-15 10:00 in Jakarta.
    static QDateTime start() { return QDateTime(QDate(2025, 3, 15), QTime(3, 0), Qt::UTC); }

    QJsonObject userJson() const
    {
        return QJsonObject{{"id", 7},
                           {"username", "rina"},
                           {"full_name", "Rina Kasir"},
                           {"role", role},
                           {"store_id", 1},
                           {"employee_detail", employeeDetail},
                           {"store", QJsonObject{{"id", 1}, {"name", "Kopi Senja"}, {"system_type", "retail"}}}};
    }

    void setUp()
    {
        // The fake clock goes in before the container exists, so providers built later already see
        // the fixed time.
        clock = std::make_shared<FakeClock>(start());
        setAppClock(clock);
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        const QString base = server->apiBaseUrl();
        std::vector<Override> overrides{
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            dioProvider.overrideWith([base](Ref& ref) {
                // base is captured by value because this factory can run after setUp() has
                // returned.
                auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(base));
                client->addInterceptor(ref.read(authInterceptorProvider));
                client->addInterceptor(std::make_shared<RequestLogInterceptor>());
                return client;
            }),
        };
        // Copied, not moved, so the same extras apply again if setUp() is repeated.
        overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        host = std::make_unique<SettingsTestHost>();
    }

    void tearDown()
    {
        // Screens were given a reference to the container, so the host is released first.
        host.reset();
        container.reset();
        server.reset();
        // The app clock outlives the fixture; without this, later tests in the process would keep
        // the fake time.
        setAppClock(std::make_shared<SystemClock>());
    }

    void signIn()
    {
        // Clears only the user: the token "tok" from setUp() stays set.
        if (!signedIn) {
            setState(*container, currentUserProvider, std::optional<User>());
            return;
        }
        setState(*container, currentUserProvider, std::optional<User>(User::fromJson(userJson()).value()));
    }

    template <class Screen>
    Screen* open()
    {
        signIn();
        auto* screen = new Screen(*container);
        host->nav->push(screen);
        // Handles events already pending but does not wait for server replies, so tests must wait
        // for loaded data themselves.
        QCoreApplication::processEvents();
        return screen;
    }

    QString snack() const { return host->snackText(); }
    SnackBar* snackBar() const { return host->messenger->currentSnackBar(); }
};
