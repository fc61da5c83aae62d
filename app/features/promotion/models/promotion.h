#pragma once

#include <QList>
#include <QString>

// A store promotion, as far as the cart reads it. Immutable.
namespace promotion {

struct Promotion {
    qint64 id = 0;
    QString name{};
    QString description{};

    bool operator==(const Promotion&) const = default;
};

} // namespace promotion

// The promotions that apply to the current cart and their discount in rupiah.
struct PromotionDiscount {
    QList<promotion::Promotion> appliedPromotions{};
    double discountAmount = 0;

    bool operator==(const PromotionDiscount&) const = default;
};
