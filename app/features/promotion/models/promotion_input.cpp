#include "features/promotion/models/promotion_input.h"

#include <QJsonArray>
#include <QJsonValue>

#include "features/auth/models/json_reader.h"

using auth::detail::integerOrNull;
using auth::detail::textOrNull;

QJsonObject PromotionRuleInput::toJson() const
{
    return QJsonObject{
        {QStringLiteral("product_id"), integerOrNull(productId)},
        {QStringLiteral("category_id"), integerOrNull(categoryId)},
        {QStringLiteral("min_qty"), minQty},
        {QStringLiteral("is_trigger"), isTrigger},
        {QStringLiteral("reward_type"), textOrNull(rewardType)},
        {QStringLiteral("reward_value"), rewardValue},
        {QStringLiteral("reward_product_id"), integerOrNull(rewardProductId)},
    };
}

QJsonObject PromotionInput::toJson() const
{
    QJsonArray ruleList;
    for (const PromotionRuleInput& rule : rules)
        ruleList.append(rule.toJson());
    // QJsonObject keeps its keys sorted; the order only matters to readers of the log.
    QJsonObject out{
        {QStringLiteral("name"), name},
        {QStringLiteral("description"), description},
        {QStringLiteral("type"), type},
        {QStringLiteral("branch_id"), integerOrNull(branchId)},
        {QStringLiteral("code"), textOrNull(code)},
        {QStringLiteral("usage_limit"), usageLimit},
        {QStringLiteral("member_only"), memberOnly},
        {QStringLiteral("start_date"), startDate},
        {QStringLiteral("end_date"), endDate},
        {QStringLiteral("days_of_week"), daysOfWeek},
        {QStringLiteral("is_active"), isActive},
        {QStringLiteral("priority"), priority},
        {QStringLiteral("max_applications"), maxApplications},
        {QStringLiteral("rules"), ruleList},
    };
    const auto insertGiven = [&out](const char* key, const auto& given) {
        if (given)
            out.insert(QLatin1String(key), *given);
    };
    insertGiven("value", value);
    insertGiven("min_subtotal", minSubtotal);
    insertGiven("max_discount", maxDiscount);
    insertGiven("start_time", startTime);
    insertGiven("end_time", endTime);
    return out;
}
