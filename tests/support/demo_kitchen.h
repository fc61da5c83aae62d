#pragma once

// The demo back office's kitchen: sub-orders of today's checkouts that GET /orders lists (paged
// by "limit" like every order list) and /ws/kitchen announces, and their kitchen status, which
// PUT /orders/{id}/kitchen-status changes and echoes as "update_order".

#include <QJsonObject>
#include <QString>

class DemoBackOffice;

namespace demo_kitchen {

// Stores the checkout (a transaction object with "sub_orders") and announces each new sub-order
// with "new_order" to the /ws/kitchen sockets of its branch.
void addCheckout(DemoBackOffice& demo, const QJsonObject& transaction);
// Sets one sub-order's kitchen status and echoes it; false when no stored checkout has it.
bool setKitchenStatus(DemoBackOffice& demo, qint64 orderId, const QString& status);
// The stored sub-order (empty when unknown).
QJsonObject subOrder(DemoBackOffice& demo, qint64 orderId);

} // namespace demo_kitchen
