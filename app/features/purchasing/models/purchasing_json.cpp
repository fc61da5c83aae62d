/*
 * Reads single values out of a JSON object and refuses those of the wrong kind instead of
 * converting them. The readers share the caller's error text: the first failure fills it and later
 * ones leave it alone. A caller can therefore read a whole record in one run and test the text
 * once at the end. The returned value means nothing until that test has passed, because a failed
 * reader also returns 0, an empty text or none.
 */
#include "features/purchasing/models/purchasing_json.h"

#include <QJsonValue>

#include <cmath>

namespace purchasing::json {

namespace {

void purchasingJsonFail(QString& error, const char* key, const char* what)
{
    // Only an empty text is filled, so the caller must start with one. A missing id gives: "id" is
    // missing.
    if (error.isEmpty())
        error = QStringLiteral("\"%1\" %2").arg(QLatin1String(key), QLatin1String(what));
}

bool purchasingJsonAbsent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

qint64 requiredInteger(const QJsonObject& o, const char* key, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (purchasingJsonAbsent(v)) {
        purchasingJsonFail(error, key, "is missing");
        return 0;
    }
    // Qt keeps 3.0 as a double; a whole value still counts as an integer.
    const double d = v.toDouble(std::nan(""));
    // The kind is tested as well as the value. 3.0 passes because rounding down leaves it
    // unchanged, while 3.5 is refused.
    if (!v.isDouble() || std::isnan(d) || std::floor(d) != d) {
        purchasingJsonFail(error, key, "is not an integer");
        return 0;
    }
    return v.toInteger();
}

QString requiredText(const QJsonObject& o, const char* key, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // An absent value is not a string either, so one test catches both cases and only the message
    // tells them apart. An empty text is accepted.
    if (!v.isString()) {
        purchasingJsonFail(error, key, purchasingJsonAbsent(v) ? "is missing" : "is not a text");
        return {};
    }
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject& o, const char* key, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (purchasingJsonAbsent(v))
        return std::nullopt;
    if (!v.isString()) {
        purchasingJsonFail(error, key, "is not a text");
        return std::nullopt;
    }
    return v.toString();
}

std::optional<bool> optionalBool(const QJsonObject& o, const char* key, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (purchasingJsonAbsent(v))
        return std::nullopt;
    if (!v.isBool()) {
        purchasingJsonFail(error, key, "is not a boolean");
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<double> optionalNumber(const QJsonObject& o, const char* key, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (purchasingJsonAbsent(v))
        return std::nullopt;
    // A number written as a text, such as "5", is refused.
    if (!v.isDouble()) {
        purchasingJsonFail(error, key, "is not a number");
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<QString> nestedName(const QJsonObject& o, const char* key, QString& error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (purchasingJsonAbsent(v))
        return std::nullopt;
    if (!v.isObject()) {
        purchasingJsonFail(error, key, "is not an object");
        return std::nullopt;
    }
    // A name of the wrong kind is reported under "name", not under the key of the outer object.
    return optionalText(v.toObject(), "name", error);
}

} // namespace purchasing::json
