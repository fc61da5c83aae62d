/*
 * Answers HTTP and WebSocket clients on the loopback address with whatever a test has registered.
 * Bytes gather in a buffer per connection, are cut into requests, matched to the route with the
 * most literal segments, and answered at once, held back, stalled after the headers, streamed
 * without end or met with a hang-up. A held answer marks its connection busy, so requests behind
 * it wait until a release resumes the buffer. An upgrade is recognised by peeking at a
 * connection's first request; the untouched socket then moves to the WebSocket server and is
 * tracked by id.
 */
#include "support/stand_in_server.h"

#include "support/demo_back_office.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// The most that may pile up while the blank line ending a request head is still missing; past it
// the connection is aborted. Bodies are not measured against it.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// The name is matched without regard to case and the first match wins. A missing header and an
// empty one both come back empty; hasHeaderIn() tells them apart.
QByteArray headerOf(const RawHeaderList& headers, const QString& name)
{
    const QByteArray key = name.toLatin1().toLower();
    for (const auto& [n, v] : headers)
        if (n.toLower() == key)
            return v;
    return QByteArray();
}

bool hasHeaderIn(const RawHeaderList& headers, const QString& name)
{
    const QByteArray key = name.toLatin1().toLower();
    for (const auto& [n, v] : headers)
        if (n.toLower() == key)
            return true;
    return false;
}

struct Head {
    QString method;
    QString path;
    QUrlQuery query;
    QByteArray version;
    RawHeaderList headers;
    bool valid = false;
};

// Takes the bytes before the blank line. Only the request line can make a head invalid: it must
// split into exactly three parts. Trimming each line also drops the '\r' left by splitting at
// '\n'.
Head parseHead(const QByteArray& block)
{
    Head head;
    const QList<QByteArray> lines = block.split('\n');
    if (lines.isEmpty())
        return head;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return head;
    head.method = QString::fromLatin1(requestLine[0]).toUpper();
    const QByteArray target = requestLine[1];
    head.version = requestLine[2];
    // The query is split off before the path is decoded, so an encoded "%3F" in the path is not
    // taken for the start of a query.
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q >= 0 ? target.left(q) : target;
    head.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0) {
        QByteArray rawQuery = target.mid(q + 1);
        // QUrlQuery leaves a plus sign alone, but forms send it for a space: "a+b" must read as "a
        // b", while "a%2Bb" still gives a real plus.
        rawQuery.replace('+', "%20");
        head.query.setQuery(QString::fromLatin1(rawQuery));
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            head.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    head.valid = true;
    return head;
}

// Decodes a chunked body starting at `from`; false while it is incomplete.
bool readChunked(const QByteArray& buffer, qsizetype from, QByteArray* body, qsizetype* end)
{
    // Parsing starts over at `from` on each call. For "4\r\nWiki\r\n0\r\n\r\n" from 0, the data
    // starts at 3, the next size line at 9, and *end becomes 14, just past the final empty line.
    qsizetype pos = from;
    body->clear();
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        // A chunk extension is ignored: "5;name=x" counts as size 5.
        const qsizetype semicolon = sizeText.indexOf(';');
        if (semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qsizetype size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok)
            return false;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers, if any, end with an empty line.
            const qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
            if (trailerEnd < 0)
                return false;
            if (trailerEnd == pos) {
                *end = pos + 2;
                return true;
            }
            const qsizetype blank = buffer.indexOf("\r\n\r\n", pos);
            if (blank < 0)
                return false;
            *end = blank + 4;
            return true;
        }
        // The extra 2 is the line break after the chunk's data, which has to be here too before
        // the chunk is taken.
        if (buffer.size() < pos + size + 2)
            return false;
        body->append(buffer.mid(pos, size));
        pos += size + 2;
    }
}

// QJsonDocument holds only an object or an array, so any other value is wrapped in an array and
// the brackets are cut off again: true becomes [true], then true.
QByteArray encodeJson(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Undefined stands for an empty body or one that does not parse, so such a request is still
// recorded and routed.
QJsonValue decodeJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (body.isEmpty() || error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Segments are compared one by one, so the counts must agree. "/orders/{id}" takes "/orders/7"
// with id = 7 but not "/orders/", because a placeholder needs a non-empty segment. *params is
// written only on a full match.
bool matchPattern(const QString& pattern, const QString& path, QHash<QString, QString>* params)
{
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList got = path.split(QLatin1Char('/'));
    if (want.size() != got.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QString& w = want[i];
        if (w.startsWith(QLatin1Char('{')) && w.endsWith(QLatin1Char('}'))) {
            if (got[i].isEmpty())
                return false;
            found.insert(w.mid(1, w.size() - 2), got[i]);
        } else if (w != got[i]) {
            return false;
        }
    }
    if (params)
        *params = std::move(found);
    return true;
}

// The empty piece before a leading slash counts too: "/orders/{id}" gives 2 and "/orders/open"
// gives 3, so findRoute() prefers the latter for that path.
int literalSegments(const QString& pattern)
{
    int n = 0;
    for (const QString& s : pattern.split(QLatin1Char('/')))
        if (!s.startsWith(QLatin1Char('{')))
            ++n;
    return n;
}

} // namespace

// ---- value types ------------------------------------------------------------------------------

QString RecordedRequest::header(const QString& name) const
{
    return QString::fromUtf8(headerOf(headers, name));
}

bool RecordedRequest::hasHeader(const QString& name) const
{
    return hasHeaderIn(headers, name);
}

// A missing key gives an empty string, as does a key with an empty value.
QString RecordedRequest::queryValue(const QString& key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString StandInSocket::header(const QString& name) const
{
    return QString::fromUtf8(headerOf(headers, name));
}

StandInAnswer StandInAnswer::error(int status, const QString& message)
{
    StandInAnswer answer;
    answer.status = status;
    answer.json = QJsonObject{{QStringLiteral("error"), message}};
    return answer;
}

// Sets rawBody, which bodyOf() prefers to json. An empty content type is sent as text/plain.
StandInAnswer StandInAnswer::raw(int status, QByteArray body, QByteArray contentType)
{
    StandInAnswer answer;
    answer.status = status;
    answer.rawBody = std::move(body);
    answer.contentType = std::move(contentType);
    return answer;
}

// Keeps the given status and body but writes nothing until releaseHeld() or releaseHeldAt() lets
// the answer go.
StandInAnswer StandInAnswer::held(StandInAnswer answer)
{
    answer.hold = true;
    return answer;
}

// The client gets no response at all, only the end of its connection.
StandInAnswer StandInAnswer::closed()
{
    StandInAnswer answer;
    answer.closeConnection = true;
    return answer;
}

// ---- server -----------------------------------------------------------------------------------

struct StandInServer::Route {
    // Kept in upper case, as parsed requests carry it, because findRoute() compares the two
    // directly.
    QString method;
    QString pattern;
    int literals = 0;
    Handler handler;
};

struct StandInServer::Connection {
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet cut into requests; it may hold several requests, or part of one.
    QByteArray buffer;
    bool inspected = false;  // the first request was checked for a WebSocket upgrade
    bool busy = false;       // an answer is held; later requests on this connection wait
};

// An answer still owed to a client, with what is needed to carry on from where it stopped. The
// socket pointer turns null once the client's socket is deleted, and such entries are passed over.
struct StandInServer::Pending {
    QPointer<QTcpSocket> socket;
    StandInAnswer answer;
    bool keepAlive = true;
    bool headersSent = false;
    qsizetype trickled = 0;  // body bytes written by trickleHeld()
};

// m_wsServer is not made to listen; it is fed sockets by onReadyRead(). With TLS those sockets
// already decrypt their data, so NonSecureMode fits both cases.
StandInServer::StandInServer(QObject* parent)
    : QObject(parent),
      m_server(new QTcpServer(this)),
      m_wsServer(new QWebSocketServer(QStringLiteral("stand-in"), QWebSocketServer::NonSecureMode, this)),
      m_webSocketPaths{QStringLiteral("/ws/kitchen"), QStringLiteral("/ws/cfd")}
{
    // Lets QSignalSpy and queued connections carry these types as signal arguments.
    qRegisterMetaType<RecordedRequest>();
    qRegisterMetaType<StandInSocket>();
    connect(m_server, &QTcpServer::newConnection, this, &StandInServer::onNewConnection);
    connect(m_wsServer, &QWebSocketServer::newConnection, this, &StandInServer::onWebSocket);
}

StandInServer::~StandInServer() = default;

// Has to be called before start(), as it replaces the listening server object. Every check comes
// before the swap, so a false result leaves the plain server in place.
bool StandInServer::useTls(const QString& certificateFile, const QString& keyFile)
{
    if (m_server->isListening())
        return false;
    QFile keyIn(keyFile);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
    if (chain.isEmpty() || !keyIn.open(QIODevice::ReadOnly))
        return false;
    const QByteArray keyPem = keyIn.readAll();
    // QSslKey must be told the algorithm and is null when it does not fit, so EC is tried first
    // and RSA second.
    QSslKey key(keyPem, QSsl::Ec);
    if (key.isNull())
        key = QSslKey(keyPem, QSsl::Rsa);
    if (key.isNull())
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // no client certificates
    auto* server = new QSslServer(this);
    server->setSslConfiguration(configuration);
    // A connection is handed over once its handshake is done.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, &StandInServer::onNewConnection);
    delete m_server;
    m_server = server;
    m_tls = true;
    return true;
}

QString StandInServer::testCertificateFile()
{
    return QStringLiteral(QUORVEL_TEST_TLS_DIR "/standin.crt");
}

QString StandInServer::testKeyFile()
{
    return QStringLiteral(QUORVEL_TEST_TLS_DIR "/standin.key");
}

// Port 0 lets the system pick a free one; port(), origin() and apiBaseUrl() give the real number
// only after this has succeeded.
bool StandInServer::start(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 StandInServer::port() const
{
    return m_server->serverPort();
}

QString StandInServer::origin() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

QString StandInServer::apiBaseUrl() const
{
    return origin() + QStringLiteral("/api");
}

// The answer is captured by value and copied out for each request, so the route gives the same one
// every time.
void StandInServer::on(const QString& method, const QString& pathPattern, StandInAnswer answer)
{
    on(method, pathPattern, Handler([answer = std::move(answer)](const RecordedRequest&) { return answer; }));
}

// Registering the same method and pattern again replaces the route and moves it to the end of the
// list, which matters for ties in findRoute().
void StandInServer::on(const QString& method, const QString& pathPattern, Handler handler)
{
    off(method, pathPattern);
    auto route = std::make_shared<Route>();
    route->method = method.toUpper();
    route->pattern = pathPattern;
    route->literals = literalSegments(pathPattern);
    route->handler = std::move(handler);
    m_routes.append(std::move(route));
}

// Compares pattern text and does not match paths: off("GET", "/orders/7") leaves "/orders/{id}" in
// place.
void StandInServer::off(const QString& method, const QString& pathPattern)
{
    const QString m = method.toUpper();
    m_routes.removeIf([&](const auto& r) { return r->method == m && r->pattern == pathPattern; });
}

// Gives an empty handler when there is no such route, so check it before calling.
StandInServer::Handler StandInServer::handlerOf(const QString& method, const QString& pathPattern) const
{
    const QString m = method.toUpper();
    for (const auto& route : m_routes)
        if (route->method == m && route->pattern == pathPattern)
            return route->handler;
    return {};
}

QList<std::pair<QString, QString>> StandInServer::routes() const
{
    QList<std::pair<QString, QString>> out;
    for (const auto& route : m_routes)
        out.append({route->method, route->pattern});
    return out;
}

// `method` must already be upper case. The pointer belongs to m_routes and dangles once that route
// is removed; dispatch() therefore takes a shared copy. Without a match *params ends up empty.
const StandInServer::Route* StandInServer::findRoute(const QString& method, const QString& path,
                                                     QHash<QString, QString>* params) const
{
    const Route* best = nullptr;
    QHash<QString, QString> bestParams;
    for (const auto& route : m_routes) {
        QHash<QString, QString> found;
        if (route->method != method || !matchPattern(route->pattern, path, &found))
            continue;
        // On a tie the route registered first stays: for "/a/b", both "/a/{x}" and "/{y}/b" have 2
        // literals, so the earlier one answers.
        if (!best || route->literals > best->literals) {
            best = route.get();
            bestParams = std::move(found);
        }
    }
    if (params)
        *params = std::move(bestParams);
    return best;
}

// `path` may be a pattern with placeholders. Results keep the order of arrival.
QList<RecordedRequest> StandInServer::requestsTo(const QString& method, const QString& path) const
{
    QList<RecordedRequest> out;
    const QString m = method.toUpper();
    for (const auto& request : m_requests)
        if (request.method == m && matchPattern(path, request.path, nullptr))
            out.append(request);
    return out;
}

// Answers whose client has left may linger in m_pending, but they are not counted.
int StandInServer::heldCount() const
{
    int n = 0;
    for (const auto& pending : m_pending)
        if (pending->socket)
            ++n;
    return n;
}

void StandInServer::onNewConnection()
{
    while (m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
        // Data may have arrived before readyRead was connected; without this call it would sit
        // unread until more came.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void StandInServer::onReadyRead(QTcpSocket* socket)
{
    // This shared copy keeps the Connection alive should a disconnect drop it from m_connections
    // while processBuffer() is still using it.
    const auto connection = m_connections.value(socket);
    if (!connection)
        return;
    if (!connection->inspected) {
        // Look at the first request without consuming it: an upgrade is handed over untouched.
        const QByteArray peeked = socket->peek(socket->bytesAvailable());
        const qsizetype end = peeked.indexOf("\r\n\r\n");
        // The head is incomplete. Its bytes stay in the socket, and the next readyRead peeks at
        // them again from the start.
        if (end < 0) {
            if (peeked.size() > kMaxHeadBytes)
                socket->abort();
            return;
        }
        connection->inspected = true;
        const Head head = parseHead(peeked.left(end));
        const bool upgrade = headerOf(head.headers, QStringLiteral("Upgrade")).toLower() == "websocket";
        // A route registered for the path comes before the upgrade, so a test can answer the
        // handshake with a plain HTTP response such as a 403.
        if (head.valid && upgrade && head.method == QLatin1String("GET") && m_webSocketPaths.contains(head.path)
            && !findRoute(head.method, head.path, nullptr)) {
            // From here the socket belongs to the WebSocket server. Our own handlers would
            // otherwise read its bytes and delete it on disconnect.
            disconnect(socket, nullptr, this, nullptr);
            m_connections.remove(socket);
            StandInSocket info;
            info.path = head.path;
            info.query = head.query;
            info.headers = head.headers;
            // Stored before the hand-over, so onWebSocket() can find it; the client's port is the
            // one thing both sides can see.
            m_handshakes.insert(socket->peerPort(), info);
            m_wsServer->handleConnection(socket);
            return;
        }
    }
    connection->buffer += socket->readAll();
    processBuffer(*connection);
}

// Answers the complete requests in the buffer in order. It stops when an answer is held, the
// socket is gone or a request is incomplete, and leaves the remaining bytes for the next call.
void StandInServer::processBuffer(Connection& connection)
{
    while (!connection.busy && connection.socket) {
        const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (connection.buffer.size() > kMaxHeadBytes)
                connection.socket->abort();
            return;
        }
        const Head head = parseHead(connection.buffer.left(headEnd));
        if (!head.valid) {
            connection.socket->abort();
            return;
        }
        const qsizetype bodyStart = headEnd + 4;
        QByteArray body;
        qsizetype end = bodyStart;
        if (headerOf(head.headers, QStringLiteral("Transfer-Encoding")).toLower().contains("chunked")) {
            if (!readChunked(connection.buffer, bodyStart, &body, &end))
                return;
        } else {
            // Without a Content-Length this is 0, so the request has no body and ends right after
            // its head.
            const qsizetype length = headerOf(head.headers, QStringLiteral("Content-Length")).toLongLong();
            if (connection.buffer.size() < bodyStart + length)
                return;
            body = connection.buffer.mid(bodyStart, length);
            end = bodyStart + length;
        }
        // Removed before dispatch(), so a handler that lets more data in and leads back here does
        // not meet the same request twice.
        connection.buffer.remove(0, end);

        RecordedRequest request;
        request.method = head.method;
        request.path = head.path;
        request.query = head.query;
        request.headers = head.headers;
        request.body = body;
        request.json = decodeJson(body);
        const QByteArray connectionHeader = headerOf(head.headers, QStringLiteral("Connection")).toLower();
        // HTTP/1.0 closes unless the client asks for keep-alive; later versions stay open unless
        // it says close.
        const bool keepAlive = head.version == "HTTP/1.0" ? connectionHeader == "keep-alive"
                                                          : !connectionHeader.contains("close");
        dispatch(connection, std::move(request), keepAlive);
    }
}

void StandInServer::dispatch(Connection& connection, RecordedRequest request, bool keepAlive)
{
    // Handlers and signal receivers may run the event loop, during which the client can leave and
    // the socket be deleted; hence the check before anything is written.
    QPointer<QTcpSocket> socket = connection.socket;
    std::shared_ptr<Route> route;
    {
        QHash<QString, QString> params;
        if (const Route* found = findRoute(request.method, request.path, &params)) {
            for (const auto& r : std::as_const(m_routes))
                if (r.get() == found)
                    route = r;
        }
        request.params = std::move(params);
    }
    // Recorded before the handler runs and whether or not a route matched, so requests that end in
    // a 404 show up in requestsTo() too.
    m_requests.append(request);
    emit requestReceived(request);

    // A copy of the route: its handler may replace routes while it runs.
    const StandInAnswer answer = route ? route->handler(request) : StandInAnswer::error(404, QStringLiteral("Not found"));
    emit requestAnswered(request, answer.status);
    if (!socket)
        return;
    // The order of these cases is their priority: hanging up beats an endless body, which beats
    // holding. Setting busy keeps processBuffer() from answering further buffered requests on this
    // connection.
    if (answer.closeConnection) {
        connection.busy = true;
        socket->disconnectFromHost();
        return;
    }
    if (!answer.endlessBody.isEmpty()) {
        connection.busy = true;
        writeEndless(socket, answer);
        return;
    }
    if (answer.hold || answer.stallAfterHeaders) {
        // A stalled answer sends its head now, with the Content-Length of the whole body, so the
        // client goes on waiting for bytes that come only with a release or trickleHeld().
        if (answer.stallAfterHeaders)
            writeAnswer(socket, answer, keepAlive, true, false);
        connection.busy = true;
        auto pending = std::make_shared<Pending>();
        pending->socket = socket;
        pending->answer = answer;
        pending->keepAlive = keepAlive;
        pending->headersSent = answer.stallAfterHeaders;
        m_pending.append(std::move(pending));
        return;
    }
    writeAnswer(socket, answer, keepAlive, false, false);
    if (!keepAlive)
        socket->disconnectFromHost();
}

namespace {

// rawBody comes first, then json, then an empty body. The same answer yields the same bytes on
// every call, which trickleHeld() and release() rely on when they resume at an offset.
QByteArray bodyOf(const StandInAnswer& answer, QByteArray* contentType = nullptr)
{
    QByteArray body;
    QByteArray type = answer.contentType;
    if (answer.rawBody) {
        body = *answer.rawBody;
        if (type.isEmpty())
            type = "text/plain";
    } else if (!answer.json.isUndefined()) {
        body = encodeJson(answer.json);
        if (type.isEmpty())
            type = "application/json; charset=utf-8";
    }
    if (contentType)
        *contentType = type;
    return body;
}

} // namespace

void StandInServer::releaseHeld()
{
    // The list is emptied first: finishing an answer may process a waiting request that is itself
    // held, and that new entry must stay held.
    const auto pending = std::exchange(m_pending, {});
    release(pending);
}

void StandInServer::releaseHeldAt(int index)
{
    // Counted as heldCount() counts: answers whose connection is still open.
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        // Entries without a client do not use up the index. With open, gone, open and index 1, the
        // first lowers it to 0, the second is skipped and the third is released.
        if (!m_pending.at(i)->socket || index-- > 0)
            continue;
        const auto pending = m_pending.takeAt(i);
        release({pending});
        return;
    }
}

void StandInServer::release(const QList<std::shared_ptr<Pending>>& pending)
{
    for (const auto& p : pending) {
        if (!p->socket)
            continue;
        // Once some body bytes have been trickled the head is out as well, so only the rest of the
        // body follows.
        if (p->trickled > 0)
            p->socket->write(bodyOf(p->answer).mid(p->trickled));
        else
            writeAnswer(p->socket, p->answer, p->keepAlive, false, p->headersSent);
        finish(p);
    }
}

// Ends the wait on a connection: it either closes, or stops being busy and goes on with the
// requests that queued up behind the answer.
void StandInServer::finish(const std::shared_ptr<Pending>& p)
{
    const auto connection = m_connections.value(p->socket);
    if (!p->keepAlive) {
        p->socket->disconnectFromHost();
    } else if (connection) {
        connection->busy = false;
        processBuffer(*connection);
    }
}

void StandInServer::trickleHeld(qsizetype bytes)
{
    // Works on a copy, because finish() can add entries to m_pending and finished ones are removed
    // from it in the loop.
    const auto pending = m_pending;
    for (const auto& p : pending) {
        if (!p->socket || !p->headersSent)
            continue;
        const QByteArray body = bodyOf(p->answer);
        p->socket->write(body.mid(p->trickled, bytes));
        // With a 10-byte body and 4 bytes a call this runs 4, 8, 10, and the third call completes
        // the answer. An empty body completes on the first.
        p->trickled = std::min(body.size(), p->trickled + bytes);
        if (p->trickled == body.size()) {
            m_pending.removeAll(p);
            finish(p);
        }
    }
}

// Sends no Content-Length, so only the closing of the connection could tell the client that the
// body is over.
void StandInServer::writeEndless(QTcpSocket* socket, const StandInAnswer& answer)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    head += "Content-Type: " + (answer.contentType.isEmpty() ? QByteArray("application/json") : answer.contentType)
            + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : answer.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n");
    // Kept a little ahead of the client, so the stand-in's own memory stays small.
    QByteArray chunk;
    // The piece is repeated whole, so 1000 bytes make a chunk of 66,000. An empty piece would loop
    // for ever; dispatch() comes here only with a non-empty one.
    while (chunk.size() < 64 * 1024)
        chunk += answer.endlessBody;
    auto pump = [socket, chunk] {
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024)
            if (socket->write(chunk) <= 0)
                return;
    };
    // Each time the socket has passed bytes on, the queue is topped up to about 256 KiB. With the
    // socket as context, the pump ends when the socket is deleted.
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

// headersOnly and bodyOnly split one answer over two calls, for stalling and for the later
// release. The head always announces the full body length, even when the body is not sent yet.
void StandInServer::writeAnswer(QTcpSocket* socket, const StandInAnswer& answer, bool keepAlive, bool headersOnly,
                                bool bodyOnly)
{
    QByteArray contentType;
    const QByteArray body = bodyOf(answer, &contentType);
    if (!bodyOnly) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
        if (!contentType.isEmpty())
            head += "Content-Type: " + contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        for (const auto& [name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        socket->write(head);
    }
    if (!headersOnly)
        socket->write(body);
}

// ---- WebSockets --------------------------------------------------------------------------------

void StandInServer::addWebSocketPath(const QString& path)
{
    if (!m_webSocketPaths.contains(path))
        m_webSocketPaths.append(path);
}

void StandInServer::onWebSocket()
{
    while (m_wsServer->hasPendingConnections()) {
        QWebSocket* ws = m_wsServer->nextPendingConnection();
        // The server hands the socket over without an owner; one still open dies with us.
        ws->setParent(this);
        // Taken out rather than looked up, so a later client that gets the same port cannot
        // inherit this handshake.
        StandInSocket info = m_handshakes.take(ws->peerPort());
        if (info.path.isEmpty()) {
            info.path = ws->requestUrl().path();
            info.query = QUrlQuery(ws->requestUrl());
        }
        info.id = m_nextSocketId++;
        info.open = true;
        // Entries stay after a disconnect, with a null socket and open = false, so webSockets()
        // also reports past connections. The handlers below find theirs by id.
        m_sockets.append({ws, info});
        const int id = info.id;
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws, id](const QString& message) {
            for (const auto& [socket, socketInfo] : std::as_const(m_sockets)) {
                if (socketInfo.id != id)
                    continue;
                // Copied because a receiver of the signal may cause m_sockets to change, which
                // could invalidate the reference.
                const StandInSocket copy = socketInfo;
                emit webSocketMessageReceived(copy, message);
                if (copy.path == QLatin1String("/ws/cfd"))
                    relayCfd(ws, message);
                return;
            }
        });
        connect(ws, &QWebSocket::disconnected, this, [this, ws, id] {
            for (auto& [socket, socketInfo] : m_sockets) {
                if (socketInfo.id != id)
                    continue;
                // Marked closed before the signal goes out, so a receiver that asks
                // openSocketCount() no longer sees this socket.
                socket = nullptr;
                socketInfo.open = false;
                const StandInSocket copy = socketInfo;
                emit webSocketDisconnected(copy);
                break;
            }
            ws->deleteLater();
        });
        // Comes last, when the entry is listed and its handlers are connected, so a receiver can
        // already send to the socket.
        emit webSocketConnected(info);
    }
}

// Passes the message unchanged to the other open /ws/cfd sockets whose branchId() equals the
// sender's; the sender gets no echo.
void StandInServer::relayCfd(QWebSocket* from, const QString& message)
{
    QString branch;
    for (const auto& [socket, info] : std::as_const(m_sockets))
        if (socket == from)
            branch = info.branchId();
    for (const auto& [socket, info] : std::as_const(m_sockets)) {
        if (socket && socket != from && info.open && info.path == QLatin1String("/ws/cfd") && info.branchId() == branch)
            socket->sendTextMessage(message);
    }
}

QList<StandInSocket> StandInServer::webSockets() const
{
    QList<StandInSocket> out;
    for (const auto& [socket, info] : m_sockets)
        out.append(info);
    return out;
}

// An empty path counts the open sockets of all paths.
int StandInServer::openSocketCount(const QString& path) const
{
    int n = 0;
    for (const auto& [socket, info] : m_sockets)
        if (socket && info.open && (path.isEmpty() || info.path == path))
            ++n;
    return n;
}

// Returns how many sockets the message was sent to, 0 when none fits. Without a branchId it goes
// to every open socket on the path.
int StandInServer::sendToSockets(const QString& path, const QJsonObject& message, const std::optional<QString>& branchId)
{
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    int n = 0;
    for (const auto& [socket, info] : std::as_const(m_sockets)) {
        if (!socket || !info.open || info.path != path || (branchId && info.branchId() != *branchId))
            continue;
        socket->sendTextMessage(text);
        ++n;
    }
    return n;
}

void StandInServer::closeAllSockets()
{
    // Iterates over a copy, since closing a socket can run the disconnect handler, which writes to
    // m_sockets.
    const auto sockets = m_sockets;
    for (const auto& [socket, info] : sockets)
        if (socket && info.open)
            socket->close();
}

DemoBackOffice* StandInServer::enableDemoData()
{
    // Created on the first call; later calls return the same object.
    if (!m_demo)
        m_demo = new DemoBackOffice(this);
    return m_demo;
}
