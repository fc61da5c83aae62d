#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/utils/result.h"
#include "features/crm/models/customer.h"
#include "features/order/models/order_model.h"
#include "features/order/models/order_payment.h"

struct TransactionFields {
    QString transactionId{};
    QDateTime createdAt{};
    QString status = QStringLiteral("pending");
    QString orderType = QStringLiteral("take_away");
    double totalAmount = 0;
    QList<order::OrderPayment> payments{};
    QList<OrderModel> subOrders{};  // one per tenant of a food court
    std::optional<Customer> customer{};
    // Rebuilt from this till's own copy of a sale: its id is the local row number, which the back
    // office does not know, so nothing may be asked of the server by it.
    bool isLocalCopy = false;
    // The till's own id of the sale ("client_order_id"), when the back office lists it.
    std::optional<QString> clientOrderId{};
    // Rebuilt from this till's rows, also when the back office's transaction id is known: the
    // sub-orders' ids are local row numbers, never the back office's order ids.
    bool fromLocalRows = false;
    // This till's sale that the back office turned down at its upload: its reason. The sale is set
    // aside (status "refused") and not sent again.
    std::optional<QString> uploadRefusal{};
};

// One checkout as the back office returns it. Immutable.
class TransactionModel {
public:
    TransactionModel() = default;
    explicit TransactionModel(TransactionFields fields) : f_(std::move(fields)) {}

    // created_at is required; total_amount must be a JSON number. Without sub_orders, an object
    // that carries items is itself the one sub-order.
    static Result<TransactionModel> fromJson(const QJsonObject& json);

    const QString& transactionId() const { return f_.transactionId; }
    const QDateTime& createdAt() const { return f_.createdAt; }
    const QString& status() const { return f_.status; }
    const QString& orderType() const { return f_.orderType; }
    double totalAmount() const { return f_.totalAmount; }
    const QList<order::OrderPayment>& payments() const { return f_.payments; }
    const QList<OrderModel>& subOrders() const { return f_.subOrders; }
    const std::optional<Customer>& customer() const { return f_.customer; }
    bool isLocalCopy() const { return f_.isLocalCopy; }
    const std::optional<QString>& clientOrderId() const { return f_.clientOrderId; }
    bool fromLocalRows() const { return f_.fromLocalRows || f_.isLocalCopy; }
    const std::optional<QString>& uploadRefusal() const { return f_.uploadRefusal; }

private:
    TransactionFields f_;
};
