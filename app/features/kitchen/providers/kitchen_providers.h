#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

#include "core/providers/provider_container.h"

class User;

// What the navigation badge needs of one kitchen sub-order.
struct KitchenOrderSummary {
    qint64 id = 0;
    qint64 branchId = 0;
    QString transactionId;          // empty when the order has none
    QString status = QStringLiteral("pending");        // payment status
    QString kitchenStatus = QStringLiteral("pending");

    // The checkout the sub-order belongs to.
    QString transactionKey() const { return transactionId.isEmpty() ? QString::number(id) : transactionId; }
    bool operator==(const KitchenOrderSummary&) const = default;
};

// Today's sub-orders of the user's branch (every tenant's in a food court), first page.
extern const FutureProvider<QList<KitchenOrderSummary>> kitchenOrdersProvider;

// The kitchen destination's badge: open paid checkouts; 0 while loading or failed.
extern const Provider<int> kitchenOrderCountProvider;

// Distinct checkouts among the paid sub-orders still "pending" or "cooking"; kitchen staff and
// managers with a branch count only their branch's.
int countOpenKitchenCheckouts(const QList<KitchenOrderSummary>& orders, const std::optional<User>& user);

// Reads the sub-orders of a GET /orders answer (a list of transactions).
QList<KitchenOrderSummary> kitchenOrdersFromTransactions(const QJsonArray& transactions);
