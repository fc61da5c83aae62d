#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class WireManager;

// Header names compare without regard to case; the first spelling set is kept.
class HttpHeaders {
public:
    void set(const QString& name, const QString& value);
    std::optional<QString> get(const QString& name) const;
    bool contains(const QString& name) const { return get(name).has_value(); }
    void remove(const QString& name);
    const QList<std::pair<QString, QString>>& entries() const { return m_entries; }

private:
    QList<std::pair<QString, QString>> m_entries;
};

struct MultipartFile {
    QString field;        // form field name, e.g. "image"
    QString filePath;     // read when sent
    QString fileName;     // sent name; empty means the base name of filePath
    QString contentType;  // empty: guessed from the name
};

struct MultipartForm {
    QList<std::pair<QString, QString>> fields;
    QList<MultipartFile> files;
};

// Cancels the requests that carry it; they fail with HttpError::Kind::Cancel.
class CancelToken : public QObject {
    Q_OBJECT
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A QUrlQuery that moves without throwing (Qt 6.4's has no move constructor), so that
// RequestOptions, HttpResponse and HttpError are nothrow-movable and HttpResult is assignable.
class QueryParams : public QUrlQuery {
public:
    using QUrlQuery::QUrlQuery;
    QueryParams() = default;
    QueryParams(const QUrlQuery& other) : QUrlQuery(other) {}
    QueryParams(const QueryParams&) = default;
    QueryParams(QueryParams&& other) noexcept { swap(other); }
    QueryParams& operator=(const QueryParams&) = default;
    QueryParams& operator=(QueryParams&& other) noexcept
    {
        swap(other);
        return *this;
    }
    QueryParams& operator=(const QUrlQuery& other)
    {
        QUrlQuery::operator=(other);
        return *this;
    }
};

// Which bounds one exchange keeps (HttpClient names them): the bulk ones are for the answers that
// carry a whole catalogue, the synchronisation pull and the catalogue refresh; every other call
// keeps the ordinary ones.
enum class ExchangeBounds { Ordinary, Bulk };

struct RequestOptions {
    QString method = QStringLiteral("GET");
    QString baseUrl;            // empty: the client's base URL
    QString path;               // appended to the base URL; an absolute URL is used as it is
    QueryParams query;
    HttpHeaders headers;
    // One body is sent: the multipart form, else rawBody, else data.
    std::optional<QJsonValue> data;        // JSON body
    std::optional<QByteArray> rawBody;     // a body sent as it is
    std::optional<MultipartForm> multipart;
    std::optional<int> connectTimeoutMs;   // unset: the client's; 0: none
    std::optional<int> receiveTimeoutMs;
    QVariantMap extra;                     // free per-request values for interceptors
    // false: a successful answer's body is not decoded (data stays undefined), for callers that
    // read a large body themselves, off the UI thread. Failed answers are always decoded.
    bool decodeAnswer = true;
    ExchangeBounds bounds = ExchangeBounds::Ordinary;
    std::shared_ptr<CancelToken> cancelToken;

    // Base URL and path joined with exactly one slash, plus the query.
    QUrl url() const;
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;
    QJsonValue data;            // the body decoded as JSON, or the body as text when it is not JSON
    RequestOptions request;
};

struct HttpError {
    enum class Kind {
        ConnectionTimeout,  // nothing came back within the connect time-out
        ReceiveTimeout,     // the answer stalled longer than the receive time-out, or the whole
                            // exchange took longer than its bound
        BadResponse,        // an answer whose status is not 2xx; `response` is set
        ConnectionError,    // no answer: refused, unreachable, DNS, TLS, a body cut short
        AnswerTooLarge,     // the answer holds more bytes than its bound; nothing of it is kept
        Cancel,
        Unknown,
    };
    Kind kind = Kind::Unknown;
    QString message;
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    std::optional<HttpResponse> response;
    RequestOptions request;

    int statusCode() const { return response ? response->statusCode : 0; }
    // True when the server could not be reached at all (no answer of any status).
    bool isOffline() const
    {
        return kind == Kind::ConnectionTimeout || kind == Kind::ReceiveTimeout || kind == Kind::ConnectionError;
    }
    QString toString() const;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

// Hooks run in the order they were added. onRequest may answer the request itself by returning a
// result, which ends the request at once (no later hook runs). After the exchange the outcome
// passes every interceptor in order: an answer through onResponse, a failure through onError;
// each may turn an answer into a failure or a failure into an answer for the next one.
class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<std::optional<HttpResult>> onRequest(RequestOptions& options);
    virtual QCoro::Task<HttpResult> onResponse(HttpResponse response);
    virtual QCoro::Task<HttpResult> onError(HttpError error);
};

struct HttpClientOptions {
    QString baseUrl;
    int connectTimeoutMs = 30000;   // 0: none
    int receiveTimeoutMs = 30000;   // 0: none
    HttpHeaders headers;            // default headers of every request
};

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(HttpClientOptions options, QObject* parent = nullptr);
    ~HttpClient() override;

    // The app's settings: base URL, JSON headers, 30 s time-outs.
    static HttpClientOptions jsonOptions(const QString& baseUrl);

    // The bounds of one exchange. Reaching one ends the exchange with an error its caller shows;
    // what it held is freed and the next exchange starts afresh.
    // The pull and the catalogue refresh carry a whole catalogue: 100,000 products are about
    // 70 MB, so this leaves room for several times that and still ends an answer that never does
    // before it fills the till's memory.
    static constexpr qint64 kBulkAnswerBytes = qint64(256) << 20;
    // Everything else is a record, a page, a report or a document; the largest, the stock list of
    // 100,000 products, is 20 to 40 MB.
    static constexpr qint64 kAnswerBytes = qint64(64) << 20;
    // The whole exchange, sending included: the receive time-out only bounds the silence between
    // two pieces, so a server trickling a byte at a time would otherwise hold its caller for good.
    static constexpr int kExchangeMs = 120 * 1000;
    // A pull still running after one period of the automatic synchronisation holds every later
    // run back (and with them the end of a shift and the sign-out upload).
    static constexpr int kBulkExchangeMs = 300 * 1000;
    // A body larger than about a screenful of records is decoded on a worker thread, not on the
    // UI thread.
    static constexpr qint64 kDecodeOnUiThreadBytes = qint64(64) << 10;

    static qint64 answerBytesFor(ExchangeBounds bounds);
    static int exchangeMsFor(ExchangeBounds bounds);

    const HttpClientOptions& options() const { return m_options; }
    void addInterceptor(std::shared_ptr<Interceptor> interceptor);

    QCoro::Task<HttpResult> request(RequestOptions options);
    QCoro::Task<HttpResult> get(QString path, QUrlQuery query = {}, RequestOptions options = {});
    QCoro::Task<HttpResult> post(QString path, std::optional<QJsonValue> data = std::nullopt, RequestOptions options = {});
    QCoro::Task<HttpResult> put(QString path, std::optional<QJsonValue> data = std::nullopt, RequestOptions options = {});
    QCoro::Task<HttpResult> patch(QString path, std::optional<QJsonValue> data = std::nullopt, RequestOptions options = {});
    QCoro::Task<HttpResult> del(QString path, std::optional<QJsonValue> data = std::nullopt, RequestOptions options = {});
    QCoro::Task<HttpResult> upload(QString path, MultipartForm form, RequestOptions options = {});

    // Made on the first request: it loads the network plug-in, which the sign-in screen does not
    // need before it is shown. The replies in flight are its children.
    WireManager* wireManager();
    // Aborts every request in flight (and waits for the answers being decoded); their callers
    // resume at once with a Cancel failure. Called when the state container goes. True when there
    // was one.
    bool endWorkInFlight();

    struct Decoding;

private:
    QCoro::Task<HttpResult> send(RequestOptions options);
    HttpClientOptions m_options;
    std::vector<std::shared_ptr<Interceptor>> m_interceptors;
    WireManager* m_wire = nullptr;
    std::vector<std::weak_ptr<Decoding>> m_decoding;
};

// The error text a repository shows: the server's own message, else the fallback (with the
// offline sentence when there was no answer). See http_error_text.h.
QString errorTextOf(const HttpError& error, const QString& fallback);
