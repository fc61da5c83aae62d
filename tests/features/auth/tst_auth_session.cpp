/*
 * Tests how a session is stored, restored, renewed and ended, by running the real repository and
 * HTTP client against a local server. Secure storage and preferences belong to the test and
 * outlive the provider container, so replacing the container acts as an app restart: what was in
 * memory is gone, what was stored remains. Tests prepare stored values and server answers, run a
 * repository call to its end with waitFor, then compare providers, storage and the requests
 * received. Late answers are produced by holding them in the server while the session changes, and
 * the offline limit is driven by a fake clock.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/utils/clock.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "support/stand_in_server.h"

namespace {

// Counts the reads that reach the key store (on Linux each one is a D-Bus call, perhaps an
// unlock prompt).
class CountingSecureStorage final : public SecureStorage {
public:
    // The inner store is shared with the test, which can therefore change or inspect values
    // directly without adding to the count.
    explicit CountingSecureStorage(std::shared_ptr<MemorySecureStorage> inner) : m_inner(std::move(inner)) {}
    int reads = 0;
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // This is a plain forwarding function, not a coroutine, so the count goes up at the call
        // itself, even before the returned task is awaited.
        ++reads;
        return m_inner->read(key);
    }
    QCoro::Task<> write(QString key, QString value) override { return m_inner->write(key, value); }
    QCoro::Task<> remove(QString key) override { return m_inner->remove(key); }

private:
    std::shared_ptr<MemorySecureStorage> m_inner;
};

QJsonObject userJson(int id = 7)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("username"), QStringLiteral("kasir")},
                       {QStringLiteral("role"), QStringLiteral("cashier")}};
}

} // namespace

class TestAuthSession : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    // Storage and preferences stand for what stays on the machine between runs; makeContainer()
    // passes the same objects to each new container.
    std::shared_ptr<MemorySecureStorage> storage;
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<FakeClock> clock;

    // Replaces the container, and with it all provider state. Pointing baseUrl at a dead address
    // makes the next start an offline one, and passing a store puts a wrapper in place of the
    // plain memory storage.
    void makeContainer(const QString& baseUrl, std::shared_ptr<SecureStorage> store = nullptr)
    {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStorageProvider.overrideWithValue(store ? store : std::shared_ptr<SecureStorage>(storage)),
            preferencesProvider.overrideWithValue(prefs),
            dioProvider.overrideWith([baseUrl](Ref& ref) {
                auto c = std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl));
                // The interceptor comes from the same container as the client, so it works with
                // the token state the test sees. Without it, requests would carry no Authorization
                // header and an expired token would not be renewed.
                c->addInterceptor(ref.read(authInterceptorProvider));
                return c;
            }),
        });
    }
    // The reference belongs to the current container, so it is fetched anew for each call and must
    // not be kept across makeContainer().
    AuthRepository& repo() { return *container->read(authRepositoryProvider); }

private Q_SLOTS:
    void init()
    {
        clock = std::make_shared<FakeClock>();
        // The clock is installed before the container exists, so code that asks for the time
        // during a test gets the fake one.
        setAppClock(clock);
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        storage = std::make_shared<MemorySecureStorage>();
        prefs = std::make_shared<MemoryPreferences>();
        makeContainer(server->apiBaseUrl());
    }
    void cleanup()
    {
        // The container goes first, while the server and the clock that its objects may use are
        // still there.
        container.reset();
        server.reset();
        setAppClock(nullptr);
    }

    // A start with a stored token both restores the tokens and asks the server for the user, then
    // writes the answer to the cache.
    void initRestoresTokensAndFetchesTheProfile()
    {
        QCoro::waitFor(storage->write(QStringLiteral("auth_token"), QStringLiteral("a")));
        QCoro::waitFor(storage->write(QStringLiteral("refresh_token"), QStringLiteral("r")));
        // Set to true beforehand, so the later check proves that a successful profile fetch clears
        // the flag, not merely that it started out false.
        setState(*container, isStoreDisabledProvider, true);
        server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer{200, userJson()});
        QCoro::waitFor(repo().init());
        QCOMPARE(container->read(authTokenProvider), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(container->read(refreshTokenProvider), std::optional<QString>(QStringLiteral("r")));
        QVERIFY(container->read(currentUserProvider));
        QCOMPARE(container->read(currentUserProvider)->id(), 7);
        QVERIFY(!container->read(isStoreDisabledProvider));
        const auto cached = QJsonDocument::fromJson(prefs->string(QStringLiteral("cached_user_profile")).toUtf8());
        QCOMPARE(cached.object().value(QStringLiteral("username")).toString(), QStringLiteral("kasir"));
        QCOMPARE(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/auth/me")).first().header(QStringLiteral("Authorization")), QStringLiteral("Bearer a"));
    }

    // An unreadable cache must not cost the user the session: the token is still restored, only
    // the user stays unknown.
    void corruptCacheOfflineOpensSignedInWithoutUser()
    {
        makeContainer(QStringLiteral("http://127.0.0.1:1/api")); // nothing listens there
        QCoro::waitFor(storage->write(QStringLiteral("auth_token"), QStringLiteral("a")));
        prefs->setValue(QStringLiteral("cached_user_profile"), QStringLiteral("{not json"));
        QCoro::waitFor(repo().init());
        QVERIFY(container->read(authTokenProvider));
        QVERIFY(!container->read(currentUserProvider));
        // The broken text is left as it was; a start that cannot reach the server does not rewrite
        // or delete the entry.
        QCOMPARE(prefs->string(QStringLiteral("cached_user_profile")), QStringLiteral("{not json"));
    }

    // A first run caches the profile with its MAC; a restart without the server opens with it, as
    // long as the settings file still holds what this app wrote under the key in the secure store.
    void cachedProfileSurvivesAnUnreachableServer_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("as written") << "";
        QTest::newRow("role raised in the file") << "role";
        QTest::newRow("profile written without a MAC") << "no mac";
        QTest::newRow("MAC copied from another profile") << "other mac";
        QTest::newRow("key gone from the secure store") << "no key";
    }
    // Runs one start online to fill the cache, tampers with the stored state as the row says, then
    // starts again offline. The token survives in every row, so the rows differ only in whether
    // the cached profile is accepted.
    void cachedProfileSurvivesAnUnreachableServer()
    {
        QFETCH(QString, edit);
        QCoro::waitFor(storage->write(QStringLiteral("auth_token"), QStringLiteral("a")));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer{200, userJson(9)});
        // This one start must leave three things behind: the profile and its MAC in the
        // preferences, and the key in the secure store.
        QCoro::waitFor(repo().init());
        QCOMPARE(container->read(currentUserProvider)->id(), 9);
        const QString written = prefs->string(QStringLiteral("cached_user_profile"));
        const QString mac = prefs->string(QStringLiteral("cached_user_profile_mac"));
        QVERIFY(!mac.isEmpty());
        QVERIFY(storage->values().contains(QStringLiteral("cached_profile_key")));
        // The key never reaches the settings file.
        QVERIFY(!prefs->contains(QStringLiteral("cached_profile_key")));

        if (edit == QLatin1String("role")) {
            QString raised = written;
            raised.replace(QStringLiteral("\"cashier\""), QStringLiteral("\"owner\""));
            // Guards the test itself: if the JSON were written differently, say with other
            // quoting, the replacement would match nothing and the row would pass the original
            // profile along.
            QVERIFY(raised != written);
            prefs->setValue(QStringLiteral("cached_user_profile"), raised);
        } else if (edit == QLatin1String("no mac")) {
            prefs->remove(QStringLiteral("cached_user_profile_mac"));
        } else if (edit == QLatin1String("other mac")) {
            // Only the profile text is replaced. The MAC still in the preferences was made for the
            // cashier profile, so it does not match this owner profile with the same id.
            QJsonObject other = userJson(9);
            other.insert(QStringLiteral("role"), QStringLiteral("owner"));
            prefs->setValue(QStringLiteral("cached_user_profile"),
                            QString::fromUtf8(QJsonDocument(other).toJson(QJsonDocument::Compact)));
        } else if (edit == QLatin1String("no key")) {
            // Profile and MAC stay as written, but with the key gone there is nothing to verify
            // them with, so the profile counts as unproven.
            QCoro::waitFor(storage->remove(QStringLiteral("cached_profile_key")));
        }

        makeContainer(QStringLiteral("http://127.0.0.1:1/api"));  // nothing listens there
        QCoro::waitFor(repo().init());
        QVERIFY(container->read(authTokenProvider));
        if (edit.isEmpty()) {
            QVERIFY(container->read(currentUserProvider));
            QCOMPARE(container->read(currentUserProvider)->id(), 9);
            QCOMPARE(container->read(currentUserProvider)->role(), QStringLiteral("cashier"));
        } else {
            // A rejected profile is no reason to sign out: the token check above holds here as
            // well, and the user is simply absent.
            QVERIFY(!container->read(currentUserProvider));
        }
    }

    // A new sign-in makes a new key: a profile cached in an earlier session no longer verifies.
    void aNewSessionRetiresTheOldProfileKey()
    {
        QCoro::waitFor(storage->write(QStringLiteral("auth_token"), QStringLiteral("a")));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer{200, userJson(9)});
        QCoro::waitFor(repo().init());
        const QString oldProfile = prefs->string(QStringLiteral("cached_user_profile"));
        const QString oldMac = prefs->string(QStringLiteral("cached_user_profile_mac"));
        const QString oldKey = storage->values().value(QStringLiteral("cached_profile_key"));
        // Signing in is enough to change the key; no logout has to come first. The old profile and
        // MAC were copied before this call, since the new session may replace them.
        QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("b"), std::nullopt));
        QVERIFY(storage->values().value(QStringLiteral("cached_profile_key")) != oldKey);
        // The earlier session's file put back: ignored offline.
        prefs->setValue(QStringLiteral("cached_user_profile"), oldProfile);
        // Profile and MAC are put back as a matching pair, so the changed key is the only thing
        // that can make the check fail.
        prefs->setValue(QStringLiteral("cached_user_profile_mac"), oldMac);
        makeContainer(QStringLiteral("http://127.0.0.1:1/api"));
        QCoro::waitFor(repo().init());
        QVERIFY(!container->read(currentUserProvider));
    }

    // A till known to hold no session starts without asking the key store; one that signed in
    // since, or whose settings predate that knowledge, still resumes its session.
    void aSignedOutTillStartsWithoutAskingTheKeyStore()
    {
        server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer{200, userJson()});
        auto counting = std::make_shared<CountingSecureStorage>(storage);
        // The counter is reset before the new container is built, so it covers exactly one start.
        const auto restart = [&] {
            counting->reads = 0;
            makeContainer(server->apiBaseUrl(), counting);
            QCoro::waitFor(repo().init());
        };

        // Stored by a version that kept no note of it.
        QCoro::waitFor(storage->write(QStringLiteral("auth_token"), QStringLiteral("a")));
        // Nothing in the preferences says whether a session exists here, so the start has to ask
        // the store, and it finds the token.
        restart();
        QCOMPARE(container->read(authTokenProvider), std::optional<QString>(QStringLiteral("a")));

        QCoro::waitFor(repo().logout());
        // Two starts in a row show that the signed-out note outlasts the start that relies on it,
        // rather than being used up by the first.
        for (int start = 0; start < 2; ++start) {
            restart();
            QCOMPARE(counting->reads, 0);
            QVERIFY(!container->read(authTokenProvider));
        }

        QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("b"), QStringLiteral("r")));
        restart();
        // Signing in must undo the signed-out note; otherwise the store would be skipped and the
        // saved token never found.
        QVERIFY(counting->reads > 0);
        QCOMPARE(container->read(authTokenProvider), std::optional<QString>(QStringLiteral("b")));

        // Killed between the note and the token's write: the store is asked, finds nothing, and
        // the next start skips it again.
        QCoro::waitFor(storage->remove(QStringLiteral("auth_token")));
        // The note still says that a session may exist while the token is missing. This start
        // corrects the note, which is why the following one makes no reads.
        restart();
        QVERIFY(!container->read(authTokenProvider));
        restart();
        QCOMPARE(counting->reads, 0);
    }

    // A refresh token alone does not resume a session: it is not loaded into memory, and no
    // renewal or profile request is sent.
    void onlyARefreshTokenStoredStaysSignedOut()
    {
        QCoro::waitFor(storage->write(QStringLiteral("refresh_token"), QStringLiteral("r")));
        QCoro::waitFor(repo().init());
        QVERIFY(!container->read(authTokenProvider));
        QVERIFY(!container->read(refreshTokenProvider));
        QVERIFY(server->requests().isEmpty());
    }

    // Without a stored token nothing can resume the session; the profile it cached, with the
    // employee's bank and identity numbers, must not stay behind in the settings file.
    void aStartWithoutTokenDropsTheCachedProfile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("settings.ini"));
        {
            // The inner block ends this object's life before the same file is opened again below,
            // so the second object starts from what was written to disk.
            SettingsPreferences earlierRun(file);
            QJsonObject user = userJson();
            user.insert(QStringLiteral("employee_detail"),
                        QJsonObject{{QStringLiteral("account_number"), QStringLiteral("8800123456")},
                                    {QStringLiteral("identity_number"), QStringLiteral("3273010101900001")}});
            earlierRun.setValue(QStringLiteral("cached_user_profile"),
                                QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
            // An unrelated setting goes in as well, to show that the cleanup removes the profile
            // and not the whole file.
            earlierRun.setValue(QStringLiteral("last_online_sync"), 5);
        }
        // The preferences must be swapped before the container is rebuilt, because makeContainer()
        // passes on the pointer it finds at that moment.
        prefs = std::make_shared<SettingsPreferences>(file);
        makeContainer(server->apiBaseUrl());
        QCoro::waitFor(storage->write(QStringLiteral("refresh_token"), QStringLiteral("r")));
        QCoro::waitFor(repo().init());
        QVERIFY(!container->read(authTokenProvider));
        QVERIFY(!prefs->contains(QStringLiteral("cached_user_profile")));
        QVERIFY(prefs->contains(QStringLiteral("last_online_sync")));
        // The file is also searched as raw bytes, since a key missing from the settings object
        // alone would not prove that the numbers have left the disk.
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray text = written.readAll();
        QVERIFY(!text.contains("3273010101900001") && !text.contains("8800123456"));
    }

    void theSettingsFileIsReadableByItsOwnerOnly_data()
    {
        QTest::addColumn<bool>("existedOpen");
        QTest::newRow("new file") << false;
        QTest::newRow("left open by an older build") << true;
    }
    // Covers both a file the class creates itself and one that already exists with wider
    // permissions, which must be narrowed when it is used.
    void theSettingsFileIsReadableByItsOwnerOnly()
    {
        QFETCH(bool, existedOpen);
        QTemporaryDir dir;
        // In the "new file" row the nested directory does not exist yet, so the class has to
        // create it as well as the file.
        const QString file = dir.filePath(QStringLiteral("nested/settings.ini"));
        if (existedOpen) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("nested"))));
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[General]\nlast_online_sync=5\n");
            old.close();
            // Read access for group and others is added on top of the current permissions, so the
            // row does not depend on the umask of the machine running it.
            QVERIFY(old.setPermissions(old.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        SettingsPreferences settings(file);
        // One write and one removal come before the check, so the permissions are examined after
        // the file has been changed, not just after it was opened.
        settings.setValue(QStringLiteral("cached_user_profile"), QStringLiteral("{\"id\":7}"));
        settings.remove(QStringLiteral("last_online_sync"));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        // The mask keeps only the group and other bits, and the result must be empty; owner bits
        // are checked separately below.
        QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(file) & QFileDevice::ReadOwner);
        // A second object reads the value back, which shows that it reached the file and that the
        // owner can still open it.
        QCOMPARE(SettingsPreferences(file).string(QStringLiteral("cached_user_profile")), QStringLiteral("{\"id\":7}"));
    }

    // With no token in memory the call fails before it touches the network, so the request list
    // stays empty.
    void getMeWithoutTokenSendsNothing()
    {
        const auto r = QCoro::waitFor(repo().getMe());
        QVERIFY(!r);
        QCOMPARE(r.error(), QStringLiteral("No token found"));
        QVERIFY(server->requests().isEmpty());
    }

    void getMeFailureWithoutUserNamesTheCause()
    {
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("a")));
        // The status is 200 but the id is text instead of a number, so the failure comes from
        // reading the profile, not from the connection.
        server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                   StandInAnswer{200, QJsonObject{{QStringLiteral("id"), QStringLiteral("7")}}});
        const auto r = QCoro::waitFor(repo().getMe());
        QVERIFY(!r);
        QVERIFY2(r.error().startsWith(QStringLiteral("Failed to fetch profile: ")), qPrintable(r.error()));
    }

    // Logout removes what belongs to the user, while the two blocking flags and the last sync time
    // stay. Were they reset as well, signing out and in again would lift the offline limit.
    void logoutClearsTheSessionButNotTheGates()
    {
        QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("a"), QStringLiteral("r")));
        prefs->setValue(QStringLiteral("cached_user_profile"), QStringLiteral("{}"));
        prefs->setValue(QStringLiteral("last_online_sync"), 5);
        setState(*container, isOfflineLimitExceededProvider, true);
        setState(*container, isStoreDisabledProvider, true);
        QCoro::waitFor(repo().logout());
        QVERIFY(!container->read(authTokenProvider));
        QVERIFY(!container->read(refreshTokenProvider));
        QVERIFY(!container->read(currentUserProvider));
        // The whole secure store must be empty, which covers the profile key as well as both
        // tokens.
        QVERIFY(storage->values().isEmpty());
        QVERIFY(!prefs->contains(QStringLiteral("cached_user_profile")));
        QVERIFY(!prefs->contains(QStringLiteral("cached_user_profile_mac")));
        QVERIFY(prefs->contains(QStringLiteral("last_online_sync")));
        QVERIFY(container->read(isOfflineLimitExceededProvider));
        QVERIFY(container->read(isStoreDisabledProvider));
    }

    // The user signs out (and perhaps someone else signs in) while an expired token is being
    // renewed: the late renewal must not put the old session back, in memory or in storage.
    void aRenewalThatEndsAfterSignOutIsDropped_data()
    {
        QTest::addColumn<bool>("nextUser");
        QTest::newRow("signed out") << false;
        QTest::newRow("another user signed in") << true;
    }
    // The order matters: the profile request gets a 401, the interceptor asks for a new token, and
    // that answer is held while the session ends. Only then is it released, carrying "a2" and "r2"
    // for a session that is gone.
    void aRenewalThatEndsAfterSignOutIsDropped()
    {
        QFETCH(bool, nextUser);
        QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("a"), QStringLiteral("r")));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer::error(401, QStringLiteral("expired")));
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::held(StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("a2")},
                                                                      {QStringLiteral("refresh_token"), QStringLiteral("r2")}}}));
        // A QCoro task starts running when it is created, so the request is already under way
        // before anything waits for it.
        QCoro::Task<Result<User>> pending = repo().getMe();
        // One held answer means that the 401 has been handled and the renewal has reached the
        // server. Logging out earlier would test a different moment.
        QTRY_COMPARE(server->heldCount(), 1);
        QCoro::waitFor(repo().logout());
        if (nextUser)
            QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("b"), QStringLiteral("rb")));
        server->releaseHeld();
        // The interrupted call must end with an error, not with a profile for either user, and it
        // must end at all once the renewal is dropped.
        QVERIFY(!QCoro::waitFor(std::move(pending)));
        const std::optional<QString> token = container->read(authTokenProvider);
        QVERIFY2(token != std::optional<QString>(QStringLiteral("a2")), "the old session came back");
        // Storage is checked apart from memory, because a token written only there would bring the
        // old session back at the next start.
        QVERIFY(storage->values().value(QStringLiteral("auth_token")) != QStringLiteral("a2"));
        QVERIFY(storage->values().value(QStringLiteral("refresh_token")) != QStringLiteral("r2"));
        // The user who signed in meanwhile stays signed in; one who signed out stays out.
        QCOMPARE(token, nextUser ? std::optional<QString>(QStringLiteral("b")) : std::nullopt);
        QCOMPARE(container->read(refreshTokenProvider),
                 nextUser ? std::optional<QString>(QStringLiteral("rb")) : std::nullopt);
    }

    // An answer for the first user that lands after the second one signed in on the same till
    // must not make the second user's session show (or cache) the first user's profile.
    void aLateAnswerForThePreviousUserLeavesTheNextOneAlone_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("profile refresh") << "getMe";
        QTest::newRow("profile save") << "updateProfile";
        QTest::newRow("terms accepted") << "acceptTerms";
    }
    // Starts one operation as the first user, holds its answer, lets the second user sign in and
    // load a profile, then releases the answer. Memory and cache must both still describe user 8
    // afterwards.
    void aLateAnswerForThePreviousUserLeavesTheNextOneAlone()
    {
        QFETCH(QString, operation);
        // Tells the users apart by their bearer token: requests with "a" wait for releaseHeld(),
        // others are answered at once. The inner lambda copies the answer because the server calls
        // it after this one has returned.
        auto heldForA = [](StandInAnswer answer) {
            return [answer](const RecordedRequest& request) {
                return request.header(QStringLiteral("Authorization")) == QLatin1String("Bearer a")
                    ? StandInAnswer::held(answer)
                    : answer;
            };
        };
        QJsonObject userA = userJson(7);
        userA.insert(QStringLiteral("full_name"), QStringLiteral("Kasir A"));
        QJsonObject userB = userJson(8);
        userB.insert(QStringLiteral("username"), QStringLiteral("resto"));
        // Written out separately because here the body differs too: the first user's token leads
        // to id 7, held, and any other token to id 8 at once.
        server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), [userA, userB](const RecordedRequest& request) {
            return request.header(QStringLiteral("Authorization")) == QLatin1String("Bearer a")
                ? StandInAnswer::held(StandInAnswer{200, userA})
                : StandInAnswer{200, userB};
        });
        server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/{id}"), heldForA(StandInAnswer{200, userA}));
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/terms"), heldForA(StandInAnswer{200, QJsonObject{}}));

        QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("a"), QStringLiteral("r")));
        // The first user's profile is set directly, since fetching it with token "a" would itself
        // end in a held answer.
        setState(*container, currentUserProvider, std::optional<User>(*User::fromJson(userJson(7))));
        std::optional<QCoro::Task<>> pending;
        if (operation == QLatin1String("getMe")) {
            // The wrappers give the three operations one task type. The repository is passed as an
            // argument, not captured: a coroutine keeps its parameters in its own frame, while
            // captures would vanish with the temporary lambda before the task resumes.
            pending = [](AuthRepository& r) -> QCoro::Task<> { co_await r.getMe(); }(repo());
        } else if (operation == QLatin1String("updateProfile")) {
            ProfileUpdate update;
            update.fullName = QStringLiteral("Kasir A");
            pending = [](AuthRepository& r, ProfileUpdate u) -> QCoro::Task<> { co_await r.updateProfile(u); }(repo(), update);
        } else {
            pending = [](AuthRepository& r) -> QCoro::Task<> { co_await r.acceptTerms(); }(repo());
        }
        // The answer must be held before the users change; otherwise the request might still be
        // unsent and go out under the second user's token.
        QTRY_COMPARE(server->heldCount(), 1);

        QCoro::waitFor(repo().logout());
        QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("b"), QStringLiteral("rb")));
        // This request carries "b" and is answered at once, so the second user's profile is in
        // place before the old answer is let go.
        const auto signedIn = QCoro::waitFor(repo().getMe());
        QVERIFY(signedIn);
        QCOMPARE(signedIn->id(), 8);

        server->releaseHeld();
        QCoro::waitFor(std::move(*pending));
        const std::optional<User> user = container->read(currentUserProvider);
        QVERIFY(user);
        QCOMPARE(user->id(), 8);
        // Aimed at the "terms accepted" row: the first user's acceptance must not mark the second
        // user as having accepted.
        QVERIFY(!user->acceptedTermsAt());
        const auto cached = QJsonDocument::fromJson(prefs->string(QStringLiteral("cached_user_profile")).toUtf8());
        QCOMPARE(cached.object().value(QStringLiteral("id")).toInteger(), 8);
        QCOMPARE(container->read(authTokenProvider), std::optional<QString>(QStringLiteral("b")));
    }

    // When the server sends no refresh token, memory holds none, but the one in secure storage is
    // neither deleted nor overwritten.
    void authSuccessWithoutRefreshTokenKeepsTheStoredOne()
    {
        QCoro::waitFor(storage->write(QStringLiteral("refresh_token"), QStringLiteral("old")));
        QCoro::waitFor(repo().handleAuthSuccess(QStringLiteral("a"), std::nullopt));
        QVERIFY(!container->read(refreshTokenProvider));
        QCOMPARE(storage->values().value(QStringLiteral("refresh_token")), QStringLiteral("old"));
        QCOMPARE(storage->values().value(QStringLiteral("auth_token")), QStringLiteral("a"));
    }

    void offlineLimit_data()
    {
        QTest::addColumn<qint64>("minutesAgo");
        QTest::addColumn<bool>("exceeded");
        // The limit is 25 hours, inclusive: 24 * 60 + 59 = 1499 minutes is still allowed, while 25
        // * 60 = 1500 is not. The negative row places the last sync 90 hours ahead, as after a
        // clock was set back, and does not count as exceeded.
        QTest::newRow("24 h 59 min") << qint64(24 * 60 + 59) << false;
        QTest::newRow("exactly 25 h") << qint64(25 * 60) << true;
        QTest::newRow("a week") << qint64(7 * 24 * 60) << true;
        QTest::newRow("in the future") << qint64(-90 * 60) << false;
        QTest::newRow("just now") << qint64(0) << false;
    }
    void offlineLimit()
    {
        QFETCH(qint64, minutesAgo);
        QFETCH(bool, exceeded);
        prefs->setValue(QStringLiteral("last_online_sync"), clock->msSinceEpoch() - minutesAgo * 60 * 1000);
        // The flag starts out as the opposite of the expected result, so the check has to write it
        // in both directions; doing nothing fails every row.
        setState(*container, isOfflineLimitExceededProvider, !exceeded);
        repo().checkOfflineLimit();
        QCOMPARE(container->read(isOfflineLimitExceededProvider), exceeded);
    }

    // With no sync time stored, the first check records the present moment instead of blocking, so
    // the 25 hours begin there.
    void firstOfflineCheckStartsTheClock()
    {
        repo().checkOfflineLimit();
        QCOMPARE(prefs->value(QStringLiteral("last_online_sync")).toLongLong(), clock->msSinceEpoch());
        QVERIFY(!container->read(isOfflineLimitExceededProvider));
        clock->advance(25LL * 3600 * 1000);
        repo().checkOfflineLimit();
        QVERIFY(container->read(isOfflineLimitExceededProvider));
        // Recording a sync clears the flag by itself; no further checkOfflineLimit() call is
        // needed to lift the block.
        repo().updateLastSyncTime();
        QVERIFY(!container->read(isOfflineLimitExceededProvider));
    }
};

QTEST_MAIN(TestAuthSession)
#include "tst_auth_session.moc"
