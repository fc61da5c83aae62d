/*
 * Drives HttpClient over real loopback sockets and checks what goes over the wire, which result
 * the caller's task ends with, and when. A test registers answers on m_server, or sets up a
 * PiecewiseServer where the timing of pieces and of the close matters, then starts a request and
 * runs the event loop through await() until the task is done. Time-outs follow a FakeClock
 * installed as the application clock, so a test moves time by hand, but first waits in real time
 * for the request to reach the server. The helper classes watch from outside: an interceptor
 * writes into a journal the test owns, and an event filter measures how much of a reply is read
 * between events. Two tests run /usr/bin/python3 to parse or produce bytes independently of Qt, so
 * it has to be installed there.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/network/http_client.h"
#include "core/utils/clock.h"
#include "support/hostile_socket_peer.h"
#include "support/pool_held.h"
#include "support/stand_in_server.h"

#include <algorithm>

namespace {

// Logs every hook it sees into a shared journal; each behaviour can be switched on per test.
class JournalInterceptor : public Interceptor {
public:
    // The journal is borrowed, not owned: the test's list has to outlive the client that holds the
    // interceptor. Sharing one list between two interceptors is what makes their relative order
    // visible.
    JournalInterceptor(QString name, QStringList* journal) : m_name(std::move(name)), m_journal(journal) {}

    // Empty means no header is added; otherwise the header's value is this interceptor's name, so
    // the server's record tells who set it last.
    QString headerToAdd;
    // Unset lets the request go on. A value is handed back from onRequest as the final result,
    // without any exchange.
    std::optional<HttpResult> shortCircuit;
    bool resolveErrors = false;  // turn any failure into a 200 answer {"resolved_by": name}
    bool failAnswers = false;    // turn any answer into a failure

    // Edits the options through the reference, which is how a header set here reaches the later
    // hooks and the wire. An empty optional as the return value means "carry on".
    QCoro::Task<std::optional<HttpResult>> onRequest(RequestOptions& options) override
    {
        m_journal->append(m_name + QStringLiteral(".request"));
        if (!headerToAdd.isEmpty())
            options.headers.set(headerToAdd, m_name);
        auto answer = shortCircuit;
        co_return answer;
    }
    QCoro::Task<HttpResult> onResponse(HttpResponse response) override
    {
        m_journal->append(m_name + QStringLiteral(".response %1").arg(response.statusCode));
        // The failure keeps the answer it was made from, so its statusCode() still reads 200 when
        // a 200 was failed, and the next interceptor logs ".error 200".
        if (failAnswers) {
            HttpError error;
            error.kind = HttpError::Kind::BadResponse;
            error.message = m_name;
            error.response = response;
            co_return HttpResult(std::unexpect, error);
        }
        co_return response;
    }
    // Resolving turns the failure back into an answer, so the next interceptor gets onResponse
    // instead of onError. Without resolveErrors the same error is passed on untouched.
    QCoro::Task<HttpResult> onError(HttpError error) override
    {
        m_journal->append(m_name + QStringLiteral(".error %1").arg(error.statusCode()));
        if (resolveErrors) {
            HttpResponse response;
            response.statusCode = 200;
            response.data = QJsonObject{{"resolved_by", m_name}};
            response.request = error.request;
            co_return response;
        }
        co_return HttpResult(std::unexpect, std::move(error));
    }

private:
    QString m_name;
    QStringList* m_journal;
};

// Runs an event loop until the task is done, so sockets, timers and servers living in this thread
// keep working while the test waits. The task is taken by reference: the caller keeps it in a
// named variable and can look at isReady() before waiting. A task that is already done gives its
// result straight away.
HttpResult await(QCoro::Task<HttpResult>& task)
{
    return QCoro::waitFor(task);
}

// A server on 127.0.0.1 that answers each connection's request with `head`, then `body` a piece
// at a time, the next piece once the last has left the socket, and closes (at once, or when told).
class PiecewiseServer : public QObject {
public:
    // Nothing is sent from here: the constructor only ties the exchange to socket signals, which
    // fire once an event loop runs. `piece` has to be above zero, or the offset into the body
    // would never advance.
    PiecewiseServer(QByteArray head, QByteArray body, qsizetype piece)
        : m_head(std::move(head)), m_body(std::move(body)), m_piece(piece)
    {
        // The server object is the context of these connections, so they end with it and the
        // captured `this` stays valid whenever a lambda runs.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            m_socket = socket;
            // Each connection is answered afresh: a client that sends the request again gets it all.
            auto request = std::make_shared<QByteArray>();
            // Offset of the next body byte to send, with -1 meaning that the request has not fully
            // arrived. It is shared because both lambdas below read and change it, and it lives as
            // long as their connections.
            auto sent = std::make_shared<qsizetype>(-1);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, request, sent] {
                *request += socket->readAll();
                // A request may come in several reads, so they are gathered until the blank line
                // that ends its headers. The test on `sent` keeps a later read from starting the
                // answer a second time.
                if (*sent < 0 && request->contains("\r\n\r\n")) {
                    *sent = 0;
                    socket->write(m_head);
                    sendPiece(socket, *sent);
                }
            });
            // This signal may report just a part of what was queued, hence the check for an empty
            // buffer. The head and the first piece are queued together, so the second piece waits
            // for both to leave.
            connect(socket, &QTcpSocket::bytesWritten, this, [this, socket, sent] {
                if (socket->bytesToWrite() == 0)
                    sendPiece(socket, *sent);
            });
        });
    }
    // Port 0 lets the system choose a free port, so base() gives a usable address only after this
    // has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_server.serverPort()); }
    // false: the body's end leaves the connection open until close().
    bool closeAtEnd = true;
    // True once the end of the body was reached and nothing is left in the socket's buffer. It
    // speaks of the latest connection's socket, and is false before there is one or after it was
    // deleted.
    bool allWritten() const { return m_socket && m_done && m_socket->bytesToWrite() == 0; }
    // A disconnect through disconnectFromHost() lets queued bytes go out before the connection
    // closes, so closing does not itself cut the body.
    void close()
    {
        if (m_socket)
            m_socket->disconnectFromHost();
    }

private:
    // Sends the next piece and moves the offset on; the end is noticed on the call after the last
    // piece. With a 4096-byte body and pieces of 4096, the first call writes everything and sets
    // `sent` to 4096; bytesWritten then calls again, 4096 >= 4096 holds, and the body counts as
    // done.
    void sendPiece(QTcpSocket* socket, qsizetype& sent)
    {
        // Guards the bytesWritten path: without a complete request there is no answer to continue.
        if (sent < 0)
            return;
        if (sent >= m_body.size()) {
            m_done = true;
            if (closeAtEnd)
                socket->disconnectFromHost();
            return;
        }
        // The last piece is cut to what is left: a body of 10 in pieces of 4 goes out as 4, 4 and
        // 2.
        const qsizetype size = std::min(m_piece, m_body.size() - sent);
        socket->write(m_body.constData() + sent, size);
        sent += size;
    }

    QTcpServer m_server;
    // Becomes null by itself when the socket is deleted, which is what allWritten() and close()
    // test for.
    QPointer<QTcpSocket> m_socket;
    bool m_done = false;
    QByteArray m_head;
    QByteArray m_body;
    qsizetype m_piece;
};

// The bytes Python's gzip module makes of `size` zero bytes.
QByteArray gzipOfZeros(qint64 size)
{
    // Python does the compressing, so the input does not depend on the library under test. If it
    // does not finish within 60 seconds the result is empty, which the caller has to check.
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", QStringLiteral("import gzip, sys; sys.stdout.buffer.write(gzip.compress(bytes(%1)))").arg(size)});
    if (!python.waitForFinished(60000))
        return {};
    return python.readAllStandardOutput();
}

// Before every event the thread delivers, what `reply` holds unread: how much of it the client
// took in the event before (what arrived meanwhile only adds to it).
class TakenPerEvent : public QObject {
public:
    // Filtering on the application object shows every event for objects of its thread just before
    // delivery, so two successive looks enclose the work of one event. The object must be created
    // after the application and before the loop runs the exchange.
    explicit TakenPerEvent(QNetworkReply* reply) : m_reply(reply) { QCoreApplication::instance()->installEventFilter(this); }
    ~TakenPerEvent() override { QCoreApplication::instance()->removeEventFilter(this); }

    // The most taken in one event, the last counted as of now.
    qint64 most()
    {
        // The last event has no successor to trigger a look, so its share is measured here.
        look();
        return m_most;
    }

protected:
    // Returning false lets the event go on to its receiver; true would swallow it and stall the
    // exchange being measured.
    bool eventFilter(QObject*, QEvent*) override
    {
        look();
        return false;
    }

private:
    // Compares the unread bytes with those of the previous look and keeps the largest drop. From
    // 300,000 unread down to 40,000 counts as 260,000 taken; a rise gives a negative difference,
    // which std::max ignores.
    void look()
    {
        // A deleted reply counts as holding nothing, so whatever was unread at the previous look
        // then counts as taken.
        const qint64 unread = m_reply ? m_reply->bytesAvailable() : 0;
        m_most = std::max(m_most, m_unread - unread);
        m_unread = unread;
    }

    QPointer<QNetworkReply> m_reply;
    qint64 m_unread = 0;
    qint64 m_most = 0;
};

} // namespace

// Qt Test finds the private slots by name: init() and cleanup() run around every test function and
// every data row, and a slot ending in _data fills the table for the slot it is named after. A row
// therefore starts with a fresh clock and a server that has seen no request.
class TestHttpClient : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StandInServer> m_server;
    std::shared_ptr<FakeClock> m_clock;

    // Builds the client from the running server's address, so it can be called only after init()
    // has started that server. The client keeps the JSON defaults; a test that needs other
    // time-outs or another server builds its own.
    std::unique_ptr<HttpClient> makeClient() const
    {
        return std::make_unique<HttpClient>(HttpClient::jsonOptions(m_server->apiBaseUrl()));
    }

private slots:
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        // The clock is in place before a test makes its client, so the client's timers run on fake
        // time. If the server then fails to start, the QVERIFY below keeps the test function from
        // running.
        setAppClock(m_clock);
        m_server = std::make_unique<StandInServer>();
        QVERIFY(m_server->start());
    }

    // The server goes first, while the fake clock is still installed; the application clock is
    // cleared after it.
    void cleanup()
    {
        m_server.reset();
        setAppClock(nullptr);
    }

    void urlJoining_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QUrlQuery>("query");
        QTest::addColumn<QString>("expected");

        // These rows fix the joining rule: exactly one slash between base and path, whichever side
        // brings it, with a trailing slash of the path left alone. A full URL given as the path
        // replaces the base altogether.
        QTest::newRow("base + absolute path") << "http://h:8080/api" << "/auth/me" << QUrlQuery()
                                              << "http://h:8080/api/auth/me";
        QTest::newRow("both slashes") << "http://h:8080/api/" << "/auth/me" << QUrlQuery() << "http://h:8080/api/auth/me";
        QTest::newRow("no slashes") << "http://h:8080/api" << "auth/me" << QUrlQuery() << "http://h:8080/api/auth/me";
        QTest::newRow("trailing slash kept") << "http://h/api" << "/users/" << QUrlQuery() << "http://h/api/users/";
        QTest::newRow("absolute URL path") << "http://h/api" << "https://other.example/x?y=1" << QUrlQuery()
                                           << "https://other.example/x?y=1";
        QTest::newRow("empty path") << "http://h/api" << "" << QUrlQuery() << "http://h/api";
        // Many servers read a bare '+' in a query as a space, so "a+b" has to go out as a%2Bb and
        // the real space as %20. The '&' inside the value becomes %26, or it would start a new
        // parameter.
        QTest::newRow("query encoded, '+' kept") << "http://h/api" << "/products"
                                                 << QUrlQuery{{"q", "a+b c&d"}, {"branch_id", "7"}}
                                                 << "http://h/api/products?q=a%2Bb%20c%26d&branch_id=7";
        QTest::newRow("query appended to path query") << "http://h/api" << "/sync?since=1" << QUrlQuery{{"page", "2"}}
                                                      << "http://h/api/sync?since=1&page=2";
    }

    void urlJoining()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QUrlQuery, query);
        QFETCH(QString, expected);
        RequestOptions options;
        options.baseUrl = base;
        options.path = path;
        options.query = query;
        // FullyEncoded compares the form that goes over the wire; a prettier form could hide a
        // wrong escape.
        QCOMPARE(options.url().toString(QUrl::FullyEncoded), expected);
    }

    void defaultHeadersQueryAndOverrides()
    {
        m_server->on("GET", "/api/products", StandInAnswer{200, QJsonArray{}});
        auto client = makeClient();
        RequestOptions options;
        options.headers.set("accept", "text/csv");  // overrides the default whatever the spelling
        options.headers.set("X-Device", "till-1");
        auto task = client->get("/products", QUrlQuery{{"q", "kopi+susu gula"}, {"branch_id", "1"}}, options);
        const HttpResult result = await(task);
        // error() may be read only on a failure, so the message is picked by a conditional; on
        // success it is an empty string.
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().toString()));

        // The list is kept in a local so that the reference `r` below stays valid through the
        // checks.
        const auto requests = m_server->requestsTo("GET", "/api/products");
        QCOMPARE(requests.size(), 1);
        const RecordedRequest& r = requests.first();
        QCOMPARE(r.header("Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(r.header("Accept"), QStringLiteral("text/csv"));
        QCOMPARE(r.header("x-device"), QStringLiteral("till-1"));
        // The server's decoded value equals the one given, so the '+' and the space both survive
        // the round trip.
        QCOMPARE(r.queryValue("q"), QStringLiteral("kopi+susu gula"));
        QCOMPARE(r.queryValue("branch_id"), QStringLiteral("1"));
        QCOMPARE(result->data, QJsonValue(QJsonArray{}));
    }

    void bodies()
    {
        m_server->on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"id", 9}}});
        m_server->on("PUT", "/api/users/{id}", StandInAnswer{200, QJsonObject{}});
        m_server->on("DELETE", "/api/auth/me", StandInAnswer{204});
        auto client = makeClient();

        // The fraction, the non-ASCII text and the nested array would each show a loss in the
        // encoding when the recorded JSON is compared with this object.
        const QJsonObject order{{"total", 15000.5}, {"note", "tanpa gula — ✓"}, {"items", QJsonArray{1, 2}}};
        auto post = client->post("/orders", order);
        const HttpResult posted = await(post);
        QVERIFY(posted.has_value());
        QCOMPARE(posted->statusCode, 201);
        QCOMPARE(posted->data.toObject().value("id").toInt(), 9);
        QCOMPARE(m_server->requestsTo("POST", "/api/orders").first().json, QJsonValue(order));

        RequestOptions raw;
        // A raw body goes out byte for byte in place of JSON, so the JSON argument is nullopt. The
        // Content-Type is set as well, since the client's default is application/json.
        raw.rawBody = QByteArray("a,b\n1,2\n");
        raw.headers.set("Content-Type", "text/csv");
        auto put = client->put("/users/5", std::nullopt, raw);
        QVERIFY(await(put).has_value());
        const RecordedRequest putRequest = m_server->requestsTo("PUT", "/api/users/{id}").first();
        QCOMPARE(putRequest.param("id"), QStringLiteral("5"));
        QCOMPARE(putRequest.body, QByteArray("a,b\n1,2\n"));
        QCOMPARE(putRequest.header("Content-Type"), QStringLiteral("text/csv"));

        auto del = client->del("/auth/me");
        const HttpResult deleted = await(del);
        QVERIFY(deleted.has_value());
        QCOMPARE(deleted->statusCode, 204);
        // A request made without a body must send none, not an encoded null or empty object.
        QVERIFY(m_server->requestsTo("DELETE", "/api/auth/me").first().body.isEmpty());
    }

    void multipartSendsBaseNameOnly_data()
    {
        QTest::addColumn<QString>("givenName");
        QTest::addColumn<QString>("expectedName");
        // With no name given, the name sent is the last part of localPath; a given name is cut to
        // its last part too, with backslashes counting as separators.
        QTest::newRow("name from the local path") << QString() << "photo 1.jpg";
        QTest::newRow("windows path as name") << "C:\\Users\\kasir\\Pictures\\avatar.png" << "avatar.png";
    }

    void multipartSendsBaseNameOnly()
    {
        QFETCH(QString, givenName);
        QFETCH(QString, expectedName);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("nested/folder"));
        const QString localPath = dir.filePath("nested/folder/photo 1.jpg");
        QFile file(localPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is spelled out because the bytes include a zero: 4 bytes, 19 of text and 2
        // more make 25, whereas a length taken from the string would stop at the zero.
        const QByteArray content("\xFF\xD8\xFF\xE0 not really a jpeg \x00\x01", 25);
        file.write(content);
        file.close();

        m_server->on("POST", "/api/upload", StandInAnswer{200, QJsonObject{{"url", "http://cdn/x.jpg"}}});
        auto client = makeClient();
        MultipartForm form;
        form.fields.append(std::pair<QString, QString>("kind", "avatar"));
        form.files.append(MultipartFile{"image", localPath, givenName, QString()});
        auto task = client->upload("/upload", form);
        const HttpResult result = await(task);
        QVERIFY(result.has_value());
        QCOMPARE(result->data.toObject().value("url").toString(), QStringLiteral("http://cdn/x.jpg"));

        const RecordedRequest r = m_server->requestsTo("POST", "/api/upload").first();
        const QString contentType = r.header("Content-Type");
        QVERIFY2(contentType.startsWith("multipart/form-data; boundary=\""), qPrintable(contentType));
        // Neither the local directory nor the folders of the given name may leave the machine,
        // anywhere in the body and not just in the file name.
        QVERIFY(!r.body.contains(dir.path().toUtf8()));
        QVERIFY(!r.body.contains("Users"));

        // Let Python's MIME parser judge the form.
        QProcess python;
        // The script prints a line per part: field name, file name (None for a plain field) and
        // the payload in hex, so binary content survives the trip through text output.
        python.start("/usr/bin/python3", {"-c", R"(
import sys, email, email.policy
raw = sys.stdin.buffer.read()
msg = email.message_from_bytes(raw, policy=email.policy.HTTP)
for part in msg.iter_parts():
    payload = part.get_payload(decode=True)
    print(part.get_param('name', header='content-disposition'), part.get_filename(), payload.hex())
)"});
        QVERIFY(python.waitForStarted());
        // The parser wants a whole message, so the recorded Content-Type, which carries the
        // boundary, is put back in front of the body with a blank line between them.
        python.write("Content-Type: " + contentType.toUtf8() + "\r\nMIME-Version: 1.0\r\n\r\n" + r.body);
        // The script reads its input to the end, so without closing the channel it would wait
        // until waitForFinished() gave up.
        python.closeWriteChannel();
        QVERIFY(python.waitForFinished());
        const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("kind None ") + QString::fromLatin1(QByteArray("avatar").toHex()));
        QCOMPARE(lines[1], QStringLiteral("image %1 %2").arg(expectedName, QString::fromLatin1(content.toHex())));
    }

    void missingUploadFileFails()
    {
        // A file that cannot be opened fails the upload before anything is sent: the kind is
        // Unknown rather than a connection error, and the server's record stays empty.
        auto client = makeClient();
        MultipartForm form;
        form.files.append(MultipartFile{"image", "/nonexistent/dir/x.jpg", QString(), QString()});
        auto task = client->upload("/upload", form);
        const HttpResult result = await(task);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, HttpError::Kind::Unknown);
        QVERIFY(m_server->requests().isEmpty());
    }

    void errorStatuses_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("errorText");

        // errorTextOf() uses the "error" member only when the body is an object and that member is
        // a string. The number 42, an array, plain text and an empty body all lead to the
        // fallback.
        QTest::newRow("404 JSON") << StandInAnswer::error(404, "Product not found")
                                  << QJsonValue(QJsonObject{{"error", "Product not found"}}) << "Product not found";
        QTest::newRow("500 text page") << StandInAnswer::raw(500, "upstream exploded")
                                       << QJsonValue("upstream exploded") << "fallback";
        QTest::newRow("403 error not a text") << StandInAnswer{403, QJsonObject{{"error", 42}}}
                                              << QJsonValue(QJsonObject{{"error", 42}}) << "fallback";
        QTest::newRow("400 JSON array") << StandInAnswer{400, QJsonArray{"x"}} << QJsonValue(QJsonArray{"x"})
                                        << "fallback";
        QTest::newRow("401 empty body") << StandInAnswer{401} << QJsonValue() << "fallback";
        // A name under .invalid never resolves, so a client that followed the redirect would end
        // with a connection error instead of the expected 302.
        QTest::newRow("302 elsewhere is not followed")
            << StandInAnswer{302, QJsonValue(QJsonValue::Undefined), {}, {}, {{"Location", "http://example.invalid/"}}}
            << QJsonValue() << "fallback";
    }

    void errorStatuses()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QJsonValue, data);
        QFETCH(QString, errorText);
        m_server->on("GET", "/api/thing", answer);
        auto client = makeClient();
        auto task = client->get("/thing");
        const HttpResult result = await(task);
        QVERIFY(!result.has_value());
        const HttpError& error = result.error();
        QCOMPARE(error.kind, HttpError::Kind::BadResponse);
        QVERIFY(error.response.has_value());
        QCOMPARE(error.statusCode(), answer.status);
        QCOMPARE(error.response->data, data);
        // The server did answer, so even a 500 does not count as being offline.
        QVERIFY(!error.isOffline());
        QCOMPARE(errorTextOf(error, "fallback"), errorText);
        QCOMPARE(error.request.url().path(), QStringLiteral("/api/thing"));
    }

    void sameOriginRedirectIsFollowed()
    {
        // The target is built from the server's own base address, so scheme, host and port match
        // those of the first request; this is the counterpart to the 302 row of errorStatuses.
        m_server->on("GET", "/api/old", StandInAnswer{301, QJsonValue(QJsonValue::Undefined), {}, {},
                                                      {{"Location", m_server->apiBaseUrl().toUtf8() + "/new"}}});
        m_server->on("GET", "/api/new", StandInAnswer{200, QJsonObject{{"moved", true}}});
        auto client = makeClient();
        auto task = client->get("/old");
        const HttpResult result = await(task);
        QVERIFY(result.has_value());
        QCOMPARE(result->data.toObject().value("moved").toBool(), true);
    }

    void connectionRefused()
    {
        // Listening on port 0 and closing again yields a port that was free a moment ago, so the
        // connection to it is refused at once instead of timing out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();

        HttpClient client(HttpClient::jsonOptions(QStringLiteral("http://127.0.0.1:%1/api").arg(port)));
        auto task = client.get("/auth/me");
        const HttpResult result = await(task);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, HttpError::Kind::ConnectionError);
        QCOMPARE(result.error().networkError, QNetworkReply::ConnectionRefusedError);
        QVERIFY(result.error().isOffline());
        QVERIFY(!result.error().response.has_value());
        QCOMPARE(errorTextOf(result.error(), "Login failed"),
                 QStringLiteral("Login failed: Cannot reach the server. Check your internet connection."));
    }

    void timeouts_data()
    {
        QTest::addColumn<bool>("stall");             // headers sent, body held (else nothing sent)
        QTest::addColumn<int>("clientConnectMs");
        QTest::addColumn<int>("clientReceiveMs");
        QTest::addColumn<int>("requestConnectMs");   // -1: not set on the request
        QTest::addColumn<int>("advanceMs");
        QTest::addColumn<int>("expected");           // -1: still waiting, else HttpError::Kind

        // The server has received this request but holds back its answer, and the kind is still
        // ConnectionTimeout: the connect time-out covers the wait for the headers, not just the
        // making of the connection.
        QTest::newRow("no answer for 30 s") << false << 30000 << 30000 << -1 << 30000
                                            << int(HttpError::Kind::ConnectionTimeout);
        QTest::newRow("29.999 s is not yet late") << false << 30000 << 30000 << -1 << 29999 << -1;
        // The whole exchange's bound still holds: these wait just short of it.
        QTest::newRow("connect time-out 0 never fires") << false << 0 << 30000 << -1 << HttpClient::kExchangeMs - 1 << -1;
        QTest::newRow("request overrides client") << false << 30000 << 30000 << 5000 << 5000
                                                  << int(HttpError::Kind::ConnectionTimeout);
        QTest::newRow("request switches it off") << false << 30000 << 30000 << 0 << HttpClient::kExchangeMs - 1 << -1;
        // The connect time-out is off in the stalling rows, so a failure can come only from the
        // receive time-out or the whole bound.
        QTest::newRow("answer stalls after headers") << true << 0 << 30000 << -1 << 30000
                                                     << int(HttpError::Kind::ReceiveTimeout);
        QTest::newRow("receive time-out 0 never fires") << true << 0 << 0 << -1 << HttpClient::kExchangeMs - 1 << -1;
    }

    void timeouts()
    {
        QFETCH(bool, stall);
        QFETCH(int, clientConnectMs);
        QFETCH(int, clientReceiveMs);
        QFETCH(int, requestConnectMs);
        QFETCH(int, advanceMs);
        QFETCH(int, expected);

        StandInAnswer answer{200, QJsonObject{{"ok", true}}};
        // With hold nothing is sent; with stallAfterHeaders the headers go out and the body waits.
        // Each row uses exactly one of the two.
        answer.hold = !stall;
        answer.stallAfterHeaders = stall;
        m_server->on("GET", "/api/slow", answer);

        HttpClientOptions options = HttpClient::jsonOptions(m_server->apiBaseUrl());
        options.connectTimeoutMs = clientConnectMs;
        options.receiveTimeoutMs = clientReceiveMs;
        HttpClient client(options);
        RequestOptions request;
        // Left unset, the request's own value stays absent and the client's applies. Zero is a
        // real setting that switches the time-out off, which is why the table marks "not set" with
        // -1.
        if (requestConnectMs >= 0)
            request.connectTimeoutMs = requestConnectMs;
        auto task = client.get("/slow", {}, request);
        // Time may move only after the request has arrived, or the clock would jump before the
        // exchange reached the state the row describes.
        QTRY_COMPARE(m_server->requests().size(), 1);
        if (stall && clientReceiveMs > 0)
            QTRY_COMPARE(m_clock->pendingTimers(), 2);  // the headers reached the client: its time-out beside the whole bound

        m_clock->advance(advanceMs);
        if (expected < 0) {
            // Gives a time-out that fired wrongly the chance to end the task, so that the
            // isReady() check below means something. Releasing the answer then proves the exchange
            // is still usable after the long wait.
            QCoreApplication::processEvents();
            QVERIFY(!task.isReady());
            m_server->releaseHeld();
            const HttpResult result = await(task);
            QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().toString()));
            QCOMPARE(result->data.toObject().value("ok").toBool(), true);
            return;
        }
        const HttpResult result = await(task);
        QVERIFY(!result.has_value());
        // The kinds travel through the data table as int because -1 has to fit beside them.
        QCOMPARE(int(result.error().kind), expected);
        QVERIFY(result.error().isOffline());
    }

    void cancelAndClientGone()
    {
        m_server->on("GET", "/api/slow", StandInAnswer::held(StandInAnswer{200}));
        auto client = makeClient();
        RequestOptions options;
        // The token is shared: the client receives a copy of the options, yet cancel() on the
        // test's own pointer reaches the running request.
        options.cancelToken = std::make_shared<CancelToken>();
        auto cancelled = client->get("/slow", {}, options);
        QTRY_COMPARE(m_server->requests().size(), 1);
        options.cancelToken->cancel();
        HttpResult result = await(cancelled);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, HttpError::Kind::Cancel);

        // A request still open when its client is destroyed ends as cancelled, not forgotten.
        auto orphan = client->get("/slow");
        QTRY_COMPARE(m_server->requests().size(), 2);
        client.reset();
        // The task has to be done as soon as the client is gone, before the event loop turns
        // again; a task left open would keep its caller waiting for good.
        QVERIFY(orphan.isReady());
        result = await(orphan);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, HttpError::Kind::Cancel);
    }

    // A large answer is taken a little at a time as it arrives, the event loop running between
    // the turns (painting, keys), not in one go when it is complete; and it arrives whole.
    void largeAnswerTakenAsItArrives()
    {
        // 24 << 20 is 25,165,824 bytes, which the server sends as 96 pieces of 256 KB.
        constexpr qsizetype kSize = 24 << 20;
        QByteArray body(kSize, Qt::Uninitialized);
        char* bytes = body.data();
        // Without i / 4093 the pattern would repeat every 251 bytes, and a lost block of a
        // multiple of that length would shift unnoticed. The extra term moves the pattern on by
        // one every 4093 bytes, so a dropped, doubled or swapped block shows.
        for (qsizetype i = 0; i < kSize; ++i)
            bytes[i] = char((i * 7 + i / 4093) % 251);
        PiecewiseServer server("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
                                   + QByteArray::number(kSize) + "\r\nConnection: close\r\n\r\n",
                               body, 256 << 10);
        QVERIFY(server.listen());
        HttpClient client(HttpClient::jsonOptions(server.base()));
        RequestOptions options;
        // Keeps the bytes as they came in result->body; the pattern is not JSON and is compared
        // byte for byte.
        options.decodeAnswer = false;
        auto task = client.get("/catalogue", {}, options);
        // The reply already exists when get() returns, so the watcher is in place before the event
        // loop delivers any of the answer.
        const auto wires = client.findChildren<QNetworkReply*>();
        QCOMPARE(wires.size(), 1);
        TakenPerEvent taken(wires.first());

        const HttpResult result = await(task);
        QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error().toString()));
        QCOMPARE(result->body.size(), kSize);
        QVERIFY(result->body == body);
        // The limit of 1 << 20 is 1,048,576 bytes, four of the server's pieces; an answer read in
        // one go would show up as about 24 times that.
        QVERIFY2(taken.most() <= qint64(1) << 20, qPrintable(QStringLiteral("%1 bytes in one turn").arg(taken.most())));
    }

    // A body shorter than its stated length was cut off: a failure however the close arrives,
    // with the last byte or once the client has taken every byte that came.
    void aBodyCutShortIsAFailure_data()
    {
        QTest::addColumn<bool>("closeWithTheBody");
        QTest::newRow("closed right after the last byte") << true;
        QTest::newRow("closed once the client took the body") << false;
    }
    void aBodyCutShortIsAFailure()
    {
        QFETCH(bool, closeWithTheBody);
        // The head promises 8192 bytes and the body has 4096, so exactly half arrives however the
        // connection is closed.
        PiecewiseServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8192\r\n\r\n",
                               QByteArray(4096, ' '), 4096);
        server.closeAtEnd = closeWithTheBody;
        QVERIFY(server.listen());
        HttpClient client(HttpClient::jsonOptions(server.base()));
        auto task = client.get("/catalogue");
        if (!closeWithTheBody) {
            const auto wires = client.findChildren<QNetworkReply*>();
            QCOMPARE(wires.size(), 1);
            QSignalSpy arrived(wires.first(), &QNetworkReply::readyRead);
            // Everything written came in and was taken before the close is sent.
            QTRY_VERIFY(server.allWritten() && !arrived.isEmpty() && wires.first()->bytesAvailable() == 0);
            // A few more turns let the client finish what it does after its last read, so the
            // close arrives on its own, with no data beside it.
            for (int turn = 0; turn < 5; ++turn)
                QCoreApplication::processEvents();
            server.close();
        }
        const HttpResult result = await(task);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, HttpError::Kind::ConnectionError);
    }

    // An answer over its bound ends the exchange with an error that says so, whether its stated
    // length says so before any of it comes or it simply never ends; what it held is given back,
    // and the next exchange runs as usual.
    void anAnswerOverItsBoundEnds_data()
    {
        QTest::addColumn<bool>("endless");
        QTest::newRow("a terabyte stated") << false;
        QTest::newRow("a body that never ends") << true;
    }
    void anAnswerOverItsBoundEnds()
    {
        QFETCH(bool, endless);
        // The stated length is 2 to the power of 40, a terabyte, while only 4096 bytes are sent.
        // The connection stays open afterwards, so the failure cannot come from a close and has to
        // come from the length itself.
        PiecewiseServer stated("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1099511627776\r\n\r\n",
                               QByteArray(4096, ' '), 4096);
        stated.closeAtEnd = false;
        QVERIFY(stated.listen());
        StandInAnswer flood{200};
        flood.endlessBody = R"({"id": 1, "name": "Kopi susu", "price": 15000},)";
        m_server->on("GET", "/api/list", flood);
        m_server->on("GET", "/api/ok", StandInAnswer{200, QJsonObject{{"ok", true}}});
        HttpClient client(HttpClient::jsonOptions(m_server->apiBaseUrl()));
        QElapsedTimer elapsed;
        elapsed.start();
        // The peak is reset before the baseline is read, so that memory used by earlier tests does
        // not hide growth in this one.
        resetPeakResidentMemory();
        const qint64 before = peakResidentMemory();
        LongestTurn turns;
        // The second call passes a full URL, which replaces the client's base. One client thus
        // serves both rows, and the follow-up request below goes to m_server either way.
        auto task = endless ? client.get("/list") : client.get(stated.base() + "/list");
        const HttpResult result = await(task);
        const qint64 growth = peakResidentMemory() - before;
        qInfo("%s: ended after %lld ms, peak memory grew %lld MB, longest turn %lld ms", QTest::currentDataTag(),
              elapsed.elapsed(), growth >> 20, turns.ms());
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, HttpError::Kind::AnswerTooLarge);
        // Too large is the answer's fault, not the network's, so the caller must not treat it as
        // being offline.
        QVERIFY(!result.error().isOffline());
        QCOMPARE(errorTextOf(result.error(), "Failed to fetch inventory"),
                 QStringLiteral("Failed to fetch inventory: The server's answer is too large to read."));
        // The budget is three times the answer bound, plus what the allocator may keep after
        // memory is freed. The turn length is only printed, not checked.
        QVERIFY2(growth < 3 * HttpClient::kAnswerBytes + freedMemoryHeldBack(), qPrintable(QString::number(growth)));

        auto next = client.get("/ok");
        const HttpResult nextResult = await(next);
        QVERIFY(nextResult.has_value());
        QCOMPARE(nextResult->data.toObject().value("ok").toBool(), true);
    }

    // A server that trickles its answer, a byte within every receive time-out, is left once the
    // whole exchange has taken its bound: the silence between two bytes never gets long enough.
    void aTrickledAnswerEndsAtItsWholeBound()
    {
        // The long note gives the server more than 64 bytes to hand out one at a time; the body
        // must not run out before the whole bound is reached.
        StandInAnswer trickled{200, QJsonObject{{"note", QString(64, 'x')}}};
        trickled.stallAfterHeaders = true;
        m_server->on("GET", "/api/slow", trickled);
        m_server->on("GET", "/api/ok", StandInAnswer{200, QJsonObject{{"ok", true}}});
        auto client = makeClient();
        auto task = client->get("/slow");
        QTRY_COMPARE(m_server->heldCount(), 1);
        const auto wires = client->findChildren<QNetworkReply*>();
        QCOMPARE(wires.size(), 1);
        // One arrival a byte every 20 s, each sent once the one before it came, until a moment
        // short of the whole bound; that last moment then tips it over.
        QSignalSpy arrived(wires.first(), &QNetworkReply::readyRead);
        qint64 elapsed = 0;
        // Each round sends a byte, waits until it arrives and then moves the clock, so the silence
        // never exceeds 20 s. With a bound of 50,000 ms the waits would be 20,000, 20,000 and
        // 9,999, leaving the final 1 ms to the step after the loop.
        for (int step = 1; elapsed < HttpClient::kExchangeMs - 1; ++step) {
            m_server->trickleHeld(1);
            QTRY_COMPARE(arrived.count(), step);
            const qint64 wait = std::min<qint64>(20000, HttpClient::kExchangeMs - 1 - elapsed);
            m_clock->advance(wait);
            elapsed += wait;
            QVERIFY(!task.isReady());
        }
        m_clock->advance(1);
        const HttpResult result = await(task);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().kind, HttpError::Kind::ReceiveTimeout);
        // The kind is the same as for a silent server, so the wording is what tells the whole
        // bound from the ordinary receive time-out.
        QVERIFY2(result.error().message.contains("in all"), qPrintable(result.error().message));

        auto next = client->get("/ok");
        QVERIFY(await(next).has_value());
    }

    // A success whose gzip body Qt will not inflate (its check against archive bombs) is a failure,
    // never the raw bytes handed over as the answer; a gzip body it inflates reads as usual.
    void aRefusedDecompressionIsAFailure_data()
    {
        // Size in megabytes, shifted by 20 to bytes: 64 becomes 67,108,864. Zero chooses the small
        // JSON body instead.
        QTest::addColumn<qint64>("zeros");
        QTest::addColumn<bool>("read");
        QTest::newRow("64 MB of zeros") << qint64(64) << false;
        QTest::newRow("a small gzip answer") << qint64(0) << true;
    }
    void aRefusedDecompressionIsAFailure()
    {
        QFETCH(qint64, zeros);
        QFETCH(bool, read);
        QByteArray body;
        if (zeros > 0) {
            body = gzipOfZeros(zeros << 20);
        } else {
            QProcess python;
            python.start("/usr/bin/python3", {"-c", "import gzip, sys; sys.stdout.buffer.write(gzip.compress(b'{\"ok\": true}'))"});
            QVERIFY(python.waitForFinished());
            body = python.readAllStandardOutput();
        }
        // Catches a Python run that failed or took too long; an empty body would otherwise go out
        // and test something else.
        QVERIFY(!body.isEmpty());
        m_server->on("GET", "/api/packed",
                     StandInAnswer{200, QJsonValue(QJsonValue::Undefined), body, "application/json", {{"Content-Encoding", "gzip"}}});
        auto client = makeClient();
        auto task = client->get("/packed");
        const HttpResult result = await(task);
        QCOMPARE(result.has_value(), read);
        if (read) {
            QCOMPARE(result->data.toObject().value("ok").toBool(), true);
            return;
        }
        // The error names a network failure and carries no response, so a caller cannot mistake
        // the packed bytes for data.
        QVERIFY(result.error().networkError != QNetworkReply::NoError);
        QVERIFY(!result.error().response.has_value());
    }

    // An answer larger than a screenful is decoded on a worker: with every worker busy the caller
    // waits while the event loop runs on, then gets it decoded. A small one is decoded at once.
    void aLargeAnswerIsDecodedOffTheUiThread_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("onTheUiThread");
        // The two sizes lie on either side of the client's limit for decoding in place; if that
        // limit changes, the record counts may have to follow.
        QTest::newRow("5,000 records") << 5000 << false;
        QTest::newRow("10 records") << 10 << true;
    }
    void aLargeAnswerIsDecodedOffTheUiThread()
    {
        QFETCH(int, records);
        QFETCH(bool, onTheUiThread);
        QJsonArray list;
        for (int i = 0; i < records; ++i)
            list.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Produk %1").arg(i)}, {"stock", 12.5}});
        m_server->on("GET", "/api/inventory", StandInAnswer{200, list});
        auto client = makeClient();
        // Takes up the worker threads until release(), so a decode handed to the pool cannot start
        // and the task visibly stays open.
        PoolHeld pool;
        QVERIFY(pool.held());
        auto task = client->get("/inventory");
        const auto wires = client->findChildren<QNetworkReply*>();
        QCOMPARE(wires.size(), 1);
        // Waiting for finished shows that the whole answer has arrived, so a task still open
        // afterwards is waiting for the decoding and not for the network. The extra turns let a
        // decode done in place complete.
        QSignalSpy finished(wires.first(), &QNetworkReply::finished);
        QTRY_COMPARE(finished.count(), 1);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(task.isReady(), onTheUiThread);
        pool.release();
        const HttpResult result = await(task);
        QVERIFY(result.has_value());
        QCOMPARE(result->data.toArray().size(), records);
        // The last id equals records - 1, 4999 or 9, which together with the size shows that the
        // list came through to its end.
        QCOMPARE(result->data.toArray().last().toObject().value("id").toInt(), records - 1);
    }

    void interceptorsRunInOrder()
    {
        m_server->on("GET", "/api/ok", StandInAnswer{200, QJsonObject{}});
        m_server->on("GET", "/api/missing", StandInAnswer::error(404, "Not here"));

        // Declared before the interceptors and the client, so it is destroyed after them and their
        // pointers to it stay valid.
        QStringList journal;
        auto first = std::make_shared<JournalInterceptor>("first", &journal);
        auto second = std::make_shared<JournalInterceptor>("second", &journal);
        first->headerToAdd = "X-Seen-By";
        second->headerToAdd = "X-Seen-By";  // the later hook sees and overrides the earlier one
        auto client = makeClient();
        client->addInterceptor(first);
        client->addInterceptor(second);

        auto ok = client->get("/ok");
        QVERIFY(await(ok).has_value());
        // Requests and answers pass through the interceptors in the order they were added; the
        // answer does not travel back in reverse.
        QCOMPARE(journal, QStringList({"first.request", "second.request", "first.response 200", "second.response 200"}));
        QCOMPARE(m_server->requests().last().header("X-Seen-By"), QStringLiteral("second"));

        // A failure passed on by the first reaches the second, which resolves it.
        journal.clear();
        second->resolveErrors = true;
        auto resolved = client->get("/missing");
        HttpResult result = await(resolved);
        QVERIFY(result.has_value());
        QCOMPARE(result->data.toObject().value("resolved_by").toString(), QStringLiteral("second"));
        QCOMPARE(journal, QStringList({"first.request", "second.request", "first.error 404", "second.error 404"}));

        // An answer resolved by the first goes on to the second as an answer.
        journal.clear();
        second->resolveErrors = false;
        first->resolveErrors = true;
        auto resolvedEarly = client->get("/missing");
        result = await(resolvedEarly);
        QVERIFY(result.has_value());
        QCOMPARE(journal, QStringList({"first.request", "second.request", "first.error 404", "second.response 200"}));

        // An answer turned into a failure reaches the next one's onError.
        journal.clear();
        first->resolveErrors = false;
        first->failAnswers = true;
        auto failed = client->get("/ok");
        result = await(failed);
        QVERIFY(!result.has_value());
        QCOMPARE(result.error().message, QStringLiteral("first"));
        // The first hook's failure still carries the 200 answer, hence "error 200" for the second.
        QCOMPARE(journal, QStringList({"first.request", "second.request", "first.response 200", "second.error 200"}));

        // An answer from onRequest ends the request: nothing is sent, no later hook runs.
        journal.clear();
        first->failAnswers = false;
        HttpResponse canned;
        canned.statusCode = 200;
        canned.data = QJsonObject{{"cached", true}};
        first->shortCircuit = HttpResult(canned);
        // The count before the call is compared with the count after it, which shows that the
        // canned answer never touched the server.
        const int sent = m_server->requests().size();
        auto shortCircuited = client->get("/ok");
        result = await(shortCircuited);
        QVERIFY(result.has_value());
        QCOMPARE(result->data.toObject().value("cached").toBool(), true);
        QCOMPARE(journal, QStringList({"first.request"}));
        QCOMPARE(m_server->requests().size(), sent);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed; that is also the object
// TakenPerEvent installs its filter on.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
