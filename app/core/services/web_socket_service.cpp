/*
 * Keeps one socket open for as long as the app is in the foreground and the session has a branch.
 * App state changes, session changes, direct calls and the retry timer all end in _connect() or
 * _disconnect(), which guard themselves through m_channel, m_connecting, m_disposed and m_epoch. A
 * channel that ends by itself goes through onChannelEnded() to _scheduleReconnect(), whose timer
 * calls _connect() again. Received text passes from onFrame() through the m_incoming queue to
 * deliverDecoded(), which emits the signals in arrival order.
 */
#include "core/services/web_socket_service.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/platform/app_lifecycle.h"
#include "core/platform/connectivity.h"
#include "core/platform/platform_providers.h"
#include "core/services/realtime_channel.h"
#include "core/session/session_access.h"
#include "core/utils/background_pool.h"
#include "core/utils/clock.h"

namespace {

constexpr int kOfflineRetryMs = 30 * 1000;
constexpr int kFirstRetryMs = 5 * 1000;
constexpr int kMaxRetryMs = 60 * 1000;

// A JSON object or array; null for anything else.
QJsonDocument decodeMessage(const QString& text)
{
    // Works on its argument alone, so onFrame() can run it on a worker thread as well as directly.
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    return doc;
}

} // namespace

// One place in the delivery queue. The queue and the decode's finished handler share it, so the
// handler can fill in doc while the entry waits its turn.
struct WebSocketService::Incoming {
    QJsonDocument doc;
    QFutureWatcher<QJsonDocument>* decoding = nullptr; // a large message still being decoded
};

const Family<Provider<std::shared_ptr<WebSocketService>>, QString> webSocketServiceProvider =
    makeFamily<Provider<std::shared_ptr<WebSocketService>>, QString>(
        QStringLiteral("webSocketServiceProvider"), [](Ref& ref, const QString& path) {
            auto service = std::make_shared<WebSocketService>(ref.container(), path);
            // The callback holds its own reference, so the service is still alive when the
            // provider is disposed.
            ref.onDispose([service] { service->dispose(); });
            return service;
        });

WebSocketService::WebSocketService(ProviderContainer& container, QString path, QObject* parent)
    : QObject(parent), m_container(container), m_path(std::move(path))
{
    m_connectivity = container.read(connectivityProvider);
    m_lifecycle = container.read(appLifecycleProvider);
    connect(m_lifecycle.get(), &AppLifecycle::changed, this,
            [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    // Log-out closes the socket; a new sign-in (or another branch) opens it again.
    container.read(sessionAccessProvider)->listen(this, [this] { onSessionChanged(); });
    _connect();
}

WebSocketService::~WebSocketService()
{
    // Detached first, so that nothing the channel emits while it is deleted reaches a service that
    // is being torn down.
    if (m_channel) {
        m_channel->disconnect(this);
        delete m_channel.data(); // aborts the connection
    }
}

bool WebSocketService::hasPendingReconnect() const
{
    return m_reconnectTimer && m_reconnectTimer->isActive();
}

QUrl WebSocketService::socketUrl(const QUrl& apiBaseUrl, const QString& path, qint64 branchId)
{
    if (apiBaseUrl.host().isEmpty())
        return {};
    const bool secure = apiBaseUrl.scheme() == QLatin1String("https");
    QUrl url;
    url.setScheme(secure ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setHost(apiBaseUrl.host());
    // The default applies only when the base URL names no port: https without one gives 443, http
    // gives 80, and an explicit 8080 stays 8080. Any path in the base URL is left out.
    url.setPort(apiBaseUrl.port(secure ? 443 : 80));
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("branch_id"), QString::number(branchId));
    url.setQuery(query);
    return url;
}

QString WebSocketService::apiBaseUrl() const
{
    // The shared client carries the API base URL (tests point it at the stand-in).
    return m_container.read(dioProvider)->options().baseUrl;
}

bool WebSocketService::inForeground() const
{
    const auto state = m_lifecycle->state();
    return state != AppLifecycleState::Hidden && state != AppLifecycleState::Paused;
}

void WebSocketService::connectToServer()
{
    _connect();
}

void WebSocketService::disconnectFromServer()
{
    _disconnect();
}

void WebSocketService::sendMessage(const QJsonObject& message)
{
    // A channel exists from the start of its handshake, so the pointer alone does not show that a
    // frame can be sent.
    if (!m_connected || !m_channel)
        return;
    m_channel->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void WebSocketService::sendText(const QByteArray& json)
{
    if (!m_connected || !m_channel)
        return;
    m_channel->sendTextMessage(QString::fromUtf8(json));
}

QCoro::Task<> WebSocketService::_connect()
{
    if (m_disposed || m_channel || m_connecting)
        co_return;
    if (!m_container.read(sessionAccessProvider)->currentBranchId())
        co_return;

    // Only one attempt at a time; a disconnect meanwhile (hidden, log-out) cancels this one.
    m_connecting = true;
    // Remembered before the wait below. _disconnect() raises m_epoch, so a different value
    // afterwards means this attempt was cancelled in the meantime.
    const quint64 epoch = m_epoch;
    QPointer<WebSocketService> self(this);
    // A local reference keeps the monitor alive through the wait even if the service is destroyed
    // meanwhile; self then tells whether members may still be touched.
    std::shared_ptr<ConnectivityMonitor> connectivity = m_connectivity;
    const QList<ConnectionKind> kinds = co_await connectivity->currentKinds();
    if (!self)
        co_return;
    m_connecting = false;
    if (m_disposed || epoch != m_epoch || m_channel)
        co_return;
    if (kinds.contains(ConnectionKind::None)) {
        // Being offline waits the fixed delay and leaves m_attempts alone, so it does not lengthen
        // later retries.
        _scheduleReconnect(true);
        co_return;
    }

    const std::shared_ptr<SessionAccess> session = m_container.read(sessionAccessProvider);
    // Read again because the user may have signed out or changed branch during the wait.
    const std::optional<qint64> sessionBranch = session->currentBranchId();
    if (!sessionBranch)
        co_return;
    const qint64 branchId = *sessionBranch;
    const QUrl url = socketUrl(QUrl(apiBaseUrl()), m_path, branchId);
    if (!url.isValid() || url.host().isEmpty())
        co_return;

    QList<std::pair<QByteArray, QByteArray>> headers;
    const std::optional<QString> token = session->accessToken();
    if (token && !token->isEmpty())
        headers.append({"Authorization", QByteArray("Bearer ") + token->toUtf8()});

    auto* channel = new RealtimeChannel(url, this);
    // Set before the handlers are connected and the channel is opened, since each handler ignores
    // a channel that is not the current one.
    m_channel = channel;
    // onSessionChanged() compares this with the session's branch to see whether the socket belongs
    // to another one.
    m_channelBranch = branchId;
    connect(channel, &RealtimeChannel::opened, this, [this, channel] {
        if (channel != m_channel)
            return;
        // Connected, and the count anew, only from a completed handshake: a server that never
        // answers it, or refuses it, backs off like one that cannot be reached.
        m_connected = true;
        m_attempts = 0;
        Q_EMIT opened();
    });
    connect(channel, &RealtimeChannel::textMessageReceived, this, [this, channel](const QString& text) {
        if (channel == m_channel)
            onFrame(text);
    });
    connect(channel, &RealtimeChannel::ended, this, [this, channel] { onChannelEnded(channel); });
    channel->open(url, headers);
}

void WebSocketService::onChannelEnded(RealtimeChannel* channel)
{
    // The error and the end of one channel, or of a channel already replaced, count once.
    if (!channel || channel != m_channel)
        return;
    qDebug().noquote() << "WebSocket" << m_path << "ended:" << channel->errorString();
    channel->disconnect(this);
    // Deleted later, not at once, because this runs inside a signal of that same channel.
    channel->deleteLater();
    m_channel = nullptr;
    m_channelBranch.reset();
    m_connected = false;
    // Emitted after the state is cleared, so a listener already sees the service as not connected.
    // Messages still queued are kept and delivered.
    Q_EMIT closed();
    _scheduleReconnect();
}

void WebSocketService::onFrame(const QString& text)
{
    auto incoming = std::make_shared<Incoming>();
    // Counted in UTF-16 units, about the bytes of a message of plain text.
    if (text.size() <= HttpClient::kDecodeOnUiThreadBytes) {
        incoming->doc = decodeMessage(text);
    } else {
        auto* watcher = new QFutureWatcher<QJsonDocument>(this);
        incoming->decoding = watcher;
        // Connected before setFuture(), so a decode that finishes quickly cannot be missed.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, incoming, watcher] {
            incoming->doc = watcher->result();
            incoming->decoding = nullptr;
            watcher->deleteLater();
            deliverDecoded();
        });
        watcher->setFuture(QtConcurrent::run(backgroundPool(), decodeMessage, text));
    }
    // Small messages are queued too, or they would overtake a large one. If large A is still
    // decoding when small B arrives, B waits; once A finishes, one pass delivers A and then B.
    m_incoming.push_back(std::move(incoming));
    deliverDecoded();
}

void WebSocketService::deliverDecoded()
{
    // A listener may close or dispose the service while it handles a message.
    QPointer<WebSocketService> self(this);
    while (self && !m_incoming.empty() && !m_incoming.front()->decoding) {
        const QJsonDocument doc = std::move(m_incoming.front()->doc);
        // Removed before the signals go out, so a listener that re-enters this method or clears
        // the queue does not meet the same message again.
        m_incoming.pop_front();
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            Q_EMIT valueReceived(QJsonValue(object));
            if (self)
                Q_EMIT messageReceived(object);
        } else if (doc.isArray()) {
            Q_EMIT valueReceived(QJsonValue(doc.array()));
        }
    }
}

void WebSocketService::dropIncoming()
{
    // Messages of a channel closed on purpose are not delivered; a decode under way finishes
    // unobserved.
    for (const auto& incoming : m_incoming) {
        if (incoming->decoding) {
            // Removes the handler set in onFrame(), which would have deleted the watcher, so the
            // next line has the watcher delete itself when it finishes.
            incoming->decoding->disconnect(this);
            connect(incoming->decoding, &QFutureWatcherBase::finished, incoming->decoding, &QObject::deleteLater);
        }
    }
    m_incoming.clear();
}

void WebSocketService::_disconnect()
{
    // Makes an attempt waiting in _connect() give up, while clearing m_connecting below lets a new
    // one start at once. m_attempts is kept, so the back-off goes on until a handshake completes.
    ++m_epoch;
    dropIncoming();
    m_connecting = false;
    if (m_reconnectTimer) {
        m_reconnectTimer->cancel();
        m_reconnectTimer.reset();
    }
    if (m_channel) {
        RealtimeChannel* channel = m_channel;
        // Closed on purpose: its end must not schedule a reconnect.
        channel->disconnect(this);
        channel->close();
        channel->deleteLater();
        m_channel = nullptr;
        m_channelBranch.reset();
        // Not open any more for those who look on the signal.
        m_connected = false;
        Q_EMIT closed();
    }
    m_connected = false;
}

void WebSocketService::_scheduleReconnect(bool isOffline)
{
    if (m_reconnectTimer) {
        m_reconnectTimer->cancel();
        m_reconnectTimer.reset();
    }
    // No timer runs in the background; the change back to Resumed or Inactive connects instead.
    if (m_disposed || !inForeground())
        return;
    int delay = kOfflineRetryMs;
    if (!isOffline) {
        // With m_attempts at 0, 1, 2 and 3 the delay is 5000, 10000, 20000 and 40000 ms; from 4
        // on, 80000 is cut to 60000. Limiting n also keeps the shift from overflowing while the
        // count goes on growing.
        const int n = std::min(m_attempts, 4);
        delay = std::min(kFirstRetryMs << n, kMaxRetryMs);
        ++m_attempts;
    }
    m_pendingDelayMs = delay;
    m_reconnectTimer = appClock().singleShot(delay, this, [this] {
        // Cleared before connecting, so the fired timer no longer counts as a pending reconnect.
        m_reconnectTimer.reset();
        _connect();
    });
}

void WebSocketService::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (m_disposed)
        return;
    // Only a hidden or paused app closes the socket: a customer display or kitchen screen that
    // is merely not the focused window keeps receiving.
    switch (state) {
    case AppLifecycleState::Hidden:
    case AppLifecycleState::Paused:
        _disconnect();
        break;
    case AppLifecycleState::Resumed:
    case AppLifecycleState::Inactive:
        _connect();
        break;
    }
}

void WebSocketService::onSessionChanged()
{
    if (m_disposed)
        return;
    const std::shared_ptr<SessionAccess> session = m_container.read(sessionAccessProvider);
    const std::optional<qint64> branchId = session->currentBranchId();
    if (!session->accessToken() || !branchId) {
        if (isOpen())
            Q_EMIT sessionEnding();
        // Also covers an attempt or a retry without a channel, which would otherwise go on after
        // the sign-out.
        if (m_channel || m_connecting || m_reconnectTimer)
            _disconnect();
        return;
    }
    // A renewed token with the same branch leaves the open socket alone.
    if (m_channel && m_channelBranch != branchId) {
        if (isOpen())
            Q_EMIT sessionEnding();
        _disconnect();
    }
    if (inForeground())
        _connect();
}

void WebSocketService::dispose()
{
    if (m_disposed)
        return;
    // Set before _disconnect(), so a listener that answers closed() by connecting again is turned
    // away. The session callback stays registered and stops at this flag.
    m_disposed = true;
    if (m_lifecycle)
        m_lifecycle->disconnect(this);
    _disconnect();
    Q_EMIT streamClosed();
}
