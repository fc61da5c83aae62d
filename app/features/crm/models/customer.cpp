#include "features/crm/models/customer.h"

#include <QJsonValue>

#include "features/auth/models/json_reader.h"

namespace {

// A number that must be there (integers are numbers too).
double customerRequiredNumber(auth::detail::JsonReader& r, const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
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
    if (const auto level = r.optionalObject("membership_level")) {
        auto parsed = MembershipLevel::fromJson(*level);
        if (parsed)
            f.membershipLevel = std::move(*parsed);
        else
            r.failNested("membership_level", parsed.error());
    }
    f.membershipPoints = r.number("membership_points");
    f.membershipStatus = r.textOr("membership_status", QStringLiteral("active"));
    (void)r.optionalInteger("membership_level_id");
    if (!r.dateTime("created_at") && r.ok())
        r.failNested("created_at", QStringLiteral("expected an ISO-8601 date-time, got nothing"));
    if (!r.ok())
        return Err(r.error());
    return Customer(std::move(f));
}
