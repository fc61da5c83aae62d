/*
 * Reads single JSON values into optionals and turns optionals back into JSON values. The loose
 * reader takes a whole number as number or text and silently gives nothing for the rest. The
 * strict readers accept null and missing without an error and report another kind through one
 * helper. A caller passes the same error string to a run of strict reads and checks it at the end,
 * because an empty result alone does not tell absence from failure.
 */
#include "features/product/models/json_values.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace product::json {
namespace {

bool isWhole(double d)
{
    // The bound lies just under 2^63 (about 9.22e18), so the casts to qint64 below stay in range;
    // NaN and infinity are refused first.
    return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
}

QString kindName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("text");
    case QJsonValue::Array: return QStringLiteral("list");
    case QJsonValue::Object: return QStringLiteral("object");
    default: return QStringLiteral("null");
    }
}

void fail(QString& error, const char* key, const char* expected, const QJsonValue& got)
{
    // A message already there is kept, so the one reported names the earliest key that failed.
    if (error.isEmpty())
        error = QStringLiteral("type error: \"%1\" must be %2, got %3")
                    .arg(QLatin1String(key), QLatin1String(expected), kindName(got));
}

std::optional<qint64> parseWhole(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits alone do not ensure a fit: 9223372036854775808 passes the pattern but is one above
    // the largest qint64, so ok is false and nothing is returned.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<qint64> looseInteger(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (!isWhole(d))
            return std::nullopt;
        // A stored integer comes back exactly; going through the double would turn
        // 9007199254740993 into 9007199254740992.
        return v.toInteger(qint64(d));
    }
    case QJsonValue::String:
        return parseWhole(v.toString());
    default:
        // null, missing, booleans, lists and objects have no whole-number text
        return std::nullopt;
    }
}

std::optional<QString> textOrNull(const QJsonValue& v, const char* key, QString& error)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString()) {
        fail(error, key, "text", v);
        return std::nullopt;
    }
    return v.toString();
}

std::optional<bool> boolOrNull(const QJsonValue& v, const char* key, QString& error)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isBool()) {
        fail(error, key, "a boolean", v);
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<double> numberOrNull(const QJsonValue& v, const char* key, QString& error)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isDouble()) {
        fail(error, key, "a number", v);
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<qint64> integerOrNull(const QJsonValue& v, const char* key, QString& error)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    // Stricter than looseInteger: the text "3" is an error here, and so is 2.5.
    if (!v.isDouble() || !isWhole(v.toDouble())) {
        fail(error, key, "an integer", v);
        return std::nullopt;
    }
    return v.toInteger(qint64(v.toDouble()));
}

QJsonValue orNull(const std::optional<QString>& v)
{
    // An explicit null keeps its key in a QJsonObject, where an undefined value would remove it.
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<qint64>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace product::json
