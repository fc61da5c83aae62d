#pragma once

#include <QByteArray>
#include <QJsonValue>

#include <optional>

// Compact JSON text of any value, top-level scalars ("ok", 42, true) included.
QByteArray encodeJson(const QJsonValue& value);
// The JSON value a body holds, top-level scalars included; none when it is not JSON.
std::optional<QJsonValue> parseJson(const QByteArray& body);
