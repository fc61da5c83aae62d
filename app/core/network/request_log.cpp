/*
 * Turns HTTP exchanges into readable log text in which secret values are replaced by a mask. The
 * interceptor's hooks hand a request, answer or failure to a format function, which builds lines
 * for the URL, the headers and the body through separate masking helpers. In a body the key's name
 * decides what is secret, helped by rules drawn from the URL path and the direction. Decoded JSON
 * goes through writeMasked, undecoded text through RawJsonMasker; both mask while they write and
 * stop just past the length limit, so that cut() can shorten the result and say so.
 */
#include "core/network/request_log.h"

#include "core/network/json_text.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cctype>
#include <optional>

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

// Matches families of names by substring, whatever the letter case: "accessToken" and
// "reset_password_url" both count. The one-time code names must match in full, so "otp_sent" stays
// readable, and the last test is a prefix.
bool isSecretKey(const QString& key)
{
    const QString k = key.toLower();
    return k.contains(QLatin1String("token")) || k.contains(QLatin1String("password"))
        || k.contains(QLatin1String("secret")) || k == QLatin1String("totp_code") || k == QLatin1String("otp")
        || k.startsWith(QLatin1String("xendit_payout_"));
}

// Whole names are compared, lower-cased first because HTTP header names are case-insensitive:
// "AUTHORIZATION" is masked too.
bool isSecretHeader(const QString& name)
{
    const QString n = name.toLower();
    return n == QLatin1String("authorization") || n == QLatin1String("proxy-authorization")
        || n == QLatin1String("cookie") || n == QLatin1String("set-cookie");
}

// Extra keys to mask for one endpoint and direction. "code" and "url" are ordinary names
// elsewhere, so both rules stay off unless rulesFor recognises the path.
struct PathRules {
    bool maskCode = false;  // one-time codes sent as "code"
    bool maskUrl = false;   // the two-factor provisioning text carries the set-up key
};

PathRules rulesFor(const QString& pathOrUrl, bool isRequest)
{
    QString path = pathOrUrl.contains(QLatin1String("://")) ? QUrl(pathOrUrl).path() : pathOrUrl;
    // A path such as "/api/auth/2fa/verify/?x=1" loses its query, then its trailing slashes,
    // before the endings below are compared. Left on, either would defeat endsWith and the
    // one-time code would be logged.
    const qsizetype queryStart = path.indexOf(QLatin1Char('?'));
    if (queryStart >= 0)
        path.truncate(queryStart);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    PathRules rules;
    if (isRequest) {
        // Only endings are compared, so a prefix such as "/api" makes no difference.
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
        // toObject() gives an implicitly shared copy that detaches on the first write, so the
        // caller's value is unchanged while this copy loses its secrets.
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString& key = it.key();
            // A secret key hides its whole value: an object or list under "tokens" becomes one
            // mask string, with no descent into it.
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
        // List items have no key of their own, so only objects nested in them can hold something
        // to mask.
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = maskValue(array.at(i), rules);
        return array;
    }
    return value;
}

// The same test as in maskValue, shared by the decoded and the raw writer below. The three must
// agree, or a field masked in one form of a body would show in another.
bool isSecretField(const QString& key, const PathRules& rules)
{
    return isSecretKey(key) || (rules.maskCode && key == QLatin1String("code"))
        || (rules.maskUrl && key == QLatin1String("url"));
}

// Zero counts as unknown too: an answer with decoded data but an empty raw body passes 0, and the
// note then leaves the size out.
QString cutNote(qsizetype totalBytes)
{
    return totalBytes > 0 ? QStringLiteral("… [cut, %1 bytes in all]").arg(totalBytes) : QStringLiteral("… [cut]");
}

QString cut(QString text, qsizetype totalBytes = -1)
{
    // Exactly 16000 characters pass unchanged; 16001 lose the last one and gain the note, which
    // comes on top of the limit.
    if (text.size() <= kMaxBodyChars)
        return text;
    text.truncate(kMaxBodyChars);
    return text + cutNote(totalBytes);
}

QString jsonText(const QJsonValue& value)
{
    return QString::fromUtf8(encodeJson(value));
}

// Masked compact JSON of a decoded value, written only as far as the log line shows it: a large
// answer costs no more than its first kMaxBodyChars characters. Secrets are replaced before they
// are written, so wherever the cut falls it never shows one.
void writeMasked(const QJsonValue& value, const PathRules& rules, QString& out)
{
    // Writing stops once the limit is passed, not when it is reached: cut() adds its note only to
    // text longer than kMaxBodyChars, so stopping at exactly 16000 would drop the rest without a
    // word. Brackets left open by an early return would have fallen beyond the cut anyway.
    if (out.size() > kMaxBodyChars)
        return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        out += QLatin1Char('{');
        bool first = true;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (out.size() > kMaxBodyChars)
                return;
            if (!first)
                out += QLatin1Char(',');
            first = false;
            // The key goes through the encoder so that quotes and control characters in it are
            // escaped.
            out += jsonText(it.key()) + QLatin1Char(':');
            if (isSecretField(it.key(), rules) && !it.value().isNull())
                out += QLatin1Char('"') + QLatin1String(kLogMask) + QLatin1Char('"');
            else if (isSecretField(it.key(), rules))
                out += QLatin1String("null");
            else
                writeMasked(it.value(), rules, out);
        }
        out += QLatin1Char('}');
        return;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        out += QLatin1Char('[');
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (out.size() > kMaxBodyChars)
                return;
            if (i > 0)
                out += QLatin1Char(',');
            writeMasked(array.at(i), rules, out);
        }
        out += QLatin1Char(']');
        return;
    }
    // A scalar is written whole, however long, so the text can overshoot the limit here; cut()
    // trims it afterwards.
    out += jsonText(value);
}

QString boundedMaskedJson(const QJsonValue& value, const PathRules& rules, qsizetype totalBytes = -1)
{
    QString out;
    writeMasked(value, rules, out);
    return cut(std::move(out), totalBytes);
}

// ---- Undecoded JSON text, masked as it is read, up to what the log line shows.

class RawJsonMasker {
public:
    // Keeps pointers into the body and a reference to the rules, copying neither, so both must
    // outlive the masker. m_end is computed from m_p, which works because m_p is declared, and so
    // initialised, first.
    RawJsonMasker(const QByteArray& body, const PathRules& rules) : m_p(body.constData()), m_end(m_p + body.size()), m_rules(rules) {}

    // False when the text stops being JSON before the shown part is complete.
    bool run()
    {
        skipSpace();
        // Several values in a row are accepted, so a body with one JSON object per line is masked
        // throughout and not just in its first line.
        while (m_p < m_end && m_out.size() <= kMaxBodyChars) {
            if (!value())
                return false;
            skipSpace();
            if (m_p >= m_end)
                return true;
        }
        return true;
    }
    const QByteArray& text() const { return m_out; }

private:
    void skipSpace()
    {
        // Skipped spaces are not copied, which makes the output compact: { "a" : 1 } is written as
        // {"a":1}.
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // One string token, copied as it stands (escapes kept); its decoded text when asked for.
    bool string(QString* decoded)
    {
        // m_p stands on the opening quote. A backslash takes the next character with it, so an
        // escaped quote does not end the token. If the text ends inside the token, nothing is
        // copied and the result is false.
        const char* start = m_p++;
        while (m_p < m_end && *m_p != '"') {
            if (*m_p == '\\') {
                if (++m_p >= m_end)
                    return false;
            }
            ++m_p;
        }
        if (m_p >= m_end)
            return false;
        ++m_p;
        m_out.append(start, m_p - start);
        if (decoded) {
            // The key as the decoded answer would have it, escapes included.
            const auto parsed = parseJson(QByteArray(start, m_p - start));
            *decoded = parsed ? parsed->toString() : QString();
        }
        return true;
    }
    // Moves past one value without writing it (a secret's), strings and nesting included.
    void skipValue()
    {
        // Counts the brackets opened inside the skipped value. At depth 0 a comma or closing
        // bracket belongs to the surrounding container and is left for value() to read. With
        // {"a":[1,2]},"b":3 the depth goes 1, 2, 1, 0 and the skip ends on the comma before "b".
        int depth = 0;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '"') {
                // A string is passed over as a unit, so a bracket or comma inside it is not taken
                // for structure.
                for (++m_p; m_p < m_end && *m_p != '"'; ++m_p) {
                    if (*m_p == '\\')
                        ++m_p;
                }
                ++m_p;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++m_p;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return;
                --depth;
                ++m_p;
            } else if (c == ',' && depth == 0) {
                return;
            } else {
                ++m_p;
            }
            if (depth == 0 && (c == '"' || c == '}' || c == ']'))
                return;
        }
    }
    bool value()
    {
        if (m_p >= m_end)
            return false;
        const char c = *m_p;
        if (c == '"')
            return string(nullptr);
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            m_out += *m_p++;
            skipSpace();
            if (m_p < m_end && *m_p == (object ? '}' : ']')) {
                m_out += *m_p++;
                return true;
            }
            for (;;) {
                // Checked before each member, so a long list stops soon after the limit instead of
                // being read to its end.
                if (m_out.size() > kMaxBodyChars)
                    return true;
                skipSpace();
                if (object) {
                    // This also rejects a trailing comma: after {"a":1, a closing bracket is not a
                    // key.
                    if (m_p >= m_end || *m_p != '"')
                        return false;
                    QString key;
                    if (!string(&key))
                        return false;
                    skipSpace();
                    if (m_p >= m_end || *m_p != ':')
                        return false;
                    m_out += *m_p++;
                    skipSpace();
                    const bool isNull = m_end - m_p >= 4 && qstrncmp(m_p, "null", 4) == 0;
                    if (isSecretField(key, m_rules) && !isNull) {
                        // The secret is jumped over and never reaches m_out; a number, list or
                        // object is replaced by the same quoted mask as a string.
                        skipValue();
                        m_out += '"';
                        m_out += kLogMask;
                        m_out += '"';
                    } else if (!value()) {
                        return false;
                    }
                } else if (!value()) {
                    return false;
                }
                skipSpace();
                // The body ended inside an open container, as a truncated one does.
                if (m_p >= m_end)
                    return false;
                if (*m_p == ',') {
                    m_out += *m_p++;
                    continue;
                }
                if (*m_p == (object ? '}' : ']')) {
                    m_out += *m_p++;
                    return true;
                }
                return false;
            }
        }
        // A number or a literal.
        const char* start = m_p;
        // These characters cover true as well as -1.5e+3; the token is copied without further
        // checks, and an empty one means the text is not JSON. The cast matters because isalnum is
        // undefined for negative char values.
        while (m_p < m_end && (std::isalnum(uchar(*m_p)) || *m_p == '-' || *m_p == '+' || *m_p == '.'))
            ++m_p;
        if (m_p == start)
            return false;
        m_out.append(start, m_p - start);
        return true;
    }

    const char* m_p;
    const char* m_end;
    const PathRules& m_rules;
    QByteArray m_out;
};

// An undecoded JSON body (an object or a list) masked up to the shown length; none when it is not one.
std::optional<QString> maskRawJson(const QByteArray& body, const PathRules& rules)
{
    qsizetype first = 0;
    while (first < body.size() && (body.at(first) == ' ' || body.at(first) == '\n' || body.at(first) == '\r' || body.at(first) == '\t'))
        ++first;
    // A bare string or number is turned down as well: it has no key to judge it by, so the caller
    // decides what to show.
    if (first >= body.size() || (body.at(first) != '{' && body.at(first) != '['))
        return std::nullopt;
    RawJsonMasker masker(body, rules);
    const bool complete = masker.run();
    QString text = QString::fromUtf8(masker.text());
    // Length comes before completeness. When the masker stops at the limit inside a nested list,
    // the enclosing object finds neither a comma nor its own bracket and reports false, although
    // the text may be good JSON.
    if (text.size() > kMaxBodyChars)
        return cut(std::move(text), body.size());
    if (!complete)
        return text + QStringLiteral("… [not JSON from here on, %1 bytes in all]").arg(body.size());
    return text;
}

// An answer's decoded data, or its raw body when nothing was decoded.
QString answerBodyText(const QJsonValue& data, const QByteArray& body, const QString& path)
{
    // Decoded data comes first because it needs no second parse; the raw size goes along only for
    // the cut note.
    if (data.isObject() || data.isArray())
        return boundedMaskedJson(data, rulesFor(path, false), body.size());
    if (!body.isEmpty())
        return maskBodyForLog(body, path, false);
    // Reached with an empty raw body: a scalar is shown as JSON, and no data gives an empty
    // string, which makes the callers leave out the "data:" section.
    return data.isNull() || data.isUndefined() ? QString() : cut(jsonText(data));
}

void appendHeaders(QStringList& lines, const HttpHeaders& headers)
{
    lines << QStringLiteral("headers:");
    // The masked copy is a named local so that it outlives the loop over its entries.
    const HttpHeaders masked = maskHeadersForLog(headers);
    for (const auto& [name, value] : masked.entries())
        lines << QStringLiteral(" %1: %2").arg(name, value);
}

QString requestBodyText(const RequestOptions& options, const QString& path)
{
    // The first kind of body that is present wins: multipart, then raw bytes, then data still to
    // be encoded.
    if (options.multipart) {
        QStringList parts;
        for (const auto& [name, value] : options.multipart->fields)
            parts << QStringLiteral("%1=%2").arg(name, isSecretKey(name) ? QString::fromLatin1(kLogMask) : value);
        for (const auto& file : options.multipart->files) {
            const QString sent = file.fileName.isEmpty() ? file.filePath : file.fileName;
            // Only the name is logged, without folders: "C:\pics\a.png" and "/pics/a.png" both
            // give "a.png". With no separator both searches return -1, and mid(0) keeps the whole
            // name.
            const qsizetype cutAt = std::max(sent.lastIndexOf(QLatin1Char('/')), sent.lastIndexOf(QLatin1Char('\\')));
            parts << QStringLiteral("%1=<file %2>").arg(file.field, sent.mid(cutAt + 1));
        }
        return QStringLiteral("multipart: ") + parts.join(QStringLiteral(", "));
    }
    if (options.rawBody)
        return maskBodyForLog(*options.rawBody, path, true);
    // The encoded size is not known here, so a cut note goes without it.
    if (options.data)
        return boundedMaskedJson(*options.data, rulesFor(path, true));
    return QString();
}

} // namespace

// Masks the whole value with no length limit, unlike the body text in the log lines.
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
    // Names are compared decoded, so percent-encoding does not keep one from matching. Working on
    // the list of items masks repeated keys too.
    auto items = query.queryItems(QUrl::FullyDecoded);
    bool changed = false;
    for (auto& [key, value] : items) {
        if (isSecretKey(key)) {
            value = QString::fromLatin1(kLogMask);
            changed = true;
        }
    }
    // The query is rebuilt only if something was masked; otherwise it keeps its own encoding.
    // "access_token=abc&page=2" becomes "access_token=***&page=2".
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
    // Read only as far as the line shows it: a large body costs no more than a small one.
    if (auto masked = maskRawJson(body, rulesFor(path, isRequest)))
        return *masked;
    // A request body we cannot read field by field may hold anything: say only how big it is.
    if (isRequest)
        return QStringLiteral("<%1 bytes, not JSON>").arg(body.size());
    // A UTF-8 character takes at most 4 bytes, so 64000 bytes decode to more than 16000 UTF-16
    // units. A longer body therefore still exceeds the limit in cut() and gets its note, without
    // being decoded in full.
    return cut(QString::fromUtf8(body.left(kMaxBodyChars * 4)), body.size());
}

QString RequestLogInterceptor::formatRequest(const RequestOptions& options)
{
    const QUrl url = options.url();
    QStringList lines;
    lines << QStringLiteral("*** Request ***") << QStringLiteral("uri: ") + maskUrlForLog(url)
          << QStringLiteral("method: ") + options.method;
    // A timeout that was not set is printed as 0.
    lines << QStringLiteral("connectTimeout: %1 ms").arg(options.connectTimeoutMs.value_or(0))
          << QStringLiteral("receiveTimeout: %1 ms").arg(options.receiveTimeoutMs.value_or(0));
    // Only the keys are listed; the values stay out of the log.
    if (!options.extra.isEmpty())
        lines << QStringLiteral("extra: ") + options.extra.keys().join(QStringLiteral(", "));
    appendHeaders(lines, options.headers);
    // The path selects the masking rules for the body, so it must be that of the same request.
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
    // A failure without an answer, such as a lost connection, ends with the error text above.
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
    // noquote() keeps the line breaks: QDebug would otherwise print the string in quotes with its
    // newlines escaped.
    if (lcHttp().isDebugEnabled())
        qCDebug(lcHttp).noquote() << formatRequest(options);
    co_return std::nullopt;
}

QCoro::Task<HttpResult> RequestLogInterceptor::onResponse(HttpResponse response)
{
    // Formatting comes before the move below, which may leave the response empty.
    if (lcHttp().isDebugEnabled())
        qCDebug(lcHttp).noquote() << formatResponse(response);
    co_return HttpResult(std::move(response));
}

QCoro::Task<HttpResult> RequestLogInterceptor::onError(HttpError error)
{
    if (lcHttp().isDebugEnabled())
        qCDebug(lcHttp).noquote() << formatError(error);
    // unexpect builds the error side of the result, so a logged failure stays a failure.
    co_return HttpResult(std::unexpect, std::move(error));
}
