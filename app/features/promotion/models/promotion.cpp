/*
 * Turns promotions and their rules from JSON into objects and back, and answers what the app asks
 * of them: whether one is valid at a given time, whether a sum meets a minimum, how a type is
 * labelled. Parsing runs through a JsonReader that notes failures instead of stopping, so the
 * result is judged once, by ok(), before it is returned. A promotion parses its rules in turn and
 * takes over their errors.
 */
#include "features/promotion/models/promotion.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

#include "core/utils/iso_dates.h"
#include "core/utils/clock.h"
#include "features/auth/models/json_reader.h"
#include "features/product/models/json_values.h"

using auth::detail::integerOrNull;
using auth::detail::JsonReader;
using auth::detail::textOrNull;

namespace promotion {

namespace {

// Added to the end date in isValidAt so that the last day counts in full.
constexpr qint64 kDaySeconds = 86400;

bool isAbsent(const QJsonValue& v)
{
    // A missing key reads as undefined and an explicit null as null; both count as not given.
    return v.isNull() || v.isUndefined();
}

// An identifier the server may send as a fractional number: cut toward zero.
qint64 truncatedId(JsonReader& r, const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // A missing key lands here too, so the identifier is mandatory. The 0 is a placeholder: the
    // reader has the failure, and Promotion::fromJson returns an error instead of the object.
    if (!v.isDouble()) {
        r.failNested(key, QStringLiteral("expected a number"));
        return 0;
    }
    const double d = std::trunc(v.toDouble());
    // 9.0e15 lies just under 2^53 (about 9.007e15), up to which a double holds each whole number
    // exactly, so the cast below neither overflows nor changes the id.
    if (!std::isfinite(d) || std::abs(d) > 9.0e15) {
        r.failNested(key, QStringLiteral("the number is out of range"));
        return 0;
    }
    return static_cast<qint64>(d);
}

// A date or date-time text; without a zone it is local time.
std::optional<QDateTime> dateOf(JsonReader& r, const QJsonObject& json, const char* key, bool required)
{
    const QJsonValue v = json.value(QLatin1String(key));
    // An absent optional date is no failure, but one that is present has to parse even when it is
    // optional.
    if (isAbsent(v)) {
        if (required)
            r.failNested(key, QStringLiteral("expected a date, got nothing"));
        return std::nullopt;
    }
    std::optional<QDateTime> parsed = v.isString() ? readIsoDateTime(v.toString()) : std::nullopt;
    if (!parsed)
        r.failNested(key, QStringLiteral("expected an ISO-8601 date"));
    return parsed;
}

// The calendar date in the zone the date-time carries.
QString dateOnly(const QDateTime& dt)
{
    return dt.isValid() ? dt.date().toString(Qt::ISODate) : QString();
}

} // namespace

// A nested product or category that does not parse rejects the rule, and through
// Promotion::fromJson the whole promotion.
Result<PromotionRule> PromotionRule::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    PromotionRule rule;
    rule.id = r.requiredInteger("id");
    rule.promotionId = r.requiredInteger("promotion_id");
    rule.productId = r.optionalInteger("product_id");
    if (const auto object = r.optionalObject("product")) {
        Result<product::Product> parsed = product::Product::fromJson(*object);
        if (parsed)
            rule.product = std::move(*parsed);
        else
            r.failNested("product", parsed.error());
    }
    rule.categoryId = r.optionalInteger("category_id");
    if (const auto object = r.optionalObject("category")) {
        Result<product::Category> parsed = product::Category::fromJson(*object);
        if (parsed)
            rule.category = std::move(*parsed);
        else
            r.failNested("category", parsed.error());
    }
    rule.minQty = r.integerOr("min_qty", 1);
    rule.isTrigger = r.flag("is_trigger", true);
    rule.rewardType = r.optionalText("reward_type");
    rule.rewardValue = r.number("reward_value");
    rule.rewardProductId = r.optionalInteger("reward_product_id");
    // Parsed just to check it: the rule keeps rewardProductId and not the product, but a malformed
    // one still fails the rule.
    if (const auto object = r.optionalObject("reward_product")) {
        const Result<product::Product> parsed = product::Product::fromJson(*object);
        if (!parsed)
            r.failNested("reward_product", parsed.error());
    }
    if (!r.ok())
        return Err(r.error());
    return rule;
}

// The nested product and category are left out and their ids written, so a rule read back from
// this has no nested objects.
QJsonObject PromotionRule::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("promotion_id"), promotionId},
        {QStringLiteral("product_id"), integerOrNull(productId)},
        {QStringLiteral("category_id"), integerOrNull(categoryId)},
        {QStringLiteral("min_qty"), minQty},
        {QStringLiteral("is_trigger"), isTrigger},
        {QStringLiteral("reward_type"), textOrNull(rewardType)},
        {QStringLiteral("reward_value"), rewardValue},
        {QStringLiteral("reward_product_id"), integerOrNull(rewardProductId)},
    };
}

Result<Promotion> Promotion::fromJson(const QJsonObject& json)
{
    JsonReader r(json);
    Promotion p;
    // Read through truncatedId, so that 12.0 or 12.7 is accepted as 12.
    p.id = truncatedId(r, json, "id");
    p.storeId = truncatedId(r, json, "store_id");
    p.branchId = r.optionalInteger("branch_id");
    p.name = r.requiredText("name");
    p.description = r.textOr("description", QString());
    p.type = r.requiredText("type");
    p.value = r.number("value");
    p.minSubtotal = r.number("min_subtotal");
    p.maxDiscount = r.number("max_discount");
    p.code = r.optionalText("code");
    p.usageLimit = r.integerOr("usage_limit", 0);
    p.usageCount = r.integerOr("usage_count", 0);
    p.memberOnly = r.flag("member_only", false);
    // Both dates are required because isValidAt compares against them. A field is left unset when
    // its date fails, and the failure noted in r rejects the promotion below.
    if (const auto start = dateOf(r, json, "start_date", true))
        p.startDate = *start;
    if (const auto end = dateOf(r, json, "end_date", true))
        p.endDate = *end;
    p.startTime = r.optionalText("start_time");
    p.endTime = r.optionalText("end_time");
    p.daysOfWeek = r.optionalText("days_of_week");
    p.isActive = r.flag("is_active", true);
    p.priority = r.integerOr("priority", 0);
    p.maxApplications = r.integerOr("max_applications", 0);
    const QJsonValue rules = json.value(QLatin1String("rules"));
    // A missing or null list means no rules; another type is a failure.
    if (rules.isArray()) {
        const QJsonArray items = rules.toArray();
        p.rules.reserve(items.size());
        // The first bad rule ends the loop, since one failure is enough to reject the promotion.
        for (const QJsonValue& item : items) {
            if (!item.isObject()) {
                r.failNested("rules", QStringLiteral("expected rule objects"));
                break;
            }
            Result<PromotionRule> rule = PromotionRule::fromJson(item.toObject());
            if (!rule) {
                r.failNested("rules", rule.error());
                break;
            }
            p.rules.append(std::move(*rule));
        }
    } else if (!isAbsent(rules)) {
        r.failNested("rules", QStringLiteral("expected a list"));
    }
    (void)dateOf(r, json, "created_at", false);
    (void)dateOf(r, json, "updated_at", false);
    // created_at and updated_at are not kept, but a malformed value in either has been noted in
    // the reader and rejects the promotion here.
    if (!r.ok())
        return Err(r.error());
    return p;
}

// Dates are written without their time of day, so a start at 10:30 comes back from fromJson as
// midnight of that day, local time.
QJsonObject Promotion::toJson() const
{
    QJsonArray ruleList;
    for (const PromotionRule& rule : rules)
        ruleList.append(rule.toJson());
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("store_id"), storeId},
        {QStringLiteral("branch_id"), integerOrNull(branchId)},
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("type"), type},
        {QStringLiteral("value"), value},
        {QStringLiteral("min_subtotal"), minSubtotal},
        {QStringLiteral("max_discount"), maxDiscount},
        {QStringLiteral("code"), textOrNull(code)},
        {QStringLiteral("usage_limit"), usageLimit},
        {QStringLiteral("usage_count"), usageCount},
        {QStringLiteral("member_only"), memberOnly},
        {QStringLiteral("start_date"), dateOnly(startDate)},
        {QStringLiteral("end_date"), dateOnly(endDate)},
        {QStringLiteral("start_time"), textOrNull(startTime)},
        {QStringLiteral("end_time"), textOrNull(endTime)},
        {QStringLiteral("days_of_week"), textOrNull(daysOfWeek)},
        {QStringLiteral("is_active"), isActive},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("max_applications"), maxApplications},
        {QStringLiteral("rules"), ruleList},
    };
}

// An end date of the 10th, read as midnight, stays valid until 24 hours later, so the 10th is
// included. Both bounds are exclusive: at the exact start the answer is still false. The active
// flag and the two dates decide here; startTime, endTime and daysOfWeek are not looked at.
bool Promotion::isValidAt(const QDateTime& now) const
{
    if (!isActive)
        return false;
    // Instants, whatever zone each was read in.
    return now > startDate && now < endDate.addSecs(kDaySeconds);
}

bool Promotion::isValid() const
{
    return isValidAt(appClock().now());
}

// The labels are Indonesian display texts. An unknown type falls through to its raw value, so it
// still shows something.
QString Promotion::typeLabel() const
{
    if (type == QLatin1String("percentage"))
        return QStringLiteral("Diskon Persentase");
    if (type == QLatin1String("fixed_amount"))
        return QStringLiteral("Diskon Tetap");
    if (type == QLatin1String("bundle"))
        return QStringLiteral("Paket Bundling");
    if (type == QLatin1String("buy_x_get_y"))
        return QStringLiteral("Beli X Gratis Y");
    if (type == QLatin1String("buy_x_get_discount"))
        return QStringLiteral("Beli X Dapat Diskon");
    if (type == QLatin1String("happy_hour"))
        return QStringLiteral("Happy Hour");
    return type;
}

// Sums of binary fractions can land a hair low, hence the tolerance: for a minimum of 50000, a sum
// of 49999.99995 passes and 49999.99 does not.
bool reachesMinimum(double sum, double minimum)
{
    // A ten-thousandth of a rupiah (or of a unit) is far below any real difference.
    return sum >= minimum - 1e-4;
}

// The types percentage and fixed_amount give false, and so does an unknown one.
bool isRuleBasedType(const QString& type)
{
    return type == QLatin1String("bundle") || type == QLatin1String("buy_x_get_y")
        || type == QLatin1String("buy_x_get_discount") || type == QLatin1String("happy_hour");
}

} // namespace promotion
