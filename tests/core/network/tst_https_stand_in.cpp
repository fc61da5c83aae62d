#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <memory>

#include "core/network/http_client.h"
#include "core/services/socket_channel.h"
#include "core/utils/clock.h"
#include "support/stand_in_server.h"

// The stand-in serving https and wss with its test certificate, as the start-up benchmark runs it,
// and the test build's means of trusting that certificate: the network plug-ins verify as always
// and trust it only when QUORVEL_TEST_CA_FILE names it.
class TestHttpsStandIn : public QObject {
    Q_OBJECT

private slots:
    void init() { setAppClock(std::make_shared<FakeClock>()); }
    void cleanup()
    {
        qunsetenv("QUORVEL_TEST_CA_FILE");
        setAppClock(nullptr);
    }

    void trustedOnlyWhenNamed()
    {
        StandInServer server;
        QVERIFY(server.useTls(StandInServer::testCertificateFile(), StandInServer::testKeyFile()));
        QVERIFY(server.start());
        QVERIFY2(server.apiBaseUrl().startsWith(QStringLiteral("https://127.0.0.1:")), qPrintable(server.apiBaseUrl()));
        server.on("GET", "/api/ping", StandInAnswer{200, QJsonObject{{"ok", true}}});

        // Not named: the certificate is refused, nothing reaches the stand-in.
        qunsetenv("QUORVEL_TEST_CA_FILE");
        {
            HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
            const HttpResult refused = QCoro::waitFor(client.get(QStringLiteral("/ping")));
            QVERIFY(!refused);
            QCOMPARE(refused.error().kind, HttpError::Kind::ConnectionError);
            QCOMPARE(refused.error().networkError, QNetworkReply::SslHandshakeFailedError);
            QVERIFY(server.requestsTo("GET", "/api/ping").isEmpty());
        }

        qputenv("QUORVEL_TEST_CA_FILE", StandInServer::testCertificateFile().toLocal8Bit());
        {
            HttpClient client(HttpClient::jsonOptions(server.apiBaseUrl()));
            const HttpResult answered = QCoro::waitFor(client.get(QStringLiteral("/ping")));
            QVERIFY2(answered, answered ? "" : qPrintable(answered.error().message));
            QCOMPARE(answered->statusCode, 200);
            QCOMPARE(answered->data.toObject().value(QStringLiteral("ok")).toBool(), true);
        }

        // The realtime channel over wss, on the same port.
        const QUrl socketUrl(QStringLiteral("wss://127.0.0.1:%1/ws/kitchen?branch_id=1").arg(server.port()));
        std::unique_ptr<SocketChannel> channel(createSocketChannel(socketUrl, nullptr));
        QSignalSpy connected(channel.get(), &SocketChannel::connected);
        QSignalSpy received(channel.get(), &SocketChannel::textMessageReceived);
        channel->open(socketUrl, {});
        QVERIFY(connected.wait(10000));
        QTRY_COMPARE(server.openSocketCount(QStringLiteral("/ws/kitchen")), 1);
        QCOMPARE(server.sendToSockets(QStringLiteral("/ws/kitchen"), QJsonObject{{"type", "price_update"}}), 1);
        QVERIFY(received.wait(10000));
        QVERIFY(received.first().first().toString().contains(QStringLiteral("price_update")));
        channel->abort();
    }
};

QTEST_GUILESS_MAIN(TestHttpsStandIn)
#include "tst_https_stand_in.moc"
