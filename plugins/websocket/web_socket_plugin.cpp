// The realtime channels: Qt WebSockets for ws:// and wss:// alike.

#include <QAbstractSocket>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>
#include <QWebSocket>

#include "core/network/test_certificates.h"
#include "core/services/socket_channel.h"
#include "web_socket_plugin.h"

namespace {

class QtSocketChannel final : public SocketChannel {
public:
    explicit QtSocketChannel(QObject* parent)
        : SocketChannel(parent), m_socket(QString(), QWebSocketProtocol::VersionLatest, this)
    {
        connect(&m_socket, &QWebSocket::connected, this, &SocketChannel::connected);
        connect(&m_socket, &QWebSocket::textMessageReceived, this, &SocketChannel::textMessageReceived);
        connect(&m_socket, &QWebSocket::textFrameReceived, this,
                [this](const QString&, bool last) { Q_EMIT frameArrived(last); });
        connect(&m_socket, &QWebSocket::binaryFrameReceived, this,
                [this](const QByteArray&, bool last) { Q_EMIT frameArrived(last); });
        // Binary frames are not ours to read: dropped, the connection stays.
        connect(&m_socket, &QWebSocket::disconnected, this, &SocketChannel::ended);
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &SocketChannel::ended);
    }

    void setIncomingLimit(qint64 bytes) override
    {
        m_socket.setMaxAllowedIncomingMessageSize(quint64(bytes));
        m_socket.setMaxAllowedIncomingFrameSize(quint64(bytes));
    }

    void open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers) override
    {
        QNetworkRequest request(url);
        for (const auto& [name, value] : headers) {
            // A line break in a value (a token from outside) would add header lines of its own.
            const auto breaks = [](const QByteArray& text) { return text.contains('\r') || text.contains('\n'); };
            if (name.isEmpty() || breaks(name) || breaks(value) || name.contains(':'))
                continue;
            request.setRawHeader(name, value);
        }
        m_socket.open(request);
        // The connection underneath (made by open() as the web socket's child) tells when anything
        // arrived and how much is still waiting to be written; Qt has read the bytes by the time
        // this slot runs, since it connected first.
        m_wire = m_socket.findChild<QAbstractSocket*>();
        if (m_wire)
            connect(m_wire, &QIODevice::readyRead, this, &SocketChannel::bytesArrived);
    }

    void sendTextMessage(const QString& text) override { m_socket.sendTextMessage(text); }
    void ping() override { m_socket.ping(); }
    qint64 bytesToWrite() const override
    {
        if (!m_wire)
            return 0;
        qint64 pending = m_wire->bytesToWrite();
        if (const auto* tls = qobject_cast<const QSslSocket*>(m_wire.data()))
            pending += tls->encryptedBytesToWrite();
        return pending;
    }
    void close() override { m_socket.close(); }
    void abort() override { m_socket.abort(); }
    bool isConnected() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString errorString() const override { return m_socket.errorString(); }

private:
    QWebSocket m_socket;
    QPointer<QAbstractSocket> m_wire;
};

} // namespace

SocketChannel* WebSocketPlugin::createChannel(const QUrl&, QObject* parent)
{
    // Before the socket takes its copy of the default TLS configuration.
    trustTestCertificates();
    return new QtSocketChannel(parent);
}
