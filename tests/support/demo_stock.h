#pragma once

// The demo back office's stock per branch, for the routes of other areas that move it (purchase
// receipts, transfers, production). GET /inventory answers the same rows.

#include <QHash>
#include <QJsonObject>
#include <QString>

class DemoBackOffice;

namespace demo_stock {

// Moves a branch's stock of one product by `delta`. Goods received at a cost (delta > 0 and
// cost > 0) move the product's average cost as well. A product the branch does not list is left alone.
void move(DemoBackOffice& demo, qint64 branchId, qint64 productId, double delta, double cost = 0);
// A branch's stock of one product and its average cost; 0 for a product the branch does not list.
double quantity(DemoBackOffice& demo, qint64 branchId, qint64 productId);
double averageCost(DemoBackOffice& demo, qint64 branchId, qint64 productId);
// Every row of a branch's stock list by product id, for routes that read many products at once.
QHash<qint64, QJsonObject> rowsByProduct(DemoBackOffice& demo, qint64 branchId);
// When a branch's stock of a product last changed (UTC, ISO-8601); empty when it never did.
QString changedAt(DemoBackOffice& demo, qint64 branchId, qint64 productId);
// The name the stock list gives a product; empty when it lists no such product.
QString productName(DemoBackOffice& demo, qint64 productId);

} // namespace demo_stock
