#include "core/services/realtime_channel.h"

#include <algorithm>

#include "core/services/socket_channel.h"
#include "core/utils/clock.h"

namespace {

void stop(std::shared_ptr<TimerHandle>& timer)
{
    if (timer)
        timer->cancel();
    timer.reset();
}

} // namespace

RealtimeChannel::RealtimeChannel(const QUrl& url, QObject* parent)
    : QObject(parent), m_socket(createSocketChannel(url, this))
{
    m_socket->setIncomingLimit(kMaxMessageBytes);
    connect(m_socket, &SocketChannel::connected, this, &RealtimeChannel::onConnected);
    connect(m_socket, &SocketChannel::textMessageReceived, this, [this](const QString& text) {
        if (m_state == State::Open)
            Q_EMIT textMessageReceived(text);
    });
    connect(m_socket, &SocketChannel::bytesArrived, this, &RealtimeChannel::onArrival);
    connect(m_socket, &SocketChannel::frameArrived, this, &RealtimeChannel::onFrame);
    connect(m_socket, &SocketChannel::ended, this, [this] {
        const QString reason = m_socket->errorString();
        fail(reason.isEmpty() ? QStringLiteral("The connection was closed") : reason);
    });
}

RealtimeChannel::~RealtimeChannel()
{
    stopTimers();
    m_socket->disconnect(this);
    if (m_state != State::Ended)
        m_socket->abort();
}

void RealtimeChannel::open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    if (m_state != State::Idle)
        return;
    m_state = State::Opening;
    // Counts TCP, TLS and the upgrade alike: a server that accepts and then says nothing, or one
    // byte a second, must not hold the channel for good.
    m_handshakeTimer = appClock().singleShot(kHandshakeMs, this, [this] {
        fail(QStringLiteral("The server did not complete the WebSocket handshake within %1 s").arg(kHandshakeMs / 1000));
    });
    m_socket->open(url, headers);
}

void RealtimeChannel::onConnected()
{
    if (m_state != State::Opening)
        return;
    m_state = State::Open;
    stop(m_handshakeTimer);
    m_lastArrivalMs = appClock().msSinceEpoch();
    m_pingTimer = appClock().periodic(kPingMs, this, [this] {
        m_socket->ping();
        checkWriteBuffer();
    });
    m_idleTimer = appClock().singleShot(kIdleMs, this, [this] { checkIdle(); });
    Q_EMIT opened();
}

void RealtimeChannel::onArrival()
{
    if (m_state == State::Open)
        m_lastArrivalMs = appClock().msSinceEpoch();
    checkWriteBuffer();
}

void RealtimeChannel::onFrame(bool lastOfMessage)
{
    if (m_state != State::Open)
        return;
    if (++m_messageFrames > kMaxMessageFrames) {
        fail(QStringLiteral("A message came in more than %1 frames").arg(kMaxMessageFrames));
        return;
    }
    if (lastOfMessage) {
        m_messageFrames = 0;
        stop(m_messageTimer);
        return;
    }
    // Arrivals keep the idle end away; this ends a message that never completes.
    if (!m_messageTimer) {
        m_messageTimer = appClock().singleShot(kMessageMs, this, [this] {
            fail(QStringLiteral("A message was not complete within %1 s").arg(kMessageMs / 1000));
        });
    }
}

void RealtimeChannel::checkIdle()
{
    if (m_state != State::Open)
        return;
    const qint64 quiet = appClock().msSinceEpoch() - m_lastArrivalMs;
    if (quiet >= kIdleMs) {
        fail(QStringLiteral("Nothing arrived from the server for %1 s").arg(kIdleMs / 1000));
        return;
    }
    // Clamped, so a clock set back does not push the check out of sight.
    const int rest = int(std::clamp<qint64>(kIdleMs - quiet, 1, kIdleMs));
    m_idleTimer = appClock().singleShot(rest, this, [this] { checkIdle(); });
}

void RealtimeChannel::checkWriteBuffer()
{
    if (m_state == State::Ended)
        return;
    // Qt answers every ping itself; a server that floods pings and reads nothing (or stopped
    // reading our messages) would grow this buffer without end.
    if (m_socket->bytesToWrite() > kMaxWriteBufferBytes)
        fail(QStringLiteral("The server does not read what the till sends (more than %1 bytes waiting)")
                 .arg(kMaxWriteBufferBytes));
}

void RealtimeChannel::sendTextMessage(const QString& text)
{
    if (m_state != State::Open)
        return;
    m_socket->sendTextMessage(text);
    checkWriteBuffer();
}

void RealtimeChannel::close()
{
    if (m_state == State::Ended)
        return;
    m_state = State::Ended;
    stopTimers();
    m_socket->disconnect(this);
    m_socket->close();
}

void RealtimeChannel::fail(const QString& reason)
{
    if (m_state == State::Ended)
        return;
    m_state = State::Ended;
    m_error = reason;
    stopTimers();
    m_socket->disconnect(this);
    // At once: a server still sending a 200 MB message or a flood gets nothing more read.
    m_socket->abort();
    Q_EMIT ended();
}

void RealtimeChannel::stopTimers()
{
    stop(m_handshakeTimer);
    stop(m_pingTimer);
    stop(m_idleTimer);
    stop(m_messageTimer);
}
