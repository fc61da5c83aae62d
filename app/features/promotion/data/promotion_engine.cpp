#include "features/promotion/data/promotion_engine.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace promotion_engine {

namespace {

using promotion::Promotion;
using promotion::PromotionRule;

constexpr double kUnlimitedApplications = 999999;

double clampPercent(double percent)
{
    return std::clamp(percent, 0.0, 100.0);
}

// A line's quantity in base units: a box of 12 counts 12 pieces, so rules count the same goods
// alike whatever unit they were sold in.
double baseUnits(const CartItem& line)
{
    const double factor = line.conversionFactor();
    return std::max(0.0, line.quantity()) * (factor > 0 ? factor : 1.0);
}

// What one base unit of the line sold for: a box's price spread over its pieces, a typed price
// as typed. A free piece is worth a piece, never the box it came in.
double baseUnitPrice(const CartItem& line)
{
    const double factor = line.conversionFactor();
    return std::max(0.0, line.unitPrice()) / (factor > 0 ? factor : 1.0);
}

// The cart as the rules read it: the lines of each product in cart order, quantities in base units.
class CartIndex {
public:
    explicit CartIndex(const QList<CartItem>& lines) : m_lines(lines)
    {
        for (int i = 0; i < lines.size(); ++i)
            m_byProduct[lines.at(i).product().id()].append(i);
    }

    double productQuantity(qint64 productId) const
    {
        double q = 0;
        for (int i : m_byProduct.value(productId))
            q += baseUnits(m_lines.at(i));
        return q;
    }
    double categoryQuantity(qint64 categoryId) const
    {
        double q = 0;
        for (const CartItem& line : m_lines)
            if (line.product().categoryId() == categoryId)
                q += baseUnits(line);
        return q;
    }
    QList<int> productLines(qint64 productId) const { return m_byProduct.value(productId); }
    QList<int> categoryLines(qint64 categoryId) const
    {
        QList<int> out;
        for (int i = 0; i < m_lines.size(); ++i)
            if (m_lines.at(i).product().categoryId() == categoryId)
                out.append(i);
        return out;
    }
    const CartItem& line(int i) const { return m_lines.at(i); }

private:
    const QList<CartItem>& m_lines;
    QHash<qint64, QList<int>> m_byProduct;
};

double triggerQuantity(const PromotionRule& trigger, const CartIndex& cart)
{
    if (trigger.productId)
        return cart.productQuantity(*trigger.productId);
    if (trigger.categoryId)
        return cart.categoryQuantity(*trigger.categoryId);
    return 0;
}

// How many whole steps a quantity holds; weighed lines summing a hair short of one still make it.
double wholeSteps(double quantity, double step)
{
    const double n = std::trunc(quantity / step);
    return promotion::reachesMinimum(quantity, (n + 1) * step) ? n + 1 : n;
}

// A reward given away whole alongside the trigger's units (free, or 100 % off): the units it
// gives belong to one application of the trigger.
bool isFreeCompanion(const PromotionRule& rule, const PromotionRule& trigger)
{
    if (rule.isTrigger)
        return false;
    const bool matches = (trigger.productId
                          && (rule.rewardProductId == trigger.productId || rule.productId == trigger.productId))
        || (trigger.categoryId && rule.categoryId == trigger.categoryId);
    if (!matches)
        return false;
    const QString type = rule.rewardType.value_or(QString());
    return type == QLatin1String("free_product")
        || (type == QLatin1String("discount_percentage") && rule.rewardValue == 100);
}

// The units one application gives away: a free product's count (1 when unset); a 100 % discount
// takes one unit per application (its value is a percentage, not a count).
double companionUnits(const PromotionRule& rule)
{
    if (rule.rewardType == QStringLiteral("free_product"))
        return rule.rewardValue > 0 ? rule.rewardValue : 1;
    return 1;
}

// Percentage off `units` base units of the given lines, in cart order. Units given away whole
// (free, or 100 % off) go the cheapest first, so what is given is the same whatever order the
// lines were scanned in; each is worth what one base unit sold for, never a box.
double percentageOfUnits(QList<int> lineIndexes, const CartIndex& cart, double units, double percent)
{
    if (percent >= 100) {
        std::stable_sort(lineIndexes.begin(), lineIndexes.end(),
                         [&cart](int a, int b) { return baseUnitPrice(cart.line(a)) < baseUnitPrice(cart.line(b)); });
    }
    double taken = 0;
    double d = 0;
    for (int i : std::as_const(lineIndexes)) {
        if (taken >= units)
            break;
        const CartItem& line = cart.line(i);
        const double k = std::clamp(units - taken, 0.0, baseUnits(line));
        taken += k;
        d += baseUnitPrice(line) * k * percent / 100.0;
    }
    return d;
}

double rewardAmount(const PromotionRule& reward, const CartIndex& cart, double applications, double subtotal)
{
    const QString type = reward.rewardType.value_or(QString());
    const std::optional<qint64> target = reward.rewardProductId ? reward.rewardProductId : reward.productId;
    if (type == QLatin1String("discount_fixed"))
        return std::max(0.0, reward.rewardValue) * applications;
    if (type == QLatin1String("free_product")) {
        if (!target)
            return 0;
        const double perApplication = reward.rewardValue > 0 ? reward.rewardValue : 1;
        return percentageOfUnits(cart.productLines(*target), cart, applications * perApplication, 100.0);
    }
    if (type == QLatin1String("discount_percentage")) {
        const double percent = clampPercent(reward.rewardValue);
        if (target)
            return percentageOfUnits(cart.productLines(*target), cart, applications, percent);
        if (reward.categoryId)
            return percentageOfUnits(cart.categoryLines(*reward.categoryId), cart, applications, percent);
        return percent / 100.0 * subtotal;
    }
    return 0;
}

// The discount of a rule-based promotion. Conditions that are not met pay nothing; the
// promotion's own value is paid only when it has no rules, or its conditions are met and its
// rewards come to nothing (a bundle priced by its value).
double ruleDiscount(const Promotion& p, const QList<CartItem>& lines, double subtotal)
{
    const double ownValue = p.value > 0 ? p.value : 0;
    if (p.rules.isEmpty())
        return ownValue;

    const CartIndex cart(lines);
    QList<const PromotionRule*> triggers;
    QList<const PromotionRule*> others;
    for (const PromotionRule& rule : p.rules)
        (rule.isTrigger ? triggers : others).append(&rule);

    double applications = p.maxApplications >= 1 ? double(p.maxApplications) : kUnlimitedApplications;
    if (triggers.isEmpty())
        applications = 1;
    for (const PromotionRule* trigger : std::as_const(triggers)) {
        const double q = triggerQuantity(*trigger, cart);
        if (!promotion::reachesMinimum(q, double(trigger->minQty)))
            return 0;
        if (trigger->minQty > 0) {
            double step = double(trigger->minQty);
            for (const PromotionRule& rule : p.rules)
                if (isFreeCompanion(rule, *trigger))
                    step += companionUnits(rule);
            applications = std::min(applications, wholeSteps(q, step));
        }
    }
    if (applications < 1)
        return 0;

    const QList<const PromotionRule*>& rewards = others.isEmpty() ? triggers : others;
    double d = 0;
    for (const PromotionRule* reward : rewards)
        d += rewardAmount(*reward, cart, applications, subtotal);
    if (d == 0)
        d = ownValue;
    return d;
}

} // namespace

double cartSubtotal(const QList<CartItem>& lines)
{
    double s = 0;
    for (const CartItem& line : lines)
        s += line.total();
    return s;
}

std::optional<Promotion> bestAutomaticPromotion(const QList<Promotion>& promotions, const QList<CartItem>& lines,
                                                const QDateTime& now)
{
    const double subtotal = cartSubtotal(lines);
    QList<const Promotion*> candidates;
    for (const Promotion& p : promotions) {
        if (!p.isActive || p.hasCode() || !promotion::reachesMinimum(subtotal, p.minSubtotal) || !p.isValidAt(now))
            continue;
        candidates.append(&p);
    }
    // Stable, so that equal ones keep their list order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Promotion* a, const Promotion* b) {
        return a->priority != b->priority ? a->priority > b->priority : a->value > b->value;
    });
    // A promotion that gives this cart nothing must not stand in the way of one that does.
    for (const Promotion* p : std::as_const(candidates))
        if (discountFor(*p, lines).discountAmount > 0)
            return *p;
    return std::nullopt;
}

PromotionDiscount discountFor(const std::optional<Promotion>& applied, const QList<CartItem>& lines)
{
    if (!applied)
        return {};
    const Promotion& p = *applied;
    const double s = cartSubtotal(lines);
    if (p.minSubtotal > 0 && !promotion::reachesMinimum(s, p.minSubtotal))
        return {};

    double d = 0;
    if (p.type == QLatin1String("percentage")) {
        d = s * clampPercent(p.value) / 100.0;
        if (p.maxDiscount > 0 && p.maxDiscount < d)
            d = p.maxDiscount;
    } else if (p.type == QLatin1String("fixed_amount")) {
        d = p.value;
    } else if (promotion::isRuleBasedType(p.type)) {
        d = ruleDiscount(p, lines, s);
    } else {
        d = p.value > 0 ? p.value : 0;
    }
    // Never a negative discount, never more than the sale.
    if (!(d > 0))
        d = 0;
    if (d > s)
        d = s;

    PromotionDiscount out;
    out.appliedPromotions.append(p);
    out.discountAmount = d;
    return out;
}

} // namespace promotion_engine
