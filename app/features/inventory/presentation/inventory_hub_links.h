#pragma once

#include <functional>

class ProviderContainer;
class QWidget;

// The purchasing screens that the stock hub's quick actions open. The purchasing feature
// registers its screens at load time, so the hub does not depend on it:
//   static const InventoryHubScreen suppliers(InventoryHubLink::Suppliers,
//       [](ProviderContainer& c) -> QWidget* { return new SupplierListScreen(c); });
enum class InventoryHubLink { Suppliers, StockTransfers, PurchaseReceipt, GoodsRequisitions };

using InventoryHubScreenFactory = std::function<QWidget*(ProviderContainer&)>;

class InventoryHubScreen {
public:
    InventoryHubScreen(InventoryHubLink link, InventoryHubScreenFactory factory);
};

// The registered screen of a link, empty when none is.
InventoryHubScreenFactory inventoryHubScreen(InventoryHubLink link);
