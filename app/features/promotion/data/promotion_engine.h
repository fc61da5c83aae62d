#pragma once

// The promotion engine: which promotion applies to a cart and what it takes off. Pure functions
// of the cart lines, the promotions and the time given, so they are tested as tables and timed
// in the benchmark; the providers feed them the app's cart, list and clock.

#include <QDateTime>
#include <QList>

#include <optional>

#include "features/cart/models/cart_item.h"
#include "features/promotion/models/promotion.h"

namespace promotion_engine {

// The cart subtotal: the sum of the line totals, in cart order.
double cartSubtotal(const QList<CartItem>& lines);

// The best promotion that applies by itself: active, valid at `now`, without a code, whose
// minimum is met by the subtotal and that gives these lines a discount above 0; highest priority
// first, then highest value (a bare number, whatever the type); equal ones keep their list order.
// None when nothing qualifies.
std::optional<promotion::Promotion> bestAutomaticPromotion(const QList<promotion::Promotion>& promotions,
                                                           const QList<CartItem>& lines, const QDateTime& now);

// The discount of the applied promotion for these lines: nothing without one or below its
// minimum subtotal; otherwise the promotion and an amount between 0 and the subtotal.
PromotionDiscount discountFor(const std::optional<promotion::Promotion>& applied, const QList<CartItem>& lines);

} // namespace promotion_engine
