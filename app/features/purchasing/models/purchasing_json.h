#pragma once

// Strict readers of single JSON values for the purchasing records. Each records the first
// failure in `error`, naming the key, and returns a placeholder.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace purchasing::json {

qint64 requiredInteger(const QJsonObject& o, const char* key, QString& error);
QString requiredText(const QJsonObject& o, const char* key, QString& error);
// Missing or null: none.
std::optional<QString> optionalText(const QJsonObject& o, const char* key, QString& error);
std::optional<bool> optionalBool(const QJsonObject& o, const char* key, QString& error);
// Any JSON number; missing or null: none.
std::optional<double> optionalNumber(const QJsonObject& o, const char* key, QString& error);
// The `name` text of the nested object under `key`; none when the object or its name is missing
// or null.
std::optional<QString> nestedName(const QJsonObject& o, const char* key, QString& error);

} // namespace purchasing::json
