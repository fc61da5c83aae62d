#pragma once

// Readers of single JSON values shared by the catalogue models. A reader that can fail records
// the first failure in `error` (naming the key) and returns a placeholder.

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace product::json {

// A whole number: a JSON integer as it is, any other value by its text; none when null, missing
// or when the text is not a whole decimal number. (Qt's parser keeps 3.0 as the integer 3.)
std::optional<qint64> looseInteger(const QJsonValue& v);

// Strict kinds: absent/null give nothing; another kind sets error.
std::optional<QString> textOrNull(const QJsonValue& v, const char* key, QString& error);
std::optional<bool> boolOrNull(const QJsonValue& v, const char* key, QString& error);
std::optional<double> numberOrNull(const QJsonValue& v, const char* key, QString& error);
std::optional<qint64> integerOrNull(const QJsonValue& v, const char* key, QString& error);

QJsonValue orNull(const std::optional<QString>& v);
QJsonValue orNull(const std::optional<qint64>& v);
QJsonValue orNull(const std::optional<double>& v);

} // namespace product::json
