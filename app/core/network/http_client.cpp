#include "core/network/http_client.h"

#include "core/network/http_error_text.h"

#include "core/network/json_text.h"
#include "core/utils/clock.h"

#include <QFile>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>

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
    enum class Abort { None, ConnectTimeout, ReceiveTimeout, Cancel };

    QPointer<WireReply> reply;
    int connectMs = 0;
    int receiveMs = 0;
    std::shared_ptr<TimerHandle> connectTimer;
    std::shared_ptr<TimerHandle> receiveTimer;
    qint64 bytesSent = 0;
    bool received = false;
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
    ex.connectTimer.reset();
    ex.receiveTimer.reset();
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
    if (ex->connectMs <= 0 || ex->received || !ex->reply)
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

// Takes at most one turn's worth of what has arrived and leaves the rest to another turn, so the
// event loop paints and reads input between them: a 70 MB catalogue read in one go (and copied
// once more at the end) stood the UI still for half a second.
void takeBody(const std::shared_ptr<Exchange>& ex)
{
    ex->turnQueued = false;
    if (ex->done || !ex->reply)
        return;
    if (bodyLeft(*ex)) {
        if (ex->body.capacity() == 0) {
            bool known = false;
            const qint64 length = ex->reply->contentLength().toLongLong(&known);
            if (known && length > 0)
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
        if (!ex->received) {
            ex->received = true;
            if (ex->connectTimer)
                ex->connectTimer->cancel();
        }
        restartReceiveTimer(ex);
    };
    QObject::connect(reply, &WireReply::metaDataChanged, reply, onReceived);
    QObject::connect(reply, &WireReply::readyRead, reply, [ex, onReceived] {
        onReceived();
        if (!ex->turnQueued)
            takeBody(ex);
    });
    QObject::connect(reply, &WireReply::uploadProgress, reply, [ex](qint64 sent, qint64) {
        if (!ex->received && sent > ex->bytesSent) {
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
}

HttpResult resultOf(Exchange& ex, const RequestOptions& options)
{
    switch (ex.abort) {
    case Exchange::Abort::ConnectTimeout:
        return std::unexpected(makeError(HttpError::Kind::ConnectionTimeout,
                                         QStringLiteral("No answer within %1 ms").arg(ex.connectMs), options));
    case Exchange::Abort::ReceiveTimeout:
        return std::unexpected(makeError(HttpError::Kind::ReceiveTimeout,
                                         QStringLiteral("The answer stalled for %1 ms").arg(ex.receiveMs), options));
    case Exchange::Abort::Cancel:
        return std::unexpected(makeError(HttpError::Kind::Cancel, QStringLiteral("The request was cancelled"), options));
    case Exchange::Abort::None:
        break;
    }
    if (ex.error == QNetworkReply::OperationCanceledError)
        return std::unexpected(makeError(HttpError::Kind::Cancel, QStringLiteral("The request was cancelled"), options));

    // Codes below 200 are transport and proxy failures; above are HTTP-level outcomes. A redirect
    // that is not followed (another origin) is still an answer.
    const bool redirectRefused = ex.error == QNetworkReply::InsecureRedirectError
        || ex.error == QNetworkReply::TooManyRedirectsError;
    const bool transportFailure = ex.error != QNetworkReply::NoError && int(ex.error) < 200 && !redirectRefused;
    if (ex.status.isValid() && !transportFailure) {
        HttpResponse response;
        response.statusCode = ex.status.toInt();
        for (const auto& [name, value] : ex.headers)
            response.headers.set(QString::fromLatin1(name), QString::fromUtf8(value));
        // Moved, not shared: the last owner of a large body is then whoever reads it.
        response.body = std::move(ex.body);
        const bool success = response.statusCode >= 200 && response.statusCode <= 299;
        if (!success || options.decodeAnswer)
            response.data = decodeBody(response.body);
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
    HttpError error = makeError(transportFailure ? HttpError::Kind::ConnectionError : HttpError::Kind::Unknown,
                                ex.errorString, options);
    error.networkError = ex.error;
    return std::unexpected(std::move(error));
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

bool HttpClient::endWorkInFlight()
{
    bool ended = false;
    if (!m_wire)
        return false;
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
    watchReply(exchange, options.cancelToken);
    // Finished already: it will not say so again. Its body may still take a few turns.
    if (reply->isFinished())
        finishExchange(exchange, true);
    if (!exchange->done)
        co_await ExchangeFinished{exchange.get()};
    if (exchange->reply)
        exchange->reply->deleteLater();
    co_return resultOf(*exchange, options);
}

QString errorTextOf(const HttpError& error, const QString& fallback)
{
    return httpErrorText(error, fallback);
}
