#include "core/network/request_log.h"

#include "core/network/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

// The log carries customers' e-mails, phones and addresses even with secrets masked: a release
// build writes it only when asked ("quorvel.http.debug=true" in QT_LOGGING_RULES).
#ifdef QT_NO_DEBUG
Q_LOGGING_CATEGORY(lcHttp, "quorvel.http", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcHttp, "quorvel.http")
#endif

namespace {

// A log line longer than this is cut (after masking, so the cut never uncovers anything).
constexpr qsizetype kMaxBodyChars = 16000;

bool isSecretKey(const QString& key)
{
    const QString k = key.toLower();
    return k.contains(QLatin1String("token")) || k.contains(QLatin1String("password"))
        || k.contains(QLatin1String("secret")) || k == QLatin1String("totp_code") || k == QLatin1String("otp")
        || k.startsWith(QLatin1String("xendit_payout_"));
}

bool isSecretHeader(const QString& name)
{
    const QString n = name.toLower();
    return n == QLatin1String("authorization") || n == QLatin1String("proxy-authorization")
        || n == QLatin1String("cookie") || n == QLatin1String("set-cookie");
}

struct PathRules {
    bool maskCode = false;  // one-time codes sent as "code"
    bool maskUrl = false;   // the two-factor provisioning text carries the set-up key
};

PathRules rulesFor(const QString& pathOrUrl, bool isRequest)
{
    QString path = pathOrUrl.contains(QLatin1String("://")) ? QUrl(pathOrUrl).path() : pathOrUrl;
    const qsizetype queryStart = path.indexOf(QLatin1Char('?'));
    if (queryStart >= 0)
        path.truncate(queryStart);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    PathRules rules;
    if (isRequest) {
        rules.maskCode = path.endsWith(QLatin1String("/auth/2fa/verify"))
            || path.endsWith(QLatin1String("/auth/2fa/disable"))
            || path.endsWith(QLatin1String("/store/payment/payout-security/verify"));
    } else {
        rules.maskUrl = path.endsWith(QLatin1String("/auth/2fa/generate"));
    }
    return rules;
}

QJsonValue maskValue(const QJsonValue& value, const PathRules& rules)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString& key = it.key();
            const bool secret = isSecretKey(key) || (rules.maskCode && key == QLatin1String("code"))
                || (rules.maskUrl && key == QLatin1String("url"));
            // A null reveals nothing and helps when reading the log.
            if (secret && !it.value().isNull())
                it.value() = QString::fromLatin1(kLogMask);
            else if (!secret)
                it.value() = maskValue(it.value(), rules);
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = maskValue(array.at(i), rules);
        return array;
    }
    return value;
}

QString cut(QString text)
{
    if (text.size() <= kMaxBodyChars)
        return text;
    const qsizetype total = text.size();
    text.truncate(kMaxBodyChars);
    return text + QStringLiteral("… [cut, %1 characters in all]").arg(total);
}

QString jsonText(const QJsonValue& value)
{
    return QString::fromUtf8(encodeJson(value));
}

// An answer's decoded data, or its raw body when nothing was decoded.
QString answerBodyText(const QJsonValue& data, const QByteArray& body, const QString& path)
{
    if (data.isObject() || data.isArray())
        return cut(jsonText(maskJsonForLog(data, path, false)));
    if (!body.isEmpty())
        return maskBodyForLog(body, path, false);
    return data.isNull() || data.isUndefined() ? QString() : cut(jsonText(data));
}

void appendHeaders(QStringList& lines, const HttpHeaders& headers)
{
    lines << QStringLiteral("headers:");
    const HttpHeaders masked = maskHeadersForLog(headers);
    for (const auto& [name, value] : masked.entries())
        lines << QStringLiteral(" %1: %2").arg(name, value);
}

QString requestBodyText(const RequestOptions& options, const QString& path)
{
    if (options.multipart) {
        QStringList parts;
        for (const auto& [name, value] : options.multipart->fields)
            parts << QStringLiteral("%1=%2").arg(name, isSecretKey(name) ? QString::fromLatin1(kLogMask) : value);
        for (const auto& file : options.multipart->files) {
            const QString sent = file.fileName.isEmpty() ? file.filePath : file.fileName;
            const qsizetype cutAt = std::max(sent.lastIndexOf(QLatin1Char('/')), sent.lastIndexOf(QLatin1Char('\\')));
            parts << QStringLiteral("%1=<file %2>").arg(file.field, sent.mid(cutAt + 1));
        }
        return QStringLiteral("multipart: ") + parts.join(QStringLiteral(", "));
    }
    if (options.rawBody)
        return maskBodyForLog(*options.rawBody, path, true);
    if (options.data)
        return cut(jsonText(maskJsonForLog(*options.data, path, true)));
    return QString();
}

} // namespace

QJsonValue maskJsonForLog(const QJsonValue& value, const QString& path, bool isRequest)
{
    return maskValue(value, rulesFor(path, isRequest));
}

HttpHeaders maskHeadersForLog(const HttpHeaders& headers)
{
    HttpHeaders masked;
    for (const auto& [name, value] : headers.entries())
        masked.set(name, isSecretHeader(name) ? QString::fromLatin1(kLogMask) : value);
    return masked;
}

QString maskUrlForLog(const QUrl& url)
{
    QUrl masked = url;
    if (!masked.password().isEmpty())
        masked.setPassword(QString::fromLatin1(kLogMask));
    QUrlQuery query(masked);
    auto items = query.queryItems(QUrl::FullyDecoded);
    bool changed = false;
    for (auto& [key, value] : items) {
        if (isSecretKey(key)) {
            value = QString::fromLatin1(kLogMask);
            changed = true;
        }
    }
    if (changed) {
        QUrlQuery replaced;
        replaced.setQueryItems(items);
        masked.setQuery(replaced);
    }
    return masked.toString();
}

QString maskBodyForLog(const QByteArray& body, const QString& path, bool isRequest)
{
    if (body.isEmpty())
        return QString();
    if (const auto json = parseJson(body))
        return cut(jsonText(maskJsonForLog(*json, path, isRequest)));
    // A request body we cannot read field by field may hold anything: say only how big it is.
    if (isRequest)
        return QStringLiteral("<%1 bytes, not JSON>").arg(body.size());
    return cut(QString::fromUtf8(body));
}

QString RequestLogInterceptor::formatRequest(const RequestOptions& options)
{
    const QUrl url = options.url();
    QStringList lines;
    lines << QStringLiteral("*** Request ***") << QStringLiteral("uri: ") + maskUrlForLog(url)
          << QStringLiteral("method: ") + options.method;
    lines << QStringLiteral("connectTimeout: %1 ms").arg(options.connectTimeoutMs.value_or(0))
          << QStringLiteral("receiveTimeout: %1 ms").arg(options.receiveTimeoutMs.value_or(0));
    if (!options.extra.isEmpty())
        lines << QStringLiteral("extra: ") + options.extra.keys().join(QStringLiteral(", "));
    appendHeaders(lines, options.headers);
    const QString body = requestBodyText(options, url.path());
    if (!body.isEmpty())
        lines << QStringLiteral("data:") << body;
    return lines.join(QLatin1Char('\n'));
}

QString RequestLogInterceptor::formatResponse(const HttpResponse& response)
{
    const QUrl url = response.request.url();
    QStringList lines;
    lines << QStringLiteral("*** Response ***") << QStringLiteral("uri: ") + maskUrlForLog(url)
          << QStringLiteral("statusCode: %1").arg(response.statusCode);
    appendHeaders(lines, response.headers);
    const QString body = answerBodyText(response.data, response.body, url.path());
    if (!body.isEmpty())
        lines << QStringLiteral("data:") << body;
    return lines.join(QLatin1Char('\n'));
}

QString RequestLogInterceptor::formatError(const HttpError& error)
{
    const QUrl url = error.request.url();
    QStringList lines;
    lines << QStringLiteral("*** HttpError ***") << QStringLiteral("uri: ") + maskUrlForLog(url) << error.toString();
    if (error.response) {
        lines << QStringLiteral("statusCode: %1").arg(error.response->statusCode);
        appendHeaders(lines, error.response->headers);
        const QString body = answerBodyText(error.response->data, error.response->body, url.path());
        if (!body.isEmpty())
            lines << QStringLiteral("data:") << body;
    }
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<std::optional<HttpResult>> RequestLogInterceptor::onRequest(RequestOptions& options)
{
    if (lcHttp().isDebugEnabled())
        qCDebug(lcHttp).noquote() << formatRequest(options);
    co_return std::nullopt;
}

QCoro::Task<HttpResult> RequestLogInterceptor::onResponse(HttpResponse response)
{
    if (lcHttp().isDebugEnabled())
        qCDebug(lcHttp).noquote() << formatResponse(response);
    co_return HttpResult(std::move(response));
}

QCoro::Task<HttpResult> RequestLogInterceptor::onError(HttpError error)
{
    if (lcHttp().isDebugEnabled())
        qCDebug(lcHttp).noquote() << formatError(error);
    co_return HttpResult(std::unexpect, std::move(error));
}
