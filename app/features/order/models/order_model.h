#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "core/utils/result.h"
#include "features/branch/data/branch.h"
#include "features/order/models/order_payment.h"
#include "features/product/models/product.h"
#include "features/table/models/table_model.h"

struct OrderItemFields {
    qint64 id = 0;
    std::optional<product::Product> product{};
    double quantity = 0;
    double price = 0;
    std::optional<QString> note{};
    std::optional<qint64> productUnitId{};  // the sales unit the line was ordered in
};

// One line of an order. Immutable.
class OrderItemModel {
public:
    OrderItemModel() = default;
    explicit OrderItemModel(OrderItemFields fields) : f_(std::move(fields)) {}

    // id and product_id (whole numbers; product_id not kept) are required.
    static Result<OrderItemModel> fromJson(const QJsonObject& json);

    qint64 id() const { return f_.id; }
    const std::optional<product::Product>& product() const { return f_.product; }
    double quantity() const { return f_.quantity; }
    double price() const { return f_.price; }
    const std::optional<QString>& note() const { return f_.note; }
    const std::optional<qint64>& productUnitId() const { return f_.productUnitId; }

private:
    OrderItemFields f_;
};

struct OrderFields {
    qint64 id = 0;
    qint64 branchId = 0;
    QString transactionId{};
    double subtotal = 0;
    double taxPpn = 0;
    double taxPb1 = 0;
    double serviceFee = 0;
    double membershipDiscount = 0;
    double totalAmount = 0;
    QString status = QStringLiteral("pending");
    QString orderType = QStringLiteral("take_away");
    std::optional<qint64> tableId{};
    double promotionDiscount = 0;
    std::optional<TableModel> table{};
    std::optional<Branch> branch{};
    QList<order::OrderPayment> payments{};
    QList<OrderItemModel> items{};
    QDateTime createdAt{};
    QString kitchenStatus = QStringLiteral("pending");
};

// One (sub-)order of a checkout with its money, status and kitchen status. Immutable; also built
// field by field where a receipt is printed from the cart.
class OrderModel {
public:
    OrderModel() = default;
    explicit OrderModel(OrderFields fields) : f_(std::move(fields)) {}

    // id, branch_id and created_at are required; money accepts any JSON number and nothing else;
    // promotion_id, rounding_adjustment and customer are checked and dropped.
    static Result<OrderModel> fromJson(const QJsonObject& json);

    const OrderFields& fields() const { return f_; }

    qint64 id() const { return f_.id; }
    qint64 branchId() const { return f_.branchId; }
    const QString& transactionId() const { return f_.transactionId; }
    double subtotal() const { return f_.subtotal; }
    double taxPpn() const { return f_.taxPpn; }
    double taxPb1() const { return f_.taxPb1; }
    double serviceFee() const { return f_.serviceFee; }
    double membershipDiscount() const { return f_.membershipDiscount; }
    double totalAmount() const { return f_.totalAmount; }
    const QString& status() const { return f_.status; }
    const QString& orderType() const { return f_.orderType; }
    const std::optional<qint64>& tableId() const { return f_.tableId; }
    double promotionDiscount() const { return f_.promotionDiscount; }
    const std::optional<TableModel>& table() const { return f_.table; }
    const std::optional<Branch>& branch() const { return f_.branch; }
    const QList<order::OrderPayment>& payments() const { return f_.payments; }
    const QList<OrderItemModel>& items() const { return f_.items; }
    const QDateTime& createdAt() const { return f_.createdAt; }
    const QString& kitchenStatus() const { return f_.kitchenStatus; }

private:
    OrderFields f_;
};

namespace order::detail {

// Parses every element of the list under `key` (absent or null: empty) with `parse`; an element
// that is not an object, or does not parse, fails the whole list.
template <class T, class Parse>
Result<QList<T>> parseObjectList(const QJsonObject& json, const char* key, Parse parse);

} // namespace order::detail
