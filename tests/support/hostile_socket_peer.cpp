/*
 * Plays the server side of a WebSocket connection by hand, so a test can send a client frames and
 * streams that a regular library would not produce. A new connection replaces the previous one and
 * resets its state; the request is then collected, answered at once or byte by byte, and the
 * connection opened for frames. From there one loop keeps the send queue filled with the chosen
 * stream, driven by the socket's progress, while incoming frames are decoded and recorded. The
 * settings for the handshake and for what follows are read as the connection advances, so they
 * should be set before the client connects. The functions at the end measure this process's
 * memory, Linux only.
 */
#include "support/hostile_socket_peer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

#include <dlfcn.h>

namespace {

// Payload size of one write in pump(). The queue is checked before each write, so it can exceed
// kQueued by roughly this much.
constexpr qint64 kChunk = 64 * 1024;
// What the peer keeps queued for the client at most, so its own memory stays small.
constexpr qint64 kQueued = 256 * 1024;

// Picks the shortest of the three length forms: up to 125 in one byte, up to 65535 after a 126,
// more after a 127. A length of 300 becomes 126, 0x01, 0x2C. The mask bit stays clear, as servers
// send unmasked frames.
QByteArray frameHeader(quint8 firstByte, quint64 length)
{
    QByteArray header(1, char(firstByte));
    if (length < 126) {
        header += char(length);
    } else if (length <= 0xFFFF) {
        header += char(126);
        char size[2];
        qToBigEndian<quint16>(quint16(length), size);
        header.append(size, 2);
    } else {
        header += char(127);
        char size[8];
        qToBigEndian<quint64>(length, size);
        header.append(size, 8);
    }
    return header;
}

} // namespace

HostileSocketPeer::HostileSocketPeer()
{
    // Port 0 lets the system choose a free port, so test processes running side by side do not
    // collide; apiBaseUrl() reads it back.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, &HostileSocketPeer::onConnection);
}

QString HostileSocketPeer::apiBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(serverPort());
}

// The code goes first in network byte order: 1000 becomes 0x03 0xE8. Neither code nor reason is
// checked, so a test can build invalid ones.
QByteArray HostileSocketPeer::closePayload(quint16 code, const QByteArray& reason)
{
    char bytes[2];
    qToBigEndian<quint16>(code, bytes);
    return QByteArray(bytes, 2) + reason;
}

// The payload is taken as it is, even when it is longer than the 125 bytes a control frame may
// carry.
QByteArray HostileSocketPeer::closeFrame(const QByteArray& payload)
{
    return frameHeader(0x88, quint64(payload.size())) + payload;
}

// With last false the message stays open and has to be carried on with continuationFrame().
QByteArray HostileSocketPeer::textFrame(const QByteArray& payload, bool last)
{
    return frameHeader(last ? 0x81 : 0x01, quint64(payload.size())) + payload;
}

QByteArray HostileSocketPeer::continuationFrame(const QByteArray& payload, bool last)
{
    return frameHeader(last ? 0x80 : 0x00, quint64(payload.size())) + payload;
}

// Bytes are dropped silently until the handshake is complete and once the client has gone.
void HostileSocketPeer::sendRaw(const QByteArray& frames)
{
    if (!m_socket || m_gone || !m_handshaken || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_sent += m_socket->write(frames);
}

// Counts the current connection's decoded frames. Under FloodPings nothing is decoded, so it does
// not grow.
int HostileSocketPeer::pingsFromClient() const
{
    return int(std::count_if(m_frames.begin(), m_frames.end(), [](const Frame& f) { return f.opcode == 0x9; }));
}

void HostileSocketPeer::onConnection()
{
    while (QTcpSocket* socket = nextPendingConnection()) {
        socket->setParent(this);
        if (m_socket)
            m_socket->abort();
        m_socket = socket;
        ++m_connections;
        m_in.clear();
        m_answer.clear();
        m_trickled = 0;
        // Must follow the abort() above, whose disconnected signal can set m_gone while the old
        // socket is still the current one.
        m_handshaken = m_requestSeen = m_gone = false;
        m_sent = m_hugeWritten = 0;
        m_frames.clear();
        // A replaced socket can still emit signals; the comparison in each handler keeps them from
        // touching the new connection's state.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket == m_socket)
                onReadable();
        });
        // Each time the client takes data the queue shrinks, and this tops it up.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (socket == m_socket)
                pump();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == m_socket)
                m_gone = true;
        });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket] {
            if (socket == m_socket)
                m_gone = true;
        });
    }
}

void HostileSocketPeer::onReadable()
{
    if (m_handshaken) {
        if (then != Then::FloodPings)
            readFrames();
        return;
    }
    // The request may arrive in pieces, so it is gathered up to the blank line. m_requestSeen
    // prevents a second answer while the first is still trickling out.
    m_in += m_socket->readAll();
    if (m_requestSeen || !m_in.contains("\r\n\r\n"))
        return;
    m_requestSeen = true;
    QByteArray key;
    for (const QByteArray& line : m_in.split('\n')) {
        // The header name is matched in any case, but the key is cut from the original line
        // because its case matters. 18 is the length of the name with its colon.
        if (line.toLower().startsWith("sec-websocket-key:"))
            key = line.mid(18).trimmed();
    }
    m_in.clear();
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    m_answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
               + accept + "\r\n\r\n";
    // In the other modes nothing is sent here; for OneByteAtATime the test sets the pace through
    // sendNextByte().
    if (handshake == Handshake::Answer) {
        m_socket->write(m_answer);
        startAfterHandshake();
    }
}

// Before the request has been read the answer is empty, so a call does nothing. The last byte
// opens the connection for frames.
void HostileSocketPeer::sendNextByte()
{
    if (handshake != Handshake::OneByteAtATime || !m_socket || m_gone
        || m_socket->state() != QAbstractSocket::ConnectedState || m_trickled >= m_answer.size())
        return;
    m_socket->write(m_answer.mid(m_trickled++, 1));
    if (m_trickled == m_answer.size())
        startAfterHandshake();
}

void HostileSocketPeer::startAfterHandshake()
{
    // Set before pump(), which returns at once without it.
    m_handshaken = true;
    if (then == Then::FloodPings) {
        // Reads nothing more: the client's pongs pile up on its side.
        m_socket->setReadBufferSize(1);
    }
    // Queued directly behind the answer, so the client may receive these frames in the same read
    // as the handshake.
    if (!afterHandshake.isEmpty()) {
        m_socket->write(afterHandshake);
        m_sent += afterHandshake.size();
    }
    pump();
}

void HostileSocketPeer::pump()
{
    if (!m_socket || m_gone || !m_handshaken)
        return;
    while (m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesToWrite() < kQueued) {
        QByteArray chunk;
        if (then == Then::FloodPings || then == Then::EndlessMessage) {
            // The size is given because the frames contain zero bytes, at which a plain C string
            // would end. Both are empty: a ping, and a continuation that never finishes its
            // message.
            const QByteArray frame = then == Then::FloodPings ? QByteArray("\x89\x00", 2) : QByteArray("\x00\x00", 2);
            chunk.reserve(kChunk + 8);
            // Opens the message once. If afterHandshake already sent something, m_sent is not zero
            // and no opening frame is added.
            if (then == Then::EndlessMessage && m_sent == 0)
                chunk += textFrame("[", false);
            while (chunk.size() < kChunk)
                chunk += frame;
        } else if (then == Then::HugeMessage && m_hugeWritten < hugeMessageBytes) {
            // Without a frame size the message is one frame. With 100000 bytes in frames of 40000,
            // the frames hold 40000, 40000 and 20000 bytes and start with 0x01, 0x00 and 0x80.
            const qint64 frame = hugeFrameBytes > 0 ? hugeFrameBytes : hugeMessageBytes;
            const qint64 inFrame = m_hugeWritten % frame;
            if (inFrame == 0) {
                const bool first = m_hugeWritten == 0;
                const qint64 length = std::min(frame, hugeMessageBytes - m_hugeWritten);
                const bool last = m_hugeWritten + length >= hugeMessageBytes;
                chunk += frameHeader(quint8((last ? 0x80 : 0x00) | (first ? 0x1 : 0x0)), quint64(length));
            }
            // A part never crosses a frame's end, so the next header lands exactly on the border.
            const qint64 room = std::min({kChunk, frame - inFrame, hugeMessageBytes - m_hugeWritten});
            // The message is a JSON array of one long text: ["aaa…a"].
            QByteArray part(qsizetype(room), 'a');
            // Positions count from the start of the message, so each mark is placed only in the
            // part that covers it.
            const std::pair<qint64, char> marks[] = {
                {0, '['}, {1, '"'}, {hugeMessageBytes - 2, '"'}, {hugeMessageBytes - 1, ']'}};
            for (const auto& [at, mark] : marks) {
                if (at >= m_hugeWritten && at < m_hugeWritten + room)
                    part[qsizetype(at - m_hugeWritten)] = mark;
            }
            chunk += part;
            m_hugeWritten += room;
        } else {
            return;
        }
        m_sent += m_socket->write(chunk);
    }
}

// Takes whole frames off the buffer and leaves an incomplete one for the next read.
void HostileSocketPeer::readFrames()
{
    m_in += m_socket->readAll();
    while (m_in.size() >= 2) {
        const auto* bytes = reinterpret_cast<const uchar*>(m_in.constData());
        quint64 length = bytes[1] & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (m_in.size() < 4)
                return;
            length = qFromBigEndian<quint16>(bytes + 2);
            header = 4;
        } else if (length == 127) {
            if (m_in.size() < 10)
                return;
            length = qFromBigEndian<quint64>(bytes + 2);
            header = 10;
        }
        const bool masked = bytes[1] & 0x80;
        // A masked frame has 4 mask bytes before its payload: 5 bytes of text take 2 + 4 + 5 = 11.
        const qsizetype total = header + (masked ? 4 : 0) + qsizetype(length);
        if (m_in.size() < total)
            return;
        Frame frame;
        frame.opcode = bytes[0] & 0x0F;
        frame.payload = m_in.mid(header + (masked ? 4 : 0), qsizetype(length));
        if (masked) {
            const QByteArray mask = m_in.mid(header, 4);
            for (qsizetype i = 0; i < frame.payload.size(); ++i)
                frame.payload[i] = char(frame.payload[i] ^ mask[i % 4]);
        }
        m_in.remove(0, total);
        // The pong repeats the ping's payload. In other modes pings are recorded but stay
        // unanswered.
        if (then == Then::AnswerPings && frame.opcode == 0x9)
            m_socket->write(frameHeader(0x8A, quint64(frame.payload.size())) + frame.payload);
        m_frames.append(frame);
    }
}

void resetPeakResidentMemory()
{
    // "5" resets the peak resident size the kernel keeps for the process.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The kernel gives the peak in kB, so 2048 becomes 2097152 bytes; -1 means it could not be read.
qint64 peakResidentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Looks for the sanitizer's symbol in the running process, once, so a memory limit can be widened
// by the result.
qint64 freedMemoryHeldBack()
{
    // AddressSanitizer keeps freed blocks out of use (256 MB by default) to catch late uses.
    static const bool sanitized = dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
    return sanitized ? 256LL * 1024 * 1024 : 0;
}
