#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
class DemoBackOffice;

using RawHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP request as the stand-in received it.
struct RecordedRequest {
    QString method;
    QString path;        // decoded URL path, e.g. "/api/auth/me"
    QUrlQuery query;     // '+' already read as a space, as servers do
    RawHeaderList headers;
    QByteArray body;
    QJsonValue json = QJsonValue(QJsonValue::Undefined);  // the body as JSON; Undefined when it is not
    QHash<QString, QString> params;  // values of the route's {name} segments

    QString header(const QString& name) const;  // case-insensitive; empty when absent
    bool hasHeader(const QString& name) const;
    QJsonObject jsonObject() const { return json.toObject(); }
    QString queryValue(const QString& key) const;
    QString param(const QString& name) const { return params.value(name); }
};

// The answer to one request. `StandInAnswer{200, QJsonObject{...}}` answers JSON.
struct StandInAnswer {
    int status = 200;
    QJsonValue json = QJsonValue(QJsonValue::Undefined);  // Undefined and no rawBody: empty body
    std::optional<QByteArray> rawBody;
    QByteArray contentType;      // default: application/json for JSON, text/plain for raw bodies
    RawHeaderList headers;
    bool hold = false;           // no answer until releaseHeld()
    bool stallAfterHeaders = false;  // status line and headers now, the body at releaseHeld()
    bool closeConnection = false;    // no answer: the connection is closed once the request is read
    // A body that never ends: these bytes again and again, as fast as the client takes them, with
    // no length stated (the connection would end it).
    QByteArray endlessBody;

    static StandInAnswer error(int status, const QString& message);  // {"error": message}
    static StandInAnswer raw(int status, QByteArray body, QByteArray contentType = "text/plain");
    static StandInAnswer held(StandInAnswer answer);
    static StandInAnswer closed();  // closeConnection
};

// One WebSocket connection accepted by the stand-in.
struct StandInSocket {
    int id = 0;
    QString path;
    QUrlQuery query;
    RawHeaderList headers;
    bool open = true;

    QString branchId() const { return query.queryItemValue(QStringLiteral("branch_id")); }
    QString header(const QString& name) const;
};

Q_DECLARE_METATYPE(RecordedRequest)
Q_DECLARE_METATYPE(StandInSocket)
Q_DECLARE_METATYPE(StandInAnswer)

// The back office for tests and the demo: HTTP/1.1 on 127.0.0.1 (plain, or TLS with a test
// certificate) with scripted answers, WebSocket upgrades on the same port, and a record of
// everything received.
class StandInServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<StandInAnswer(const RecordedRequest&)>;

    explicit StandInServer(QObject* parent = nullptr);
    ~StandInServer() override;

    // https (and wss) with this certificate and its private key (PEM files), in place of plain
    // http; before start(). False when either cannot be read.
    bool useTls(const QString& certificateFile, const QString& keyFile);
    // The test certificate (for 127.0.0.1 and localhost) and its key, in the source tree.
    static QString testCertificateFile();
    static QString testKeyFile();
    bool start(quint16 port = 0);
    quint16 port() const;
    QString apiBaseUrl() const;  // "http://127.0.0.1:<port>/api" (https with TLS)
    QString origin() const;      // "http://127.0.0.1:<port>" (https with TLS)

    // Routes are full URL paths; "{name}" matches one segment. A route with more literal segments
    // wins; on() for an existing method and pattern replaces it. Unscripted: 404 {"error":"Not found"}.
    void on(const QString& method, const QString& pathPattern, StandInAnswer answer);
    void on(const QString& method, const QString& pathPattern, Handler handler);
    void off(const QString& method, const QString& pathPattern);
    // The handler of exactly this method and pattern (empty when none), and every route as
    // (method, pattern): for wrapping routes already installed.
    Handler handlerOf(const QString& method, const QString& pathPattern) const;
    QList<std::pair<QString, QString>> routes() const;

    QList<RecordedRequest> requests() const { return m_requests; }
    // The requests whose method matches and whose path matches `path` (a pattern, like on()).
    QList<RecordedRequest> requestsTo(const QString& method, const QString& path) const;
    void clearRequests() { m_requests.clear(); }

    int heldCount() const;
    // Sends every held answer (and the bodies of stalled ones), oldest first.
    void releaseHeld();
    // Sends one held answer: `index` counts from the oldest (0); out of range sends nothing.
    void releaseHeldAt(int index);
    // Writes the next `bytes` bytes of the body of every stalled answer, as a server trickling it
    // does; an answer trickled whole is done.
    void trickleHeld(qsizetype bytes = 1);

    // WebSockets: "/ws/kitchen" and "/ws/cfd" are accepted; a GET route scripted for such a path
    // answers the handshake instead (to refuse it).
    void addWebSocketPath(const QString& path);
    QList<StandInSocket> webSockets() const;  // every accepted connection, open or closed
    int openSocketCount(const QString& path = QString()) const;
    // Sends the object as one text frame to the open sockets of `path` (and of that branch).
    int sendToSockets(const QString& path, const QJsonObject& message,
                      const std::optional<QString>& branchId = std::nullopt);
    void closeAllSockets();

    // The stateful demo back office (store, branch, owner, cashier); created once.
    DemoBackOffice* enableDemoData();
    DemoBackOffice* demo() const { return m_demo; }

signals:
    void requestReceived(const RecordedRequest& request);
    // The status the route (or the unscripted 404) gave, before the answer is written or held.
    void requestAnswered(const RecordedRequest& request, int status);
    void webSocketConnected(const StandInSocket& socket);
    void webSocketDisconnected(const StandInSocket& socket);
    void webSocketMessageReceived(const StandInSocket& socket, const QString& message);

private:
    struct Route;
    struct Connection;
    struct Pending;

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void processBuffer(Connection& connection);
    void dispatch(Connection& connection, RecordedRequest request, bool keepAlive);
    void writeAnswer(QTcpSocket* socket, const StandInAnswer& answer, bool keepAlive, bool headersOnly,
                     bool bodyOnly);
    void writeEndless(QTcpSocket* socket, const StandInAnswer& answer);
    const Route* findRoute(const QString& method, const QString& path, QHash<QString, QString>* params) const;
    void onWebSocket();
    void relayCfd(QWebSocket* from, const QString& message);
    void release(const QList<std::shared_ptr<Pending>>& pending);
    void finish(const std::shared_ptr<Pending>& pending);

    QTcpServer* m_server = nullptr;
    bool m_tls = false;
    QWebSocketServer* m_wsServer = nullptr;
    QList<std::shared_ptr<Route>> m_routes;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> m_connections;
    QList<std::shared_ptr<Pending>> m_pending;
    QList<QString> m_webSocketPaths;
    QHash<quint16, StandInSocket> m_handshakes;  // by client port, until the upgrade completes
    QList<std::pair<QWebSocket*, StandInSocket>> m_sockets;
    int m_nextSocketId = 1;
    DemoBackOffice* m_demo = nullptr;
};
