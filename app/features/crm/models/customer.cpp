/*
 * Reads customers, membership levels, deposit movements and point movements from JSON, and writes
 * customers and levels back without their ids. Each fromJson() passes its keys through one
 * JsonReader and asks r.ok() once at the end, so a failed key yields an Err rather than a
 * half-filled object. Customer::fromJson() hands the nested level to MembershipLevel::fromJson()
 * and carries its error into its own reader.
 */
#include "features/crm/models/customer.h"

#include <QJsonValue>

#include "features/auth/models/json_reader.h"

namespace {

// A number that must be there (integers are numbers too).
double customerRequiredNumber(auth::detail::JsonReader& r, const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // A missing key comes back from value() as undefined, a JSON null as null; both fail the read
    // here before r.number() is reached. The 0 only fills the field, as the callers test r.ok()
    // before they return an object.
    if (v.isNull() || v.isUndefined()) {
        r.failNested(key, QStringLiteral("expected a number, got nothing"));
        return 0;
    }
    return r.number(key);
}

} // namespace

Result<MembershipLevel> MembershipLevel::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    MembershipLevelFields f;
    f.id = r.requiredInteger("id");
    f.name = r.requiredText("name");
    f.minPoints = customerRequiredNumber(r, json, "min_points");
    f.discountPercent = customerRequiredNumber(r, json, "discount_percent");
    f.isDefault = r.flag("is_default", false);
    f.hexColor = r.textOr("hex_color", QStringLiteral("#6200EE"));
    if (!r.ok())
        return Err(r.error());
    return MembershipLevel(std::move(f));
}

Result<Customer> Customer::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    CustomerFields f;
    f.id = r.requiredInteger("id");
    f.name = r.requiredText("name");
    f.phone = r.optionalText("phone");
    f.email = r.optionalText("email");
    f.address = r.optionalText("address");
    f.balance = customerRequiredNumber(r, json, "balance");
    // No level leaves the field empty and the read goes on. A level that is there but does not
    // parse fails the whole customer.
    if (const auto level = r.optionalObject("membership_level")) {
        auto parsed = MembershipLevel::fromJson(*level);
        if (parsed)
            f.membershipLevel = std::move(*parsed);
        else
            r.failNested("membership_level", parsed.error());
    }
    // Unlike balance, the points do not go through customerRequiredNumber(), so its refusal of a
    // missing or null key does not apply here.
    f.membershipPoints = r.number("membership_points");
    f.membershipStatus = r.textOr("membership_status", QStringLiteral("active"));
    (void)r.optionalInteger("membership_level_id");
    // dateTime() must run before r.ok() is asked: a value that failed in the reader keeps that
    // error, and "got nothing" is reported only when nothing else has failed.
    if (!r.dateTime("created_at") && r.ok())
        r.failNested("created_at", QStringLiteral("expected an ISO-8601 date-time, got nothing"));
    if (!r.ok())
        return Err(r.error());
    return Customer(std::move(f));
}

namespace {

QJsonValue customerTextOrNull(const std::optional<QString>& value)
{
    // An empty optional is written as an explicit null, so the key is still present in the object.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A date-time that must be there.
QDateTime customerRequiredDate(auth::detail::JsonReader& r, const char* key)
{
    const std::optional<QDateTime> t = r.dateTime(key);
    if (!t && r.ok())
        r.failNested(key, QStringLiteral("expected an ISO-8601 date-time, got nothing"));
    // The invalid QDateTime stands in only after a failure, and the callers then return Err.
    return t.value_or(QDateTime());
}

} // namespace

QJsonObject MembershipLevel::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), f_.name},
                       {QStringLiteral("min_points"), f_.minPoints},
                       {QStringLiteral("discount_percent"), f_.discountPercent},
                       {QStringLiteral("is_default"), f_.isDefault},
                       {QStringLiteral("hex_color"), f_.hexColor}};
}

QJsonObject Customer::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), f_.name},
                       {QStringLiteral("phone"), customerTextOrNull(f_.phone)},
                       {QStringLiteral("email"), customerTextOrNull(f_.email)},
                       {QStringLiteral("address"), customerTextOrNull(f_.address)},
                       {QStringLiteral("balance"), f_.balance},
                       {QStringLiteral("membership_points"), f_.membershipPoints}};
}

Result<CustomerDeposit> CustomerDeposit::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    CustomerDeposit d;
    d.id = r.requiredInteger("id");
    d.type = r.requiredText("type");
    d.amount = customerRequiredNumber(r, json, "amount");
    d.balanceAfter = customerRequiredNumber(r, json, "balance_after");
    (void)r.optionalText("note");
    d.createdAt = customerRequiredDate(r, "created_at");
    if (!r.ok())
        return Err(r.error());
    return d;
}

Result<MembershipPointLog> MembershipPointLog::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    MembershipPointLog p;
    p.id = r.requiredInteger("id");
    p.type = r.requiredText("type");
    p.points = customerRequiredNumber(r, json, "points");
    p.note = r.optionalText("note");
    p.createdAt = customerRequiredDate(r, "created_at");
    (void)customerRequiredNumber(r, json, "points_after");
    (void)r.optionalInteger("reference_id");
    (void)r.optionalText("reference_table");
    // points_after is required although its value is dropped: a log without it fails here.
    if (!r.ok())
        return Err(r.error());
    return p;
}
