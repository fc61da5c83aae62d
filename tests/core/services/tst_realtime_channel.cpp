// The realtime channel against servers that misbehave: each must end the channel within its bound
// of time and memory, and the service must retry with its back-off.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include "core/services/realtime_channel.h"
#include "core/services/web_socket_service.h"
#include "support/hostile_socket_peer.h"
#include "support/pool_held.h"
#include "support/sync_test_fixture.h"

namespace {

const QString kKitchen = QStringLiteral("/ws/kitchen");
constexpr qint64 kMB = 1024 * 1024;

} // namespace

class TestRealtimeChannel : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    std::unique_ptr<HostileSocketPeer> peer;

    // The kitchen socket of a signed-in user on branch 12, toward the peer (or the stand-in).
    WebSocketService& kitchen(bool towardPeer = true, bool secure = false)
    {
        f = std::make_unique<SyncFixture>();
        QString base = towardPeer ? peer->apiBaseUrl() : QString();
        if (secure)
            base.replace(QStringLiteral("http:"), QStringLiteral("https:"));
        const bool started = f->start(base);
        Q_ASSERT(started);
        f->signIn(QStringLiteral("kitchen"), 12);
        return *f->container->read(webSocketServiceProvider(kKitchen));
    }

private Q_SLOTS:
    void init() { peer = std::make_unique<HostileSocketPeer>(); }
    void cleanup()
    {
        if (f)
            f->stop();
        f.reset();
        peer.reset();
    }

    // A server that takes the connection and never completes the handshake (silent, or one byte
    // a second; over TLS, a server that never answers its handshake) is left after 10 s; the
    // channel never counts as connected, so the retries back off as for a server out of reach.
    void aHandshakeThatNeverCompletesEndsAfterTenSeconds_data()
    {
        QTest::addColumn<HostileSocketPeer::Handshake>("handshake");
        QTest::addColumn<bool>("secure");
        QTest::newRow("never answers") << HostileSocketPeer::Handshake::Never << false;
        QTest::newRow("one byte a second") << HostileSocketPeer::Handshake::OneByteAtATime << false;
        QTest::newRow("wss, TLS never answered") << HostileSocketPeer::Handshake::Never << true;
    }
    void aHandshakeThatNeverCompletesEndsAfterTenSeconds()
    {
        QFETCH(HostileSocketPeer::Handshake, handshake);
        QFETCH(bool, secure);
        peer->handshake = handshake;
        WebSocketService& ws = kitchen(true, secure);
        QSignalSpy opened(&ws, &WebSocketService::opened);
        QSignalSpy closed(&ws, &WebSocketService::closed);
        QElapsedTimer elapsed;
        elapsed.start();
        int attempt = 1;
        for (const int retrySeconds : {5, 10, 20}) {
            QTRY_VERIFY(peer->connections() == attempt && (secure || peer->requestSeen()));
            for (int second = 0; second < 10; ++second) {
                ws.sendMessage(QJsonObject{{"type", "cart_clear"}}); // not connected: dropped
                peer->sendNextByte();
                QCoreApplication::processEvents();
                f->clock->advance(second < 9 ? 1000 : 999);
            }
            QVERIFY(!ws.isConnected());
            QVERIFY(!ws.isOpen());
            QVERIFY(!ws.hasPendingReconnect());
            QCOMPARE(closed.count(), attempt - 1);
            f->clock->advance(1);
            QCOMPARE(closed.count(), attempt);
            QVERIFY(ws.hasPendingReconnect());
            QCOMPARE(ws.pendingReconnectDelayMs(), retrySeconds * 1000);
            QTRY_VERIFY(peer->clientGone());
            f->clock->advance(retrySeconds * 1000);
            ++attempt;
        }
        QCOMPARE(opened.count(), 0);
        QVERIFY(peer->framesFromClient().isEmpty());
        QVERIFY2(elapsed.elapsed() < 10000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // Once open, the channel pings every 30 s and ends when nothing arrived for 75 s: a half-open
    // connection is noticed and retried after 5 s.
    void aSilentServerIsLeftAfterSeventyFiveSeconds()
    {
        WebSocketService& ws = kitchen();
        QTRY_VERIFY(ws.isConnected());
        QSignalSpy closed(&ws, &WebSocketService::closed);
        f->clock->advance(29999);
        QCoreApplication::processEvents();
        QCOMPARE(peer->pingsFromClient(), 0);
        f->clock->advance(1);
        QTRY_COMPARE(peer->pingsFromClient(), 1);
        f->clock->advance(30000);
        QTRY_COMPARE(peer->pingsFromClient(), 2);
        f->clock->advance(14999);
        QVERIFY(ws.isConnected());
        QCOMPARE(closed.count(), 0);
        f->clock->advance(1);
        QVERIFY(!ws.isConnected());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(ws.pendingReconnectDelayMs(), 5000);
        QTRY_VERIFY(peer->clientGone());
        f->clock->advance(5000);
        QTRY_COMPARE(peer->connections(), 2);
        QTRY_VERIFY(ws.isConnected());
    }

    // A server that speaks now and then keeps its one channel for good.
    void aServerThatSpeaksKeepsItsChannel()
    {
        WebSocketService& ws = kitchen(false);
        QTRY_VERIFY(ws.isConnected());
        QSignalSpy messages(&ws, &WebSocketService::messageReceived);
        for (int minute = 1; minute <= 10; ++minute) {
            f->clock->advance(60000);
            QVERIFY(ws.isConnected());
            f->server->sendToSockets(kKitchen, QJsonObject{{"type", "update_order"}});
            QTRY_COMPARE(messages.count(), minute);
        }
        QCOMPARE(f->server->webSockets().size(), 1);
    }

    // A server that floods pings and reads nothing: the pongs stay under the write bound, then
    // the channel ends; time and memory stay small.
    void aPingFloodEndsTheChannel()
    {
        peer->then = HostileSocketPeer::Then::FloodPings;
        WebSocketService& ws = kitchen();
        // Watched from the start: in an optimised build the flood can end the channel before a
        // poll would see it open.
        QSignalSpy opened(&ws, &WebSocketService::opened);
        QSignalSpy closed(&ws, &WebSocketService::closed);
        QTRY_COMPARE(opened.count(), 1);
        resetPeakResidentMemory();
        const qint64 before = peakResidentMemory();
        QElapsedTimer elapsed;
        elapsed.start();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
        QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!ws.isConnected());
        QCOMPARE(ws.pendingReconnectDelayMs(), 5000);
        QTRY_VERIFY(peer->clientGone());
        QVERIFY2(peer->bytesSent() < 64 * kMB, qPrintable(QString::number(peer->bytesSent())));
        const qint64 growth = peakResidentMemory() - before;
        qInfo("ping flood: ended after %lld ms, the peer sent %lld bytes, peak memory grew %lld bytes",
              elapsed.elapsed(), peer->bytesSent(), growth);
        QVERIFY2(growth < 64 * kMB + freedMemoryHeldBack(), qPrintable(QString::number(growth)));
    }

    // A message over 16 MB, in one frame or in many, ends the channel while it is still coming:
    // the server gets little of it out, the till's memory stays small. One under the cap arrives.
    void aMessageOverTheCapEndsTheChannel_data()
    {
        QTest::addColumn<qint64>("messageBytes");
        QTest::addColumn<qint64>("frameBytes");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("200 MB in one frame") << 200 * kMB << qint64(0) << false;
        QTest::newRow("200 MB in 1 MB frames") << 200 * kMB << kMB << false;
        QTest::newRow("17 MB in 64 KB frames") << 17 * kMB << 64 * 1024LL << false;
        QTest::newRow("12 MB in 1 MB frames") << 12 * kMB << kMB << true;
    }
    void aMessageOverTheCapEndsTheChannel()
    {
        QFETCH(qint64, messageBytes);
        QFETCH(qint64, frameBytes);
        QFETCH(bool, delivered);
        peer->then = HostileSocketPeer::Then::HugeMessage;
        peer->hugeMessageBytes = messageBytes;
        peer->hugeFrameBytes = frameBytes;
        WebSocketService& ws = kitchen();
        QSignalSpy values(&ws, &WebSocketService::valueReceived);
        QSignalSpy closed(&ws, &WebSocketService::closed);
        resetPeakResidentMemory();
        const qint64 before = peakResidentMemory();
        QElapsedTimer elapsed;
        elapsed.start();
        if (delivered) {
            QTRY_COMPARE_WITH_TIMEOUT(values.count(), 1, 30000);
            QCOMPARE(values.first().first().toJsonValue().toArray().first().toString().size(), messageBytes - 4);
            QVERIFY(ws.isConnected());
            QCOMPARE(closed.count(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
            QCOMPARE(values.count(), 0);
            QVERIFY(!ws.isConnected());
            QCOMPARE(ws.pendingReconnectDelayMs(), 5000);
            QTRY_VERIFY(peer->clientGone());
            QVERIFY2(peer->bytesSent() < 48 * kMB, qPrintable(QString::number(peer->bytesSent())));
        }
        QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
        const qint64 growth = peakResidentMemory() - before;
        qInfo("%s: %lld ms, the peer sent %lld bytes, peak memory grew %lld bytes", QTest::currentDataTag(),
              elapsed.elapsed(), peer->bytesSent(), growth);
        QVERIFY2(growth < 160 * kMB + freedMemoryHeldBack(), qPrintable(QString::number(growth)));
    }

    // A message that never ends, a first frame then empty continuations as fast as the client
    // takes them, keeps bytes coming, so the idle end never fires: its frame bound ends the
    // channel at once, the UI thread held only briefly, and the service retries.
    void aMessageThatNeverEndsEndsTheChannel()
    {
        peer->then = HostileSocketPeer::Then::EndlessMessage;
        WebSocketService& ws = kitchen();
        QSignalSpy opened(&ws, &WebSocketService::opened);
        QSignalSpy values(&ws, &WebSocketService::valueReceived);
        QSignalSpy closed(&ws, &WebSocketService::closed);
        QTRY_COMPARE(opened.count(), 1);
        QElapsedTimer elapsed;
        elapsed.start();
        LongestTurn turns;
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 30000);
        qInfo("endless message: ended after %lld ms, the peer sent %lld bytes, longest turn %lld ms", elapsed.elapsed(),
              peer->bytesSent(), turns.ms());
        QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
        QCOMPARE(values.count(), 0);
        QVERIFY(!ws.isConnected());
        QCOMPARE(ws.pendingReconnectDelayMs(), 5000);
        QTRY_VERIFY(peer->clientGone());
    }

    // The same message sent slowly, an empty continuation every 10 s, ends the channel 60 s after
    // its first frame; each frame counts as life, so silence would not.
    void aMessageStillIncompleteAfterAMinuteEndsTheChannel()
    {
        WebSocketService& ws = kitchen();
        QSignalSpy closed(&ws, &WebSocketService::closed);
        QTRY_VERIFY(ws.isConnected());
        // A ping after each frame: its pong says the frame before it was taken in.
        const QByteArray ping("\x89\x00", 2);
        const auto pongs = [this] {
            const auto& frames = peer->framesFromClient();
            return std::count_if(frames.begin(), frames.end(), [](const auto& frame) { return frame.opcode == 0xA; });
        };
        peer->sendRaw(HostileSocketPeer::textFrame("[", false) + ping);
        QTRY_COMPARE(pongs(), 1);
        for (int step = 1; step <= 6; ++step) {
            f->clock->advance(step < 6 ? 10000 : 9999);
            QVERIFY(ws.isConnected());
            peer->sendRaw(HostileSocketPeer::continuationFrame({}, false) + ping);
            QTRY_COMPARE(pongs(), step + 1);
        }
        QCOMPARE(closed.count(), 0);
        f->clock->advance(1);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!ws.isConnected());
        QCOMPARE(ws.pendingReconnectDelayMs(), 5000);
    }

    // A large message is decoded on a worker, not on the UI thread: with every worker busy, it and
    // the small one after it wait, in their order, while the channel goes on taking frames (here
    // its close); once a worker is free both arrive, in that order.
    void aLargeMessageIsDecodedOffTheUiThread()
    {
        WebSocketService& ws = kitchen();
        QSignalSpy messages(&ws, &WebSocketService::messageReceived);
        QSignalSpy closed(&ws, &WebSocketService::closed);
        QTRY_VERIFY(ws.isConnected());
        QByteArray large = R"({"type": "new_order", "items": [)";
        for (int i = 0; i < 20000; ++i)
            large += (i > 0 ? "," : "") + QByteArray(R"({"id": )") + QByteArray::number(i) + R"(, "qty": 1})";
        large += "]}";
        PoolHeld pool;
        QVERIFY(pool.held());
        peer->sendRaw(HostileSocketPeer::textFrame(large) + HostileSocketPeer::textFrame(R"({"type": "update_order"})")
                      + HostileSocketPeer::closeFrame(HostileSocketPeer::closePayload(1000)));
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(messages.count(), 0);
        pool.release();
        QTRY_COMPARE(messages.count(), 2);
        const QJsonObject first = messages.at(0).first().toJsonObject();
        QCOMPARE(first.value("type").toString(), QStringLiteral("new_order"));
        QCOMPARE(first.value("items").toArray().size(), 20000);
        QCOMPARE(messages.at(1).first().toJsonObject().value("type").toString(), QStringLiteral("update_order"));
    }

    // A close frame with a code no server may send, or a payload of the wrong length, is answered
    // as a protocol error (1002); a proper one with its own code. Either way the channel ends and
    // the service retries.
    void aCloseFrameIsAnsweredByItsValidity_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("answer");
        using P = HostileSocketPeer;
        QTest::newRow("code 999") << P::closePayload(999) << 1002;
        QTest::newRow("code 1005, never on the wire") << P::closePayload(1005) << 1002;
        QTest::newRow("code 1006, never on the wire") << P::closePayload(1006) << 1002;
        QTest::newRow("code 1015, never on the wire") << P::closePayload(1015) << 1002;
        QTest::newRow("code 2000, unassigned") << P::closePayload(2000) << 1002;
        QTest::newRow("code 5000") << P::closePayload(5000) << 1002;
        QTest::newRow("one byte") << QByteArray(1, '\x03') << 1002;
        QTest::newRow("126 bytes, over a control frame") << P::closePayload(1000, QByteArray(124, 'x')) << 1002;
        QTest::newRow("normal, with a reason") << P::closePayload(1000, "bye") << 1000;
        QTest::newRow("going away") << P::closePayload(1001) << 1001;
    }
    void aCloseFrameIsAnsweredByItsValidity()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, answer);
        peer->afterHandshake = HostileSocketPeer::closeFrame(payload);
        WebSocketService& ws = kitchen();
        QSignalSpy opened(&ws, &WebSocketService::opened);
        QSignalSpy closed(&ws, &WebSocketService::closed);
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!ws.isConnected());
        QCOMPARE(ws.pendingReconnectDelayMs(), 5000);
        QTRY_VERIFY(peer->clientGone());
        const QList<HostileSocketPeer::Frame>& frames = peer->framesFromClient();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().opcode, quint8(0x8));
        QVERIFY(frames.first().payload.size() >= 2);
        QCOMPARE(qFromBigEndian<quint16>(frames.first().payload.constData()), quint16(answer));
    }
};

QTEST_GUILESS_MAIN(TestRealtimeChannel)
#include "tst_realtime_channel.moc"
