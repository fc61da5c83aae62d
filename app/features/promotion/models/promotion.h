#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/utils/result.h"
#include "features/product/models/category.h"
#include "features/product/models/product.h"

// A store promotion with its item rules, as the back office sends them and the local copy
// rebuilds them. Immutable plain values; lists of them are shared read-only.
namespace promotion {

// One item rule: a condition (trigger) the cart must hold, or a reward the engine pays.
struct PromotionRule {
    qint64 id = 0;
    qint64 promotionId = 0;
    std::optional<qint64> productId{};
    std::optional<product::Product> product{};  // for the editor's display only
    std::optional<qint64> categoryId{};
    std::optional<product::Category> category{};
    qint64 minQty = 1;
    bool isTrigger = true;
    // "discount_percentage", "discount_fixed" or "free_product"; others pay nothing.
    std::optional<QString> rewardType{};
    double rewardValue = 0;
    std::optional<qint64> rewardProductId{};

    // Fails (naming the key) on a missing required key or a value of the wrong kind.
    static Result<PromotionRule> fromJson(const QJsonObject& json);
    // "id", "promotion_id", "product_id", "category_id", "min_qty", "is_trigger", "reward_type",
    // "reward_value", "reward_product_id"; the product and category objects are not written.
    QJsonObject toJson() const;

    bool operator==(const PromotionRule&) const = default;
};

struct Promotion {
    qint64 id = 0;
    qint64 storeId = 0;
    std::optional<qint64> branchId{};
    QString name{};
    QString description{};
    QString type{};
    double value = 0;
    double minSubtotal = 0;
    double maxDiscount = 0;  // 0: no cap
    std::optional<QString> code{};
    qint64 usageLimit = 0;   // 0: unlimited
    qint64 usageCount = 0;
    bool memberOnly = false;
    QDateTime startDate{};
    QDateTime endDate{};
    // Carried, stored and edited; nothing decides on them.
    std::optional<QString> startTime{};
    std::optional<QString> endTime{};
    std::optional<QString> daysOfWeek{};
    bool isActive = true;
    qint64 priority = 0;
    qint64 maxApplications = 0;  // 0 or less: no limit of its own
    QList<PromotionRule> rules{};

    // Fails (naming the key) on a missing required key or a value of the wrong kind; "id" and
    // "store_id" also take a fractional number, cut toward zero.
    static Result<Promotion> fromJson(const QJsonObject& json);
    // Every field by its JSON key; both dates as their calendar date alone (YYYY-MM-DD) in the
    // zone they were read in.
    QJsonObject toJson() const;

    // Active, and `now` lies strictly after the start and strictly before the end date's
    // following midnight: a promotion is valid through the whole of its end date.
    bool isValidAt(const QDateTime& now) const;
    // isValidAt the app clock's now.
    bool isValid() const;
    // The Indonesian name of the type; an unknown type is shown as it is.
    QString typeLabel() const;
    // A non-empty promo code; such a promotion is applied only through its code.
    bool hasCode() const { return code.has_value() && !code->isEmpty(); }

    bool operator==(const Promotion&) const = default;
};

// The rule-based types: the engine reads their item rules.
bool isRuleBasedType(const QString& type);

// Whether an amount or quantity summed from the cart reaches a minimum. Sums of binary fractions
// land a hair off a round figure (0.7 kg at 180,000 is 125,999.99999999999): a hair short of the
// minimum is the minimum the cashier sees, and reaches it.
bool reachesMinimum(double sum, double minimum);

} // namespace promotion

// What the engine applied to the current cart: the promotion (none, or one) and its discount in
// rupiah, never below 0 nor above the cart subtotal.
struct PromotionDiscount {
    QList<promotion::Promotion> appliedPromotions{};
    double discountAmount = 0;

    bool operator==(const PromotionDiscount&) const = default;
};
