/*
 * Checks the channel that createSocketChannel() gives for a URL, over real loopback connections
 * and in real time, so the waits have limits of their own. Qt's WebSocket server plays the
 * well-behaved peer; RawServer completes or spoils the handshake by hand and then writes raw frame
 * bytes, for faults the Qt server would not produce; a bare TCP server records how an encrypted
 * channel begins. In each test the spies are attached before open(), so that no signal is missed,
 * and the results are read from the channel's signals and from what the peer received.
 */
#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include "core/services/socket_channel.h"

namespace {

QUrl socketUrl(quint16 port, const char* scheme = "ws")
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/ws/cfd?branch_id=12").arg(QLatin1String(scheme)).arg(port));
}

// A server that answers the handshake as asked and then writes the given bytes: for answers a
// real WebSocket server never gives.
class RawServer : public QTcpServer {
public:
    // Written right behind the handshake answer. Like the two settings below, it must be set
    // before the channel opens, as it is read when the request is complete.
    QByteArray afterHandshake;
    QByteArray statusLine = "HTTP/1.1 101 Switching Protocols";
    bool wrongAccept = false;
    // Gathers the bytes of every connection and is not cleared, so an instance expects a single
    // client.
    QByteArray received;

    RawServer()
    {
        // Port 0 lets the system pick a free port; tests read it back with serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                received += socket->readAll();
                // The request may arrive in pieces; the blank line marks the end of its headers.
                if (!received.contains("\r\n\r\n"))
                    return;
                QByteArray key;
                for (const QByteArray& line : received.split('\n')) {
                    // 18 is the length of "Sec-WebSocket-Key:"; trimmed() also removes the '\r'
                    // that splitting at '\n' leaves.
                    if (line.startsWith("Sec-WebSocket-Key:"))
                        key = line.mid(18).trimmed();
                }
                // One more character before hashing gives an accept value that is well formed but
                // does not match the client's key.
                if (wrongAccept)
                    key += 'x';
                // The WebSocket standard's proof that the server read the key: the key joined to
                // this fixed GUID, hashed with SHA-1, in Base64.
                const QByteArray accept =
                    QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
                socket->write(statusLine + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept
                              + "\r\n\r\n" + afterHandshake);
                // The handshake is answered once; without this, later bytes from the client would
                // set off a second answer, since the buffer still holds the blank line.
                disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            });
        });
    }
};

} // namespace

class TestSocketChannel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A ws:// channel (Qt WebSockets, as for wss://) against Qt's own WebSocket server: the handshake with its headers, texts of
    // every length encoding both ways, a message the server sends in fragments, a ping, a binary
    // message dropped, and a close from either end.
    void aPlainChannelSpeaksWithARealServer()
    {
        QWebSocketServer server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QPointer<QWebSocket> peer;
        QStringList fromChannel;
        // The peer does not exist yet, so its pong is passed on through a signal of this class,
        // which can be watched from the start.
        QSignalSpy pongs(this, &TestSocketChannel::pongSeen);
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            peer->setParent(&server);
            connect(peer, &QWebSocket::textMessageReceived, this, [&](const QString& text) { fromChannel << text; });
            connect(peer, &QWebSocket::pong, this, [this] { Q_EMIT pongSeen(); });
        });

        const QUrl url = socketUrl(server.serverPort());
        std::unique_ptr<SocketChannel> channel(createSocketChannel(url, nullptr));
        QSignalSpy connected(channel.get(), &SocketChannel::connected);
        QSignalSpy texts(channel.get(), &SocketChannel::textMessageReceived);
        QSignalSpy ended(channel.get(), &SocketChannel::ended);
        channel->sendTextMessage(QStringLiteral("before the handshake")); // dropped
        channel->open(url, {{"Authorization", "Bearer tok"}, {"X-Bad", "a\r\nX-Injected: 1"}});
        QVERIFY(connected.wait(10000));
        QVERIFY(channel->isConnected());
        // The client can learn of the connection before the server's newConnection handler has run
        // and set the peer.
        QTRY_VERIFY(peer);
        QCOMPARE(peer->requestUrl().path(), QStringLiteral("/ws/cfd"));
        QCOMPARE(peer->requestUrl().query(), QStringLiteral("branch_id=12"));
        QCOMPARE(peer->request().rawHeader("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(!peer->request().hasRawHeader("X-Injected"));
        // A value with a line break costs the whole header; it is not cut at the break and sent in
        // part.
        QVERIFY(!peer->request().hasRawHeader("X-Bad"));

        // The sizes sit on both sides of the frame format's steps: up to 125 bytes the length fits
        // the first length field, 126 needs the 16-bit form, and 70000, over 65535, the 64-bit
        // one. 'é' takes two bytes in UTF-8, so the last text is 600000 bytes long.
        const QStringList messages{QString(), QStringLiteral("Kopi Susu ☕ Rp 18.500"), QString(125, u'a'),
                                   QString(126, u'b'), QString(70000, u'c'), QString(300000, u'é')};
        for (const QString& message : messages)
            channel->sendTextMessage(message);
        QTRY_COMPARE_WITH_TIMEOUT(fromChannel.size(), messages.size(), 10000);
        // An exact match also shows that the text sent before the handshake was dropped and not
        // queued.
        QCOMPARE(fromChannel, messages);

        // Longer texts now leave in frames of at most 1000 bytes, the 70000-byte one in 70. The
        // binary message goes first, so if it were delivered it would shift the comparison below.
        peer->setOutgoingFrameSize(1000);
        peer->sendBinaryMessage(QByteArray("binary"));
        for (const QString& message : messages)
            peer->sendTextMessage(message);
        peer->ping("are you there");
        QTRY_COMPARE_WITH_TIMEOUT(texts.size(), messages.size(), 10000);
        for (qsizetype i = 0; i < messages.size(); ++i)
            QCOMPARE(texts.at(i).first().toString(), messages.at(i));
        QTRY_COMPARE_WITH_TIMEOUT(pongs.size(), 1, 10000);
        QCOMPARE(ended.size(), 0);

        QSignalSpy peerGone(peer.data(), &QWebSocket::disconnected);
        channel->close();
        // wait() only reports a signal that arrives during the wait; the count covers one that
        // came before it.
        QVERIFY(peerGone.wait(10000) || peerGone.size() == 1);
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!channel->isConnected());

        // The server closes the second channel.
        std::unique_ptr<SocketChannel> second(createSocketChannel(url, nullptr));
        QSignalSpy secondUp(second.get(), &SocketChannel::connected);
        QSignalSpy secondEnded(second.get(), &SocketChannel::ended);
        second->open(url, {});
        QVERIFY(secondUp.wait(10000));
        // Until the handler runs again, the pointer may still hold the first, closed socket; the
        // connected state shows that it is the second.
        QTRY_VERIFY(peer && peer->state() == QAbstractSocket::ConnectedState);
        peer->close(QWebSocketProtocol::CloseCodeGoingAway);
        QVERIFY(secondEnded.wait(10000));
        QVERIFY(!second->isConnected());
    }

    // What a real server never sends ends the channel with a reason; a refused handshake never
    // counts as connected. Sizes are capped above the channel (RealtimeChannel) and checked there.
    void aFaultyServerEndsTheChannel_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("wrongAccept");
        QTest::addColumn<QByteArray>("frames");
        // True where the handshake itself is good: the channel then reports connected once before
        // the bad frame ends it.
        QTest::addColumn<bool>("connects");
        const QByteArray ok = "HTTP/1.1 101 Switching Protocols";
        QTest::newRow("not an upgrade") << QByteArray("HTTP/1.1 403 Forbidden") << false << QByteArray() << false;
        QTest::newRow("false accept key") << ok << true << QByteArray() << false;
        // The literal is split because 'a' is a hex digit and would be read as part of the escape
        // before it. The explicit lengths in these rows keep zero bytes from ending the data
        // early.
        QTest::newRow("reserved bits") << ok << false << QByteArray("\xC1\x01" "a", 3) << true;
        // 0xC3 opens a two-byte sequence, and 0x28 cannot continue one.
        QTest::newRow("text not utf-8") << ok << false << QByteArray("\x81\x02\xC3\x28", 4) << true;
        // The header announces 2^40 bytes and no payload follows, so the channel has to end on the
        // announced length alone.
        QTest::newRow("a terabyte announced") << ok << false << QByteArray("\x81\x7F\x00\x00\x01\x00\x00\x00\x00\x00", 10)
                                              << true;
        QTest::newRow("continuation first") << ok << false << QByteArray("\x80\x01" "a", 3) << true;
        // 0x0080 is 128, which matches the payload sent but is over the 125 bytes a control frame
        // may carry.
        QTest::newRow("long ping") << ok << false << QByteArray("\x89\x7E\x00\x80", 4) + QByteArray(128, 'p') << true;
    }
    void aFaultyServerEndsTheChannel()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, wrongAccept);
        QFETCH(QByteArray, frames);
        QFETCH(bool, connects);
        RawServer server;
        server.statusLine = status;
        server.wrongAccept = wrongAccept;
        server.afterHandshake = frames;
        const QUrl url = socketUrl(server.serverPort());
        std::unique_ptr<SocketChannel> channel(createSocketChannel(url, nullptr));
        QSignalSpy connected(channel.get(), &SocketChannel::connected);
        QSignalSpy texts(channel.get(), &SocketChannel::textMessageReceived);
        QSignalSpy ended(channel.get(), &SocketChannel::ended);
        channel->open(url, {});
        QVERIFY(ended.wait(10000));
        QCOMPARE(connected.size(), connects ? 1 : 0);
        QCOMPARE(texts.size(), 0);
        QVERIFY(!channel->isConnected());
        QVERIFY(!channel->errorString().isEmpty());
        // One fault gives one ended signal, even if the error and the disconnect that follows it
        // are noticed separately.
        QCOMPARE(ended.size(), 1);
    }

    // Only a wss:// channel speaks TLS: the server's first bytes are a TLS handshake record.
    void anEncryptedChannelStartsWithTls()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray first;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [&first, socket] { first += socket->readAll(); });
        });
        const QUrl url = socketUrl(server.serverPort(), "wss");
        std::unique_ptr<SocketChannel> channel(createSocketChannel(url, nullptr));
        channel->open(url, {});
        QTRY_VERIFY_WITH_TIMEOUT(first.size() >= 3, 10000);
        QCOMPARE(quint8(first.at(0)), quint8(0x16)); // handshake record
        // The major version byte of a TLS record.
        QCOMPARE(quint8(first.at(1)), quint8(0x03));
        // This server never answers the handshake, so there is no open channel to close in an
        // orderly way.
        channel->abort();
    }

Q_SIGNALS:
    void pongSeen();
};

QTEST_GUILESS_MAIN(TestSocketChannel)
#include "tst_socket_channel.moc"
