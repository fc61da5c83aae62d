/*
 * Turns a payment method into JSON and back. toJson writes the same five keys that fromJson
 * demands, so a method added to the cached list can be read again later. fromJson stops at the
 * first key that fails and names it in the error.
 */
#include "features/payment/models/payment_method.h"

#include <QJsonValue>

Result<PaymentMethod> PaymentMethod::fromJson(const QJsonObject& json)
{
    const QJsonValue id = json.value(QLatin1String("id"));
    const QJsonValue storeId = json.value(QLatin1String("store_id"));
    const QJsonValue name = json.value(QLatin1String("name"));
    const QJsonValue type = json.value(QLatin1String("type"));
    const QJsonValue enabled = json.value(QLatin1String("is_enabled"));
    // An absent key gives an undefined value, which fails the same test as a wrong kind. Nothing
    // is converted: the text "7" is refused as an id.
    if (!id.isDouble())
        return Err(QStringLiteral("PaymentMethod: id must be a number"));
    if (!storeId.isDouble())
        return Err(QStringLiteral("PaymentMethod: store_id must be a number"));
    if (!name.isString())
        return Err(QStringLiteral("PaymentMethod: name must be a text"));
    if (!type.isString())
        return Err(QStringLiteral("PaymentMethod: type must be a text"));
    if (!enabled.isBool())
        return Err(QStringLiteral("PaymentMethod: is_enabled must be a boolean"));
    return PaymentMethod(id.toInteger(), storeId.toInteger(), name.toString(), type.toString(), enabled.toBool());
}

QJsonObject PaymentMethod::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), m_id);
    o.insert(QStringLiteral("store_id"), m_storeId);
    o.insert(QStringLiteral("name"), m_name);
    o.insert(QStringLiteral("type"), m_type);
    o.insert(QStringLiteral("is_enabled"), m_isEnabled);
    return o;
}
