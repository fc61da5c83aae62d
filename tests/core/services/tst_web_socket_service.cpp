/*
 * Runs the WebSocket service against a local server, with a fake clock, connectivity and app
 * lifecycle supplied by a shared fixture. A test starts the fixture, signs in for a branch,
 * obtains the service and then moves one input at a time: the clock, the network, the lifecycle
 * state or the sign-in. Socket traffic is real and needs the event loop, so its effects are
 * awaited with the QTRY macros, while retry timers move only when a test advances the clock.
 * Results are read from the service's own state and from the sockets the server saw.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include "core/services/web_socket_service.h"
#include "support/sync_test_fixture.h"

namespace {

// Serves both to obtain the service and to count sockets on the server, so the two have to use the
// same path.
const QString kKitchen = QStringLiteral("/ws/kitchen");

// Gives an address where a connection is refused: it takes a free port, notes the number and
// closes it again, so no listener is left there.
QString closedBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Has to be read before close(), because a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

} // namespace

class TestWebSocketService : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // Returns false and does not assert, since a QVERIFY in here would leave only this helper;
    // callers wrap the call in QVERIFY. A base address points the service at a different server,
    // and a null branch signs in a user without one.
    bool start(const QString& base = {}, std::optional<qint64> branch = 12)
    {
        f = std::make_unique<SyncFixture>();
        if (!f->start(base))
            return false;
        f->signIn(QStringLiteral("kitchen"), branch);
        return true;
    }
    // The service belongs to the fixture's container, so the reference must not be used once the
    // fixture has been stopped and reset.
    WebSocketService& kitchen() { return *f->container->read(webSocketServiceProvider(kKitchen)); }
    int openSockets() const { return f->server->openSocketCount(kKitchen); }
    // Counts every socket accepted so far, including closed ones. After one drop and one reconnect
    // this is 2 while openSockets() is 1.
    int acceptedSockets() const { return int(f->server->webSockets().size()); }

private Q_SLOTS:
    void cleanup()
    {
        // The URL tests never create a fixture, so the pointer can be null here.
        if (f)
            f->stop();
        f.reset();
    }

    void theSocketUrlFollowsTheApiUrl_data()
    {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("socket");
        // The port is always written out, 443 for https and 80 for http when the API address names
        // none.
        QTest::newRow("https without port") << "https://api.example.id/api" << "/ws/kitchen"
                                            << "wss://api.example.id:443/ws/kitchen?branch_id=12";
        QTest::newRow("http on 8080") << "http://10.0.0.2:8080/api" << "/ws/cfd" << "ws://10.0.0.2:8080/ws/cfd?branch_id=12";
        QTest::newRow("http without port") << "http://pos.local/api/" << "/ws/cfd" << "ws://pos.local:80/ws/cfd?branch_id=12";
        // The whole API path is replaced: /v2/api disappears and the socket path starts at the
        // root of the host.
        QTest::newRow("https on 8443") << "https://h.id:8443/v2/api" << "/ws/kitchen"
                                       << "wss://h.id:8443/ws/kitchen?branch_id=12";
        // Without a host no socket address can be built, and the result is an empty URL.
        QTest::newRow("no host") << "/api" << "/ws/kitchen" << "";
    }
    void theSocketUrlFollowsTheApiUrl()
    {
        QFETCH(QString, api);
        QFETCH(QString, path);
        QFETCH(QString, socket);
        QCOMPARE(WebSocketService::socketUrl(QUrl(api), path, 12).toString(), socket);
    }

    // The branch in the query and the token on the handshake; every listener receives every
    // message that arrives while it listens.
    void connectsForTheBranchAndDeliversMessagesToEveryListener()
    {
        QVERIFY(start());
        WebSocketService& ws = kitchen();
        QTRY_VERIFY(ws.isOpen());
        QCOMPARE(openSockets(), 1);
        const StandInSocket socket = f->server->webSockets().first();
        QCOMPARE(socket.path, kKitchen);
        QCOMPARE(socket.branchId(), QStringLiteral("12"));
        QCOMPARE(socket.header(QStringLiteral("Authorization")), QStringLiteral("Bearer tok"));
        QCOMPARE(ws.attemptCount(), 0);

        QSignalSpy first(&ws, &WebSocketService::messageReceived);
        QSignalSpy second(&ws, &WebSocketService::messageReceived);
        f->server->sendToSockets(kKitchen, QJsonObject{{"type", "price_update"}, {"product_id", 4}});
        QTRY_COMPARE(first.count(), 1);
        // Needs no wait of its own: both spies hang on the same signal, so one emission reaches
        // both before the event loop returns.
        QCOMPARE(second.count(), 1);
        QCOMPARE(first.first().first().toJsonObject().value("product_id").toInt(), 4);

        // Joins after the first message and must see only the second one, 1 against 2 for the
        // first spy; earlier messages are not replayed.
        QSignalSpy late(&ws, &WebSocketService::messageReceived);
        f->server->sendToSockets(kKitchen, QJsonObject{{"type", "new_order"}});
        QTRY_COMPARE(late.count(), 1);
        QCOMPARE(first.count(), 2);

        // Attached before sending, so the frame cannot arrive unnoticed.
        QSignalSpy received(f->server.get(), &StandInServer::webSocketMessageReceived);
        ws.sendMessage(QJsonObject{{"type", "cart_clear"}});
        QVERIFY(received.wait(10000));
        // Argument 1 is the message text. It must match to the character, which pins the compact
        // JSON form without spaces.
        QCOMPARE(received.first().at(1).toString(), QStringLiteral(R"({"type":"cart_clear"})"));
    }

    // Binary frames and text that is not JSON are dropped; the connection stays.
    void onlyJsonFramesAreDelivered()
    {
        // A plain WebSocket server is used here because the test needs to send raw frames,
        // including binary and malformed ones.
        QWebSocketServer peer(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        connect(&peer, &QWebSocketServer::newConnection, this, [&peer] {
            QWebSocket* socket = peer.nextPendingConnection();
            socket->setParent(&peer); // handed over without an owner
            socket->sendBinaryMessage(QByteArray(R"({"type":"binary"})"));
            socket->sendTextMessage(QStringLiteral("not json"));
            socket->sendTextMessage(QStringLiteral("[1, 2]"));
            // Sent last on purpose: frames arrive in order, so once this object has been delivered
            // the three before it have been dealt with, and the counts below are final.
            socket->sendTextMessage(QStringLiteral(R"({"type":"last"})"));
        });
        QVERIFY(start(QStringLiteral("http://127.0.0.1:%1/api").arg(peer.serverPort())));
        WebSocketService& ws = kitchen();
        // Both spies are attached before the wait below lets events run, so no frame gets past
        // them.
        QSignalSpy objects(&ws, &WebSocketService::messageReceived);
        QSignalSpy values(&ws, &WebSocketService::valueReceived);
        QTRY_COMPARE(objects.count(), 1);
        QCOMPARE(objects.first().first().toJsonObject().value("type").toString(), QStringLiteral("last"));
        // The array and the object are both valid JSON values, which makes 2, but only the object
        // is also reported as a message.
        QCOMPARE(values.count(), 2);
        QVERIFY(ws.isOpen());
    }

    void withoutABranchItNeverConnects()
    {
        QVERIFY(start({}, std::nullopt));
        WebSocketService& ws = kitchen();
        QSignalSpy received(f->server.get(), &StandInServer::webSocketMessageReceived);
        ws.sendMessage(QJsonObject{{"type", "cart_update"}});
        // 120 s is twice the longest retry delay of 60 s, so a timer that had been started would
        // have fired by now.
        f->clock->advance(120 * 1000);
        QCoreApplication::processEvents();
        QVERIFY(!ws.isConnected());
        QVERIFY(!ws.hasPendingReconnect());
        QCOMPARE(acceptedSockets(), 0);
        QCOMPARE(received.count(), 0);
        // Connectivity is never asked about, so the missing branch has to stop the attempt before
        // the network check.
        QCOMPARE(f->connectivity->queryCount(), 0);
    }

    void offlineRetriesAfterThirtySecondsWithoutCounting()
    {
        // Built by hand and not through start(), because the network must already be offline when
        // the fixture starts.
        f = std::make_unique<SyncFixture>();
        f->connectivity->setKinds({ConnectionKind::None});
        QVERIFY(f->start());
        f->signIn(QStringLiteral("kitchen"), 12);
        WebSocketService& ws = kitchen();
        QTRY_VERIFY(ws.hasPendingReconnect());
        QCOMPARE(ws.pendingReconnectDelayMs(), 30000);
        // Being offline is not counted as a failed attempt, so it does not lengthen later delays.
        QCOMPARE(ws.attemptCount(), 0);
        f->connectivity->setKinds({ConnectionKind::Wifi});
        // 29999 ms and then 1 ms more pin the retry to exactly 30000 ms: no socket before that,
        // one after it.
        f->clock->advance(29999);
        QCOMPARE(acceptedSockets(), 0);
        f->clock->advance(1);
        QTRY_VERIFY(ws.isOpen());
    }

    // Attempts that never reach a handshake back off 5, 10, 20, 40, then 60 s.
    void aRefusingServerIsRetriedWithGrowingDelays()
    {
        QVERIFY(start(closedBaseUrl()));
        WebSocketService& ws = kitchen();
        // The delay doubles from 5 s; after 40 the next would be 80, which is capped at 60. The
        // second 60 shows that it stays there.
        for (const int seconds : {5, 10, 20, 40, 60, 60}) {
            QTRY_VERIFY(ws.hasPendingReconnect());
            QCOMPARE(ws.pendingReconnectDelayMs(), seconds * 1000);
            // One millisecond short of the delay the retry must still be pending, and the next
            // millisecond must use it up.
            f->clock->advance(seconds * 1000 - 1);
            QVERIFY(ws.hasPendingReconnect());
            f->clock->advance(1);
            // Read before events run again. The new attempt fails only later, during the wait at
            // the top of the loop, and then sets the next timer.
            QVERIFY(!ws.hasPendingReconnect());
        }
    }

    // A dropped connection is retried after 5 s; a completed handshake starts the count anew.
    void aDroppedConnectionReconnects()
    {
        QVERIFY(start());
        WebSocketService& ws = kitchen();
        QTRY_VERIFY(ws.isOpen());
        f->server->closeAllSockets();
        QTRY_VERIFY(ws.hasPendingReconnect());
        QCOMPARE(ws.pendingReconnectDelayMs(), 5000);
        // The drop counts as the first attempt, which is why the delay is the first step of the
        // series, 5 s.
        QCOMPARE(ws.attemptCount(), 1);
        f->clock->advance(5000);
        QTRY_VERIFY(ws.isOpen());
        QCOMPARE(ws.attemptCount(), 0);
        QCOMPARE(openSockets(), 1);
        QCOMPARE(acceptedSockets(), 2);
    }

    // Losing the focus keeps the socket (displays that are not focused still receive); hiding
    // closes it without a retry; resuming opens it at once.
    void onlyAHiddenOrPausedAppClosesTheSocket()
    {
        QVERIFY(start());
        WebSocketService& ws = kitchen();
        QTRY_VERIFY(ws.isOpen());
        f->lifecycle->setState(AppLifecycleState::Inactive);
        // Gives a close that had wrongly been started the chance to show before the socket is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(ws.isOpen());

        f->lifecycle->setState(AppLifecycleState::Hidden);
        // The service has to give up the connection within the state change itself, so there is no
        // wait here. The server learns of it over the network, so its count is awaited.
        QVERIFY(!ws.isConnected());
        QTRY_COMPARE(openSockets(), 0);
        QVERIFY(!ws.hasPendingReconnect());

        f->lifecycle->setState(AppLifecycleState::Resumed);
        QTRY_VERIFY(ws.isOpen());
        QCOMPARE(acceptedSockets(), 2);

        f->lifecycle->setState(AppLifecycleState::Paused);
        QTRY_COMPARE(openSockets(), 0);
        // Passes any retry delay, so a timer left over from before the pause would open a third
        // socket.
        f->clock->advance(120 * 1000);
        QCOMPARE(acceptedSockets(), 2);
    }

    void logOutClosesTheSocketAndSignInOpensIt()
    {
        QVERIFY(start());
        WebSocketService& ws = kitchen();
        QTRY_VERIFY(ws.isOpen());
        f->signOut();
        QTRY_COMPARE(openSockets(), 0);
        QVERIFY(!ws.hasPendingReconnect());
        // A different branch from the first sign-in, so the new socket shows whether its address
        // was built from the new session or from the old one.
        f->signIn(QStringLiteral("kitchen"), 14);
        QTRY_VERIFY(ws.isOpen());
        QCOMPARE(f->server->webSockets().last().branchId(), QStringLiteral("14"));
        QCOMPARE(openSockets(), 1);
    }

    void overlappingAttemptsOpenOneChannel()
    {
        QVERIFY(start());
        WebSocketService& ws = kitchen();
        // No events have run since the service was obtained, so this call and the lifecycle
        // changes below land while the first attempt is still under way.
        ws.connectToServer();
        f->lifecycle->setState(AppLifecycleState::Inactive);
        f->lifecycle->setState(AppLifecycleState::Resumed);
        ws.connectToServer();
        QTRY_VERIFY(ws.isOpen());
        // Now the socket is open, and a further call must leave it as it is.
        ws.connectToServer();
        QTRY_COMPARE(openSockets(), 1);
        QCOMPARE(acceptedSockets(), 1);
    }

    void aDisposedServiceEndsItsStreamAndStaysClosed()
    {
        QVERIFY(start());
        WebSocketService& ws = kitchen();
        QTRY_VERIFY(ws.isOpen());
        QSignalSpy ended(&ws, &WebSocketService::streamClosed);
        // The service is still called after this, so dispose() may close it but must not destroy
        // the object.
        ws.dispose();
        // Checked without waiting: the signal has to be emitted inside dispose(), and only once.
        QCOMPARE(ended.count(), 1);
        QTRY_COMPARE(openSockets(), 0);
        // From here on, each thing that could open a socket is tried in turn: a direct call, a
        // resume and the passing of time.
        ws.connectToServer();
        f->lifecycle->setState(AppLifecycleState::Inactive);
        f->lifecycle->setState(AppLifecycleState::Resumed);
        f->clock->advance(120 * 1000);
        QCoreApplication::processEvents();
        // Still only the socket from before dispose().
        QCOMPARE(acceptedSockets(), 1);
    }
};

// Runs with a QCoreApplication: sockets and timers need an event loop, but no window is created.
QTEST_GUILESS_MAIN(TestWebSocketService)
#include "tst_web_socket_service.moc"
