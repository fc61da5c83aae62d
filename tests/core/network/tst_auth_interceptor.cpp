#include <QtTest>

#include <QJsonObject>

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

// Counts removals so a test can tell how often the session was ended.
class CountingSecureStorage final : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(key); }
    QCoro::Task<> write(QString key, QString value) override { return inner.write(key, value); }
    QCoro::Task<> remove(QString key) override
    {
        if (key == QLatin1String("auth_token"))
            ++logouts;
        return inner.remove(key);
    }
    MemorySecureStorage inner;
    int logouts = 0;
};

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
    std::shared_ptr<CountingSecureStorage> storage;
    std::unique_ptr<ProviderContainer> container;

    void startSession(const QString& token, std::optional<QString> refresh)
    {
        storage = std::make_shared<CountingSecureStorage>();
        auto client = std::make_shared<HttpClient>(HttpClient::jsonOptions(server->apiBaseUrl()));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStorageProvider.overrideWithValue(storage),
            preferencesProvider.overrideWithValue(std::make_shared<MemoryPreferences>()),
            dioProvider.overrideWith([this](Ref& ref) {
                auto c = std::make_shared<HttpClient>(HttpClient::jsonOptions(server->apiBaseUrl()));
                c->addInterceptor(ref.read(authInterceptorProvider));
                return c;
            }),
        });
        setState(*container, authTokenProvider, std::optional<QString>(token));
        setState(*container, refreshTokenProvider, refresh);
    }

    HttpClient& dio() { return *container->read(dioProvider); }
    AuthInterceptor& interceptor() { return *container->read(authInterceptorProvider); }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
    }
    void cleanup()
    {
        container.reset();
        server.reset();
    }

    void concurrent401sShareOneRenewalAndReplayInOrder()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
        for (const char* p : {"/api/a", "/api/b", "/api/c"})
            server->on(QStringLiteral("GET"), QString::fromLatin1(p),
                       [](const RecordedRequest& r) { return answerFor(r, QStringLiteral("new")); });
        server->on(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                   StandInAnswer::held(StandInAnswer{200, QJsonObject{{QStringLiteral("token"), QStringLiteral("new")},
                                                                        {QStringLiteral("refresh_token"), QStringLiteral("r2")}}}));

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
        QVERIFY(ra && rb && rc);
        QCOMPARE(ra->data.toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/api/a"));
        QCOMPARE(rc->data.toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/api/c"));

        QCOMPARE(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).size(), 1);
        QStringList replayOrder;
        for (const auto& r : server->requests())
            if (r.header(QStringLiteral("Authorization")) == QStringLiteral("Bearer new"))
                replayOrder << r.path;
        QCOMPARE(replayOrder.size(), 3);
        QCOMPARE(replayOrder.first(), QStringLiteral("/api/a"));
        QCOMPARE(container->read(authTokenProvider), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(container->read(refreshTokenProvider), std::optional<QString>(QStringLiteral("r2")));
        QCOMPARE(QCoro::waitFor(storage->read(QStringLiteral("refresh_token"))), std::optional<QString>(QStringLiteral("r2")));
    }

    void renewalWithoutNewRefreshTokenKeepsTheOldOne()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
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
        QCOMPARE(refresh.first().json.toObject().value(QStringLiteral("refresh_token")).toString(), QStringLiteral("r1"));
        QVERIFY(!refresh.first().hasHeader(QStringLiteral("Authorization")));
    }

    void refusedRenewalLogsOutOnceAndEveryRequestGetsItsOwnError()
    {
        startSession(QStringLiteral("old"), QStringLiteral("r1"));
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

    void a401WithoutRefreshTokenLogsOut()
    {
        startSession(QStringLiteral("old"), std::nullopt);
        server->on(QStringLiteral("GET"), QStringLiteral("/api/a"), StandInAnswer{401, QJsonObject{}});
        QVERIFY(!QCoro::waitFor(dio().get(QStringLiteral("/a"))));
        QCOMPARE(storage->logouts, 1);
        QVERIFY(server->requestsTo(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh")).isEmpty());
    }

    void storeGate_data()
    {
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
        own.headers.set(QStringLiteral("authorization"), QStringLiteral("Bearer mine"));
        QVERIFY(QCoro::waitFor(dio().get(QStringLiteral("/x"), {}, own)));
        const auto seen = server->requestsTo(QStringLiteral("GET"), QStringLiteral("/api/x"));
        QCOMPARE(seen.at(0).header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok"));
        QCOMPARE(seen.at(1).header(QStringLiteral("Authorization")), QStringLiteral("Bearer mine"));
    }
};

QTEST_MAIN(TestAuthInterceptor)
#include "tst_auth_interceptor.moc"
