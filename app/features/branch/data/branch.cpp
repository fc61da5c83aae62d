/*
 * Converts a branch between its JSON form and the immutable record. Reading is tolerant: small
 * helpers each take one JSON value and return a usable result, so a missing or mistyped key costs
 * only that field and never the whole branch. Text accepts any JSON type, whereas numbers and
 * switches accept only their own. Writing emits every key, with null for absent optional text,
 * which reads back as absent.
 */
#include "features/branch/data/branch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace {

// The text of any JSON value, as the server may send a phone or a name as a number.
QString valueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // toInteger gives 0 for a number that is not a whole 64-bit value, and the comparison
        // detects that. 5.0 becomes "5", while 2.5 gives 0, differs, and is printed below as
        // "2.5".
        const qint64 i = v.toInteger(0);
        if (double(i) == d)
            return QString::number(i);
        // The shortest form that reads back as the same double, so 0.1 does not grow a tail of
        // digits.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Absent and empty stay distinct: null or a missing key gives no value, while "" gives an empty
// string.
std::optional<QString> optionalBranchText(const QJsonValue& v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return valueText(v);
}

// Strings and fractions both fall to 0: "12" gives 0, and so does 12.5.
qint64 integerOr0(const QJsonValue& v)
{
    return v.isDouble() ? v.toInteger(0) : 0;
}

// A number sent as text is not parsed: "10" yields the fallback.
double numberOr(const QJsonValue& v, double fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // An infinite or NaN value, possible in a QJsonValue built in code, is replaced too.
    return std::isfinite(d) ? d : fallback;
}

// Only a JSON true counts; 1 and "true" are both off.
bool isTrue(const QJsonValue& v)
{
    return v.isBool() && v.toBool();
}

QJsonValue optionalValue(const std::optional<QString>& s)
{
    return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

} // namespace

Branch Branch::fromJson(const QJsonObject& json)
{
    BranchFields f;
    f.id = integerOr0(json.value(QLatin1String("id")));
    f.storeId = integerOr0(json.value(QLatin1String("store_id")));
    const QJsonValue name = json.value(QLatin1String("name"));
    // Only a null or missing name becomes "Unknown". An empty name stays empty, and a numeric 42
    // becomes "42".
    f.name = (name.isNull() || name.isUndefined()) ? QStringLiteral("Unknown") : valueText(name);
    f.address = optionalBranchText(json.value(QLatin1String("address")));
    f.phone = optionalBranchText(json.value(QLatin1String("phone")));
    f.email = optionalBranchText(json.value(QLatin1String("email")));
    f.taxPpn = numberOr(json.value(QLatin1String("tax_ppn")), 0);
    f.isPpnEnabled = isTrue(json.value(QLatin1String("is_ppn_enabled")));
    f.taxPb1 = numberOr(json.value(QLatin1String("tax_pb1")), 0);
    f.isPb1Enabled = isTrue(json.value(QLatin1String("is_pb1_enabled")));
    f.serviceFee = numberOr(json.value(QLatin1String("service_fee")), 0);
    f.isServiceFeeEnabled = isTrue(json.value(QLatin1String("is_service_fee_enabled")));
    f.isTableManagementEnabled = isTrue(json.value(QLatin1String("is_table_management_enabled")));
    f.isShiftEnabled = isTrue(json.value(QLatin1String("is_shift_enabled")));
    f.isKitchenDisplayEnabled = isTrue(json.value(QLatin1String("is_kitchen_display_enabled")));
    f.isCommissionOverride = isTrue(json.value(QLatin1String("is_commission_override")));
    f.commissionRate = numberOr(json.value(QLatin1String("commission_rate")), 0);
    f.isEmailVerified = isTrue(json.value(QLatin1String("is_email_verified")));
    // The two map fallbacks repeat the defaults in BranchFields; change them together, or a branch
    // read from JSON will differ from one made in code.
    f.mapAreaSize = numberOr(json.value(QLatin1String("map_area_size")), 2000);
    f.mapGridSize = numberOr(json.value(QLatin1String("map_grid_size")), 20);
    f.latitude = numberOr(json.value(QLatin1String("latitude")), 0);
    f.longitude = numberOr(json.value(QLatin1String("longitude")), 0);
    f.attendanceRadius = numberOr(json.value(QLatin1String("attendance_radius")), 0);
    return Branch(std::move(f));
}

// The switches and numbers are written even at their defaults, so a reader can tell an explicit
// false from a missing key.
QJsonObject Branch::toJson() const
{
    // QJsonObject keeps its keys sorted; the key set is what readers rely on.
    return QJsonObject{
        {QStringLiteral("id"), f_.id},
        {QStringLiteral("store_id"), f_.storeId},
        {QStringLiteral("name"), f_.name},
        {QStringLiteral("address"), optionalValue(f_.address)},
        {QStringLiteral("phone"), optionalValue(f_.phone)},
        {QStringLiteral("email"), optionalValue(f_.email)},
        {QStringLiteral("tax_ppn"), f_.taxPpn},
        {QStringLiteral("is_ppn_enabled"), f_.isPpnEnabled},
        {QStringLiteral("tax_pb1"), f_.taxPb1},
        {QStringLiteral("is_pb1_enabled"), f_.isPb1Enabled},
        {QStringLiteral("service_fee"), f_.serviceFee},
        {QStringLiteral("is_service_fee_enabled"), f_.isServiceFeeEnabled},
        {QStringLiteral("is_table_management_enabled"), f_.isTableManagementEnabled},
        {QStringLiteral("is_shift_enabled"), f_.isShiftEnabled},
        {QStringLiteral("is_kitchen_display_enabled"), f_.isKitchenDisplayEnabled},
        {QStringLiteral("is_commission_override"), f_.isCommissionOverride},
        {QStringLiteral("commission_rate"), f_.commissionRate},
        {QStringLiteral("is_email_verified"), f_.isEmailVerified},
        {QStringLiteral("map_area_size"), f_.mapAreaSize},
        {QStringLiteral("map_grid_size"), f_.mapGridSize},
        {QStringLiteral("latitude"), f_.latitude},
        {QStringLiteral("longitude"), f_.longitude},
        {QStringLiteral("attendance_radius"), f_.attendanceRadius},
    };
}
