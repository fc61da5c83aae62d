/*
 * Picks the channel behind a WebSocket connection: the plug-in's when its module loads, otherwise
 * a substitute whose other calls do nothing or return fixed values. The substitute reports its
 * failure the way a dropped connection does, through ended() and errorString(), so the caller
 * needs no separate path for it.
 */
#include "core/services/socket_channel.h"

#include "core/modules/app_modules.h"
#include "core/modules/web_socket_module.h"

namespace {

// In place of the plug-in's channel when the plug-in cannot be loaded: it ends when opened.
class MissingSocketChannel final : public SocketChannel {
public:
    using SocketChannel::SocketChannel;
    void open(const QUrl&, const QList<std::pair<QByteArray, QByteArray>>&) override
    {
        // Queued, so ended() reaches the caller from the event loop, after its own open() call has
        // returned.
        QMetaObject::invokeMethod(this, &SocketChannel::ended, Qt::QueuedConnection);
    }
    void setIncomingLimit(qint64) override {}
    void sendTextMessage(const QString&) override {}
    void ping() override {}
    qint64 bytesToWrite() const override { return 0; }
    void close() override {}
    void abort() override {}
    bool isConnected() const override { return false; }
    QString errorString() const override { return QStringLiteral("the web socket plug-in could not be loaded"); }
};

} // namespace

SocketChannel* createSocketChannel(const QUrl& url, QObject* parent)
{
    if (auto* module = app_modules::module<WebSocketModule>(QStringLiteral("quorvel_websocket")))
        return module->createChannel(url, parent);
    return new MissingSocketChannel(parent);
}
