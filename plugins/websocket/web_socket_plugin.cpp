// The realtime channels: Qt WebSockets for wss://, a plain TCP channel for ws://.

#include <QNetworkRequest>
#include <QWebSocket>

#include "core/services/socket_channel.h"
#include "plain_socket_channel.h"
#include "web_socket_plugin.h"

namespace {

class QtSocketChannel final : public SocketChannel {
public:
    explicit QtSocketChannel(QObject* parent)
        : SocketChannel(parent), m_socket(QString(), QWebSocketProtocol::VersionLatest, this)
    {
        connect(&m_socket, &QWebSocket::connected, this, &SocketChannel::connected);
        connect(&m_socket, &QWebSocket::textMessageReceived, this, &SocketChannel::textMessageReceived);
        // Binary frames are not ours to read: dropped, the connection stays.
        connect(&m_socket, &QWebSocket::disconnected, this, &SocketChannel::ended);
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &SocketChannel::ended);
    }
    void open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers) override
    {
        QNetworkRequest request(url);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        m_socket.open(request);
    }
    void sendTextMessage(const QString& text) override { m_socket.sendTextMessage(text); }
    void close() override { m_socket.close(); }
    void abort() override { m_socket.abort(); }
    bool isConnected() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString errorString() const override { return m_socket.errorString(); }

private:
    QWebSocket m_socket;
};

} // namespace

SocketChannel* WebSocketPlugin::createChannel(const QUrl& url, QObject* parent)
{
    // Only an encrypted socket needs QWebSocket and, with it, the TLS backend.
    if (url.scheme() == QLatin1String("wss"))
        return new QtSocketChannel(parent);
    return new PlainSocketChannel(parent);
}
