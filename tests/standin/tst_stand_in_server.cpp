#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/network/http_client.h"
#include "support/demo_back_office.h"
#include "support/stand_in_server.h"

namespace {

// A client socket that keeps what it receives.
struct Peer {
    QWebSocket socket;
    QStringList received;

    // The lambda holds this Peer's address, so a Peer must stay where it was made. QWebSocket
    // cannot be copied, and so neither can a Peer.
    Peer() { QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& m) { received << m; }); }
    // True once the handshake is done, false if that takes more than 30 seconds. Without an
    // authorization value the header is left out and not sent empty.
    bool open(const QString& url, const QByteArray& authorization = {})
    {
        QNetworkRequest request{QUrl(url)};
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        socket.open(request);
        // Made after open, yet it misses nothing: the handshake finishes in the event loop, which
        // first runs inside wait.
        QSignalSpy connected(&socket, &QWebSocket::connected);
        return connected.wait(30000);
    }
};

// Runs an event loop until the task is done, so the tests can make their requests one after
// another in plain code.
HttpResult call(QCoro::Task<HttpResult> task)
{
    return QCoro::waitFor(task);
}

} // namespace

class TestStandInServer : public QObject {
    Q_OBJECT

private slots:
    void routes()
    {
        StandInServer server;
        QVERIFY(server.start());
        server.on("GET", "/api/products/{id}", [](const RecordedRequest& r) {
            return StandInAnswer{200, QJsonObject{{"id", r.param("id")}}};
        });
        // The path also fits the {id} route registered before it. The test expects the literal
        // route to win, whatever the order of registration.
        server.on("GET", "/api/products/search", StandInAnswer{200, QJsonObject{{"search", true}}});
        server.on("POST", "/api/orders", StandInAnswer{201});
        server.on("POST", "/api/orders", StandInAnswer{202});  // replaces the first
        // The client's paths leave out /api, which the base URL supplies, while the scripted
        // routes spell it out.
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));

        QCOMPARE(call(client.get("/products/42"))->data.toObject().value("id").toString(), QStringLiteral("42"));
        QVERIFY(call(client.get("/products/search"))->data.toObject().value("search").toBool());
        QCOMPARE(call(client.post("/orders", QJsonObject{}))->statusCode, 202);

        // DELETE goes to /orders, which is scripted for POST only, and GET goes to /unknown, which
        // has no route. Both must give the same 404 and body.
        for (const QString& method : {QStringLiteral("DELETE"), QStringLiteral("GET")}) {
            RequestOptions options;
            options.method = method;
            options.path = method == "GET" ? "/unknown" : "/orders";  // a wrong method, an unscripted path
            const HttpResult result = call(client.request(options));
            QVERIFY(!result.has_value());
            QCOMPARE(result.error().statusCode(), 404);
            QCOMPARE(result.error().response->data, QJsonValue(QJsonObject{{"error", "Not found"}}));
        }
        // Requests are matched by pattern and not by the route that answered: /products/42 and
        // /products/search both fit, hence 2.
        QCOMPARE(server.requestsTo("GET", "/api/products/{id}").size(), 2);
        // Two product reads, one order and the two unanswered requests make 5, so requests without
        // a route are recorded as well.
        QCOMPARE(server.requests().size(), 5);
    }

    void cfdMessagesReachOnlyTheOtherSocketsOfTheBranch()
    {
        StandInServer server;
        QVERIFY(server.start());
        const QString ws = QStringLiteral("ws://127.0.0.1:%1").arg(server.port());
        // Two sockets share a branch and a path; the other two differ from them in one respect
        // each, the branch or the path.
        Peer cashier, display, otherBranch, kitchen;
        QVERIFY(cashier.open(ws + "/ws/cfd?branch_id=1", "Bearer abc"));
        QVERIFY(display.open(ws + "/ws/cfd?branch_id=1"));
        QVERIFY(otherBranch.open(ws + "/ws/cfd?branch_id=2"));
        QVERIFY(kitchen.open(ws + "/ws/kitchen?branch_id=1"));
        QTRY_COMPARE(server.openSocketCount(), 4);

        const StandInSocket first = server.webSockets().first();
        QCOMPARE(first.path, QStringLiteral("/ws/cfd"));
        QCOMPARE(first.branchId(), QStringLiteral("1"));
        // The client sent the name as Authorization, so the lookup must not depend on letter case.
        QCOMPARE(first.header("authorization"), QStringLiteral("Bearer abc"));

        QSignalSpy seen(&server, &StandInServer::webSocketMessageReceived);
        cashier.socket.sendTextMessage(R"({"type":"cart_update","total":1000})");
        QTRY_COMPARE(display.received, QStringList({R"({"type":"cart_update","total":1000})"}));
        QCOMPARE(seen.size(), 1);

        // Frames arrive in order, so a marker sent after the relay proves nothing else came first.
        QCOMPARE(server.sendToSockets("/ws/cfd", {{"type", "marker"}}, QStringLiteral("2")), 1);
        QCOMPARE(server.sendToSockets("/ws/kitchen", {{"type", "marker"}}), 1);
        QCOMPARE(server.sendToSockets("/ws/cfd", {{"type", "marker"}}, QStringLiteral("1")), 2);
        QTRY_COMPARE(otherBranch.received, QStringList({R"({"type":"marker"})"}));
        QTRY_COMPARE(kitchen.received, QStringList({R"({"type":"marker"})"}));
        // The cashier sent the cart message, so a list holding only the marker shows that it was
        // not echoed to its sender.
        QTRY_COMPARE(cashier.received, QStringList({R"({"type":"marker"})"}));

        QSignalSpy closed(&server, &StandInServer::webSocketDisconnected);
        server.closeAllSockets();
        QTRY_COMPARE(closed.size(), 4);
        QCOMPARE(server.openSocketCount(), 0);
        // The server's count drops before the client has necessarily seen the close, so the
        // client's state is waited for separately.
        QTRY_COMPARE(display.socket.state(), QAbstractSocket::UnconnectedState);
    }

    // Follows one session in order: a refused and an accepted sign-in, a refresh, expiry, then a
    // second factor. The steps build on each other's tokens, so their order matters.
    void demoBackOffice()
    {
        StandInServer server;
        DemoBackOffice* demo = server.enableDemoData();
        QVERIFY(server.start());
        HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
        auto withBearer = [](const QString& token) {
            RequestOptions options;
            options.headers.set("Authorization", "Bearer " + token);
            return options;
        };

        // Health is served at the server's origin, outside /api, so the full address is given in
        // place of a path.
        QCOMPARE(call(client.get(server.origin() + "/health"))->data, QJsonValue(QJsonObject{{"status", "ok"}}));

        HttpResult refused = call(client.post("/auth/login", QJsonObject{{"username", "owner"}, {"password", "nope"}}));
        QCOMPARE(refused.error().statusCode(), 401);
        QCOMPARE(errorTextOf(refused.error(), {}), QStringLiteral("Invalid credentials"));

        const HttpResult login = call(client.post("/auth/login", QJsonObject{{"username", "owner"}, {"password", "owner123"}}));
        QVERIFY(login.has_value());
        const QJsonObject session = login->data.toObject();
        const QString token = session.value("token").toString();
        QVERIFY(!token.isEmpty() && session.value("refresh_token").isString());
        QCOMPARE(session.value("user").toObject().value("role").toString(), QStringLiteral("owner"));

        const HttpResult me = call(client.get("/auth/me", {}, withBearer(token)));
        QVERIFY(me.has_value());
        const QJsonObject user = me->data.toObject();
        QCOMPARE(user.value("username").toString(), QStringLiteral("owner"));
        QCOMPARE(user.value("store").toObject().value("name").toString(), QStringLiteral("Toko Demo"));
        QCOMPARE(user.value("store").toObject().value("system_type").toString(), QStringLiteral("retail"));
        QVERIFY(!user.value("store").toObject().value("address").toString().isEmpty());
        QCOMPARE(user.value("branch").toObject().value("id").toInt(), 1);
        // The same route without a token is refused, which shows that the answer above came from
        // the token.
        QCOMPARE(call(client.get("/auth/me")).error().statusCode(), 401);

        // Refresh rotates both tokens; the old refresh token is spent.
        const QJsonObject refreshBody{{"refresh_token", session.value("refresh_token")}};
        const HttpResult renewed = call(client.post("/auth/refresh", refreshBody));
        QVERIFY(renewed.has_value());
        const QString newToken = renewed->data.toObject().value("token").toString();
        QVERIFY(!newToken.isEmpty() && newToken != token);
        QVERIFY(call(client.get("/auth/me", {}, withBearer(newToken))).has_value());
        // Sends the very body that worked a moment ago, so the refusal can only come from the
        // token having been used.
        QCOMPARE(call(client.post("/auth/refresh", refreshBody)).error().statusCode(), 401);

        demo->expireAccessTokens();
        // The new token was accepted just before, so it is the expiry that ends it.
        QCOMPARE(call(client.get("/auth/me", {}, withBearer(newToken))).error().statusCode(), 401);

        demo->setTwoFactorCode("kasir", "654321");
        const QJsonObject kasir{{"username", "kasir"}, {"password", "kasir123"}};
        // The password is right here. The missing code alone stops the sign-in, with a text that
        // differs from that for a wrong password.
        QCOMPARE(errorTextOf(call(client.post("/auth/login", kasir)).error(), {}), QStringLiteral("2FA code required"));
        QJsonObject withCode = kasir;
        withCode.insert("totp_code", "654321");
        QVERIFY(call(client.post("/auth/login", withCode)).has_value());
    }
};

// The guiless main sets up a core application, which supplies the event loop the sockets need
// without a display.
QTEST_GUILESS_MAIN(TestStandInServer)
#include "tst_stand_in_server.moc"
