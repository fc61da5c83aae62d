#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace auth::detail {

// Strict reader of one JSON object: the first key of the wrong kind is remembered and makes the
// whole parse fail; the getters then return placeholders that the caller throws away.
class JsonReader {
public:
    explicit JsonReader(const QJsonObject& json) : json_(json) {}

    qint64 requiredInteger(const char* key);
    QString requiredText(const char* key);
    std::optional<qint64> optionalInteger(const char* key);
    std::optional<QString> optionalText(const char* key);
    qint64 integerOr(const char* key, qint64 fallback);
    QString textOr(const char* key, const QString& fallback);
    double number(const char* key);
    bool flag(const char* key, bool fallback);
    std::optional<QDateTime> dateTime(const char* key);
    // A nested object, or nothing when the key is absent or null.
    std::optional<QJsonObject> optionalObject(const char* key);

    // Records a failure of a nested object under this key.
    void failNested(const char* key, const QString& nestedError);

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

private:
    QJsonValue valueOf(const char* key) const;
    void fail(const char* key, const char* expected, const QJsonValue& got);

    const QJsonObject& json_;
    QString error_;
};

// JSON values written back.
QJsonValue textOrNull(const std::optional<QString>& value);
QJsonValue integerOrNull(const std::optional<qint64>& value);
QJsonValue dateTimeOrNull(const std::optional<QDateTime>& value);

} // namespace auth::detail
