#pragma once

#include <QByteArray>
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
