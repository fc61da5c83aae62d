#pragma once

#include <optional>

class Branch;
class User;
namespace auth {
class Store;
}

// Which of the store's or the branch's settings apply: in a food court the store's tax, fee,
// table and shift settings hold for every tenant; elsewhere the user's own branch's do.

// The three charges of a sale. Rates are percent; the service fee is a flat rupiah amount per sale.
struct EffectiveFees {
    double taxPpn = 0;
    bool isPpnEnabled = false;
    double taxPb1 = 0;
    bool isPb1Enabled = false;
    double serviceFee = 0;
    bool isServiceFeeEnabled = false;

    bool operator==(const EffectiveFees&) const = default;
};
using EffectiveSettings = EffectiveFees;

// Food court: the store's; elsewhere the user's branch's; no branch outside a food court: nothing
// is charged.
EffectiveFees effectiveFees(const User& user);

// Dine-in tables in the cart: the store's switch in a food court, else the user's branch's.
bool effectiveTableManagement(const User& user);

// "Manage Tables" on the branch list: the listed branch's switch, or the food court's.
bool branchTableManagementEnabled(const Branch& listed, const std::optional<auth::Store>& store);

// The shift gate: the store's switch in a food court, else the user's branch's; owners and
// managers are never held.
bool isShiftRequired(const User& user);

// The kitchen display is always the user's own branch's switch, in every store type. (Which
// roles see it is the main screen's concern.)
bool hasKitchenDisplay(const User& user);

// Store-only settings.
bool isMembershipEnabled(const User& user);
bool isProRetail(const User& user);
bool isCommissionReportEnabled(const User& user);

// The commission rate of a branch: its own while the override is on, else the store's rate.
double effectiveCommissionRate(const Branch& branch, double storeCommissionRate);
