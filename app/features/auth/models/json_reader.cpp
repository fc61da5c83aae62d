/*
 * Reads typed values out of a JSON object and builds JSON values from optional ones for writing.
 * The getters look a key up through valueOf, check its kind, and on a mismatch record an error and
 * return a placeholder, so a parser can read its whole field list without branching. The caller
 * must test ok() before using what it read. The reader holds the object by reference, so that
 * object has to outlive it.
 */
#include "features/auth/models/json_reader.h"
#include "core/utils/iso_dates.h"

#include <QJsonValue>

namespace auth::detail {

namespace {

const char* kindName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a text";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "nothing";
}

bool isAbsent(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined();
}

// An optional field sent as an empty text holds nothing: an open check-in's check-out, a leave
// without an end, a record without a branch.
bool isBlank(const QJsonValue& v)
{
    return isAbsent(v) || (v.isString() && v.toString().trimmed().isEmpty());
}

// JSON has one number kind; an integer is a number without a fraction.
bool asInteger(const QJsonValue& v, qint64* out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // toInteger returns its fallback 0 for a number with a fraction: 2.5 gives i = 0 while d = 2.5
    // and is refused, whereas a real 0 has both at zero and passes. The result comes from i
    // because a double cannot hold every large 64-bit value exactly.
    const qint64 i = v.toInteger(0);
    if (i == 0 && d != 0)
        return false;
    *out = i;
    return true;
}

} // namespace

QJsonValue JsonReader::valueOf(const char* key) const
{
    return json_.value(QLatin1String(key));
}

void JsonReader::fail(const char* key, const char* expected, const QJsonValue& got)
{
    if (!error_.isEmpty())
        return;
    error_ = QStringLiteral("Invalid \"%1\": expected %2, got %3")
                 .arg(QLatin1String(key), QLatin1String(expected), QLatin1String(kindName(got)));
}

void JsonReader::failNested(const char* key, const QString& nestedError)
{
    if (!error_.isEmpty())
        return;
    // Nesting builds a path, such as: In "store": Invalid "name": expected a text, got nothing.
    // Both arguments go into one arg call, so a percent marker inside the nested text is not
    // substituted again.
    error_ = QStringLiteral("In \"%1\": %2").arg(QLatin1String(key), nestedError);
}

qint64 JsonReader::requiredInteger(const char* key)
{
    const QJsonValue v = valueOf(key);
    qint64 i = 0;
    if (!asInteger(v, &i))
        fail(key, "an integer", v);
    return i;
}

QString JsonReader::requiredText(const char* key)
{
    const QJsonValue v = valueOf(key);
    if (!v.isString()) {
        fail(key, "a text", v);
        return {};
    }
    return v.toString();
}

std::optional<qint64> JsonReader::optionalInteger(const char* key)
{
    const QJsonValue v = valueOf(key);
    // A blank text counts as no value, but "5" sent as a text is still an error.
    if (isBlank(v))
        return std::nullopt;
    qint64 i = 0;
    if (!asInteger(v, &i)) {
        fail(key, "an integer or null", v);
        return std::nullopt;
    }
    return i;
}

std::optional<QString> JsonReader::optionalText(const char* key)
{
    const QJsonValue v = valueOf(key);
    // Only a missing key or null counts as nothing here; an empty text is kept as a value, unlike
    // in optionalInteger or dateTime.
    if (isAbsent(v))
        return std::nullopt;
    if (!v.isString()) {
        fail(key, "a text or null", v);
        return std::nullopt;
    }
    return v.toString();
}

qint64 JsonReader::integerOr(const char* key, qint64 fallback)
{
    // A value of the wrong kind also ends in the fallback, but the error is recorded by then, so
    // the parse still fails.
    const std::optional<qint64> i = optionalInteger(key);
    return i ? *i : fallback;
}

QString JsonReader::textOr(const char* key, const QString& fallback)
{
    const std::optional<QString> s = optionalText(key);
    return s ? *s : fallback;
}

double JsonReader::number(const char* key)
{
    const QJsonValue v = valueOf(key);
    // A blank text is not taken as absent here; it is refused as a wrong kind.
    if (isAbsent(v))
        return 0;
    if (!v.isDouble()) {
        fail(key, "a number", v);
        return 0;
    }
    return v.toDouble();
}

bool JsonReader::flag(const char* key, bool fallback)
{
    const QJsonValue v = valueOf(key);
    if (isAbsent(v))
        return fallback;
    if (!v.isBool()) {
        fail(key, "true or false", v);
        return fallback;
    }
    return v.toBool();
}

std::optional<QDateTime> JsonReader::dateTime(const char* key)
{
    const QJsonValue v = valueOf(key);
    if (isBlank(v))
        return std::nullopt;
    if (!v.isString()) {
        fail(key, "an ISO-8601 date-time", v);
        return std::nullopt;
    }
    const std::optional<QDateTime> t = readIsoDateTime(v.toString());
    if (!t)
        fail(key, "an ISO-8601 date-time", v);
    return t;
}

std::optional<QJsonObject> JsonReader::optionalObject(const char* key)
{
    const QJsonValue v = valueOf(key);
    if (isBlank(v))
        return std::nullopt;
    if (!v.isObject()) {
        fail(key, "an object or null", v);
        return std::nullopt;
    }
    return v.toObject();
}

QJsonValue textOrNull(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue integerOrNull(const std::optional<qint64>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue dateTimeOrNull(const std::optional<QDateTime>& value)
{
    // Milliseconds are kept, and a UTC time carries its zone mark: 2024-01-15T00:00:00.000Z.
    return value ? QJsonValue(value->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

} // namespace auth::detail
