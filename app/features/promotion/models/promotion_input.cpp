/*
 * Turns the promotion editor's values into the JSON body of a create or update, and builds the
 * same kind of input from a stored promotion so that the two can be compared. The comparison runs
 * on JSON keys: promotionEditOver serialises its four snapshots with toJson, lets editOverRecord
 * sort out the user's changes, then copies head office's present values into the remaining fields
 * through the inputFields table. A field must therefore have the same key in toJson and in that
 * table. An optional that is none becomes either a null or an absent key, and the merge tells
 * these apart.
 */
#include "features/promotion/models/promotion_input.h"

#include "core/utils/record_edit.h"

#include <QJsonArray>
#include <QJsonValue>

#include "features/auth/models/json_reader.h"

using auth::detail::integerOrNull;
using auth::detail::textOrNull;

// An unset id or reward type is written as null rather than dropped, so a rule object has the same
// seven keys whatever it holds. Since the display names stay out, two rules that differ in a name
// alone give equal JSON.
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
    // Leaves the key out when the optional is none. A happy hour input without a minimum has no
    // "min_subtotal" key at all, while an unset "code" is still present as null. The test is on
    // presence, not on the number: a minimum of 0 is inserted.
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

// The record the editor opened on and head office's present record both pass through here before a
// merge. They are brought to one form in the same way, so a difference between them is a
// difference in the data.
PromotionInput PromotionInput::fromPromotion(const promotion::Promotion& p)
{
    PromotionInput in;
    in.name = p.name;
    in.description = p.description;
    in.type = p.type;
    in.value = p.value;
    in.branchId = p.branchId;
    in.minSubtotal = p.minSubtotal;
    in.maxDiscount = p.maxDiscount;
    // A stored empty code becomes none, just as the form treats its empty field; a missing and an
    // empty code then both serialise to null.
    if (p.code && !p.code->isEmpty())
        in.code = p.code;
    in.usageLimit = p.usageLimit;
    in.memberOnly = p.memberOnly;
    // The time of day is dropped and the date is taken in the zone the value carries, so midnight
    // and noon of one day give the same text.
    in.startDate = p.startDate.date().toString(Qt::ISODate);
    in.endDate = p.endDate.date().toString(Qt::ISODate);
    in.startTime = p.startTime;
    in.endTime = p.endTime;
    in.daysOfWeek = p.daysOfWeek.value_or(QString());
    in.isActive = p.isActive;
    in.priority = p.priority;
    in.maxApplications = p.maxApplications;
    for (const promotion::PromotionRule& rule : p.rules) {
        PromotionRuleInput r;
        r.productId = rule.productId;
        // The nested product and category objects may be absent. The name then stays none and the
        // editor falls back to showing the id.
        if (rule.product)
            r.productName = rule.product->name();
        r.categoryId = rule.categoryId;
        if (rule.category)
            r.categoryName = rule.category->name();
        r.minQty = rule.minQty;
        r.isTrigger = rule.isTrigger;
        r.rewardType = rule.rewardType;
        r.rewardValue = rule.rewardValue;
        r.rewardProductId = rule.rewardProductId;
        in.rules.append(r);
    }
    return in;
}

namespace {

using FieldCopy = void (*)(PromotionInput&, const PromotionInput&);

// Every field of the input by its JSON key.
const QList<std::pair<QString, FieldCopy>>& inputFields()
{
    // Built once, on first use. The lambdas capture nothing, which lets them convert to the plain
    // function pointer type FieldCopy. A key missing from this list would keep the form's value
    // even where the user had not touched it.
    static const QList<std::pair<QString, FieldCopy>> fields{
        {QStringLiteral("name"), [](PromotionInput& to, const PromotionInput& from) { to.name = from.name; }},
        {QStringLiteral("description"), [](PromotionInput& to, const PromotionInput& from) { to.description = from.description; }},
        {QStringLiteral("type"), [](PromotionInput& to, const PromotionInput& from) { to.type = from.type; }},
        {QStringLiteral("value"), [](PromotionInput& to, const PromotionInput& from) { to.value = from.value; }},
        {QStringLiteral("branch_id"), [](PromotionInput& to, const PromotionInput& from) { to.branchId = from.branchId; }},
        {QStringLiteral("min_subtotal"), [](PromotionInput& to, const PromotionInput& from) { to.minSubtotal = from.minSubtotal; }},
        {QStringLiteral("max_discount"), [](PromotionInput& to, const PromotionInput& from) { to.maxDiscount = from.maxDiscount; }},
        {QStringLiteral("code"), [](PromotionInput& to, const PromotionInput& from) { to.code = from.code; }},
        {QStringLiteral("usage_limit"), [](PromotionInput& to, const PromotionInput& from) { to.usageLimit = from.usageLimit; }},
        {QStringLiteral("member_only"), [](PromotionInput& to, const PromotionInput& from) { to.memberOnly = from.memberOnly; }},
        {QStringLiteral("start_date"), [](PromotionInput& to, const PromotionInput& from) { to.startDate = from.startDate; }},
        {QStringLiteral("end_date"), [](PromotionInput& to, const PromotionInput& from) { to.endDate = from.endDate; }},
        {QStringLiteral("start_time"), [](PromotionInput& to, const PromotionInput& from) { to.startTime = from.startTime; }},
        {QStringLiteral("end_time"), [](PromotionInput& to, const PromotionInput& from) { to.endTime = from.endTime; }},
        {QStringLiteral("days_of_week"), [](PromotionInput& to, const PromotionInput& from) { to.daysOfWeek = from.daysOfWeek; }},
        {QStringLiteral("is_active"), [](PromotionInput& to, const PromotionInput& from) { to.isActive = from.isActive; }},
        {QStringLiteral("priority"), [](PromotionInput& to, const PromotionInput& from) { to.priority = from.priority; }},
        {QStringLiteral("max_applications"), [](PromotionInput& to, const PromotionInput& from) { to.maxApplications = from.maxApplications; }},
        {QStringLiteral("rules"), [](PromotionInput& to, const PromotionInput& from) { to.rules = from.rules; }},
    };
    return fields;
}

} // namespace

// Example: the form opened with a usage limit of 10, head office has since made it 20, and the
// user changed the name alone. The name goes out as typed and the limit goes out as 20, not as the
// stale 10.
PromotionEdit promotionEditOver(const PromotionInput& startedFrom, const PromotionInput& mine,
                                const PromotionInput& loaded, const PromotionInput& current)
{
    // Kept in a variable because it serves twice: as input to the merge and to test below whether
    // head office's record has the key.
    const QJsonObject now = current.toJson();
    const RecordEdit merged = editOverRecord(startedFrom.toJson(), mine.toJson(), now, loaded.toJson());
    // Starts from the user's input, so changed fields and fields absent from the form's body need
    // no further step.
    PromotionEdit edit{mine, {}};
    // A field the form does not send (its type does not show it) stays as head office holds it.
    for (const auto& [key, copy] : inputFields())
        if (merged.body.contains(key) && !merged.changed.contains(key) && now.contains(key))
            copy(edit.input, current);
    // A clash does not alter the input: the user's value stays in it, and the caller decides
    // whether to send it.
    for (const FieldClash& c : merged.clashes)
        edit.bothChanged.append(PromotionFieldConflict{c.key, c.theirs, c.mine});
    return edit;
}
