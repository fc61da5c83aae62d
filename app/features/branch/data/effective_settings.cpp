/*
 * Decides whether the store's or the branch's value of a setting counts, reading just the objects
 * passed in and keeping no state. isFoodcourt is the shared test: when it holds, fees, tables and
 * shifts come from the store, otherwise from the user's branch, and a missing branch gives zero or
 * off. The commission rate is the one value a branch can override.
 */
#include "features/branch/data/effective_settings.h"

#include "features/auth/models/user.h"

namespace {

// False without a store, so a true result also permits the callers' unchecked use of user.store().
bool isFoodcourt(const User& user)
{
    return user.store() && user.store()->isFoodcourt();
}

} // namespace

EffectiveFees effectiveFees(const User& user)
{
    if (isFoodcourt(user)) {
        const auth::Store& s = *user.store();
        return {s.taxPpn(), s.isPpnEnabled(), s.taxPb1(), s.isPb1Enabled(), s.serviceFee(),
                s.isServiceFeeEnabled()};
    }
    if (const auto& b = user.branch())
        return {b->taxPpn(), b->isPpnEnabled(), b->taxPb1(), b->isPb1Enabled(), b->serviceFee(),
                b->isServiceFeeEnabled()};
    return {};
}

bool effectiveTableManagement(const User& user)
{
    if (isFoodcourt(user))
        return user.store()->isTableManagementEnabled();
    return user.branch() && user.branch()->isTableManagementEnabled();
}

bool branchTableManagementEnabled(const Branch& listed, const std::optional<auth::Store>& store)
{
    // Example: listed off with a food court store on gives true; the same store outside a food
    // court gives false.
    if (listed.isTableManagementEnabled())
        return true;
    return store && store->isFoodcourt() && store->isTableManagementEnabled();
}

bool isShiftRequired(const User& user)
{
    if (user.isOwner() || user.isManager())
        return false;
    if (isFoodcourt(user))
        return user.store()->isShiftEnabled();
    return user.branch() && user.branch()->isShiftEnabled();
}

bool hasKitchenDisplay(const User& user)
{
    return user.branch() && user.branch()->isKitchenDisplayEnabled();
}

bool isMembershipEnabled(const User& user)
{
    return user.store() && user.store()->isMembershipEnabled();
}

bool isProRetail(const User& user)
{
    return user.store() && user.store()->isProRetail();
}

bool isCommissionReportEnabled(const User& user)
{
    return user.store() && user.store()->isCommissionEnabled();
}

double effectiveCommissionRate(const Branch& branch, double storeCommissionRate)
{
    return branch.isCommissionOverride() ? branch.commissionRate() : storeCommissionRate;
}
