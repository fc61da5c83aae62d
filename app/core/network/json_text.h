#pragma once

#include <QByteArray>
#include <QList>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Compact JSON text of any value, top-level scalars ("ok", 42, true) included.
QByteArray encodeJson(const QJsonValue& value);
// The JSON value a body holds, top-level scalars included; none when it is not JSON.
std::optional<QJsonValue> parseJson(const QByteArray& body);

class QJsonParseError;

// What is wrong with a body that did not parse as JSON, in words: empty, cut short, not UTF-8,
// a number beyond a double's range, nested too deeply, or the parser's own reason; with the
// byte where it went wrong.
QString describeJsonProblem(const QByteArray& body, const QJsonParseError& error);

// Outlines of a JSON text, for reading a large answer a piece at a time without building its
// whole tree: where each value lies in the text, not what it is. The scanner checks the structure
// it walks (brackets, commas, colons, strings' ends) and leaves each value's content to the parser;
// whatever it is unsure of (an escaped or non-ASCII name, deep nesting, a byte order mark) makes
// it give up, so a caller falls back to parsing the whole text.
struct JsonSpan {
    qsizetype offset = 0;
    qsizetype length = 0;
    // The value's bytes, shared with the text (which must outlive them).
    QByteArray in(const QByteArray& text) const { return QByteArray::fromRawData(text.constData() + offset, length); }
};

struct JsonMember {
    QByteArray name;
    JsonSpan value;
};

// The members of the text's one top-level object, in the text's order; none when the text is not
// exactly one object (blank around it allowed) or anything in it is unsure.
std::optional<QList<JsonMember>> outlineObject(const QByteArray& text);
// The elements of the one array within `span` of the text (blank around it allowed), in order.
std::optional<QList<JsonSpan>> outlineArray(const QByteArray& text, JsonSpan span);
// The object `span` of the text holds; none when it is not exactly one object that parses.
std::optional<QJsonObject> parseObjectIn(const QByteArray& text, JsonSpan span);
