#pragma once

// RealtimeChannel: the rules every realtime connection to the back office keeps, over the plug-in's
// bare WebSocket (SocketChannel), whatever the scheme:
// - the handshake (TCP, TLS and the upgrade) completes within 10 s, or the channel ends;
// - once open, a ping goes every 30 s, and the channel ends when nothing arrived for 75 s
//   (a half-open connection: a router restart, a NAT time-out);
// - an incoming message or frame over 16 MB ends the channel, and so does a message that is not
//   complete 60 s after its first frame or that comes in more than 16,384 frames (a server that
//   never ends one: bytes keep coming, so the idle end never fires);
// - the write buffer stays under 1 MB (the pongs of a ping flood, messages to a server that stopped
//   reading), or the channel ends.
// A close frame with an invalid code or length is answered as a protocol error by Qt WebSockets.
// The timers run on appClock(), so tests move them on at once.
//
//   auto* channel = new RealtimeChannel(url, this);
//   connect(channel, &RealtimeChannel::opened, ...);     // the handshake completed
//   connect(channel, &RealtimeChannel::ended, ...);      // once, whatever the reason; not after close()
//   channel->open(url, headers);

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>

class SocketChannel;
class TimerHandle;

class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandshakeMs = 10 * 1000;
    static constexpr int kPingMs = 30 * 1000;
    static constexpr int kIdleMs = 75 * 1000;
    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;
    static constexpr qint64 kMaxWriteBufferBytes = 1024 * 1024;
    // One message from its first frame to its last. The frames are parsed on the UI thread, so
    // their number bounds its work: a message cut into more than this (1 KB a frame at the size
    // cap) is a server that never ends it.
    static constexpr int kMessageMs = 60 * 1000;
    static constexpr int kMaxMessageFrames = 16 * 1024;

    // A channel over the plug-in's connection for that URL.
    RealtimeChannel(const QUrl& url, QObject* parent);
    ~RealtimeChannel() override;

    void open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers);
    // Written while open; dropped otherwise.
    void sendTextMessage(const QString& text);
    // A normal close; no signal follows.
    void close();
    bool isOpen() const { return m_state == State::Open; }
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void opened();
    void textMessageReceived(const QString& text);
    void ended();

private:
    enum class State { Idle, Opening, Open, Ended };

    void onConnected();
    void onArrival();
    void onFrame(bool lastOfMessage);
    void checkIdle();
    void checkWriteBuffer();
    void fail(const QString& reason);
    void stopTimers();

    SocketChannel* m_socket = nullptr;
    State m_state = State::Idle;
    QString m_error;
    qint64 m_lastArrivalMs = 0;
    std::shared_ptr<TimerHandle> m_handshakeTimer;
    std::shared_ptr<TimerHandle> m_pingTimer;
    std::shared_ptr<TimerHandle> m_idleTimer;
    std::shared_ptr<TimerHandle> m_messageTimer; // while a message's frames come
    int m_messageFrames = 0;
};
