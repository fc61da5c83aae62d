#pragma once

// Held carts: carts the cashier parked to serve someone else. In memory only; gone when the app
// exits. They belong to the store on this till: kept across its users' sign-outs, dropped when a
// user of another store signs in.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/providers/provider_container.h"
#include "features/cart/models/cart_item.h"
#include "features/table/models/table_model.h"

// One held cart; its id is a fresh version 4 UUID.
class PendingOrder {
public:
    // loadedTransactionId: the self-order loaded into the cart for payment when it was held.
    // branchId, branchName: the branch it was held in, whose prices, taxes and fee it carries.
    PendingOrder(QList<CartItem> items, std::optional<QString> orderType, std::optional<TableModel> table,
                 QDateTime createdAt, QString name, std::optional<QString> loadedTransactionId = std::nullopt,
                 std::optional<qint64> branchId = std::nullopt, QString branchName = QString());

    const QString& id() const { return m_id; }
    const QList<CartItem>& items() const { return m_items; }
    const std::optional<QString>& orderType() const { return m_orderType; }
    const std::optional<TableModel>& table() const { return m_table; }
    const QDateTime& createdAt() const { return m_createdAt; }
    const QString& name() const { return m_name; }
    const std::optional<QString>& loadedTransactionId() const { return m_loadedTransactionId; }
    const std::optional<qint64>& branchId() const { return m_branchId; }
    const QString& branchName() const { return m_branchName; }

    // The sum of the held lines' totals and of their quantities.
    double total() const;
    double itemCount() const;
    // The badge letter: the trimmed name's first character in upper case, or "?".
    QString initial() const;
    bool isDineIn() const { return m_orderType == QLatin1String("dine_in"); }

private:
    QString m_id;
    QList<CartItem> m_items;
    std::optional<QString> m_orderType;
    std::optional<TableModel> m_table;
    QDateTime m_createdAt;
    QString m_name;
    std::optional<QString> m_loadedTransactionId;
    std::optional<qint64> m_branchId;
    QString m_branchName;
};

// The held carts, oldest first. Every change publishes a new list.
class PendingOrdersNotifier : public StateNotifier<QList<PendingOrder>> {
    Q_OBJECT
public:
    void add(PendingOrder order);
    // An unknown id leaves the list as it is.
    void remove(const QString& id);
    // Drops every held cart.
    void clear();
    // The session's user and store: a signed-in user of another store than the carts' drops them.
    void sessionChanged(std::optional<qint64> userId, std::optional<qint64> storeId);
    // Drops the held carts that hold this self-order for payment (it was paid elsewhere); answers
    // how many went.
    int removeLoaded(const QString& transactionId);

private:
    // The store the held carts belong to (set by the first signed-in user; an inner none is a
    // user without a store).
    std::optional<std::optional<qint64>> m_store;
};

extern const NotifierProvider<PendingOrdersNotifier> pendingOrdersProvider;
