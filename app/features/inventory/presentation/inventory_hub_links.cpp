/*
 * Keeps one table for the whole program from hub link to screen factory: constructing an
 * InventoryHubScreen fills an entry, and inventoryHubScreen() reads it.
 */
#include "features/inventory/presentation/inventory_hub_links.h"

#include <map>

namespace {

std::map<InventoryHubLink, InventoryHubScreenFactory>& hubScreens()
{
    // Built on first use, so static registrars in other files can run in any order.
    static std::map<InventoryHubLink, InventoryHubScreenFactory> screens;
    return screens;
}

} // namespace

InventoryHubScreen::InventoryHubScreen(InventoryHubLink link, InventoryHubScreenFactory factory)
{
    hubScreens()[link] = std::move(factory);
}

InventoryHubScreenFactory inventoryHubScreen(InventoryHubLink link)
{
    const auto it = hubScreens().find(link);
    return it == hubScreens().end() ? InventoryHubScreenFactory() : it->second;
}
