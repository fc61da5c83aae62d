/*
 * Turns the back office's JSON for a commission tier into a struct and back, with toJsonBytes as
 * the hand-built form of toJson.
 */
#include "features/commission/models/commission_tier.h"

#include <QJsonValue>

#include "core/network/json_text.h"
#include "features/branch/presentation/decimal_text.h"
#include "features/auth/models/json_reader.h"

using auth::detail::JsonReader;

namespace employee {

Result<CommissionTier> CommissionTier::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    CommissionTier t;
    t.id = r.integerOr("id", 0);
    t.name = r.textOr("name", QString());
    t.minSales = r.number("min_sales");
    t.commissionPercentage = r.number("commission_percentage");
    if (!r.ok())
        return Err(r.error());
    return t;
}

QJsonObject CommissionTier::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("min_sales"), minSales},
                       {QStringLiteral("commission_percentage"), commissionPercentage}};
}

QByteArray CommissionTier::toJsonBytes() const
{
    // Assembled by hand because QJsonDocument would write a whole number without its point. Gold,
    // 1000 and 5 give {"name":"Gold","min_sales":1000.0,"commission_percentage":5.0}. Only the
    // name needs escaping, so only it goes through encodeJson.
    QByteArray out("{\"name\":");
    out += encodeJson(QJsonValue(name));
    out += ",\"min_sales\":";
    out += decimalTextWithPoint(minSales).toLatin1();
    out += ",\"commission_percentage\":";
    out += decimalTextWithPoint(commissionPercentage).toLatin1();
    out += '}';
    return out;
}

} // namespace employee
