#include "features/cart/data/cart_fees.h"

#include <algorithm>
#include <cmath>

#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/branch/data/effective_settings.h"
#include "features/cart/providers/cart_provider.h"
#include "features/crm/models/customer.h"
#include "features/crm/providers/customer_providers.h"
#include "features/promotion/providers/promotion_providers.h"

const QStringList& CartFees::keys()
{
    static const QStringList k{QStringLiteral("membershipDiscount"), QStringLiteral("promotionDiscount"),
                               QStringLiteral("taxPpn"), QStringLiteral("taxPb1"), QStringLiteral("serviceFee"),
                               QStringLiteral("total")};
    return k;
}

double CartFees::value(const QString& key) const
{
    switch (keys().indexOf(key)) {
    case 0: return membershipDiscount;
    case 1: return promotionDiscount;
    case 2: return taxPpn;
    case 3: return taxPb1;
    case 4: return serviceFee;
    case 5: return total;
    default: return 0;
    }
}

CartFees calculateCartFees(double subtotal, const std::optional<User>& user, const std::optional<Customer>& customer,
                           double promotionDiscount)
{
    CartFees out;
    const double s = subtotal;
    if (customer && user && isMembershipEnabled(*user) && customer->membershipLevel()
        && customer->membershipLevel()->discountPercent() > 0)
        // A level stored above 100 % (by an older back office) takes at most the whole subtotal.
        out.membershipDiscount = std::min(customer->membershipLevel()->discountPercent(), 100.0) / 100.0 * s;
    const double base = s - out.membershipDiscount;

    // Food court: the store's settings; elsewhere the branch's; no branch: nothing is charged.
    const EffectiveFees fees = user ? effectiveFees(*user) : EffectiveFees{};
    if (fees.isPpnEnabled)
        out.taxPpn = fees.taxPpn / 100.0 * base;
    if (fees.isPb1Enabled)
        out.taxPb1 = fees.taxPb1 / 100.0 * base;
    if (fees.isServiceFeeEnabled)
        out.serviceFee = fees.serviceFee;

    out.promotionDiscount = std::max(0.0, std::min(promotionDiscount, base));
    const double total = base - out.promotionDiscount + out.taxPpn + out.taxPb1 + out.serviceFee;
    out.total = total < 0 ? 0 : total;
    return out;
}

CartFees readCartFees(ProviderContainer& container, double subtotal)
{
    return calculateCartFees(subtotal, container.read(currentUserProvider), container.read(selectedCustomerProvider),
                             container.read(promotionDiscountProvider).discountAmount);
}

double cashRoundingAdjustment(double total)
{
    // Binary fractions leave a whole hundred a hair off (0.7 x 180,000 is 125,999.99999999999,
    // 1.1 x 46,000 is 50,600.00000000001): that is the hundred itself, not the one below, and no
    // rounding at all ("-Rp 0"). Within a ten-thousandth of a rupiah is a hair.
    const double rounding = std::floor(total / 100.0 + 1e-6) * 100.0 - total;
    return rounding > -1e-4 ? 0.0 : rounding;
}

const Provider<CartFees> cartFeesProvider("cartFeesProvider", [](Ref& ref) {
    const CartNotifier& cart = ref.watch(cartProvider);
    return calculateCartFees(cart.totalAmount(), ref.watch(currentUserProvider), ref.watch(selectedCustomerProvider),
                             ref.watch(promotionDiscountProvider).discountAmount);
});
