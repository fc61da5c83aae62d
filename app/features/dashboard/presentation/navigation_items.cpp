/*
 * Turns a user's roles and the switches of their store and branch into the ordered list of main
 * screen destinations. The role checks are independent, so a user collects the entries of each
 * role that holds, and the order of the appends is the order of the list. Labels are looked up on
 * each call, so a list already built keeps its old texts.
 */
#include "features/dashboard/presentation/navigation_items.h"

#include "features/auth/models/user.h"
#include "features/kitchen/providers/kitchen_providers.h"
#include "l10n/app_localizations.h"

namespace {

// Each row is a key, its English text and its Indonesian one; a key renamed here must also change
// in getNavigationItems().
const L10nTable navigationTexts({
    {"dashboardNavAdmin", "Admin", "Admin"},
    {"dashboardNavDashboard", "Dashboard", "Dashboard"},
    {"dashboardNavAccounting", "Accounting", "Akuntansi"},
    {"dashboardNavReports", "Reports", "Laporan"},
    {"dashboardNavPos", "POS", "POS"},
    {"dashboardNavCart", "Cart", "Keranjang"},
    {"dashboardNavKitchen", "Kitchen", "Dapur"},
    {"dashboardNavOrderProcessing", "Order Processing", "Proses Pesanan"},
    {"dashboardNavSettings", "Settings", "Pengaturan"},
});

} // namespace

bool shiftSwitchOn(const User& user)
{
    // In a food court the store's switch decides alone: when it is off, the branch is not asked.
    if (user.store() && user.store()->isFoodcourt())
        return user.store()->isShiftEnabled();
    return user.branch() && user.branch()->isShiftEnabled();
}

QList<NavigationItem> getNavigationItems(const std::optional<User>& user, bool isDesktop)
{
    QList<NavigationItem> items;
    if (!user)
        return items;
    const auto& t = AppLocalizations::current();
    const User& u = *user;

    if (u.isSuperAdmin())
        items.append({AppIcon::AdminPanel, t.text("dashboardNavAdmin"), Destination::Admin});
    if (u.isOwner() || u.isManager() || u.isFinance() || u.isAccounting())
        items.append({AppIcon::Dashboard, t.text("dashboardNavDashboard"), Destination::Dashboard});
    if (u.isOwner() || u.isFinance() || u.isAccounting()) {
        items.append({AppIcon::Wallet, t.text("dashboardNavAccounting"), Destination::Accounting});
        items.append({AppIcon::Analytics, t.text("dashboardNavReports"), Destination::Reports});
    }
    if (u.isOwner() || u.isManager() || u.isCashier())
        items.append({AppIcon::Store, t.text("dashboardNavPos"), Destination::Pos, true});
    if (u.isCashier() && !isDesktop)
        items.append({AppIcon::Cart, t.text("dashboardNavCart"), Destination::Cart, true});
    // The branch is tested before its switch is read, so a user without one gets no kitchen entry.
    // A laundry store keeps the same destination under another icon and label.
    if ((u.isKitchen() || u.isCashier()) && u.branch() && u.branch()->isKitchenDisplayEnabled()) {
        const bool laundry = u.store() && u.store()->isLaundry();
        items.append({laundry ? AppIcon::Laundry : AppIcon::Kitchen,
                      t.text(laundry ? "dashboardNavOrderProcessing" : "dashboardNavKitchen"), Destination::Kitchen,
                      false, &kitchenOrderCountProvider});
    }
    items.append({AppIcon::Settings, t.text("dashboardNavSettings"), Destination::Settings});
    return items;
}
