#pragma once

// WebSocketService: one WebSocket connection to the back office for one path, on behalf of the
// signed-in user's branch.
//
// Getting it:   auto ws = container.read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
//               // std::shared_ptr<WebSocketService>; one instance per path for the container's life
// Listening:    connect(ws.get(), &WebSocketService::messageReceived, this,
//                       [](const QJsonObject& message) { if (message["type"] == "price_update") ... });
//               Only frames that decode to a JSON object arrive; binary frames and other text are
//               dropped. Nothing is buffered: a message that arrives while nobody listens is lost.
// Sending:      ws->sendMessage(QJsonObject{...});   // dropped silently while not connected
// Control:      connectToServer() / disconnectFromServer(); normally not needed: the service
//               connects when created, reconnects by itself (5, 10, 20, 40, then 60 s; 30 s while
//               the machine is offline), closes while the app is hidden or paused and on log-out,
//               and opens again on resume and on sign-in.
//
// The socket URL: ws (wss when the API uses https), the API's host and port (always written),
// the path from the host's root, and the query branch_id=<the user's branch>. The handshake also
// carries the access token as a bearer header. No branch, no connection.
// The channel (RealtimeChannel) ends itself on a handshake that takes over 10 s, on 75 s of silence
// (it pings every 30 s), on a message over 16 MB or one that does not end, and on a server that
// reads nothing; every end is retried by the delays above. A message larger than a screenful of
// records is decoded on a worker thread; messages are delivered in the order they came.

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

#include "core/providers/provider_container.h"

class AppLifecycle;
class ConnectivityMonitor;
class RealtimeChannel;
class TimerHandle;
enum class AppLifecycleState;

class WebSocketService : public QObject {
    Q_OBJECT
public:
    WebSocketService(ProviderContainer& container, QString path, QObject* parent = nullptr);
    ~WebSocketService() override;

    const QString& path() const { return m_path; }

    // Encodes the object and writes it as one text frame while connected; otherwise dropped.
    void sendMessage(const QJsonObject& message);
    // The same for a message already encoded as JSON text.
    void sendText(const QByteArray& json);

    // An attempt now (no-op while a channel exists or an attempt is under way).
    void connectToServer();
    // Closes the channel and cancels a pending reconnect.
    void disconnectFromServer();
    // Stops for good: no further connection; emits streamClosed().
    void dispose();

    void didChangeAppLifecycleState(AppLifecycleState state);

    // From the completed handshake of a channel until it ends or is closed; a channel still in
    // its handshake is not connected.
    bool isConnected() const { return m_connected; }
    // The same: true once the handshake of the current channel has completed.
    bool isOpen() const { return m_connected; }
    int attemptCount() const { return m_attempts; }
    bool hasPendingReconnect() const;
    // Delay of the pending reconnect in ms (0 when none).
    int pendingReconnectDelayMs() const { return hasPendingReconnect() ? m_pendingDelayMs : 0; }

    // The socket URL for an API base URL, or an invalid URL when the base has no host.
    static QUrl socketUrl(const QUrl& apiBaseUrl, const QString& path, qint64 branchId);

Q_SIGNALS:
    // Every frame that decodes to a JSON object.
    void messageReceived(const QJsonObject& message);
    // Every frame that decodes to JSON (objects and arrays).
    void valueReceived(const QJsonValue& value);
    // The handshake of a channel completed / a channel ended (opened or not: a handshake that
    // failed or ran out of time ends it too) or was closed.
    void opened();
    void closed();
    // The session that owns the open channel ended (sign-out, another branch): sent just before
    // the channel closes, while a last message can still go out.
    void sessionEnding();
    // dispose() ran: no further messages will come.
    void streamClosed();

private:
    QCoro::Task<> _connect();
    void _disconnect();
    void _scheduleReconnect(bool isOffline = false);

    struct Incoming;

    void onChannelEnded(RealtimeChannel* channel);
    void onFrame(const QString& text);
    void deliverDecoded();
    void dropIncoming();
    void onSessionChanged();
    bool inForeground() const;
    QString apiBaseUrl() const;

    ProviderContainer& m_container;
    QString m_path;
    std::shared_ptr<ConnectivityMonitor> m_connectivity;
    std::shared_ptr<AppLifecycle> m_lifecycle;
    QPointer<RealtimeChannel> m_channel; // from its creation, through the handshake, until it ends
    std::optional<qint64> m_channelBranch;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_disposed = false;
    quint64 m_epoch = 0; // bumps on every disconnect, so an attempt in flight gives up
    std::shared_ptr<TimerHandle> m_reconnectTimer;
    int m_pendingDelayMs = 0;
    int m_attempts = 0;
    // Messages in the order they came, a large one while it is decoded on a worker; each is
    // delivered once those before it are.
    std::deque<std::shared_ptr<Incoming>> m_incoming;
};

// One service per path (e.g. "/ws/kitchen", "/ws/cfd"), created on first read.
extern const Family<Provider<std::shared_ptr<WebSocketService>>, QString> webSocketServiceProvider;
