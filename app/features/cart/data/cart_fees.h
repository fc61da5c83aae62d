#pragma once

// The money of a sale, computed here and nowhere else: the cart panel, checkout, the receipt and
// the kiosk read these figures instead of working them out again.

#include <QString>
#include <QStringList>

#include <optional>

#include "core/providers/provider_container.h"

class Customer;
class User;

// The fee map of a cart subtotal, in rupiah, unrounded (rounding is for display; cash rounding
// is cashRoundingAdjustment's).
struct CartFees {
    double membershipDiscount = 0;
    double promotionDiscount = 0;  // after its cap at the subtotal less the membership discount
    double taxPpn = 0;
    double taxPb1 = 0;
    double serviceFee = 0;
    double total = 0;  // the amount to pay before cash rounding; never negative

    // "membershipDiscount", "promotionDiscount", "taxPpn", "taxPb1", "serviceFee", "total".
    static const QStringList& keys();
    // The value of one key; 0 for a key that is not in the map.
    double value(const QString& key) const;

    bool operator==(const CartFees&) const = default;
};

// M = the member's level percent, at most 100, of S (store membership switch on, level above
// 0 %); B = S − M; PPN and PB1 = their rates of B when enabled; the flat service fee when enabled;
// the promotion discount kept between 0 and B; total = B − P + PPN + PB1 + fee, at least 0. Taxes and fee come from the
// store in a food court, else from the user's branch (none without a branch).
CartFees calculateCartFees(double subtotal, const std::optional<User>& user, const std::optional<Customer>& customer,
                           double promotionDiscount);

// The current settings, customer and promotion discount applied to a subtotal.
CartFees readCartFees(ProviderContainer& container, double subtotal);

// Cash sales are paid in whole hundreds: floor(T / 100) × 100 − T (0 or negative, above −100).
double cashRoundingAdjustment(double total);

// The fees of the cart as it stands; recomputed when the cart, the user, the customer or the
// promotion discount changes.
extern const Provider<CartFees> cartFeesProvider;
