#include <QtTest>

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "core/network/auth_interceptor.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/providers/auth_providers.h"
#include "support/stand_in_server.h"

namespace {

// Holds removals while closed, as the OS key store answers later.
class Gate : public QObject {
    Q_OBJECT
public:
    bool closed = false;
    // The flag is cleared before the signal, so a removal started by a resumed waiter passes
    // straight through instead of waiting for a signal that has already gone out.
    void open()
    {
        closed = false;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// Counts removals so a test can tell how often the session was ended.
class CountingSecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(key); }
    QCoro::Task<> write(QString key, QString value) override { return inner.write(key, value); }
    // The sign-out is counted before the wait at the gate, so a test sees it begin while the
    // removal is still held. Counting one key keeps a sign-out that clears several keys at one.
    QCoro::Task<> remove(QString key) override
    {
        if (key == QLatin1String("auth_token"))
            ++logouts;
        // The await ends at the next emission of the signal, so with the gate open it must be
        // skipped or the removal would hang.
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        QCoro::Task<> removing = inner.remove(key);
        co_await std::move(removing);
    }
    MemorySecureStorage inner;
    Gate gate;
    int logouts = 0;
};

// The data tables hold plain strings; an empty one there means that no token is set.
std::optional<QString> optionalText(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The whole header must match, so a request without a token gets the 401 too. The echoed path lets
// a test tell whose answer a caller received.
StandInAnswer answerFor(const RecordedRequest& request, const QString& goodToken)
{
    if (request.header(QStringLiteral("Authorization")) == QStringLiteral("Bearer ") + goodToken)
        return StandInAnswer{200, QJsonObject{{QStringLiteral("path"), request.path}}};
    return StandInAnswer{401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Token expired")}}};
}

} // namespace

class TestAuthInterceptor : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInServer> server;
    // Shared with the container, so a test can read the counter and work the gate while the code
    // under test uses the same store.
    std::shared_ptr<CountingSecureStorage> storage;
    std::unique_ptr<ProviderContainer> container;

    // Builds a new store and container for the test and needs a started server, whose address goes
    // into the client. The tokens are set on the providers; a test that needs one in the key store
    // from the start writes it there itself.
    void startSession(const QString& token, std::optional<QString> refresh)
    {
        storage = std::make_shared<CountingSecureStorage>();
        auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(server->apiBaseUrl()));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStorageProvider.overrideWithValue(storage),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            dioProvider.overrideWith([this](Ref& ref) {
                auto c = std::make_shared<HttpClient>(HttpClient::jsonOptions(server->apiBaseUrl()));
                // Taken from the container, so that interceptor() below reaches the same object
                // the client uses and its queue can be watched.
                c->addInterceptor(ref.read(authInterceptorProvider));
                return c;
            }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(token));
        setState(*container, refreshTokenProvider, refresh);
    }

    // The references returned here and below belong to objects the container provides, so use them
    // before cleanup() resets it.
    HttpClient& dio() { return *container->read(dioProvider); }
    AuthInterceptor& interceptor() { return *container->read(authInterceptorProvider); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so the recorded requests
    // start from zero every time.
    void init()
    {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
    }
    void cleanup()
    {
        // The container goes before the server, so the client side is let go while the server it
        // talks to still exists.
        container.reset();
        server.reset();
    }

    // Request a starts the renewal, and b and c fail while it is under way and must wait for it.
    // Each step waits for the one before to show its effect, which makes the order of failure
    // certain.
    void concurrent401sShareOneRenewalAndReplayInOrder()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        for (const char* p : {"/api/a", "/api/b", "/api/c"})
            server->on(QStringLiteral("GET"), QString::fromLatin1(p),
                       [](const RecordedRequest& r) { return answerFor(r, QStringLiteral("new")); });
        // The answer is held back until releaseHeld(), which keeps the renewal open long enough
        // for b and c to queue up.
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::held(StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("new")},
                                                                        {QStringLiteral("refresh_token"), QStringLiteral("r2")}}}));

        QStringList started;
        // The observer sees the path as the caller gave it, "/a", while the server records
        // "/api/a". That is why the two lists below are spelled differently.
        interceptor().setReplayObserver([&started](const RequestOptions& r) { started << r.path; });

        auto a = dio().get(QStringLiteral("/a"));
        // Once the renewal has reached the server, a is known to be the request that started it;
        // sending b earlier could let b take that part.
        QTRY_COMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        auto b = dio().get(QStringLiteral("/b"));
        // The count covers the queued requests and not a, which is renewing: 1 after b and 2 after
        // c.
        QTRY_COMPARE(interceptor().pendingCount(), 1);
        auto c = dio().get(QStringLiteral("/c"));
        QTRY_COMPARE(interceptor().pendingCount(), 2);
        server->releaseHeld();

        const HttpResult ra = QCoro::waitFor(std::move(a));
        const HttpResult rb = QCoro::waitFor(std::move(b));
        const HttpResult rc = QCoro::waitFor(std::move(c));
        QVERIFY(ra && rb && rc);
        QCOMPARE(ra->data.toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/api/a"));
        QCOMPARE(rc->data.toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/api/c"));

        QCOMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        // The first attempts carried the old token, so the new one picks out the replays.
        QStringList replayOrder;
        for (const auto& r : server->requests())
            if (r.header(QStringLiteral("Authorization")) == QStringLiteral("Bearer new"))
                replayOrder << r.path;
        // The first replay ends before the queue runs, so it reaches the server first; the queued
        // ones start in the order in which they failed and then run side by side.
        QCOMPARE(replayOrder.size(), 3);
        QCOMPARE(replayOrder.first(), QStringLiteral("/api/a"));
        QCOMPARE(started, (QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
        QCOMPARE(rb->data.toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/api/b"));
        QCOMPARE(container->read(authTokenProvider), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(container->read(refreshTokenProvider), std::optional<QString>(QStringLiteral("r2")));
        QCOMPARE(QCoro::waitFor(storage->read(QStringLiteral("refresh_token"))), std::optional<QString>(QStringLiteral("r2")));
    }

    // A renewal answer may leave out the refresh token. The one in use must then survive in the
    // provider and in the key store, or the next renewal would have nothing to send.
    void renewalWithoutNewRefreshTokenKeepsTheOldOne()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        // Puts the old token in the store first, so the check at the end can tell a kept value
        // from one that was missing all along.
        QCoro::waitFor(storage->write(QStringLiteral("refresh_token"), QStringLiteral("r1")));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"),
                   [](const RecordedRequest& r) { return answerFor(r, QStringLiteral("new")); });
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("new")}}});
        QVERIFY(QCoro::waitFor(dio().get(QStringLiteral("/a"))));
        QCOMPARE(container->read(refreshTokenProvider), std::optional<QString>(QStringLiteral("r1")));
        QCOMPARE(QCoro::waitFor(storage->read(QStringLiteral("auth_token"))), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(QCoro::waitFor(storage->read(QStringLiteral("refresh_token"))), std::optional<QString>(QStringLiteral("r1")));
        const auto refresh = server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"));
        // The refresh token travels in the JSON body, and the expired bearer token must not go
        // along with it.
        QCOMPARE(refresh.first().json.toObject().value(QStringLiteral("refresh_token")).toString(), QStringLiteral("r1"));
        QVERIFY(!refresh.first().hasHeader(QStringLiteral("Authorization")));
    }

    // Two requests depend on one renewal that is refused. The session ends once, yet each caller
    // gets an error that names its own request, so neither is left waiting or handed the other's
    // failure.
    void refusedRenewalLogsOutOnceAndEveryRequestGetsItsOwnError()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        // These routes accept the token "new", which the refused renewal does not hand out, so
        // both requests keep failing.
        for (const char* p : {"/api/a", "/api/b"})
            server->on(QStringLiteral("GET"), QString::fromLatin1(p),
                       [](const RecordedRequest& r) { return answerFor(r, QStringLiteral("new")); });
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::held(StandInAnswer{401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Invalid refresh token")}}}));
        auto a = dio().get(QStringLiteral("/a"));
        QTRY_COMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        auto b = dio().get(QStringLiteral("/b"));
        QTRY_COMPARE(interceptor().pendingCount(), 1);
        server->releaseHeld();
        const HttpResult ra = QCoro::waitFor(std::move(a));
        const HttpResult rb = QCoro::waitFor(std::move(b));
        QVERIFY(!ra && !rb);
        QCOMPARE(ra.error().statusCode(), 401);
        QCOMPARE(ra.error().request.path, QStringLiteral("/a"));
        QCOMPARE(rb.error().request.path, QStringLiteral("/b"));
        QCOMPARE(storage->logouts, 1);
        QVERIFY(!container->read(authTokenProvider));
        QVERIFY(!container->read(refreshTokenProvider));
    }

    // The route refuses even the renewed token. A second renewal here could repeat without end, so
    // the replay's 401 goes to the caller: two requests to the route, one renewal. The session
    // stays, since the renewal itself succeeded.
    void replayFailingWith401IsNotRenewedAgain()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"),
                   StandInAnswer{401, QJsonObject{{QStringLiteral("error"), QStringLiteral("still no")}}});
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("new")}}});
        const HttpResult r = QCoro::waitFor(dio().get(QStringLiteral("/a")));
        QVERIFY(!r);
        QCOMPARE(r.error().statusCode(), 401);
        QCOMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        QCOMPARE(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/a")).size(), 2);
        QCOMPARE(storage->logouts, 0);
    }

    // The request that started the renewal is replayed and its replay fails (a 503 after the
    // back office took the write): the caller gets that failure, not the first 401, which would
    // read as a refusal of a write that may have been taken.
    void theRenewingRequestGetsItsReplaysOwnFailure()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        server->on(QStringLiteral("POST"), QStringLiteral("/api/orders"), [](const RecordedRequest& r) {
            if (r.header(QStringLiteral("Authorization")) == QStringLiteral("Bearer new"))
                return StandInAnswer::error(503, QStringLiteral("Service Unavailable"));
            return StandInAnswer{401, QJsonObject{{QStringLiteral("error"), QStringLiteral("Token expired")}}};
        });
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("new")}}});
        const HttpResult r = QCoro::waitFor(dio().post(QStringLiteral("/orders"), QJsonValue(QJsonObject{})));
        QVERIFY(!r);
        QCOMPARE(r.error().statusCode(), 503);
        // The first attempt and one replay: the 503 must not cause a third send, which could place
        // the order twice.
        QCOMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/orders")).size(), 2);
        QCOMPARE(storage->logouts, 0);
    }

    // The failing request sits in the middle of the queue, between a, which renews, and c. Both
    // neighbours must still succeed, which shows that one failed replay neither stops the queue
    // nor spreads its error.
    void aQueuedReplayThatFailsGetsItsOwnError()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"),
                   [](const RecordedRequest& r) { return answerFor(r, QStringLiteral("new")); });
        server->on(QStringLiteral("GET"), QStringLiteral("/api/b"), [](const RecordedRequest& r) {
            // The conflict comes with the new token, so it belongs to the replay; the first
            // attempt falls through to the usual 401.
            if (r.header(QStringLiteral("Authorization")) == QStringLiteral("Bearer new"))
                return StandInAnswer::error(409, QStringLiteral("b conflicts"));
            return answerFor(r, QStringLiteral("new"));
        });
        server->on(QStringLiteral("GET"), QStringLiteral("/api/c"),
                   [](const RecordedRequest& r) { return answerFor(r, QStringLiteral("new")); });
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::held(StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("new")}}}));

        auto a = dio().get(QStringLiteral("/a"));
        QTRY_COMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        auto b = dio().get(QStringLiteral("/b"));
        QTRY_COMPARE(interceptor().pendingCount(), 1);
        auto c = dio().get(QStringLiteral("/c"));
        QTRY_COMPARE(interceptor().pendingCount(), 2);
        server->releaseHeld();

        const HttpResult ra = QCoro::waitFor(std::move(a));
        const HttpResult rb = QCoro::waitFor(std::move(b));
        const HttpResult rc = QCoro::waitFor(std::move(c));
        QVERIFY(ra && rc);
        QVERIFY(!rb);
        QCOMPARE(rb.error().statusCode(), 409);
        QCOMPARE(errorTextOf(rb.error(), QString()), QStringLiteral("b conflicts"));
        QCOMPARE(rb.error().request.path, QStringLiteral("/b"));
        QCOMPARE(storage->logouts, 0);
    }

    // A multipart body gets a new boundary each time it is sent; the replay's header must name it.
    void anUploadReplayedAfterRenewalArrivesWhole()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        // The destructor deletes the directory with the file, so it has to outlive both sends of
        // the upload.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("logo_optimized.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("picture bytes");
        // Closing writes out the buffered bytes before the client reads the file by its path.
        file.close();

        server->on(QStringLiteral("POST"), QStringLiteral("/api/upload"), [](const RecordedRequest& r) {
            // The first send is refused before its body is looked at, so the checks below apply to
            // the replay.
            if (r.header(QStringLiteral("Authorization")) != QStringLiteral("Bearer new"))
                return StandInAnswer::error(401, QStringLiteral("Token expired"));
            // The boundary may arrive quoted. From boundary="x1" the first step leaves "x1" with
            // its quotes, and the next takes the text between them, x1.
            QString boundary = r.header(QStringLiteral("Content-Type")).section(QStringLiteral("boundary="), 1);
            if (boundary.startsWith(QLatin1Char('"')))
                boundary = boundary.mid(1).section(QLatin1Char('"'), 0, 0);
            // In a multipart body each part starts with two dashes and the boundary, and the end
            // has two more dashes: --x1 opens and --x1-- closes. A header naming the boundary of
            // the first send would match neither and end in the 400.
            const QByteArray delimiter = "--" + boundary.toLatin1();
            if (boundary.isEmpty() || !r.body.startsWith(delimiter + "\r\n") || !r.body.contains(delimiter + "--")
                || !r.body.contains("picture bytes"))
                return StandInAnswer::error(400, QStringLiteral("Malformed multipart body"));
            return StandInAnswer{200, QJsonObject{{QStringLiteral("url"), QStringLiteral("https://cdn/logo.jpg")}}};
        });
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("new")}}});

        MultipartForm form;
        form.files.append(MultipartFile{QStringLiteral("image"), path, QString(), QString()});
        const HttpResult r = QCoro::waitFor(dio().upload(QStringLiteral("/upload"), form));
        QVERIFY2(r, r ? "" : qPrintable(errorTextOf(r.error(), r.error().toString())));
        QCOMPARE(r->data.toObject().value(QStringLiteral("url")).toString(), QStringLiteral("https://cdn/logo.jpg"));
        QCOMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        QCOMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/upload")).size(), 2);
    }

    // With no refresh token there is nothing to renew with, so the 401 leads straight to one
    // sign-out and no renewal request.
    void a401WithoutRefreshTokenLogsOut()
    {
        startSession(QStringLiteral("old"), std::nullopt);
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"), StandInAnswer{401, QJsonObject{}});
        QVERIFY(!QCoro::waitFor(dio().get(QStringLiteral("/a"))));
        QCOMPARE(storage->logouts, 1);
        QVERIFY(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).isEmpty());
    }

    // Till A signs out while one of its requests is in flight; what comes next must not be ended,
    // nor renewed, by that request's late 401.
    void aLate401OfAnEarlierSessionLeavesTheCurrentOneAlone_data()
    {
        // In three rows the test sets nextToken and nextRefresh itself. In the renewed row they
        // are the expected outcome: the renewal answers with "renewed" and no refresh token, so rA
        // stays.
        QTest::addColumn<QString>("nextToken");
        QTest::addColumn<QString>("nextRefresh");
        QTest::addColumn<bool>("renewedHere");
        QTest::newRow("next user without refresh token") << QStringLiteral("B") << QString() << false;
        QTest::newRow("next user with refresh token") << QStringLiteral("B") << QStringLiteral("rB") << false;
        QTest::newRow("same user renewed meanwhile") << QStringLiteral("renewed") << QStringLiteral("rA") << true;
        QTest::newRow("nobody signed in since") << QString() << QString() << false;
    }
    // Request a leaves with token A and its 401 is held until the session has changed. The
    // interceptor then has to judge the 401 by the token the request was sent with, not by the one
    // that is current.
    void aLate401OfAnEarlierSessionLeavesTheCurrentOneAlone()
    {
        QFETCH(QString, nextToken);
        QFETCH(QString, nextRefresh);
        QFETCH(bool, renewedHere);
        startSession(QStringLiteral("A"), QStringLiteral("rA"));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"), [](const RecordedRequest& r) {
            const QString auth = r.header(QStringLiteral("Authorization"));
            if (auth == QStringLiteral("Bearer A"))
                return StandInAnswer::held(StandInAnswer::error(401, QStringLiteral("Token revoked")));
            return StandInAnswer{200, QJsonObject{{QStringLiteral("auth"), auth}}};
        });
        // Used in the renewed row: this 401 is not held, so b renews the session while a is still
        // waiting for its answer.
        server->on(QStringLiteral("GET"), QStringLiteral("/api/b"), [](const RecordedRequest& r) {
            if (r.header(QStringLiteral("Authorization")) == QStringLiteral("Bearer A"))
                return StandInAnswer::error(401, QStringLiteral("Token expired"));
            return StandInAnswer{200, QJsonObject{}};
        });
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("renewed")}}});

        auto a = dio().get(QStringLiteral("/a"));
        // The held answer proves that a has reached the server with token A, so changing the
        // tokens now can't alter what it carried.
        QTRY_COMPARE(server->heldCount(), 1);
        if (renewedHere) {
            // Another request of the same session renews it while the first is under way.
            QVERIFY(QCoro::waitFor(dio().get(QStringLiteral("/b"))));
        } else {
            setState(*container, authTokenProvider, optionalText(nextToken));
            setState(*container, refreshTokenProvider, optionalText(nextRefresh));
        }
        server->releaseHeld();
        const HttpResult r = QCoro::waitFor(std::move(a));

        if (renewedHere) {
            // Sent again once, with the renewed token of its own session.
            QVERIFY(r);
            QCOMPARE(r->data.toObject().value(QStringLiteral("auth")).toString(), QStringLiteral("Bearer renewed"));
            QCOMPARE(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/a")).size(), 2);
            // The one renewal is b's. The late 401 of a finds a newer token of its own session and
            // needs no second renewal.
            QCOMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        } else {
            // Another user's session never carries the earlier user's request.
            QVERIFY(!r);
            QCOMPARE(r.error().statusCode(), 401);
            QCOMPARE(server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/a")).size(), 1);
            QVERIFY(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).isEmpty());
        }
        // In all four rows the late 401 must end no session, even when nobody is signed in.
        QCOMPARE(storage->logouts, 0);
        QCOMPARE(container->read(authTokenProvider), optionalText(nextToken));
        QCOMPARE(container->read(refreshTokenProvider), optionalText(nextRefresh));
    }

    // A's renewal is refused after A has gone: the session signed in since is not A's to end.
    void aRefusedRenewalOfAnEndedSessionDoesNotSignOutTheNextOne_data()
    {
        QTest::addColumn<QString>("nextToken");
        QTest::newRow("next user signed in") << QStringLiteral("B");
        QTest::newRow("nobody signed in since") << QString();
    }
    // Here the renewal is held rather than the request, so the session changes between the start
    // of the renewal and its refusal. The caller still gets a 401, but the sign-out that normally
    // follows a refusal must not happen.
    void aRefusedRenewalOfAnEndedSessionDoesNotSignOutTheNextOne()
    {
        QFETCH(QString, nextToken);
        startSession(QStringLiteral("A"), QStringLiteral("rA"));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"), StandInAnswer::error(401, QStringLiteral("Token expired")));
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::held(StandInAnswer::error(401, QStringLiteral("Invalid refresh token"))));
        auto a = dio().get(QStringLiteral("/a"));
        QTRY_COMPARE(server->heldCount(), 1);
        setState(*container, authTokenProvider, optionalText(nextToken));
        // The next session has no refresh token in either row, so the refused one can't be
        // mistaken for its own.
        setState(*container, refreshTokenProvider, std::optional<QString>{});
        server->releaseHeld();
        const HttpResult r = QCoro::waitFor(std::move(a));
        QVERIFY(!r);
        QCOMPARE(r.error().statusCode(), 401);
        QCOMPARE(storage->logouts, 0);
        QCOMPARE(container->read(authTokenProvider), optionalText(nextToken));
    }

    // The key store answers late: a second 401 of the same session that arrives while its sign-out
    // is still clearing the tokens neither signs out again nor renews with the refused token.
    void a401WhileItsSessionIsBeingEndedEndsItOnce_data()
    {
        QTest::addColumn<QString>("refresh");
        QTest::newRow("no refresh token") << QString();
        QTest::newRow("renewal refused") << QStringLiteral("r1");
    }
    void a401WhileItsSessionIsBeingEndedEndsItOnce()
    {
        QFETCH(QString, refresh);
        startSession(QStringLiteral("old"), optionalText(refresh));
        for (const char* p : {"/api/a", "/api/b"})
            server->on(QStringLiteral("GET"), QString::fromLatin1(p), StandInAnswer::error(401, QStringLiteral("Token expired")));
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::error(401, QStringLiteral("Invalid refresh token")));
        const auto renewals = [this] {
            return server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size();
        };
        // Closed before the first request, so the sign-out that request causes gets stuck while
        // removing the token.
        storage->gate.closed = true;

        auto a = dio().get(QStringLiteral("/a"));
        // The counter rises before the gate, so 1 means that the sign-out has begun and its
        // removal is still held.
        QTRY_COMPARE(storage->logouts, 1);
        QCOMPARE(renewals(), refresh.isEmpty() ? 0 : 1);
        auto b = dio().get(QStringLiteral("/b"));
        // Request b has to finish while the gate is still closed. The other two conditions end the
        // wait early if a second sign-out or renewal starts, and the counts below then report it
        // instead of a timeout.
        QTRY_VERIFY(b.isReady() || storage->logouts > 1 || renewals() > 1);
        // Lets the held removal finish; without it the store would keep the sign-out waiting.
        storage->gate.open();

        const HttpResult ra = QCoro::waitFor(std::move(a));
        const HttpResult rb = QCoro::waitFor(std::move(b));
        QVERIFY(!ra && !rb);
        QCOMPARE(ra.error().statusCode(), 401);
        QCOMPARE(rb.error().statusCode(), 401);
        QCOMPARE(rb.error().request.path, QStringLiteral("/b"));
        QCOMPARE(storage->logouts, 1);
        QCOMPARE(renewals(), refresh.isEmpty() ? 0 : 1);
        QVERIFY(!container->read(authTokenProvider));
    }

    // Signed out, a refused sign-in carries no token: it still ends the session as before.
    void a401OnARequestSentWithoutTokenStillSignsOut()
    {
        // The helper needs a token, so it gets one that is cleared on the next line before
        // anything is sent.
        startSession(QStringLiteral("unused"), std::nullopt);
        setState(*container, authTokenProvider, std::optional<QString>{});
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                   StandInAnswer::error(401, QStringLiteral("Invalid credentials")));
        const HttpResult r = QCoro::waitFor(dio().post(QStringLiteral("/auth/login"), QJsonValue(QJsonObject{})));
        QVERIFY(!r);
        QCOMPARE(r.error().statusCode(), 401);
        QVERIFY(!server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/login")).first().hasHeader(QStringLiteral("Authorization")));
        QCOMPARE(storage->logouts, 1);
    }

    // A refused renewal ends the session; whatever screens ask afterwards for what only a session
    // may see ends unsent (no 401s, no second sign-out), while signing in again still goes out.
    void afterARefusedRenewalOnlySigningInGoesOut_data()
    {
        // The last column says whether the request may leave while signed out. The paths vary on
        // purpose in form, with no leading slash or with a trailing one, and the outcome must not
        // depend on that.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sent");
        QTest::newRow("trial balance") << "GET" << "/accounting/trial-balance" << false;
        QTest::newRow("categories") << "GET" << "categories" << false;
        QTest::newRow("branches") << "GET" << "/branches/" << false;
        QTest::newRow("profile") << "GET" << "/auth/me" << false;
        QTest::newRow("a write") << "POST" << "/orders" << false;
        QTest::newRow("sign-in") << "POST" << "/auth/login" << true;
        QTest::newRow("Google sign-in") << "POST" << "/auth/google" << true;
        QTest::newRow("registration") << "POST" << "/auth/register" << true;
        QTest::newRow("password reset request") << "POST" << "/auth/forgot-password" << true;
        QTest::newRow("password reset") << "POST" << "/auth/reset-password" << true;
    }
    // First a refused renewal ends the session, then the row's request is sent twice: once signed
    // out and once with a new token.
    void afterARefusedRenewalOnlySigningInGoesOut()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(bool, sent);
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"), StandInAnswer::error(401, QStringLiteral("Token expired")));
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::error(401, QStringLiteral("Invalid refresh token")));
        QVERIFY(!QCoro::waitFor(dio().get(QStringLiteral("/a"))));
        QVERIFY(!container->read(authTokenProvider));
        QCOMPARE(storage->logouts, 1);
        // Already includes the request to /a and its refused renewal, so the later checks count
        // from here.
        const int before = server->requests().size();

        RequestOptions options;
        options.method = method;
        options.path = path;
        const HttpResult r = QCoro::waitFor(dio().request(options));
        // Both kinds of row fail: a request that goes out meets no route, and one that is stopped
        // ends as cancelled. The request count tells them apart.
        QVERIFY(!r);
        QCOMPARE(server->requests().size(), before + (sent ? 1 : 0));
        if (sent) {
            QCOMPARE(r.error().statusCode(), 404);  // the stand-in knows no such route here
        } else {
            QCOMPARE(r.error().kind, HttpError::Kind::Cancel);
            QVERIFY(!r.error().message.isEmpty());
        }
        QCOMPARE(storage->logouts, 1);
        // Signed in again, the same request goes out with the new token.
        setState(*container, authTokenProvider, std::optional<QString>(QStringLiteral("fresh")));
        // The result doesn't matter, as the route is still unknown. A row that was sent before now
        // stands at two requests more than the start, a stopped one at one more.
        QCoro::waitFor(dio().request(options));
        QCOMPARE(server->requests().size(), before + (sent ? 2 : 1));
        QCOMPARE(server->requests().last().header(QStringLiteral("Authorization")), QStringLiteral("Bearer fresh"));
    }

    void storeGate_data()
    {
        // The store counts as disabled when three things hold together: status 403, a JSON object
        // as the body, and an error text that contains the phrase in exactly this letter case.
        // Each false row breaks one of them.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("raised");
        QTest::newRow("inactive") << QByteArray(R"({"error":"Store is inactive"})") << 403 << true;
        QTest::newRow("inactive inside a longer text") << QByteArray(R"({"error":"Access denied: Store is inactive."})") << 403 << true;
        QTest::newRow("other letter case") << QByteArray(R"({"error":"store is inactive"})") << 403 << false;
        QTest::newRow("other text") << QByteArray(R"({"error":"Forbidden"})") << 403 << false;
        QTest::newRow("not an object") << QByteArray(R"(["Store is inactive"])") << 403 << false;
        QTest::newRow("plain text body") << QByteArray("Store is inactive") << 403 << false;
        QTest::newRow("other status") << QByteArray(R"({"error":"Store is inactive"})") << 400 << false;
    }
    void storeGate()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, raised);
        startSession(QStringLiteral("t"), QStringLiteral("r"));
        // The body is sent byte for byte, which allows a JSON array or text that is no JSON at all
        // under a JSON content type.
        server->on(QStringLiteral("GET"), QStringLiteral("/api/x"), StandInAnswer::raw(status, body, "application/json"));
        const HttpResult r = QCoro::waitFor(dio().get(QStringLiteral("/x")));
        QVERIFY(!r);
        QCOMPARE(r.error().statusCode(), status);
        QCOMPARE(container->read(isStoreDisabledProvider), raised);
    }

    void bearerIsAddedUnlessTheCallerSetOne()
    {
        startSession(QStringLiteral("tok"), std::nullopt);
        server->on(QStringLiteral("GET"), QStringLiteral("/api/x"), StandInAnswer{200, QJsonObject{}});
        QVERIFY(QCoro::waitFor(dio().get(QStringLiteral("/x"))));
        RequestOptions own;
        // Header names ignore case in HTTP, so the lower-case name must count as the caller's own
        // token and keep the session's token off the request.
        own.headers.set(QStringLiteral("authorization"), QStringLiteral("Bearer mine"));
        QVERIFY(QCoro::waitFor(dio().get(QStringLiteral("/x"), {}, own)));
        // The two requests ran one after the other, so index 0 is the one with the session's token
        // and index 1 the caller's.
        const auto seen = server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/x"));
        QCOMPARE(seen.at(0).header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok"));
        QCOMPARE(seen.at(1).header(QStringLiteral("Authorization")), QStringLiteral("Bearer mine"));
    }
};

// The include that follows is needed because classes with Q_OBJECT are declared in this source
// file, and their generated code has to be compiled with it.
QTEST_MAIN(TestAuthInterceptor)
#include "tst_auth_interceptor.moc"
