/*
 * Runs the client side of a WebSocket connection over a plain TCP socket. open() connects, the
 * socket's signal sends the HTTP upgrade request, and incoming bytes gather in m_buffer until the
 * answer is accepted and whole frames can be cut from it. Fragments are joined into text messages
 * for the listener, while pings and closes are answered here. m_state decides what each call may
 * do and only moves forward, ending in Ended, so one object serves one connection. Failures,
 * aborts and disconnects meet in end(), which announces the end once.
 */
#include "plain_socket_channel.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtEndian>

namespace {

constexpr quint8 kContinuation = 0x0;
constexpr quint8 kText = 0x1;
constexpr quint8 kBinary = 0x2;
// From here on the opcodes have bit 0x8 set, which marks control frames; readFrames() tests that
// bit.
constexpr quint8 kClose = 0x8;
constexpr quint8 kPing = 0x9;
constexpr quint8 kPong = 0xA;

// A server that sends more than this before its empty line is not answering a handshake.
constexpr qsizetype kMaxHandshakeBytes = 16 * 1024;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // The system's generator is used because the handshake key and the frame masks must be
    // unpredictable.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// The header line's value, or a null array when the answer lacks it.
QByteArray headerValue(const QList<QByteArray>& lines, QByteArrayView name)
{
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        // The status line has no colon and is passed over. Trimming also removes the carriage
        // return left by splitting at line feeds. Of repeated headers the first counts.
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The value may be a list: "keep-alive, Upgrade" contains the token "upgrade". Whole entries are
// compared, not parts of them.
bool hasToken(const QByteArray& value, QByteArrayView token)
{
    const QList<QByteArray> parts = value.split(',');
    return std::any_of(parts.begin(), parts.end(),
                       [token](const QByteArray& part) { return part.trimmed().compare(token, Qt::CaseInsensitive) == 0; });
}

} // namespace

PlainSocketChannel::PlainSocketChannel(QObject* parent) : SocketChannel(parent), m_socket(this)
{
    connect(&m_socket, &QTcpSocket::connected, this, &PlainSocketChannel::sendHandshake);
    connect(&m_socket, &QTcpSocket::readyRead, this, &PlainSocketChannel::readIncoming);
    connect(&m_socket, &QTcpSocket::disconnected, this, &PlainSocketChannel::end);
    // When the server closes, Qt reports the error before the disconnect, so fail() records the
    // reason before end() could fill in a general one.
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server's close after a closing handshake is the end, not a failure.
        if (error == QAbstractSocket::RemoteHostClosedError && m_state == State::Closing)
            return end();
        fail(m_socket.errorString());
    });
}

void PlainSocketChannel::open(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    // Nothing sets the state back to Idle, so a second call is ignored, even after the end.
    if (m_state != State::Idle)
        return;
    m_url = url;
    m_headers = headers;
    // Kept because readHandshake() computes the expected answer from this same text.
    m_key = randomBytes(16).toBase64();
    m_state = State::Connecting;
    m_socket.connectToHost(url.host(), quint16(url.port(80)));
}

void PlainSocketChannel::sendHandshake()
{
    m_state = State::Handshake;
    // The path "/a b" with the query "x=1" becomes "/a%20b?x=1". A fragment is not sent.
    QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (m_url.hasQuery())
        target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray request = "GET " + target + " HTTP/1.1\r\n";
    // A user name or password in the URL stays out of this header; a port appears only if the URL
    // gives one.
    request += "Host: " + m_url.authority(QUrl::FullyEncoded | QUrl::RemoveUserInfo).toLatin1() + "\r\n";
    request += "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    request += "Sec-WebSocket-Key: " + m_key + "\r\nSec-WebSocket-Version: 13\r\n";
    for (const auto& [name, value] : m_headers) {
        // A line break in a value (a token from outside) would add lines of its own.
        const auto breaks = [](const QByteArray& text) { return text.contains('\r') || text.contains('\n'); };
        // An unfit header is left out and the handshake goes on without it. A colon in the name
        // would move the point where the value starts.
        if (name.isEmpty() || breaks(name) || breaks(value) || name.contains(':'))
            continue;
        request += name + ": " + value + "\r\n";
    }
    request += "\r\n";
    m_socket.write(request);
}

void PlainSocketChannel::readIncoming()
{
    // TCP delivers pieces of any size, so an incomplete answer or frame waits here for the rest.
    // One delivery can also hold the answer and the first frames, which is why both steps below
    // may run in one call.
    m_buffer += m_socket.readAll();
    if (m_state == State::Handshake && !readHandshake())
        return;
    if (m_state == State::Open || m_state == State::Closing)
        readFrames();
}

bool PlainSocketChannel::readHandshake()
{
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (m_buffer.size() > kMaxHandshakeBytes)
            fail(QStringLiteral("The server's handshake answer is too long"));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    // What follows the blank line already belongs to the first frames and must stay in the buffer.
    m_buffer.remove(0, headEnd + 4);
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    // "HTTP/1.1 101 Switching Protocols" passes; a 403 ends the channel with the status line as
    // the reason.
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.") || status[1] != "101") {
        fail(QStringLiteral("The server refused the WebSocket handshake: %1")
                 .arg(QString::fromLatin1(lines.first().trimmed())));
        return false;
    }
    // The protocol hashes the key's base64 text, not its decoded bytes, together with this fixed
    // string. A matching value shows that the answer was made for this request.
    const QByteArray accept =
        QCryptographicHash::hash(m_key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    if (headerValue(lines, "Upgrade").compare("websocket", Qt::CaseInsensitive) != 0
        || !hasToken(headerValue(lines, "Connection"), "upgrade") || headerValue(lines, "Sec-WebSocket-Accept") != accept) {
        fail(QStringLiteral("The server's WebSocket handshake answer is not valid"));
        return false;
    }
    m_state = State::Open;
    Q_EMIT connected();
    // A listener may have closed the channel during the signal, so the state is read again.
    return m_state == State::Open;
}

bool PlainSocketChannel::readFrames()
{
    while (m_state == State::Open || m_state == State::Closing) {
        // True with bytes left over means that more data is needed; the buffer is untouched and
        // the frame is parsed afresh next time.
        if (m_buffer.size() < 2)
            return true;
        const auto* bytes = reinterpret_cast<const uchar*>(m_buffer.constData());
        const bool final = bytes[0] & 0x80;
        const quint8 opcode = bytes[0] & 0x0F;
        if ((bytes[0] & 0x70) || (bytes[1] & 0x80)) {
            // No extension was agreed, and a server never masks what it sends.
            fail(QStringLiteral("The server sent a malformed WebSocket frame"));
            return false;
        }
        // Up to 125 the seven bits are the length itself. The value 126 says that two bytes
        // follow, so 0x01 0x00 gives 256 with a header of 4 bytes; 127 says that eight follow,
        // with a header of 10.
        quint64 length = bytes[1] & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (m_buffer.size() < 4)
                return true;
            length = qFromBigEndian<quint16>(bytes + 2);
            header = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return true;
            length = qFromBigEndian<quint64>(bytes + 2);
            header = 10;
        }
        // Control frames may come between the fragments of a message, but must be whole and carry
        // at most 125 bytes.
        if ((opcode & 0x8) && (!final || length > 125)) {
            fail(QStringLiteral("The server sent a malformed WebSocket control frame"));
            return false;
        }
        // The length alone is tested first because a huge 64-bit value could wrap around in the
        // sum. Testing before the payload has arrived avoids buffering a message that will be
        // refused.
        if (length > quint64(kMaxMessageBytes) || quint64(m_message.size()) + length > quint64(kMaxMessageBytes)) {
            fail(QStringLiteral("The server sent a WebSocket message larger than %1 bytes").arg(kMaxMessageBytes));
            return false;
        }
        if (quint64(m_buffer.size() - header) < length)
            return true;
        const QByteArray payload = m_buffer.mid(header, qsizetype(length));
        // The frame leaves the buffer before it is handled, so it cannot be read twice.
        m_buffer.remove(0, header + qsizetype(length));
        if (!handleFrame(opcode, final, payload))
            return false;
    }
    return true;
}

bool PlainSocketChannel::handleFrame(quint8 opcode, bool final, const QByteArray& payload)
{
    switch (opcode) {
    case kText:
    case kBinary:
    case kContinuation: {
        // Catches both mistakes: a continuation with no message begun, and a new message before
        // the last one was finished.
        if ((opcode == kContinuation) != m_inMessage) {
            fail(QStringLiteral("The server sent WebSocket fragments out of order"));
            return false;
        }
        if (opcode != kContinuation) {
            m_inMessage = true;
            m_messageIsText = opcode == kText;
            m_message.clear();
        }
        m_message += payload;
        if (!final)
            return true;
        m_inMessage = false;
        // Emptied before the listener is called, so the size check for the next message starts
        // from zero.
        const QByteArray message = std::exchange(m_message, {});
        // Binary messages are not ours to read: dropped, the connection stays.
        if (!m_messageIsText || m_state != State::Open)
            return true;
        // Decoded only when whole, since a character may be split between fragments; stateless, so
        // a sequence cut off at the end counts as an error.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(message);
        if (decoder.hasError()) {
            fail(QStringLiteral("The server sent a text message that is not UTF-8"));
            return false;
        }
        Q_EMIT textMessageReceived(text);
        return m_state == State::Open || m_state == State::Closing;
    }
    case kPing:
        // Once a close frame has been sent, no other frame may follow it.
        if (m_state == State::Open)
            writeFrame(kPong, payload);
        return true;
    case kPong:
        return true;
    case kClose:
        // Answered with the server's status code; the server then closes the connection.
        if (m_state == State::Open)
            writeFrame(kClose, payload.left(2));
        // Set before disconnecting, because the disconnect signal can arrive within that call and
        // end() chooses its text by this state.
        m_state = State::Closing;
        m_socket.disconnectFromHost();
        return false;
    default:
        fail(QStringLiteral("The server sent an unknown WebSocket frame"));
        return false;
    }
}

void PlainSocketChannel::writeFrame(quint8 opcode, const QByteArray& payload)
{
    QByteArray frame;
    // 14 is the largest header: 2 bytes, 8 of length and 4 of mask.
    frame.reserve(payload.size() + 14);
    // The top bit marks the final fragment; each message goes out as one frame.
    frame += char(0x80 | opcode);
    const quint64 length = quint64(payload.size());
    if (length < 126) {
        frame += char(0x80 | length);
    } else if (length <= 0xFFFF) {
        // 300 bytes give 0xFE here, followed by 0x01 0x2C.
        frame += char(0x80 | 126);
        char size[2];
        qToBigEndian<quint16>(quint16(length), size);
        frame.append(size, 2);
    } else {
        frame += char(0x80 | 127);
        char size[8];
        qToBigEndian<quint64>(length, size);
        frame.append(size, 8);
    }
    // A client masks every frame it sends.
    const QByteArray mask = randomBytes(4);
    frame += mask;
    const qsizetype start = frame.size();
    frame += payload;
    // Only the payload is masked, the four mask bytes repeating: byte 4 uses mask byte 0 again.
    // The server undoes it with the same XOR.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame[start + i] = char(frame[start + i] ^ mask[i % 4]);
    m_socket.write(frame);
}

// Text sent before the channel is open or after closing has begun is dropped without a signal.
void PlainSocketChannel::sendTextMessage(const QString& text)
{
    if (m_state == State::Open)
        writeFrame(kText, text.toUtf8());
}

void PlainSocketChannel::close()
{
    if (m_state == State::Open) {
        // A normal close without a status code.
        writeFrame(kClose, {});
        m_state = State::Closing;
        m_socket.flush();
        m_socket.disconnectFromHost();
    } else if (m_state != State::Closing && m_state != State::Ended) {
        // Before the handshake is done there is no WebSocket to close politely, so the socket is
        // cut off.
        abort();
    }
}

void PlainSocketChannel::abort()
{
    if (m_state == State::Ended)
        return;
    // Aborting a connected socket emits its disconnect signal, which already runs end(); the call
    // below then does nothing.
    m_socket.abort();
    end();
}

void PlainSocketChannel::fail(const QString& reason)
{
    if (m_state == State::Ended)
        return;
    // The first reason wins, and it is stored before the abort because that can run end() at once.
    if (m_error.isEmpty())
        m_error = reason;
    m_socket.abort();
    end();
}

void PlainSocketChannel::end()
{
    if (m_state == State::Ended)
        return;
    const bool closing = m_state == State::Closing;
    // Set before the signal, so a listener that calls close() or abort() in reply changes nothing
    // and ended() is not emitted again.
    m_state = State::Ended;
    if (m_error.isEmpty())
        m_error = closing ? QStringLiteral("The connection was closed") : QStringLiteral("The remote host closed the connection");
    Q_EMIT ended();
}
