/*
 * Reads typed values out of one JSON object and words the error when a value has the wrong type.
 * The readers of numbers, texts and booleans share one path: look the key up, give the default if
 * it is absent, check the JSON type, then convert. A failure goes through typeError(), which is
 * where the element's place is first spelled out. Dates take a separate path through
 * parseIsoDate() and never fail.
 */
#include "features/sync/data/sync_json_reader.h"
#include "core/utils/iso_dates.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace syncjson {

namespace {

// Worded to fit the "must be ..., got ..." sentence of typeError(). Null and a missing key both
// read as "null".
const char* typeName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return "a boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a text";
    case QJsonValue::Array: return "a list";
    case QJsonValue::Object: return "an object";
    default: break;
    }
    return "null";
}

// Lists and objects are shortened so that an error text stays small. Seventeen significant digits
// are enough to tell any two doubles apart.
QString renderValue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(v.toDouble(), 'g', 17);
    case QJsonValue::String: return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    case QJsonValue::Array: return QStringLiteral("[...]");
    case QJsonValue::Object: return QStringLiteral("{...}");
    default: break;
    }
    return QStringLiteral("null");
}

// A missing key reads as undefined from QJsonObject, so both forms have to be tested.
bool absent(const QJsonValue& v)
{
    return v.isNull() || v.isUndefined();
}

// Whole numbers keep full 64-bit precision; fractions are cut toward zero; none outside the range.
std::optional<qint64> truncated(const QJsonValue& v)
{
    // The lowest value doubles as the "not a whole number" mark. A real -2^63 therefore takes the
    // path below too, where a double holds it exactly and it comes out right.
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    if (exact != std::numeric_limits<qint64>::min())
        return exact;
    // Reached by fractions and huge numbers: 2.7 gives 2, -2.7 gives -2, and 1e30 fails the range
    // check.
    const double d = std::trunc(v.toDouble());
    // -2^63 is the lowest 64-bit value; 2^63 is one above the highest.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return std::nullopt;
    return qint64(d);
}

const char* kWholeInRange = "a number within the 64-bit integer range";

} // namespace

// Builds the path from the outermost place inward: the parent gives "products[3]", then ".units"
// and "[1]" are added. Without a parent there is no leading dot, and a negative index adds no
// brackets. The parents are held by pointer and must still exist here.
QString Place::text() const
{
    QString out = parent ? parent->text() : QString();
    if (key) {
        if (!out.isEmpty())
            out += QLatin1Char('.');
        out += QLatin1String(key);
    }
    if (index >= 0)
        out += QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    return out;
}

// A text "12" under price gives: products[3].price must be a number, got a text ("12"). All five
// parts are filled in by one arg() call, so a percent sign in the server's text is not taken for a
// placeholder.
QString JsonReader::typeError(const QString& key, const char* expected) const
{
    const QJsonValue v = m_object.value(key);
    return QStringLiteral("Invalid sync data: %1.%2 must be %3, got %4 (%5)")
        .arg(where(), key, QLatin1String(expected), QLatin1String(typeName(v)), renderValue(v));
}

// Anything but null counts, even false, 0 or an empty text; the pull plans a deletion when this
// holds for deleted_at.
bool JsonReader::isPresentAndNotNull(const QString& key) const
{
    return !absent(m_object.value(key));
}

Result<qint64> JsonReader::integer(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return qint64(0);
    // Checked before converting, because QJsonValue turns a text into a default number instead of
    // failing.
    if (!v.isDouble())
        return Err(typeError(key, "a number"));
    const auto whole = truncated(v);
    if (!whole)
        return Err(typeError(key, kWholeInRange));
    return *whole;
}

// Two layers: the Result carries a type or range error, the inner optional is empty for null or a
// missing key.
Result<std::optional<qint64>> JsonReader::optionalInteger(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return std::optional<qint64>();
    if (!v.isDouble())
        return Err(typeError(key, "a number"));
    const auto whole = truncated(v);
    if (!whole)
        return Err(typeError(key, kWholeInRange));
    return whole;
}

Result<double> JsonReader::decimal(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return 0.0;
    if (!v.isDouble())
        return Err(typeError(key, "a number"));
    return v.toDouble();
}

Result<std::optional<double>> JsonReader::optionalDecimal(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return std::optional<double>();
    if (!v.isDouble())
        return Err(typeError(key, "a number"));
    return std::optional<double>(v.toDouble());
}

// The fallback stands in only for null or a missing key; an empty text is returned as it is.
Result<QString> JsonReader::text(const QString& key, const QString& fallback) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return fallback;
    if (!v.isString())
        return Err(typeError(key, "a text"));
    return v.toString();
}

Result<std::optional<QString>> JsonReader::optionalText(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return std::optional<QString>();
    if (!v.isString())
        return Err(typeError(key, "a text"));
    return std::optional<QString>(v.toString());
}

// Strict: 0, 1 and "true" are errors, not booleans.
Result<bool> JsonReader::boolean(const QString& key, bool fallback) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return fallback;
    if (!v.isBool())
        return Err(typeError(key, "a boolean"));
    return v.toBool();
}

// The fallback is the moment given to the constructor, not the clock, so the unreadable dates of
// one reader all get the same time.
QDateTime JsonReader::date(const QString& key) const
{
    const QDateTime parsed = parseIsoDate(m_object.value(key));
    return parsed.isValid() ? parsed : m_now;
}

std::optional<QDateTime> JsonReader::optionalDate(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    if (absent(v))
        return std::nullopt;
    const QDateTime parsed = parseIsoDate(v);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Numbers and booleans are parsed by their text form, so 20250301 is tried as "20250301"; lists
// and objects give an invalid date at once.
QDateTime parseIsoDate(const QJsonValue& value)
{
    if (absent(value))
        return {};
    QString text;
    if (value.isString())
        text = value.toString();
    else if (value.isDouble())
        text = QString::number(value.toDouble(), 'g', 17);
    else if (value.isBool())
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        return {};
    return readIsoDateTime(text).value_or(QDateTime());
}

// Converted first, since the ISO format writes the zone the time carries: 09:00 at +07:00 becomes
// 02:00 with "Z".
QString isoUtc(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace syncjson
