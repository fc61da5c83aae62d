#include "core/network/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <string>

QByteArray encodeJson(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: encode it inside an array and strip the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> parseJson(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    return std::nullopt;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// True when the text ends inside a value: more bytes could still make it valid.
bool endsEarly(const QByteArray& body, const QJsonParseError& error)
{
    switch (error.error) {
    case QJsonParseError::UnterminatedObject:
    case QJsonParseError::UnterminatedArray:
    case QJsonParseError::UnterminatedString:
    case QJsonParseError::TerminationByNumber:
        return true;
    default:
        break;
    }
    qsizetype end = body.size();
    while (end > 0 && isBlank(body.at(end - 1)))
        --end;
    qsizetype at = std::clamp<qsizetype>(error.offset, 0, end);
    if (at >= end)
        return true;
    // The parser may point into a literal: look at the whole of it.
    while (at > 0 && std::isalpha(uchar(body.at(at - 1))))
        --at;
    const QByteArray rest = body.mid(at, end - at);
    // A literal or an escape cut off at the very end.
    for (const char* word : {"true", "false", "null"}) {
        if (rest.size() < qsizetype(qstrlen(word)) && QByteArray(word).startsWith(rest))
            return true;
    }
    // A string that never closes (an escape or a multi-byte character cut in two).
    if ((error.error == QJsonParseError::IllegalEscapeSequence || error.error == QJsonParseError::IllegalUTF8String)
        && !rest.contains('"'))
        return true;
    return false;
}

// The number token around the parser's position, when it is a well-formed one too large for a double.
bool numberOutOfRange(const QByteArray& body, qsizetype offset)
{
    auto isNumberChar = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; };
    qsizetype start = std::clamp<qsizetype>(offset, 0, body.size());
    while (start > 0 && isNumberChar(body.at(start - 1)))
        --start;
    qsizetype end = start;
    while (end < body.size() && isNumberChar(body.at(end)))
        ++end;
    if (end == start)
        return false;
    const std::string token = body.mid(start, end - start).toStdString();
    char* parsedEnd = nullptr;
    const double value = std::strtod(token.c_str(), &parsedEnd);
    return parsedEnd == token.c_str() + token.size() && std::isinf(value);
}

} // namespace

QString describeJsonProblem(const QByteArray& body, const QJsonParseError& error)
{
    const bool blank = std::all_of(body.begin(), body.end(), isBlank);
    if (blank)
        return QStringLiteral("the answer is empty");
    if (endsEarly(body, error))
        return QStringLiteral("the answer ends early, after %1 bytes (truncated)").arg(body.size());
    switch (error.error) {
    case QJsonParseError::IllegalUTF8String:
        return QStringLiteral("the answer is not valid UTF-8 (at byte %1)").arg(error.offset);
    case QJsonParseError::DeepNesting:
        return QStringLiteral("the answer is nested deeper than the parser allows (at byte %1)").arg(error.offset);
    case QJsonParseError::IllegalNumber:
        if (numberOutOfRange(body, error.offset))
            return QStringLiteral("the answer holds a number too large for a double (at byte %1)").arg(error.offset);
        break;
    default:
        break;
    }
    return QStringLiteral("the answer is not valid JSON: %1 (at byte %2)").arg(error.errorString()).arg(error.offset);
}

namespace {

// Walks JSON text: positions only, the parser judges the values themselves.
class Outliner {
public:
    Outliner(const QByteArray& text, qsizetype from, qsizetype to) : m_p(text.constData()), m_at(from), m_end(to) {}

    void skipBlank()
    {
        while (m_at < m_end && isBlank(m_p[m_at]))
            ++m_at;
    }
    bool atEnd() const { return m_at >= m_end; }
    qsizetype at() const { return m_at; }
    bool take(char c)
    {
        if (m_at >= m_end || m_p[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    char peek() const { return m_at < m_end ? m_p[m_at] : '\0'; }

    // The whole walked text is one object or array: `item` reads each member or element, blanks
    // before it skipped; commas between, nothing after.
    template <class Item>
    bool wholeList(char open, char close, Item item)
    {
        skipBlank();
        if (!take(open))
            return false;
        skipBlank();
        if (!take(close)) {
            for (;;) {
                skipBlank();
                if (!item())
                    return false;
                skipBlank();
                if (take(close))
                    break;
                if (!take(','))
                    return false;
            }
        }
        skipBlank();
        return atEnd();
    }

    // A plain name: printable ASCII without escapes, else unsure.
    std::optional<QByteArray> name()
    {
        if (!take('"'))
            return std::nullopt;
        const qsizetype start = m_at;
        while (m_at < m_end && m_p[m_at] != '"') {
            const uchar c = uchar(m_p[m_at]);
            if (c < 0x20 || c >= 0x7f || c == '\\')
                return std::nullopt;
            ++m_at;
        }
        if (m_at >= m_end)
            return std::nullopt;
        QByteArray out(m_p + start, m_at - start);
        ++m_at;
        return out;
    }

    // Skips one value; false when its end cannot be told for sure.
    bool value()
    {
        if (atEnd())
            return false;
        const char first = m_p[m_at];
        if (first == '"')
            return string();
        if (first == '{' || first == '[')
            return nested();
        // A number or a literal: it runs to the next structural byte or blank.
        const qsizetype start = m_at;
        while (m_at < m_end) {
            const char c = m_p[m_at];
            if (isBlank(c) || c == ',' || c == ']' || c == '}' || c == ':' || c == '"' || c == '[' || c == '{')
                break;
            ++m_at;
        }
        return m_at > start;
    }

private:
    bool string()
    {
        ++m_at; // the opening quote
        while (m_at < m_end) {
            const char c = m_p[m_at];
            if (c == '"') {
                ++m_at;
                return true;
            }
            // Whatever follows a backslash belongs to the escape; the parser checks it.
            m_at += c == '\\' ? 2 : 1;
        }
        return false;
    }

    // An object or array to its matching end, strings skipped whole.
    bool nested()
    {
        // Deeper than any answer goes: the whole parse, with its own limit, decides.
        constexpr int kDeepest = 64;
        char closers[kDeepest];
        int depth = 0;
        while (m_at < m_end) {
            const char c = m_p[m_at];
            if (c == '"') {
                if (!string())
                    return false;
                continue;
            }
            if (c == '{' || c == '[') {
                if (depth == kDeepest)
                    return false;
                closers[depth++] = c == '{' ? '}' : ']';
            } else if (c == '}' || c == ']') {
                if (depth == 0 || closers[depth - 1] != c)
                    return false;
                if (--depth == 0) {
                    ++m_at;
                    return true;
                }
            }
            ++m_at;
        }
        return false;
    }

    const char* m_p;
    qsizetype m_at;
    qsizetype m_end;
};

} // namespace

std::optional<QList<JsonMember>> outlineObject(const QByteArray& text)
{
    Outliner o(text, 0, text.size());
    QList<JsonMember> members;
    const bool read = o.wholeList('{', '}', [&] {
        auto name = o.name();
        if (!name)
            return false;
        o.skipBlank();
        if (!o.take(':'))
            return false;
        o.skipBlank();
        const qsizetype start = o.at();
        if (!o.value())
            return false;
        members.append({std::move(*name), {start, o.at() - start}});
        return true;
    });
    return read ? std::optional(std::move(members)) : std::nullopt;
}

std::optional<QList<JsonSpan>> outlineArray(const QByteArray& text, JsonSpan span)
{
    if (span.offset < 0 || span.length < 0 || span.offset + span.length > text.size())
        return std::nullopt;
    Outliner o(text, span.offset, span.offset + span.length);
    QList<JsonSpan> elements;
    const bool read = o.wholeList('[', ']', [&] {
        const qsizetype start = o.at();
        if (!o.value())
            return false;
        elements.append({start, o.at() - start});
        return true;
    });
    return read ? std::optional(std::move(elements)) : std::nullopt;
}

std::optional<QJsonObject> parseObjectIn(const QByteArray& text, JsonSpan span)
{
    if (span.length == 0 || text.at(span.offset) != '{')
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(span.in(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}
