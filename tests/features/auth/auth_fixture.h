#pragma once

// A container wired to a stand-in back office, in-memory key store and preferences and a fake
// clock: what the sign-in tests share.

#include <QApplication>
#include <QDialog>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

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
#include "core/utils/clock.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/data/google_sign_in.h"
#include "features/auth/providers/auth_providers.h"
#include "features/auth/services/url_launcher.h"
#include "support/app_start.h"
#include "support/stand_in_server.h"

// A Google sign-in whose outcome a test scripts.
class ScriptedGoogleSignIn final : public GoogleSignIn {
public:
    Result<std::optional<GoogleAccount>> outcome = std::optional<GoogleAccount>{};
    QStringList lastScopes;

    QCoro::Task<Result<std::optional<GoogleAccount>>> signIn(QStringList scopes) override
    {
        lastScopes = scopes;
        // Answers with a copy, so one scripted outcome serves repeated sign-ins until the test
        // assigns another.
        auto answer = outcome;
        co_return answer;
    }
};

// Records the documents a screen opens; refuses them all when told to.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    QList<QUrl> launched;
    bool refuse = false;
    bool canLaunch(const QUrl&) const override { return !refuse; }
    // Does not look at `refuse`: a refusal is expressed through canLaunch, and whatever reaches
    // this method is recorded and reported as opened.
    bool launch(const QUrl& url) override
    {
        launched.append(url);
        return true;
    }
};

// The modal dialog on screen, if any.
inline QDialog* activeDialog()
{
    // Null both when nothing modal is showing and when the modal widget is not a QDialog.
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

inline QString snackText()
{
    ScaffoldMessenger* messenger = ScaffoldMessenger::root();
    return messenger ? messenger->currentText() : QString();
}

// The defaults describe the same user that AuthFixture::signIn loads (id 7, kasir, cashier), so a
// profile answered by the server matches the one already signed in.
inline QJsonObject testUserJson(int id = 7, const QString& username = QStringLiteral("kasir"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("role"), QStringLiteral("cashier")}};
}

struct AuthFixture {
    std::unique_ptr<StandInServer> server;
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<MemoryPreferences> prefs;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<ScriptedGoogleSignIn> google;
    std::shared_ptr<RecordingUrlLauncher> launcher;
    std::shared_ptr<FakeConnectivityMonitor> connectivity;
    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<ProviderContainer> container;

    // `scriptedGoogle` false: this build's Google sign-in (none). `baseUrl` empty: the stand-in's.
    bool setUp(bool scriptedGoogle = false, std::vector<Override> extra = {}, const QString& baseUrl = QString())
    {
        // Installed before the rest is built, so that whatever asks for the app clock during
        // construction already gets the fake one.
        clock = std::make_shared<FakeClock>();
        setAppClock(clock);
        server = std::make_unique<StandInServer>();
        if (!server->start())
            return false;
        storage = std::make_shared<MemorySecureStorage>();
        prefs = std::make_shared<MemoryPreferences>();
        dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            return false;
        db = std::make_shared<AppDatabase>(dir->filePath(QStringLiteral("db.sqlite")));
        google = std::make_shared<ScriptedGoogleSignIn>();
        launcher = std::make_shared<RecordingUrlLauncher>();
        connectivity = std::make_shared<FakeConnectivityMonitor>();
        const QString base = baseUrl.isEmpty() ? server->apiBaseUrl() : baseUrl;
        std::vector<Override> overrides{
            secureStorageProvider.overrideWithValue(storage),
            preferencesProvider.overrideWithValue(prefs),
            databaseProvider.overrideWithValue(db),
            urlLauncherProvider.overrideWithValue(launcher),
            connectivityProvider.overrideWithValue(connectivity),
            appLifecycleProvider.overrideWithValue(std::make_shared<FakeAppLifecycle>()),
            apiClientAt(base),
        };
        // Without this override the provider keeps its own default, although `google` exists
        // either way; scripting it then has no effect.
        if (scriptedGoogle)
            overrides.push_back(googleSignInProvider.overrideWithValue(google));
        for (auto& o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        return true;
    }

    void tearDown()
    {
        // The container goes first because it shares ownership of the database and the doubles.
        // Only then does db.reset() drop the fixture's share, ahead of the directory that holds
        // its file.
        container.reset();
        db.reset();
        dir.reset();
        server.reset();
        setAppClock(nullptr);
    }

    AuthRepository& repo() { return *container->read(authRepositoryProvider); }

    // Fills the two in-memory providers and nothing else: no request is sent, storage stays as it
    // was and no refresh token is set. Tests that need stored tokens go through the repository
    // instead.
    void signIn(const QString& token = QStringLiteral("a"), std::optional<User> user = User(UserFields{.id = 7, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier")}))
    {
        setState(*container, authTokenProvider, std::optional<QString>(token));
        setState(*container, currentUserProvider, user);
    }
};
