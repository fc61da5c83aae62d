#pragma once

#include "support/app_start.h"
#include "support/test_await.h"

#include "support/sqlite_shell.h"

// The pieces the synchronisation tests share: a database file in a temporary folder, the
// stand-in back office behind the shared HTTP client, in-memory settings, a fake clock and the
// fake connectivity and lifecycle monitors, all wired into one container.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/database/app_database.h"
#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/platform/till_identity.h"
#include "core/providers/provider_container.h"
#include "core/utils/clock.h"
#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "support/stand_in_server.h"

struct SyncFixture {
    QTemporaryDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<StandInServer> server = std::make_unique<StandInServer>();
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
    std::shared_ptr<FakeConnectivityMonitor> connectivity = std::make_shared<FakeConnectivityMonitor>();
    std::shared_ptr<FakeAppLifecycle> lifecycle = std::make_shared<FakeAppLifecycle>();
    std::unique_ptr<ProviderContainer> container;

    // apiBaseUrl: empty means the stand-in's.
    bool start(QString apiBaseUrl = {})
    {
        setAppClock(clock);
        if (!dir.isValid() || !server->start())
            return false;
        db = std::make_shared<AppDatabase>(dbPath());
        // Opens (creates) the file now, so the sqlite3 shell always finds the schema.
        if (!await(db->select(QStringLiteral("SELECT 1"))))
            return false;
        rebuildContainer({}, apiBaseUrl.isEmpty() ? server->apiBaseUrl() : apiBaseUrl);
        return true;
    }

    // A new container over the same database, settings, fakes and back office (`apiBaseUrl`
    // empty: the stand-in's), with `extra` overrides after the usual ones.
    void rebuildContainer(std::vector<Override> extra, QString apiBaseUrl = {})
    {
        container.reset();
        const QString base = apiBaseUrl.isEmpty() ? server->apiBaseUrl() : apiBaseUrl;
        std::vector<Override> overrides{
            databaseProvider.overrideWithValue(db),
            preferencesProvider.overrideWithValue(prefs),
            secureStorageProvider.overrideWithValue(storage),
            connectivityProvider.overrideWithValue(connectivity),
            appLifecycleProvider.overrideWithValue(lifecycle),
            apiClientAt(base),
            tillIdProvider.overrideWith([folder = dir.path()](Ref&) { return tillIdIn(folder); }),
        };
        for (Override& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    void stop()
    {
        container.reset();
        db.reset();
        server.reset();
        setAppClock(nullptr);
    }

    QString dbPath() const { return dir.filePath(QStringLiteral("db.sqlite")); }

    void signIn(const QString& role = QStringLiteral("cashier"), std::optional<qint64> branchId = 3,
                const QString& token = QStringLiteral("tok"))
    {
        setState(*container, authTokenProvider, std::optional<QString>(token));
        setState(*container, currentUserProvider,
                 std::optional<User>(User({.id = 5, .username = QStringLiteral("kasir"), .role = role,
                                           .branchId = branchId})));
    }
    // The demo back office started, and `username` signed in through it: its token is the
    // container's. Empty when the demo did not start or refused the sign-in.
    QString startSignedInToDemo(const QString& username = QStringLiteral("owner"),
                                const QString& password = QStringLiteral("owner123"))
    {
        server->enableDemoData();
        if (!start())
            return {};
        HttpClient client(HttpClient::jsonOptions(server->apiBaseUrl()));
        const HttpResult login =
            await(client.post("/auth/login", QJsonValue(QJsonObject{{"username", username}, {"password", password}})));
        const QString token = login ? login->data.toObject().value("token").toString() : QString();
        if (!token.isEmpty())
            setState(*container, authTokenProvider, std::optional<QString>(token));
        return token;
    }
    void signOut()
    {
        setState(*container, authTokenProvider, std::optional<QString>());
        setState(*container, currentUserProvider, std::optional<User>());
    }

    // The sqlite3 shell's view of the file, rows as "a|b" lines.
    QString shell(const QString& sql) const { return shellValue(dbPath(), sql); }

    // Runs one statement and fails the test on an error.
    void exec(const QString& sql, database::SqlParams params = {})
    {
        const auto r = await(db->execute(sql, std::move(params)));
        if (!r)
            QFAIL(qPrintable(r.error()));
    }
};
