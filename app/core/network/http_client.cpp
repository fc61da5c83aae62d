#include "core/network/http_client.h"

#include "core/network/http_error_text.h"

#include "core/network/json_text.h"
#include "core/utils/clock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "core/utils/background_pool.h"

#include "core/network/wire.h"

#include <algorithm>
#include <coroutine>
#include <exception>

// ---- HttpHeaders -------------------------------------------------------------------------------

void HttpHeaders::set(const QString& name, const QString& value)
{
    for (auto& entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    m_entries.append({name, value});
}

std::optional<QString> HttpHeaders::get(const QString& name) const
{
    for (const auto& entry : m_entries)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return std::nullopt;
}

void HttpHeaders::remove(const QString& name)
{
    m_entries.removeIf([&](const auto& entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void CancelToken::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

// ---- URLs, bodies ------------------------------------------------------------------------------

namespace {

bool isAbsoluteUrl(const QString& path)
{
    return path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString joinUrl(const QString& base, const QString& path)
{
    if (isAbsoluteUrl(path) || base.isEmpty())
        return path;
    if (path.isEmpty())
        return base;
    const bool baseSlash = base.endsWith(QLatin1Char('/'));
    const bool pathSlash = path.startsWith(QLatin1Char('/'));
    if (baseSlash && pathSlash)
        return base + path.mid(1);
    if (!baseSlash && !pathSlash)
        return base + QLatin1Char('/') + path;
    return base + path;
}

QJsonValue decodeBody(const QByteArray& body)
{
    if (body.isEmpty())
        return QJsonValue();
    if (auto json = parseJson(body))
        return *json;
    return QString::fromUtf8(body);
}

// The last path segment; backslashes count as separators too, so a Windows path never leaks.
QString baseNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QByteArray dispositionValue(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return bytes;
}

const char* kindName(HttpError::Kind kind)
{
    switch (kind) {
    case HttpError::Kind::ConnectionTimeout: return "connection timeout";
    case HttpError::Kind::ReceiveTimeout: return "receive timeout";
    case HttpError::Kind::BadResponse: return "bad response";
    case HttpError::Kind::ConnectionError: return "connection error";
    case HttpError::Kind::AnswerTooLarge: return "answer too large";
    case HttpError::Kind::Cancel: return "request cancelled";
    case HttpError::Kind::Unknown: break;
    }
    return "unknown";
}

HttpError makeError(HttpError::Kind kind, QString message, const RequestOptions& request)
{
    HttpError error;
    error.kind = kind;
    error.message = std::move(message);
    error.request = request;
    return error;
}

RequestOptions compose(const HttpClientOptions& client, RequestOptions options)
{
    if (options.baseUrl.isEmpty())
        options.baseUrl = client.baseUrl;
    if (!options.connectTimeoutMs)
        options.connectTimeoutMs = client.connectTimeoutMs;
    if (!options.receiveTimeoutMs)
        options.receiveTimeoutMs = client.receiveTimeoutMs;
    HttpHeaders merged = client.headers;
    for (const auto& [name, value] : options.headers.entries())
        merged.set(name, value);
    if (options.multipart
        && !merged.get(QStringLiteral("Content-Type")).value_or(QString()).startsWith(QLatin1String("multipart/"))) {
        merged.set(QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data"));
    }
    options.headers = merged;
    options.method = options.method.toUpper();
    return options;
}

// Shared by the reply's signal handlers, the time-out timers and the awaiting coroutine.
struct Exchange {
    enum class Abort { None, ConnectTimeout, ReceiveTimeout, WholeTimeout, TooLarge, Cancel };

    QPointer<WireReply> reply;
    int connectMs = 0;
    int receiveMs = 0;
    int wholeMs = 0;
    qint64 maxBytes = 0;
    std::shared_ptr<TimerHandle> connectTimer;
    std::shared_ptr<TimerHandle> receiveTimer;
    std::shared_ptr<TimerHandle> wholeTimer;
    qint64 received = 0;        // body bytes the wire has had, taken or not
    qint64 bytesSent = 0;
    bool answered = false;
    Abort abort = Abort::None;

    bool replyFinished = false; // the wire is done; what it left is still being taken
    bool turnQueued = false;    // a turn of taking the body waits in the event loop
    bool done = false;
    std::coroutine_handle<> waiter;

    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QVariant status;
    RawHeaderList headers;
    QByteArray body;
};

// Holds a plain pointer: g++ 12 mishandles awaiter temporaries that own resources.
struct ExchangeFinished {
    Exchange* exchange;
    bool await_ready() const noexcept { return exchange->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { exchange->waiter = handle; }
    void await_resume() const noexcept {}
};

void stopTimers(Exchange& ex)
{
    if (ex.connectTimer)
        ex.connectTimer->cancel();
    if (ex.receiveTimer)
        ex.receiveTimer->cancel();
    if (ex.wholeTimer)
        ex.wholeTimer->cancel();
    ex.connectTimer.reset();
    ex.receiveTimer.reset();
    ex.wholeTimer.reset();
}

void completeExchange(const std::shared_ptr<Exchange>& ex);

void abortExchange(const std::weak_ptr<Exchange>& weak, Exchange::Abort why)
{
    auto ex = weak.lock();
    if (!ex || ex->done || !ex->reply)
        return;
    if (ex->abort == Exchange::Abort::None)
        ex->abort = why;
    // Finished on the wire, the rest of its body still being taken: nothing to abort but that.
    if (ex->replyFinished) {
        completeExchange(ex);
        return;
    }
    ex->reply->abort();
}

// The connect time-out runs while nothing has come back; each sent chunk restarts it, so a slow
// upload that is still moving is not cut off.
void restartConnectTimer(const std::shared_ptr<Exchange>& ex)
{
    if (ex->connectTimer)
        ex->connectTimer->cancel();
    if (ex->connectMs <= 0 || ex->answered || !ex->reply)
        return;
    std::weak_ptr<Exchange> weak = ex;
    ex->connectTimer = appClock().singleShot(ex->connectMs, ex->reply, [weak] {
        abortExchange(weak, Exchange::Abort::ConnectTimeout);
    });
}

// The receive time-out is the longest silence allowed once the answer has started.
void restartReceiveTimer(const std::shared_ptr<Exchange>& ex)
{
    if (ex->receiveTimer)
        ex->receiveTimer->cancel();
    if (ex->receiveMs <= 0 || !ex->reply)
        return;
    std::weak_ptr<Exchange> weak = ex;
    ex->receiveTimer = appClock().singleShot(ex->receiveMs, ex->reply, [weak] {
        abortExchange(weak, Exchange::Abort::ReceiveTimeout);
    });
}

void completeExchange(const std::shared_ptr<Exchange>& ex)
{
    if (ex->done)
        return;
    stopTimers(*ex);
    ex->done = true;
    if (auto waiter = std::exchange(ex->waiter, {}))
        waiter.resume();
}

// The most of the body taken in one turn of the event loop, and the most reserved for it up front
// from the Content-Length a server states.
constexpr qint64 kBodyTurnBytes = qint64(1) << 20;
constexpr qint64 kBodyReserveCap = qint64(256) << 20;

bool bodyLeft(const Exchange& ex)
{
    return ex.reply && ex.reply->isOpen() && ex.reply->bytesAvailable() > 0;
}

// True when the answer has gone over its bound: what was taken, what waits to be, what the wire
// has had. The exchange is then ended, so nothing more piles up.
bool overBound(const std::shared_ptr<Exchange>& ex)
{
    if (ex->maxBytes <= 0 || !ex->reply)
        return false;
    const qint64 waiting = ex->reply->isOpen() ? ex->reply->bytesAvailable() : 0;
    if (std::max(ex->body.size() + waiting, ex->received) <= ex->maxBytes)
        return false;
    abortExchange(ex, Exchange::Abort::TooLarge);
    return true;
}

// Takes at most one turn's worth of what has arrived and leaves the rest to another turn, so the
// event loop paints and reads input between them: a 70 MB catalogue read in one go (and copied
// once more at the end) stood the UI still for half a second.
void takeBody(const std::shared_ptr<Exchange>& ex)
{
    ex->turnQueued = false;
    if (ex->done || !ex->reply || overBound(ex))
        return;
    if (bodyLeft(*ex)) {
        if (ex->body.capacity() == 0) {
            bool known = false;
            const qint64 length = ex->reply->contentLength().toLongLong(&known);
            if (known && length > 0 && length <= ex->maxBytes)
                ex->body.reserve(qsizetype(std::min(length, kBodyReserveCap)));
        }
        ex->reply->readInto(ex->body, kBodyTurnBytes);
    }
    if (bodyLeft(*ex)) {
        ex->turnQueued = true;
        std::weak_ptr<Exchange> weak = ex;
        QTimer::singleShot(0, ex->reply, [weak] {
            if (auto alive = weak.lock())
                takeBody(alive);
        });
    } else if (ex->replyFinished) {
        completeExchange(ex);
    }
}

void finishExchange(const std::shared_ptr<Exchange>& ex, bool replyAlive)
{
    if (ex->done)
        return;
    stopTimers(*ex);
    if (replyAlive && ex->reply) {
        if (ex->replyFinished)
            return;
        ex->replyFinished = true;
        ex->error = ex->reply->error();
        ex->errorString = ex->reply->errorString();
        ex->status = ex->reply->statusCode();
        ex->headers = ex->reply->rawHeaders();
        if (!ex->turnQueued)
            takeBody(ex);
        return;
    }
    ex->error = QNetworkReply::OperationCanceledError;
    ex->errorString = QStringLiteral("The request was dropped");
    completeExchange(ex);
}

void watchReply(const std::shared_ptr<Exchange>& ex, const std::shared_ptr<CancelToken>& cancelToken)
{
    WireReply* reply = ex->reply;
    auto onReceived = [ex] {
        if (!ex->answered) {
            ex->answered = true;
            if (ex->connectTimer)
                ex->connectTimer->cancel();
        }
        restartReceiveTimer(ex);
    };
    QObject::connect(reply, &WireReply::metaDataChanged, reply, [ex, onReceived] {
        onReceived();
        // A stated length over the bound is refused before any of it comes.
        bool known = false;
        const qint64 length = ex->reply ? ex->reply->contentLength().toLongLong(&known) : 0;
        if (known && ex->maxBytes > 0 && length > ex->maxBytes)
            abortExchange(ex, Exchange::Abort::TooLarge);
    });
    QObject::connect(reply, &WireReply::readyRead, reply, [ex, onReceived] {
        onReceived();
        if (!ex->turnQueued)
            takeBody(ex);
    });
    QObject::connect(reply, &WireReply::downloadProgress, reply, [ex](qint64 received, qint64) {
        ex->received = std::max(ex->received, received);
        overBound(ex);
    });
    QObject::connect(reply, &WireReply::uploadProgress, reply, [ex](qint64 sent, qint64) {
        if (!ex->answered && sent > ex->bytesSent) {
            ex->bytesSent = sent;
            restartConnectTimer(ex);
        }
    });
    QObject::connect(reply, &WireReply::finished, reply, [ex] { finishExchange(ex, true); });
    // A reply destroyed unfinished must still wake the caller.
    QObject::connect(reply, &QObject::destroyed, [ex] { finishExchange(ex, false); });
    if (cancelToken) {
        std::weak_ptr<Exchange> weak = ex;
        QObject::connect(cancelToken.get(), &CancelToken::cancelled, reply,
                         [weak] { abortExchange(weak, Exchange::Abort::Cancel); });
    }
    restartConnectTimer(ex);
    if (ex->wholeMs > 0) {
        std::weak_ptr<Exchange> weak = ex;
        ex->wholeTimer = appClock().singleShot(ex->wholeMs, reply, [weak] {
            abortExchange(weak, Exchange::Abort::WholeTimeout);
        });
    }
}

// The length the answer stated, when the body as it came must match it: not for HEAD, an answer
// that never carries a body (1xx, 204, 304: Qt reads none whatever length is stated) or a body
// Qt decoded (its length is the encoded one's).
std::optional<qint64> statedLength(const Exchange& ex, const RequestOptions& options)
{
    if (options.method == QLatin1String("HEAD"))
        return std::nullopt;
    if (const int status = ex.status.isValid() ? ex.status.toInt() : 0;
        (status >= 100 && status <= 199) || status == 204 || status == 304)
        return std::nullopt;
    std::optional<qint64> length;
    for (const auto& [name, value] : ex.headers) {
        if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0
            && value.trimmed().compare("identity", Qt::CaseInsensitive) != 0)
            return std::nullopt;
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 stated = value.trimmed().toLongLong(&ok);
            if (ok)
                length = stated;
        }
    }
    return length;
}

// The outcome of the exchange; a body still to be decoded is left in the answer's body, its data
// undefined (see `needsDecoding`).
HttpResult resultOf(Exchange& ex, const RequestOptions& options, bool* needsDecoding)
{
    *needsDecoding = false;
    auto failed = [&](HttpError::Kind kind, QString message) {
        // Nothing of a failed exchange is kept.
        ex.body = QByteArray();
        return HttpResult(std::unexpect, makeError(kind, std::move(message), options));
    };
    switch (ex.abort) {
    case Exchange::Abort::ConnectTimeout:
        return failed(HttpError::Kind::ConnectionTimeout, QStringLiteral("No answer within %1 ms").arg(ex.connectMs));
    case Exchange::Abort::ReceiveTimeout:
        return failed(HttpError::Kind::ReceiveTimeout, QStringLiteral("The answer stalled for %1 ms").arg(ex.receiveMs));
    case Exchange::Abort::WholeTimeout:
        return failed(HttpError::Kind::ReceiveTimeout,
                      QStringLiteral("The exchange took longer than %1 s in all").arg(ex.wholeMs / 1000));
    case Exchange::Abort::TooLarge:
        return failed(HttpError::Kind::AnswerTooLarge,
                      QStringLiteral("The answer is larger than %1 MB").arg(ex.maxBytes >> 20));
    case Exchange::Abort::Cancel:
        return failed(HttpError::Kind::Cancel, QStringLiteral("The request was cancelled"));
    case Exchange::Abort::None:
        break;
    }
    if (ex.error == QNetworkReply::OperationCanceledError)
        return failed(HttpError::Kind::Cancel, QStringLiteral("The request was cancelled"));

    // Codes below 200 are transport and proxy failures; above are HTTP-level outcomes. A redirect
    // that is not followed (another origin) is still an answer.
    const bool redirectRefused = ex.error == QNetworkReply::InsecureRedirectError
        || ex.error == QNetworkReply::TooManyRedirectsError;
    const bool transportFailure = ex.error != QNetworkReply::NoError && int(ex.error) < 200 && !redirectRefused;
    const int status = ex.status.isValid() ? ex.status.toInt() : 0;
    const bool success = status >= 200 && status <= 299;
    if (ex.status.isValid() && !transportFailure) {
        // A success whose body Qt could not deliver (a decompression it refused) is no success:
        // what came is not what the server meant.
        if (success && ex.error != QNetworkReply::NoError) {
            HttpResult result = failed(HttpError::Kind::Unknown, ex.errorString);
            result.error().networkError = ex.error;
            return result;
        }
        // A body shorter than its stated length was cut off, whichever way the close arrived.
        if (ex.error == QNetworkReply::NoError) {
            if (const auto length = statedLength(ex, options); length && ex.body.size() < *length) {
                HttpResult result = failed(HttpError::Kind::ConnectionError,
                                           QStringLiteral("The connection closed after %1 of the answer's %2 bytes")
                                               .arg(ex.body.size())
                                               .arg(*length));
                result.error().networkError = QNetworkReply::RemoteHostClosedError;
                return result;
            }
        }
        HttpResponse response;
        response.statusCode = status;
        for (const auto& [name, value] : ex.headers)
            response.headers.set(QString::fromLatin1(name), QString::fromUtf8(value));
        // Moved, not shared: the last owner of a large body is then whoever reads it.
        response.body = std::move(ex.body);
        *needsDecoding = !success || options.decodeAnswer;
        response.request = options;
        if (success)
            return response;
        HttpError error = makeError(HttpError::Kind::BadResponse,
                                    QStringLiteral("The server answered with status %1").arg(response.statusCode),
                                    options);
        error.networkError = ex.error;
        error.response = std::move(response);
        return std::unexpected(std::move(error));
    }
    HttpResult result = failed(transportFailure ? HttpError::Kind::ConnectionError : HttpError::Kind::Unknown,
                               ex.errorString);
    result.error().networkError = ex.error;
    return result;
}

} // namespace

QUrl RequestOptions::url() const
{
    QUrl result(joinUrl(baseUrl, path));
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.isEmpty())
        return result;
    // Encode every reserved character ourselves: QUrlQuery leaves '+' as is, which servers read as a space.
    QByteArray encoded = result.query(QUrl::FullyEncoded).toLatin1();
    for (const auto& [key, value] : items) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    result.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return result;
}

QString HttpError::toString() const
{
    return QStringLiteral("HttpError [%1]: %2").arg(QLatin1String(kindName(kind)), message);
}

// ---- Interceptor defaults ----------------------------------------------------------------------

QCoro::Task<std::optional<HttpResult>> Interceptor::onRequest(RequestOptions&)
{
    co_return std::nullopt;
}

QCoro::Task<HttpResult> Interceptor::onResponse(HttpResponse response)
{
    co_return HttpResult(std::move(response));
}

QCoro::Task<HttpResult> Interceptor::onError(HttpError error)
{
    co_return HttpResult(std::unexpect, std::move(error));
}

// ---- HttpClient --------------------------------------------------------------------------------

HttpClient::HttpClient(HttpClientOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
}

WireManager* HttpClient::wireManager()
{
    if (!m_wire)
        m_wire = createWireManager(this);
    return m_wire;
}

HttpClient::~HttpClient()
{
    // Wake every caller still waiting, with a Cancel failure, before the manager goes away.
    endWorkInFlight();
}

struct HttpClient::Decoding {
    QFuture<void> future;
    bool cancelled = false;
};

qint64 HttpClient::answerBytesFor(ExchangeBounds bounds)
{
    return bounds == ExchangeBounds::Bulk ? kBulkAnswerBytes : kAnswerBytes;
}

int HttpClient::exchangeMsFor(ExchangeBounds bounds)
{
    return bounds == ExchangeBounds::Bulk ? kBulkExchangeMs : kExchangeMs;
}

bool HttpClient::endWorkInFlight()
{
    bool ended = false;
    bool decoding = false;
    for (const auto& weak : std::exchange(m_decoding, {})) {
        if (const auto d = weak.lock(); d && !d->future.isFinished()) {
            d->cancelled = true;
            d->future.waitForFinished();
            decoding = true;
        }
    }
    // Its callers resume on the future's posted end event: delivered now, not at a later turn of
    // the event loop that may never come.
    if (decoding) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        ended = true;
    }
    if (!m_wire)
        return ended;
    const auto replies = m_wire->findChildren<WireReply*>();
    for (const QPointer<WireReply> reply : replies) {
        // An abort finishes the reply at once and wakes its caller, which may drop other replies.
        if (reply && reply->isRunning()) {
            reply->abort();
            ended = true;
        }
    }
    return ended;
}

HttpClientOptions HttpClient::jsonOptions(const QString& baseUrl)
{
    HttpClientOptions options;
    options.baseUrl = baseUrl;
    options.connectTimeoutMs = 30000;
    options.receiveTimeoutMs = 30000;
    options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    options.headers.set(QStringLiteral("Accept"), QStringLiteral("application/json"));
    return options;
}

void HttpClient::addInterceptor(std::shared_ptr<Interceptor> interceptor)
{
    if (interceptor)
        m_interceptors.push_back(std::move(interceptor));
}

QCoro::Task<HttpResult> HttpClient::request(RequestOptions options)
{
    // Copies: the chain must not touch this object once it has suspended.
    const auto interceptors = m_interceptors;
    RequestOptions composed = compose(m_options, std::move(options));
    QPointer<HttpClient> self(this);

    HttpResult result(std::unexpect, makeError(HttpError::Kind::Unknown, QString(), composed));
    try {
        for (const auto& interceptor : interceptors) {
            if (auto early = co_await interceptor->onRequest(composed))
                co_return std::move(*early);
        }
    } catch (const std::exception& e) {
        co_return HttpResult(std::unexpect, makeError(HttpError::Kind::Unknown, QString::fromUtf8(e.what()), composed));
    }

    if (self)
        result = co_await self->send(composed);
    else
        result = HttpResult(std::unexpect,
                            makeError(HttpError::Kind::Cancel, QStringLiteral("The request was cancelled"), composed));

    for (const auto& interceptor : interceptors) {
        try {
            if (result)
                result = co_await interceptor->onResponse(std::move(*result));
            else
                result = co_await interceptor->onError(std::move(result.error()));
        } catch (const std::exception& e) {
            result = HttpResult(std::unexpect, makeError(HttpError::Kind::Unknown, QString::fromUtf8(e.what()), composed));
        }
    }
    co_return result;
}

QCoro::Task<HttpResult> HttpClient::get(QString path, QUrlQuery query, RequestOptions options)
{
    options.method = QStringLiteral("GET");
    options.path = std::move(path);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        options.query.addQueryItem(key, value);
    return request(std::move(options));
}

namespace {
RequestOptions withBody(RequestOptions options, const char* method, QString path, std::optional<QJsonValue> data)
{
    options.method = QString::fromLatin1(method);
    options.path = std::move(path);
    if (data)
        options.data = std::move(data);
    return options;
}
} // namespace

QCoro::Task<HttpResult> HttpClient::post(QString path, std::optional<QJsonValue> data, RequestOptions options)
{
    return request(withBody(std::move(options), "POST", std::move(path), std::move(data)));
}

QCoro::Task<HttpResult> HttpClient::put(QString path, std::optional<QJsonValue> data, RequestOptions options)
{
    return request(withBody(std::move(options), "PUT", std::move(path), std::move(data)));
}

QCoro::Task<HttpResult> HttpClient::patch(QString path, std::optional<QJsonValue> data, RequestOptions options)
{
    return request(withBody(std::move(options), "PATCH", std::move(path), std::move(data)));
}

QCoro::Task<HttpResult> HttpClient::del(QString path, std::optional<QJsonValue> data, RequestOptions options)
{
    return request(withBody(std::move(options), "DELETE", std::move(path), std::move(data)));
}

QCoro::Task<HttpResult> HttpClient::upload(QString path, MultipartForm form, RequestOptions options)
{
    if (options.method.isEmpty() || options.method.compare(QLatin1String("GET"), Qt::CaseInsensitive) == 0)
        options.method = QStringLiteral("POST");
    options.path = std::move(path);
    options.multipart = std::move(form);
    return request(std::move(options));
}

// One exchange on the wire, without interceptors. Body precedence: multipart, raw, JSON.
QCoro::Task<HttpResult> HttpClient::send(RequestOptions options)
{
    if (options.cancelToken && options.cancelToken->isCancelled())
        co_return HttpResult(std::unexpect,
                             makeError(HttpError::Kind::Cancel, QStringLiteral("The request was cancelled"), options));

    const QUrl url = options.url();
    if (!url.isValid() || url.scheme().isEmpty())
        co_return HttpResult(std::unexpect,
                             makeError(HttpError::Kind::Unknown, QStringLiteral("Invalid URL: %1").arg(url.toString()), options));

    WireRequest request;
    request.url = url;
    request.method = options.method.toLatin1();
    request.redirectPolicy = QNetworkRequest::SameOriginRedirectPolicy;
    // Cookies are not part of this API; keep the manager's jar out of it.
    request.cookies = false;
    for (const auto& [name, value] : options.headers.entries())
        request.headers.append({name.toLatin1(), value.toUtf8()});

    if (options.multipart) {
        QList<WireRequest::Part> parts;
        auto dropFiles = [&parts] {
            for (const auto& part : std::as_const(parts))
                delete part.device;
        };
        for (const auto& [name, value] : options.multipart->fields)
            parts.append({{{"Content-Disposition", "form-data; name=\"" + dispositionValue(name) + '"'}}, value.toUtf8()});
        static const QMimeDatabase mimeDb;
        for (const auto& file : options.multipart->files) {
            const QString sentName = baseNameOf(file.fileName.isEmpty() ? file.filePath : file.fileName);
            auto device = std::make_unique<QFile>(file.filePath);
            if (!device->open(QIODevice::ReadOnly)) {
                dropFiles();
                co_return HttpResult(std::unexpect,
                                     makeError(HttpError::Kind::Unknown,
                                               QStringLiteral("Cannot read the file %1").arg(sentName), options));
            }
            const QString type = file.contentType.isEmpty()
                ? mimeDb.mimeTypeForFile(sentName, QMimeDatabase::MatchExtension).name()
                : file.contentType;
            WireRequest::Part part;
            part.headers = {{"Content-Disposition", "form-data; name=\"" + dispositionValue(file.field)
                                                        + "\"; filename=\"" + dispositionValue(sentName) + '"'},
                            {"Content-Type", type.toUtf8()}};
            part.device = device.release();
            parts.append(part);
        }
        // The boundary is this body's own: it goes on the wire only, never back into the options,
        // so a request sent again (a replay after a token renewal) gets the boundary of its new body.
        request.multipartType = options.headers.get(QStringLiteral("Content-Type"))
                                    .value_or(QStringLiteral("multipart/form-data"))
                                    .section(QLatin1Char(';'), 0, 0)
                                    .trimmed()
                                    .toUtf8();
        request.multipart = std::move(parts);
    } else if (options.rawBody) {
        request.body = *options.rawBody;
    } else if (options.data) {
        request.body = encodeJson(*options.data);
    }
    WireReply* reply = wireManager()->send(std::move(request));

    auto exchange = std::make_shared<Exchange>();
    exchange->reply = reply;
    exchange->connectMs = options.connectTimeoutMs.value_or(0);
    exchange->receiveMs = options.receiveTimeoutMs.value_or(0);
    exchange->wholeMs = exchangeMsFor(options.bounds);
    exchange->maxBytes = answerBytesFor(options.bounds);
    watchReply(exchange, options.cancelToken);
    // Finished already: it will not say so again. Its body may still take a few turns.
    if (reply->isFinished())
        finishExchange(exchange, true);
    if (!exchange->done)
        co_await ExchangeFinished{exchange.get()};
    if (exchange->reply)
        exchange->reply->deleteLater();
    bool needsDecoding = false;
    HttpResult result = resultOf(*exchange, options, &needsDecoding);
    exchange.reset();
    if (!needsDecoding)
        co_return result;
    HttpResponse& answer = result ? *result : *result.error().response;
    if (answer.body.size() <= kDecodeOnUiThreadBytes) {
        answer.data = decodeBody(answer.body);
        co_return result;
    }
    // A large body is decoded on a worker, so the window keeps painting; the client waits for it
    // when it ends its work.
    auto decoding = std::make_shared<Decoding>();
    QFuture<QJsonValue> decoded = QtConcurrent::run(backgroundPool(), decodeBody, answer.body);
    decoding->future = QFuture<void>(decoded);
    m_decoding.erase(std::remove_if(m_decoding.begin(), m_decoding.end(), [](const auto& d) { return d.expired(); }),
                     m_decoding.end());
    m_decoding.push_back(decoding);
    QJsonValue data = co_await std::move(decoded);
    if (decoding->cancelled)
        co_return HttpResult(std::unexpect,
                             makeError(HttpError::Kind::Cancel, QStringLiteral("The request was cancelled"), options));
    HttpResponse& decodedAnswer = result ? *result : *result.error().response;
    decodedAnswer.data = std::move(data);
    co_return result;
}

QString errorTextOf(const HttpError& error, const QString& fallback)
{
    return httpErrorText(error, fallback);
}
