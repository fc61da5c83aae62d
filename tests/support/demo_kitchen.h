#pragma once

// The demo back office's kitchen: the sub-orders of every checkout the demo holds, which GET /orders
// lists (paged by "limit" like every order list) and /ws/kitchen announces to the kitchen sockets
// of their branch, and their kitchen status, which PUT /orders/{id}/kitchen-status changes.

#include <QJsonObject>
#include <QString>

class DemoBackOffice;

namespace demo_kitchen {

// Files a checkout's sub-orders and tells the kitchen sockets of each sub-order's branch what
// changed against `before` (the checkout as it was held, empty when new): "new_order" for a
// sub-order not held before, "update_order" for one that changed. Every road that stores a
// checkout comes through here, so the kitchen sees each sale, payment and void.
void announceChanges(DemoBackOffice& demo, const QJsonObject& before, const QJsonObject& after);
// Stores a checkout (a transaction object with "sub_orders") and announces it.
void addCheckout(DemoBackOffice& demo, const QJsonObject& transaction);

// The kitchen statuses a sub-order can be moved to.
bool isKitchenStatus(const QString& status);
// Sets one sub-order's kitchen status, stores it and echoes it; false when no held checkout has it.
bool setKitchenStatus(DemoBackOffice& demo, qint64 orderId, const QString& status);
// The held sub-order (empty when unknown).
QJsonObject subOrder(DemoBackOffice& demo, qint64 orderId);

} // namespace demo_kitchen
