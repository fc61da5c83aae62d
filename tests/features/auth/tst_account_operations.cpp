/*
 * Runs the repository's account operations against scripted server answers and checks what they
 * leave behind. A typical test scripts an answer by method and path, blocks on the coroutine with
 * QCoro::waitFor, then compares the result, the recorded request, the in-memory providers and the
 * stored values. Slots ending in `_data` supply the rows for the slot of the same name. The last
 * journey swaps scripted answers for a demo back office that keeps state between calls, so there
 * the order of the steps matters.
 */
#include <QtTest>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include "core/network/network_providers.h"
#include "features/auth/auth_fixture.h"
#include "support/demo_back_office.h"

// Lets a ProfileUpdate travel as a table column, which updateProfileBodies relies on.
Q_DECLARE_METATYPE(ProfileUpdate)

namespace {

const QString kPost = QStringLiteral("POST");

QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestAccountOperations : public QObject {
    Q_OBJECT

    AuthFixture f;

    // Gives an empty record when nothing matched, so a request that was not sent shows up as a
    // failed comparison instead of a read from an empty list.
    RecordedRequest lastRequest(const QString& method, const QString& path)
    {
        const auto list = f.server->requestsTo(method, path);
        return list.isEmpty() ? RecordedRequest{} : list.last();
    }

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so every row
    // starts with empty storage, no session and an empty request log.
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    // Whether the key is sent depends on the optional being set, not on the text inside it; the
    // last row separates the two cases.
    void loginSendsTheCodeKeyOnlyWhenGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::newRow("no code") << std::optional<QString>{};
        QTest::newRow("six digits") << std::optional<QString>(QStringLiteral("123456"));
        QTest::newRow("empty code still sends the key") << std::optional<QString>(QString());
    }
    void loginSendsTheCodeKeyOnlyWhenGiven()
    {
        QFETCH(std::optional<QString>, code);
        f.server->on(kPost, QStringLiteral("/api/auth/login"),
                     StandInAnswer{200, QJsonObject{{"token", "t1"}, {"refresh_token", "r1"}}});
        // Login makes a second request for the profile once it has a token, so both paths need an
        // answer.
        f.server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer{200, testUserJson()});
        // Sent exactly as typed: the trailing space stays.
        const auto result = QCoro::waitFor(f.repo().login(QStringLiteral("kasir "), QStringLiteral("pw"), code));
        // A failed login yields the empty fallback here, which turns it into a readable mismatch
        // with t1.
        QCOMPARE(result.value_or(QString()), QStringLiteral("t1"));

        const QJsonObject body = lastRequest(kPost, QStringLiteral("/api/auth/login")).jsonObject();
        QCOMPARE(body.value("username").toString(), QStringLiteral("kasir "));
        QCOMPARE(body.value("password").toString(), QStringLiteral("pw"));
        // Checks for the key itself, because a missing key would also read back as an empty string
        // in the comparison that follows.
        QCOMPARE(body.contains("totp_code"), code.has_value());
        if (code)
            QCOMPARE(body.value("totp_code").toString(), *code);

        // A session lives in two places: storage, which is persistent in the app, and the
        // providers that the running app reads. Login has to fill both with the same pair of
        // tokens.
        QCOMPARE(f.storage->values().value("auth_token"), QStringLiteral("t1"));
        QCOMPARE(f.storage->values().value("refresh_token"), QStringLiteral("r1"));
        QCOMPARE(f.container->read(authTokenProvider), std::optional<QString>(QStringLiteral("t1")));
        QCOMPARE(f.container->read(refreshTokenProvider), std::optional<QString>(QStringLiteral("r1")));
        // The profile was fetched with the new token.
        QCOMPARE(lastRequest(QStringLiteral("GET"), QStringLiteral("/api/auth/me")).header("Authorization"),
                 QStringLiteral("Bearer t1"));
        QVERIFY(f.container->read(currentUserProvider));
    }

    // The token alone decides whether login succeeds. The 500 from the profile request costs the
    // loaded user but neither the result nor the new token, and an answer without a refresh token
    // does not erase the stored one.
    void loginWithoutRefreshTokenKeepsTheStoredOneAndSurvivesAFailedProfile()
    {
        // Written straight to storage, past the repository, so the refresh provider is not filled
        // by it. That is why the provider is still expected to be empty after login while storage
        // keeps "old".
        QCoro::waitFor(f.storage->write(QStringLiteral("refresh_token"), QStringLiteral("old")));
        f.server->on(kPost, QStringLiteral("/api/auth/login"), StandInAnswer{200, QJsonObject{{"token", "t2"}}});
        f.server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), StandInAnswer::error(500, "boom"));
        const auto result = QCoro::waitFor(f.repo().login(QStringLiteral("u"), QStringLiteral("p")));
        QCOMPARE(result.value_or(QString()), QStringLiteral("t2"));
        QCOMPARE(f.storage->values().value("refresh_token"), QStringLiteral("old"));
        QVERIFY(!f.container->read(refreshTokenProvider));
        QVERIFY(f.container->read(authTokenProvider));
        QVERIFY(!f.container->read(currentUserProvider));
    }

    // Odd sign-in answers open no session: nothing shows signed in and nothing is stored.
    void loginAnswerWithoutTokenFailsWithoutASession_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::newRow("no token key") << StandInAnswer{200, QJsonObject{{"ok", true}}};
        QTest::newRow("empty 200") << StandInAnswer{200};
        QTest::newRow("204") << StandInAnswer{204};
        QTest::newRow("token null") << StandInAnswer{200, QJsonObject{{"token", QJsonValue()}}};
        QTest::newRow("token a number") << StandInAnswer{200, QJsonObject{{"token", 5}}};
        // Carries a refresh token beside the empty token, so the row also shows that a refresh
        // token is not stored on its own.
        QTest::newRow("token empty") << StandInAnswer{200, QJsonObject{{"token", ""}, {"refresh_token", "r"}}};
    }
    // Each row is a 2xx answer, so success by status is not enough: without a non-empty string
    // under "token" the login has to end as an error that has some text to show.
    void loginAnswerWithoutTokenFailsWithoutASession()
    {
        QFETCH(StandInAnswer, answer);
        f.server->on(kPost, QStringLiteral("/api/auth/login"), answer);
        const auto result = QCoro::waitFor(f.repo().login(QStringLiteral("u"), QStringLiteral("p")));
        QVERIFY(!result);
        QVERIFY(!result.error().isEmpty());
        QVERIFY(!f.container->read(authTokenProvider));
        // Storage starts out empty for the row, so finding it empty proves that nothing was
        // written, under whatever key.
        QVERIFY(f.storage->values().isEmpty());
    }

    // Every operation: the answer's "error" text, else its "message", else its own fallback
    // (English: no message bar).
    void errorTexts_data()
    {
        // String literals streamed into a row become QString, which suits the text columns. The
        // body column holds QByteArray, so its values are built as such, including the 2FA one
        // written inline.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QByteArray refusal = R"({"error":"Username atau password salah"})";
        const QByteArray page = "<html>Bad gateway</html>";
        const QByteArray otherJson = R"({"message":"no error key"})";
        const QByteArray wordless = R"({"code":17})";
        QTest::newRow("login refused") << "login" << 400 << refusal << "Username atau password salah";
        QTest::newRow("login 2FA") << "login" << 400 << QByteArray(R"({"error":"2FA code required"})")
                                   << "2FA code required";
        QTest::newRow("login html page") << "login" << 502 << page << "Login failed";
        QTest::newRow("login json with a message") << "login" << 400 << otherJson << "no error key";
        QTest::newRow("login json without words") << "login" << 400 << wordless << "Login failed";
        QTest::newRow("forgot refused") << "forgot" << 404 << refusal << "Username atau password salah";
        QTest::newRow("forgot page") << "forgot" << 500 << page << "Failed to request password reset";
        QTest::newRow("reset page") << "reset" << 500 << page << "Failed to reset password";
        QTest::newRow("terms page") << "terms" << 500 << page << "Failed to accept terms";
        QTest::newRow("profile page") << "profile" << 500 << page << "Gagal memperbarui profil";
        QTest::newRow("otp page") << "otp" << 500 << page << "Gagal meminta OTP";
        QTest::newRow("delete page") << "delete" << 500 << page << "Failed to delete account";
        QTest::newRow("delete refused") << "delete" << 400 << refusal << "Username atau password salah";
    }
    // One answer is placed on each path the operations use, and the operation name picks the call.
    // For example "forgot page" sends an HTML body with status 500, finds neither "error" nor
    // "message" in it, and must end in that operation's own fallback text.
    void errorTexts()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The first character decides the content type, so the HTML page is announced as HTML and
        // the other bodies as JSON.
        const StandInAnswer answer = StandInAnswer::raw(status, body, body.startsWith('{') ? "application/json" : "text/html");
        for (const char* path : {"/api/auth/login", "/api/auth/forgot-password", "/api/auth/reset-password",
                                 "/api/auth/terms", "/api/auth/request-change-otp"})
            f.server->on(kPost, QString::fromLatin1(path), answer);
        f.server->on(QStringLiteral("PUT"), QStringLiteral("/api/users/{id}"), answer);
        f.server->on(QStringLiteral("DELETE"), QStringLiteral("/api/auth/me"), answer);
        // Signed in with a refresh token, so no status here takes the interceptor's log-out path.
        f.signIn();
        // The user loaded by signIn matters too: updateProfile stops before sending when nobody is
        // loaded, and the profile row would then see a different error.
        setState(*f.container, refreshTokenProvider, std::optional<QString>(QStringLiteral("r")));

        QString error;
        auto& repo = f.repo();
        // Each operation returns its own result type, so just the error text is carried out of the
        // chain. A name that matches no branch leaves it empty and fails the comparison below.
        if (operation == "login")
            error = QCoro::waitFor(repo.login("u", "p")).error();
        else if (operation == "forgot")
            error = QCoro::waitFor(repo.forgotPassword("a@b.co")).error();
        else if (operation == "reset")
            error = QCoro::waitFor(repo.resetPassword("tok", "secret")).error();
        else if (operation == "terms")
            error = QCoro::waitFor(repo.acceptTerms()).error();
        else if (operation == "profile")
            error = QCoro::waitFor(repo.updateProfile(ProfileUpdate{})).error();
        else if (operation == "otp")
            error = QCoro::waitFor(repo.requestChangeOTP()).error();
        else if (operation == "delete")
            error = QCoro::waitFor(repo.deleteAccount()).error();
        QCOMPARE(error, expected);
        // No failure touched the session.
        QVERIFY(f.container->read(authTokenProvider));
        // Holds for the login rows as well: a refused login leaves the session that was already
        // open.
        QVERIFY(f.container->read(currentUserProvider));
    }

    // The counterpart of errorTexts, with no refresh token set. A 401 then clears the stale stored
    // token, yet the caller must still receive the server's wording and not some error caused by
    // the log-out.
    void refusedSignInWithoutRefreshTokenLogsOutFirst()
    {
        f.server->on(kPost, QStringLiteral("/api/auth/login"), StandInAnswer::error(401, "Invalid credentials"));
        QCoro::waitFor(f.storage->write(QStringLiteral("auth_token"), QStringLiteral("stale")));
        const auto result = QCoro::waitFor(f.repo().login("u", "p"));
        QCOMPARE(result.error(), QStringLiteral("Invalid credentials"));
        QVERIFY(!f.storage->values().contains("auth_token"));
    }

    // An empty JSON object stands for a success without a message; the operation then supplies its
    // own default text.
    void successMessages_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forgot with message") << "forgot" << QJsonObject{{"message", "Cek email"}} << "Cek email";
        QTest::newRow("forgot default") << "forgot" << QJsonObject{} << "Instructions sent to your email";
        QTest::newRow("reset with message") << "reset" << QJsonObject{{"message", "Done"}} << "Done";
        QTest::newRow("reset default") << "reset" << QJsonObject{} << "Password reset successful";
        QTest::newRow("otp default") << "otp" << QJsonObject{} << "Kode verifikasi terkirim";
    }
    void successMessages()
    {
        QFETCH(QString, operation);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        for (const char* path : {"/api/auth/forgot-password", "/api/auth/reset-password", "/api/auth/request-change-otp"})
            f.server->on(kPost, QString::fromLatin1(path), StandInAnswer{200, answer});
        Result<QString> result;
        if (operation == "forgot")
            result = QCoro::waitFor(f.repo().forgotPassword(QStringLiteral("a.b-c@d.co")));
        else if (operation == "reset")
            result = QCoro::waitFor(f.repo().resetPassword(QStringLiteral("ABC123"), QStringLiteral("rahasia")));
        else
            result = QCoro::waitFor(f.repo().requestChangeOTP());
        // A failure becomes "<error>", a text no row here expects.
        QCOMPARE(result.value_or(QStringLiteral("<error>")), expected);

        const auto requests = f.server->requests();
        // Exactly one request, so these operations neither repeat themselves nor fetch a profile,
        // and the first entry is known to be the one under test.
        QCOMPARE(requests.size(), 1);
        const QJsonObject body = requests.first().jsonObject();
        // The whole object is compared, so an extra key fails just as a missing one does. The
        // outer parentheses keep the commas inside the braces from being taken as macro argument
        // separators. Requesting the OTP sends no body at all.
        if (operation == "forgot")
            QCOMPARE(body, (QJsonObject{{"email", "a.b-c@d.co"}}));
        else if (operation == "reset")
            QCOMPARE(body, (QJsonObject{{"token", "ABC123"}, {"password", "rahasia"}}));
        else
            QVERIFY(requests.first().body.isEmpty());
    }

    // The rows follow the order in which a Google login can stop: no facility, no account, no ID
    // token, and then two ways for the server to turn it down.
    void googleLoginOutcomes_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expectedError");
        QTest::newRow("no facility") << "unavailable" << "Google Sign-In is not available on this device";
        QTest::newRow("no account chosen") << "aborted" << "Google Sign-In aborted";
        QTest::newRow("no id token") << "noToken" << "Failed to retrieve Google ID Token";
        QTest::newRow("server refuses json") << "refused" << "Akun diblokir";
        QTest::newRow("server html page") << "page" << "Google Login failed";
    }
    void googleLoginOutcomes()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, expectedError);
        // init has already built a container without the scripted Google sign-in, and overrides
        // are handed over at construction. The fixture is therefore torn down and built again
        // before the scenario can be set.
        f.tearDown();
        QVERIFY(f.setUp(scenario != "unavailable")); // unavailable: this build's default
        // In the "unavailable" scenario the final branch still assigns an outcome, but the
        // container does not know the scripted object, so it is not consulted.
        if (scenario == "aborted")
            f.google->outcome = std::optional<GoogleAccount>{};
        else if (scenario == "noToken")
            f.google->outcome = std::optional<GoogleAccount>(GoogleAccount{QStringLiteral("a@b.co"), std::nullopt});
        else
            f.google->outcome = std::optional<GoogleAccount>(GoogleAccount{QStringLiteral("a@b.co"), QStringLiteral("gid")});
        if (scenario == "refused")
            f.server->on(kPost, "/api/auth/google", StandInAnswer::error(400, "Akun diblokir"));
        else
            f.server->on(kPost, "/api/auth/google", StandInAnswer::raw(500, "<html/>", "text/html"));

        const auto result = QCoro::waitFor(f.repo().googleLogin(true));
        QVERIFY(!result);
        QCOMPARE(result.error(), expectedError);
        QVERIFY(!f.container->read(authTokenProvider));
        // A request is expected just when an ID token was obtained. "noToken" has an account but
        // no token, so it must stop with 0 requests, while "refused" and "page" each send 1.
        const bool sent = scenario == "refused" || scenario == "page";
        QCOMPARE(f.server->requests().size(), sent ? 1 : 0);
    }

    // Walks the two stages of a first Google login: the server first asks for registration, then a
    // later call on the same path returns tokens.
    void googleRegisterRequiredAndSuccess()
    {
        f.tearDown();
        QVERIFY(f.setUp(true));
        f.google->outcome = std::optional<GoogleAccount>(GoogleAccount{QStringLiteral("toko1@mail.id"), QStringLiteral("gid")});
        f.server->on(kPost, "/api/auth/google",
                     StandInAnswer{200, QJsonObject{{"status", "register_required"}, {"email", "toko1@mail.id"},
                                                    {"full_name", "Budi"}, {"google_token", "gtok"}}});
        // The HTTP status is 200, but "register_required" comes back through the error side of the
        // result, so a caller cannot mistake it for a session.
        auto result = QCoro::waitFor(f.repo().googleLogin(true));
        QVERIFY(!result);
        // The error text is itself JSON, carrying what a registration form needs: email, full name
        // and Google token. It is parsed before comparing, so key order and spacing do not matter.
        // The server's "status" has become "error" on the way.
        const QJsonObject decoded = QJsonDocument::fromJson(result.error().toUtf8()).object();
        QCOMPARE(decoded, (QJsonObject{{"error", "register_required"}, {"email", "toko1@mail.id"},
                                       {"full_name", "Budi"}, {"google_token", "gtok"}}));
        QVERIFY(f.storage->values().isEmpty());
        QVERIFY(!f.container->read(authTokenProvider));
        QCOMPARE(f.google->lastScopes, (QStringList{"email", "profile"}));
        // The ID token from the sign-in is sent as "token", and the argument true arrives as
        // "login_only".
        const QJsonObject sent = f.server->requests().first().jsonObject();
        QCOMPARE(sent, (QJsonObject{{"token", "gid"}, {"login_only", true}}));

        // Scripting the same path again changes the answer for the next call. The profile path is
        // scripted as well, since this time a token comes back and the user has to be loaded.
        f.server->on(kPost, "/api/auth/google", StandInAnswer{200, QJsonObject{{"token", "g1"}, {"refresh_token", "gr"}}});
        f.server->on("GET", "/api/auth/me", StandInAnswer{200, testUserJson()});
        result = QCoro::waitFor(f.repo().googleLogin(false));
        QCOMPARE(result.value_or(QString()), QStringLiteral("g1"));
        QCOMPARE(f.storage->values().value("refresh_token"), QStringLiteral("gr"));
        QVERIFY(f.container->read(currentUserProvider));
    }

    // A successful result may hold either a token or a message meant for the user. The `session`
    // column keeps them apart: "message only" succeeds with the text but signs nobody in, whereas
    // an empty token with no message counts as a failure.
    void registerOpensASessionOnlyWithAToken_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("profileRequest");
        QTest::newRow("message only") << QJsonObject{{"message", "Silakan cek email Anda untuk verifikasi akun."}}
                                      << "Silakan cek email Anda untuk verifikasi akun." << false << false;
        QTest::newRow("token with user") << QJsonObject{{"token", "t"}, {"refresh_token", "r"}, {"user", testUserJson(3)}}
                                         << "t" << true << false;
        QTest::newRow("token without user") << QJsonObject{{"token", "t"}} << "t" << true << true;
        QTest::newRow("empty token with a message") << QJsonObject{{"token", ""}, {"message", "Cek email"}}
                                                    << "Cek email" << false << false;
        QTest::newRow("empty token alone") << QJsonObject{{"token", ""}, {"user", testUserJson(3)}}
                                           << "<error>" << false << false;
    }
    void registerOpensASessionOnlyWithAToken()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, expected);
        QFETCH(bool, session);
        QFETCH(bool, profileRequest);
        f.server->on(kPost, "/api/auth/register", StandInAnswer{200, answer});
        f.server->on("GET", "/api/auth/me", StandInAnswer{200, testUserJson(4)});
        RegisterRequest request;
        request.acceptedTerms = true;
        request.email = QStringLiteral("o@toko.id");
        request.fullName = QStringLiteral("Owner");
        request.password = QStringLiteral("Rahasia1!");
        request.storeName = QStringLiteral("Toko Satu");
        request.username = QStringLiteral("owner1");
        const auto result = QCoro::waitFor(f.repo().registerAccount(request));
        QCOMPARE(result.value_or(QStringLiteral("<error>")), expected);
        QCOMPARE(f.container->read(authTokenProvider).has_value(), session);
        QCOMPARE(f.storage->values().contains("auth_token"), session);
        // The profile is requested just when it is missing from the answer. "token with user"
        // brings it along and expects 0 requests, "token without user" expects 1, and the rows
        // without a session expect 0.
        QCOMPARE(f.server->requestsTo("GET", "/api/auth/me").size(), profileRequest ? 1 : 0);
        // Whichever way the profile arrived, it must end up loaded and also cached in the
        // preferences.
        if (session) {
            QVERIFY(f.container->read(currentUserProvider));
            QVERIFY(f.prefs->contains("cached_user_profile"));
        }
        const QJsonObject body = f.server->requestsTo(kPost, "/api/auth/register").first().jsonObject();
        // With no Google token set, the key is still sent, as an explicit null. Leaving it out
        // would fail this comparison of the complete body.
        QCOMPARE(body, (QJsonObject{{"store_name", "Toko Satu"}, {"username", "owner1"}, {"password", "Rahasia1!"},
                                    {"full_name", "Owner"}, {"email", "o@toko.id"}, {"google_token", QJsonValue::Null},
                                    {"accepted_terms", true}}));
    }

    // Also covers the other half of the google_token rule: when set, the value is passed on as it
    // is.
    void registerRefusalUsesTheServerText()
    {
        f.server->on(kPost, "/api/auth/register", StandInAnswer::error(409, "Username sudah dipakai"));
        RegisterRequest request;
        request.googleToken = QStringLiteral("g");
        auto result = QCoro::waitFor(f.repo().registerAccount(request));
        QCOMPARE(result.error(), QStringLiteral("Username sudah dipakai"));
        QCOMPARE(f.server->requests().first().jsonObject().value("google_token").toString(), QStringLiteral("g"));
        // A page instead of JSON: the client's own message, never an empty text.
        f.server->on(kPost, "/api/auth/register", StandInAnswer::raw(500, "oops"));
        // The wording is left open on purpose of the check: what counts is that the result is an
        // error with a text to display.
        result = QCoro::waitFor(f.repo().registerAccount(request));
        QVERIFY(!result);
        QVERIFY(!result.error().isEmpty());
    }

    // Calls the operation twice, without and with a loaded user, to show that the server call does
    // not depend on one while the local stamp does.
    void acceptTermsStampsTheLoadedUser()
    {
        f.server->on(kPost, "/api/auth/terms", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        // No user loaded: nothing changes locally, still a success.
        setState(*f.container, authTokenProvider, std::optional<QString>(QStringLiteral("a")));
        QVERIFY(QCoro::waitFor(f.repo().acceptTerms()));
        QVERIFY(!f.container->read(currentUserProvider));
        QVERIFY(!f.prefs->contains("cached_user_profile"));
        // Looks at the first call's request: accepting the terms is a bare POST without a body.
        QVERIFY(f.server->requests().first().body.isEmpty());

        f.signIn();
        QVERIFY(QCoro::waitFor(f.repo().acceptTerms()));
        const auto user = f.container->read(currentUserProvider);
        QVERIFY(user && user->acceptedTermsAt());
        // An exact match is possible because the stamp comes from the app clock, which the fixture
        // has replaced with its fake one.
        QCOMPARE(*user->acceptedTermsAt(), f.clock->now());
        // The cached profile is read back through User::fromJson, so the stamp has to survive
        // being written and parsed, not merely be present in memory.
        const auto cached = User::fromJson(
            QJsonDocument::fromJson(f.prefs->string("cached_user_profile").toUtf8()).object());
        QVERIFY(cached && cached->acceptedTermsAt());
    }

    // Between them the rows fix which keys may be absent. Username, full name and email are sent
    // in both, as null when unset; avatar_url and otp appear just when they were given, so the
    // first row has no otp key and the second no avatar_url key.
    void updateProfileBodies_data()
    {
        QTest::addColumn<ProfileUpdate>("update");
        QTest::addColumn<QJsonObject>("body");
        ProfileUpdate avatarOnly;
        avatarOnly.avatarUrl = QStringLiteral("https://cdn/a.jpg");
        avatarOnly.username = QStringLiteral("kasir");
        QTest::newRow("avatar, no code") << avatarOnly
                                         << QJsonObject{{"username", "kasir"}, {"full_name", QJsonValue::Null},
                                                        {"email", QJsonValue::Null}, {"avatar_url", "https://cdn/a.jpg"}};
        ProfileUpdate withCode;
        withCode.email = QStringLiteral("new@toko.id");
        withCode.fullName = QStringLiteral("Kasir Baru");
        withCode.username = QStringLiteral("kasir");
        withCode.otp = QStringLiteral("998877");
        QTest::newRow("email with code") << withCode
                                         << QJsonObject{{"username", "kasir"}, {"full_name", "Kasir Baru"},
                                                        {"email", "new@toko.id"}, {"otp", "998877"}};
    }
    void updateProfileBodies()
    {
        QFETCH(ProfileUpdate, update);
        QFETCH(QJsonObject, body);
        // The answer names a full name even for the avatar row, whose request sent null. Finding
        // "Kasir Baru" there afterwards shows that the local profile is taken from the server's
        // answer and not from what was sent.
        QJsonObject updated = testUserJson(7, QStringLiteral("kasir"));
        updated.insert("full_name", "Kasir Baru");
        f.server->on("PUT", "/api/users/{id}", StandInAnswer{200, updated});
        f.signIn();
        const auto result = QCoro::waitFor(f.repo().updateProfile(update));
        QVERIFY(result);
        QCOMPARE(result->fullName(), std::optional<QString>(QStringLiteral("Kasir Baru")));
        QCOMPARE(f.container->read(currentUserProvider)->fullName(), std::optional<QString>(QStringLiteral("Kasir Baru")));
        QVERIFY(f.prefs->string("cached_user_profile").contains("Kasir Baru"));
        // The id in the path is that of the signed-in user: signIn loads id 7, so the request has
        // to reach /api/users/7.
        const auto sent = f.server->requestsTo("PUT", "/api/users/7");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().jsonObject(), body);
    }

    // The back office stored the change but did not send the profile back: the save is done, and
    // the till shows the profile as the server now has it (or, when that cannot be read, as sent).
    void updateProfileTakenWithoutTheProfileBack_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<bool>("profileReadable");
        QTest::newRow("204, profile read again") << StandInAnswer{204} << true;
        QTest::newRow("message only, profile read again")
            << StandInAnswer{200, QJsonObject{{"message", "Profil diperbarui"}}} << true;
        QTest::newRow("empty 200, profile unreadable") << StandInAnswer{200} << false;
    }
    // The profile served by the GET and the update being sent hold the same name and email, so the
    // same checks fit both sources: the re-read profile in the first two rows, the sent values in
    // the last.
    void updateProfileTakenWithoutTheProfileBack()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(bool, profileReadable);
        f.signIn();
        f.server->on("PUT", "/api/users/{id}", answer);
        QJsonObject stored = testUserJson(7, QStringLiteral("kasir"));
        stored.insert("full_name", "Kasir Baru");
        stored.insert("email", "baru@toko.id");
        f.server->on(QStringLiteral("GET"), QStringLiteral("/api/auth/me"),
                     profileReadable ? StandInAnswer{200, stored} : StandInAnswer::error(500, "boom"));
        ProfileUpdate update;
        update.username = QStringLiteral("kasir");
        update.fullName = QStringLiteral("Kasir Baru");
        update.email = QStringLiteral("baru@toko.id");
        update.otp = QStringLiteral("123456");
        const auto result = QCoro::waitFor(f.repo().updateProfile(update));
        // The conditional keeps error() from being asked of a successful result while the failure
        // message is put together.
        QVERIFY2(result, qPrintable(result ? QString() : result.error()));
        QCOMPARE(result->fullName(), std::optional<QString>(QStringLiteral("Kasir Baru")));
        QCOMPARE(result->email(), std::optional<QString>(QStringLiteral("baru@toko.id")));
        // The update does not set an id, so in the unreadable row it has to be carried over from
        // the user who was already loaded.
        QCOMPARE(result->id(), 7);
        QCOMPARE(f.container->read(currentUserProvider)->fullName(), std::optional<QString>(QStringLiteral("Kasir Baru")));
        QVERIFY(f.prefs->string("cached_user_profile").contains("baru@toko.id"));
        // The one-time code is part of the request, not of the profile. This matters most where
        // the profile is rebuilt from the sent values, since the code must not slip into the
        // preferences with them.
        QVERIFY(!f.prefs->string("cached_user_profile").contains("123456"));
        // An answer without a profile must not lead to a second save; re-reading is done with a
        // GET.
        QCOMPARE(f.server->requestsTo("PUT", "/api/users/7").size(), 1);
    }

    // signIn is not called here, so there is no user id to build the path from, and the operation
    // has to stop with an error before sending.
    void updateProfileWithoutUserSendsNothing()
    {
        const auto result = QCoro::waitFor(f.repo().updateProfile(ProfileUpdate{}));
        QCOMPARE(result.error(), QStringLiteral("User not data found"));
        QVERIFY(f.server->requests().isEmpty());
    }

    void uploadAvatarShrinksAndSendsTheImageField()
    {
        QTemporaryDir dir;
        // Twice as wide as high and wider than the limit. Shrinking 1600 to 512 is a factor of
        // 0.32, and 800 times 0.32 gives the height of 256 checked below, so the proportions are
        // kept.
        QImage picture(1600, 800, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        // The space in the name is deliberate input: it has to come through into the file name of
        // the multipart section, where the extension changes from png to jpg because the picture
        // is encoded anew.
        const QString path = dir.filePath(QStringLiteral("foto profil.png"));
        QVERIFY(picture.save(path));
        f.server->on(kPost, "/api/upload", StandInAnswer{200, QJsonObject{{"url", "https://cdn/u/1.jpg"}}});
        const auto result = QCoro::waitFor(f.repo().uploadAvatar(path));
        QCOMPARE(result.value_or(QString()), QStringLiteral("https://cdn/u/1.jpg"));

        const RecordedRequest sent = f.server->requestsTo(kPost, "/api/upload").first();
        QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data"));
        QVERIFY(sent.body.contains(R"(name="image")"));
        QVERIFY(sent.body.contains(R"(filename="foto profil_optimized.jpg")"));
        // The part is a JPEG at most 512 pixels wide.
        const qsizetype start = sent.body.indexOf("\xFF\xD8");
        // The search is for the two bytes that open a JPEG. A result of -1 would mean no JPEG in
        // the body, and 0 would mean no multipart headers in front of it.
        QVERIFY(start > 0);
        QImage sentImage;
        // Everything from the marker to the end of the body is handed over, closing boundary
        // included; a JPEG marks its own end, so the trailing bytes do not disturb decoding.
        QVERIFY(sentImage.loadFromData(sent.body.mid(start), "JPEG"));
        QCOMPARE(sentImage.width(), 512);
        QCOMPARE(sentImage.height(), 256);

        // The shrunk copy goes once sent, whether the server took it or not; the picture stays.
        const QString copy = QDir::tempPath() + QStringLiteral("/foto profil_optimized.jpg");
        // The shrunk copy is looked for in the system's temporary directory, outside `dir`, so the
        // removal of `dir` at the end of the test would not take it away.
        QVERIFY(!QFile::exists(copy));
        // Repeats the upload with a refusal, to cover clean-up on the failure path and to show
        // that the server's text still reaches the caller.
        f.server->on(kPost, "/api/upload", StandInAnswer::error(500, QStringLiteral("disk full")));
        QCOMPARE(QCoro::waitFor(f.repo().uploadAvatar(path)).error(), QStringLiteral("disk full"));
        QVERIFY(!QFile::exists(copy));
        QVERIFY(QFile::exists(path));
    }

    // The file is found to be unreadable before the network is involved, so the request log must
    // stay empty.
    void uploadAvatarOfAMissingFileSendsNothing()
    {
        const auto result = QCoro::waitFor(f.repo().uploadAvatar(QStringLiteral("/nonexistent/x.png")));
        QVERIFY(!result);
        QVERIFY(f.server->requests().isEmpty());
    }

    void deleteAccountLogsOutOnlyOnSuccess()
    {
        // Opens the session through the repository because the checks below look into storage, and
        // f.signIn() would fill the providers alone.
        QCoro::waitFor(f.repo().handleAuthSuccess(QStringLiteral("a"), QStringLiteral("r")));
        f.server->on("DELETE", "/api/auth/me", StandInAnswer::error(400, "Masih ada transaksi"));
        auto result = QCoro::waitFor(f.repo().deleteAccount());
        QCOMPARE(result.error(), QStringLiteral("Masih ada transaksi"));
        // A refused deletion leaves the account in existence, so the user must stay signed in,
        // with both tokens still stored for the next start.
        QVERIFY(f.container->read(authTokenProvider));
        // The tokens (and the cached profile's key) stay.
        QVERIFY(f.storage->values().contains(QStringLiteral("auth_token")));
        QVERIFY(f.storage->values().contains(QStringLiteral("refresh_token")));
        QVERIFY(f.storage->values().contains(QStringLiteral("cached_profile_key")));

        f.server->on("DELETE", "/api/auth/me", StandInAnswer{200, QJsonObject{{"message", "deleted"}}});
        result = QCoro::waitFor(f.repo().deleteAccount());
        QVERIFY(result);
        QVERIFY(!f.container->read(authTokenProvider));
        // Empty storage covers the profile key as well as both tokens, so a successful deletion
        // leaves none of the entries checked above.
        QVERIFY(f.storage->values().isEmpty());
    }

    // The demo back office speaks the same paths and rules.
    void demoBackOfficeAccountJourney()
    {
        // From here on the demo data answers, and what one step changes is seen by the next. The
        // journey goes from password reset through login, profile change and deletion to a new
        // registration.
        DemoBackOffice* demo = f.server->enableDemoData();
        auto& repo = f.repo();
        QCOMPARE(QCoro::waitFor(repo.forgotPassword(QStringLiteral("nobody@x.id"))).error(),
                 QStringLiteral("Email tidak terdaftar"));
        // Asks for the reset before using a token. After RESET-2 is accepted, the password of
        // kasir is baru123, which the logins below depend on.
        QVERIFY(QCoro::waitFor(repo.forgotPassword(QStringLiteral("kasir@toko-demo.test"))));
        QCOMPARE(QCoro::waitFor(repo.resetPassword(QStringLiteral("WRONG"), QStringLiteral("baru123"))).error(),
                 QStringLiteral("Token tidak valid atau kedaluwarsa"));
        QVERIFY(QCoro::waitFor(repo.resetPassword(QStringLiteral("RESET-2"), QStringLiteral("baru123"))));

        // Set after the reset, so the first login below has the right password and fails purely
        // for want of the code; the second repeats it with the code and succeeds.
        demo->setTwoFactorCode(QStringLiteral("kasir"), QStringLiteral("654321"));
        QCOMPARE(QCoro::waitFor(repo.login(QStringLiteral("kasir"), QStringLiteral("baru123"))).error(),
                 QStringLiteral("2FA code required"));
        const auto signedIn = QCoro::waitFor(repo.login(QStringLiteral("kasir"), QStringLiteral("baru123"),
                                                        QStringLiteral("654321")));
        QVERIFY(signedIn);
        QCOMPARE(f.container->read(currentUserProvider)->username(), QStringLiteral("kasir"));

        // A password changed in the demo holds at the next sign-in.
        const HttpResult changed = QCoro::waitFor(f.container->read(dioProvider)->post(
            QStringLiteral("/auth/change-password"),
            QJsonObject{{"current_password", "baru123"}, {"new_password", "lebihbaru456"}}));
        // The change goes through the container's own HTTP client, within the session just opened,
        // and not through a repository method.
        QVERIFY(changed);
        // The code is correct in both attempts, so the old password is the sole reason for the
        // refusal. The login with the new password also leaves the session that the profile steps
        // need.
        QVERIFY(!QCoro::waitFor(repo.login(QStringLiteral("kasir"), QStringLiteral("baru123"), QStringLiteral("654321"))));
        QVERIFY(QCoro::waitFor(repo.login(QStringLiteral("kasir"), QStringLiteral("lebihbaru456"),
                                          QStringLiteral("654321"))));

        ProfileUpdate change;
        change.username = QStringLiteral("kasir");
        change.email = QStringLiteral("kasir.baru@toko-demo.test");
        // A new email address requires a code, and this attempt has none. The same update goes
        // through once a code has been requested and filled in, so the request has to come between
        // the two.
        QCOMPARE(QCoro::waitFor(repo.updateProfile(change)).error(), QStringLiteral("Kode verifikasi tidak valid"));
        QVERIFY(QCoro::waitFor(repo.requestChangeOTP()));
        change.otp = QStringLiteral("123456");
        const auto updated = QCoro::waitFor(repo.updateProfile(change));
        QVERIFY(updated);
        QCOMPARE(updated->email(), std::optional<QString>(QStringLiteral("kasir.baru@toko-demo.test")));

        QVERIFY(QCoro::waitFor(repo.acceptTerms()));
        // Last of the signed-in steps, because a successful deletion logs out; accepting the terms
        // after it would have no session to work with.
        QVERIFY(QCoro::waitFor(repo.deleteAccount()));
        QVERIFY(!f.container->read(authTokenProvider));

        RegisterRequest request;
        request.acceptedTerms = true;
        request.email = QStringLiteral("baru@toko.id");
        request.password = QStringLiteral("Rahasia1!");
        request.storeName = QStringLiteral("Toko Baru");
        request.username = QStringLiteral("owner");
        // The demo data already has a user called owner. The same request is sent again with just
        // the username changed, which shows that the name was the obstacle.
        QCOMPARE(QCoro::waitFor(repo.registerAccount(request)).error(), QStringLiteral("Username sudah digunakan"));
        request.username = QStringLiteral("tokobaru");
        QVERIFY(QCoro::waitFor(repo.registerAccount(request)));
        // Registration opened a session of its own: the deletion above had ended the previous one,
        // and no login was made in between.
        QCOMPARE(f.container->read(currentUserProvider)->username(), QStringLiteral("tokobaru"));

        // Works on a copy of the store, so the change takes effect in the demo when it is handed
        // back through setStore.
        QJsonObject inactive = demo->store();
        inactive.insert("is_active", false);
        demo->setStore(inactive);
        // The result is ignored here; the call is made for its side effect. Reading the profile
        // again is how the app learns that the store has been switched off, which then shows in
        // isStoreDisabledProvider.
        QCoro::waitFor(repo.getMe());
        QVERIFY(f.container->read(isStoreDisabledProvider));
    }
};

// The class with Q_OBJECT is defined in this source and not in a header, so its generated
// meta-object code is included after it; the test runner finds the slots through that meta-object.
QTEST_MAIN(TestAccountOperations)
#include "tst_account_operations.moc"
