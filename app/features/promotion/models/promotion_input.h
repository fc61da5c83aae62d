#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "features/promotion/models/promotion.h"

// What the promotion editor sends to create or update a promotion. The identifier of an update
// travels in the path; there is no usage count.

// One rule row of the editor; the three names are for display only and never sent.
struct PromotionRuleInput {
    std::optional<qint64> productId{};
    std::optional<QString> productName{};
    std::optional<qint64> categoryId{};
    std::optional<QString> categoryName{};
    qint64 minQty = 1;
    bool isTrigger = true;
    std::optional<QString> rewardType{};  // none for a trigger
    double rewardValue = 0;
    std::optional<qint64> rewardProductId{};
    std::optional<QString> rewardProductName{};

    // "product_id", "category_id", "min_qty", "is_trigger", "reward_type", "reward_value",
    // "reward_product_id".
    QJsonObject toJson() const;

    bool operator==(const PromotionRuleInput&) const = default;
};

struct PromotionInput {
    QString name{};
    QString description{};
    QString type{};
    // The fields the chosen type does not show are left out (none) and not sent: what was typed
    // in them before the type changed must not reach the promotion unseen.
    std::optional<double> value{};
    std::optional<qint64> branchId{};  // the editor never sets it: sent as null
    std::optional<double> minSubtotal{};
    std::optional<double> maxDiscount{};
    std::optional<QString> code{};     // null when the editor's field is empty
    qint64 usageLimit = 0;
    bool memberOnly = false;
    QString startDate{};               // YYYY-MM-DD
    QString endDate{};                 // YYYY-MM-DD
    std::optional<QString> startTime{};  // none, and not sent, for types without a time of day
    std::optional<QString> endTime{};
    QString daysOfWeek{};
    bool isActive = true;
    qint64 priority = 0;
    qint64 maxApplications = 0;
    QList<PromotionRuleInput> rules{};

    QJsonObject toJson() const;
    // A stored promotion as the editor would send it untouched: every field given, the rules
    // with the names their product and category carry.
    static PromotionInput fromPromotion(const promotion::Promotion& p);

    bool operator==(const PromotionInput&) const = default;
};

// A field (JSON key) the user changed that head office changed too, to another value.
struct PromotionFieldConflict {
    QString key;
    QJsonValue theirs;
    QJsonValue mine;
};

struct PromotionEdit {
    PromotionInput input;                       // what to send
    QList<PromotionFieldConflict> bothChanged;  // sent with the user's value unless the user says no
};

// The user's changes over head office's current record. A field is the user's change where
// `mine` differs from `startedFrom` (the form as it opened); every other field the form sends
// takes head office's value now. Head office changed a field where `current` differs from
// `loaded` (the record the editor opened on).
PromotionEdit promotionEditOver(const PromotionInput& startedFrom, const PromotionInput& mine,
                                const PromotionInput& loaded, const PromotionInput& current);
