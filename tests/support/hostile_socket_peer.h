#pragma once

// A WebSocket server that misbehaves on purpose (127.0.0.1, a free port), over a bare TCP server:
// it answers the handshake late, slowly or never, floods pings while reading nothing, sends a
// message far over any cap, or writes frames a real server never writes. It judges what the
// client did: whether it went, how much it was sent first, and the frames it wrote back.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class HostileSocketPeer : public QTcpServer {
    Q_OBJECT
public:
    enum class Handshake { Answer, Never, OneByteAtATime };
    // EndlessMessage: a text frame that is not the last of its message, then empty continuation
    // frames for ever, as fast as the client takes them.
    enum class Then { Nothing, FloodPings, HugeMessage, AnswerPings, EndlessMessage };
    struct Frame {
        quint8 opcode = 0;
        QByteArray payload;
    };

    HostileSocketPeer();
    // The API base URL whose socket URL leads here.
    QString apiBaseUrl() const;

    Handshake handshake = Handshake::Answer;
    Then then = Then::Nothing;
    // Written once right after the handshake answer (raw frames).
    QByteArray afterHandshake;
    // HugeMessage: the whole text message, and the size of each of its frames (0: one frame).
    qint64 hugeMessageBytes = 200LL * 1024 * 1024;
    qint64 hugeFrameBytes = 0;

    int connections() const { return m_connections; }
    // The latest connection: its request arrived / the client closed or dropped it.
    bool requestSeen() const { return m_requestSeen; }
    bool clientGone() const { return m_gone; }
    // Bytes written after the handshake answer on the latest connection.
    qint64 bytesSent() const { return m_sent; }
    // The client's frames on the latest connection, unmasked (FloodPings reads none).
    const QList<Frame>& framesFromClient() const { return m_frames; }
    int pingsFromClient() const;
    // OneByteAtATime: writes the next byte of the answer.
    void sendNextByte();
    // Writes raw frames now, on the latest connection once its handshake is answered.
    void sendRaw(const QByteArray& frames);

    // A close frame as a server writes it (unmasked) with that payload.
    static QByteArray closeFrame(const QByteArray& payload);
    static QByteArray closePayload(quint16 code, const QByteArray& reason = {});
    // A text frame (the first of a message) or a continuation frame, as a server writes them.
    static QByteArray textFrame(const QByteArray& payload, bool last = true);
    static QByteArray continuationFrame(const QByteArray& payload, bool last);

private:
    void onConnection();
    void onReadable();
    void startAfterHandshake();
    void pump();
    void readFrames();

    QPointer<QTcpSocket> m_socket;
    QByteArray m_in;
    QByteArray m_answer;
    qsizetype m_trickled = 0;
    bool m_handshaken = false;
    bool m_requestSeen = false;
    bool m_gone = false;
    int m_connections = 0;
    qint64 m_sent = 0;
    qint64 m_hugeWritten = 0; // payload bytes of the huge message written
    QList<Frame> m_frames;
};

// The process's peak resident memory since the last reset (the whole current one when the kernel
// cannot reset the mark), in bytes.
void resetPeakResidentMemory();
qint64 peakResidentMemory();
// What the memory checker in use keeps of freed memory (its quarantine), in bytes; 0 without one.
qint64 freedMemoryHeldBack();

// The longest the event loop went without a turn while this lives (a timer due every 5 ms marks
// the turns): the worst freeze a user would have seen. For the figures a test prints.
class LongestTurn {
public:
    LongestTurn()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(5);
    }
    qint64 ms() const { return std::max(m_longest, m_clock.elapsed() - m_last); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
