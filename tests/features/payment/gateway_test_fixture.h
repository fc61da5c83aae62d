/*
 * Sets up and takes down the surroundings of one payment screen test. setUp() comes first; a test
 * may then change role, userId or store, and open() signs the user in from those fields and pushes
 * the screen. The server routes and signIn() read the same store object, so a store saved by PUT
 * shows in the next read of the user. The app clock is global, so tearDown() has to hand it back.
 */
#pragma once

// Shared by the payment screen tests: the stand-in back office, a container whose client logs
// every exchange (as the app's does), a signed-in user with a store, a fake clock and a window
// with a page stack and a message bar.

#include <QApplication>
#include <QJsonObject>
#include <QTimeZone>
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

struct GatewayTestFixture {
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsTestHost> host;
    std::shared_ptr<FakeClock> clock;
    QJsonObject store;
    QString role = QStringLiteral("owner");
    int userId = 5;

    // Asia/Jakarta, 2026-03-10 10:00 local.
    static QDateTime start() { return QDateTime(QDate(2026, 3, 10), QTime(3, 0), Qt::UTC); }

    // The gateway switch is on but the account id is null, so a test that needs an account adds
    // those fields to store.
    static QJsonObject baseStore()
    {
        return QJsonObject{{"id", 1},
                           {"name", "Kopi Senja"},
                           {"system_type", "retail"},
                           {"is_active", true},
                           {"xendit_account_id", QJsonValue::Null},
                           {"is_xendit_active", true}};
    }

    // Built anew from the fields on each call, so a changed role reaches both the /api/auth/me
    // answer and the next signIn().
    QJsonObject userJson() const
    {
        return QJsonObject{{"id", userId},       {"username", "pemilik"}, {"role", role},
                           {"store_id", 1},      {"email", "owner@kopisenja.test"},
                           {"store", store}};
    }

    void setUp()
    {
        clock = std::make_shared<FakeClock>(start());
        setAppClock(clock);
        store = baseStore();
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        server->on("GET", "/api/auth/me", [this](const RecordedRequest&) { return StandInAnswer{200, userJson()}; });
        server->on("PUT", "/api/store", [this](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            // Merges only the keys sent, so a partial save leaves the other fields as they were.
            // The payout token comes with the request but is not kept in the store record.
            for (auto it = body.begin(); it != body.end(); ++it)
                if (it.key() != QLatin1String("payout_verification_token"))
                    store.insert(it.key(), it.value());
            return StandInAnswer{200, store};
        });
        // Copied into the client lambda below, which may run after this local is gone.
        const QString base = server->apiBaseUrl();
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStorageProvider.overrideWithValue(std::make_shared<MemorySecureStorage>()),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            dioProvider.overrideWith([base](Ref& ref) {
                auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(base));
                client->addInterceptor(ref.read(authInterceptorProvider));
                client->addInterceptor(std::make_shared<RequestLogInterceptor>());
                return client;
            }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        host = std::make_unique<SettingsTestHost>();
    }

    void tearDown()
    {
        // Screens hold a reference to the container, so the window with its pages goes first, then
        // the container, then the server its client talks to.
        host.reset();
        container.reset();
        server.reset();
        setAppClock(std::make_shared<SystemClock>());
    }

    // Signs the user in with the current store record.
    void signIn()
    {
        setState(*container, currentUserProvider, std::optional<User>(User::fromJson(userJson()).value()));
    }

    // Events are run once after the push, but a load that waits for the server may still be going,
    // so the caller waits for its own result.
    template <class Screen>
    Screen* open()
    {
        signIn();
        auto* screen = new Screen(*container);
        host->nav->push(screen);
        QCoreApplication::processEvents();
        return screen;
    }

    QString snack() const { return host->snackText(); }
};
