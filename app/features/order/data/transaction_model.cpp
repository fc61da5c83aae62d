/*
 * Builds a transaction from the back office's JSON, checking the top-level fields first, then the
 * payments and then the sub-orders, and returning an error at the first stage that fails. The
 * local-copy flags and the upload refusal keep their defaults, as they are not read from the JSON.
 */
#include "features/order/data/transaction_model.h"

#include <QJsonValue>

#include "features/auth/models/json_reader.h"

Result<TransactionModel> TransactionModel::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    TransactionFields f;
    f.transactionId = r.textOr("transaction_id", QString());
    const std::optional<QDateTime> created = r.dateTime("created_at");
    f.status = r.textOr("status", QStringLiteral("pending"));
    f.orderType = r.textOr("order_type", QStringLiteral("take_away"));
    f.totalAmount = r.number("total_amount");
    // Read straight from the object and not through the reader, so an empty string or a value of
    // another type leaves the id unset and does not fail the parse.
    const QJsonValue client = json.value(QLatin1String("client_order_id"));
    if (client.isString() && !client.toString().isEmpty())
        f.clientOrderId = client.toString();
    if (const auto c = r.optionalObject("customer")) {
        auto parsed = Customer::fromJson(*c);
        if (parsed)
            f.customer = std::move(*parsed);
        else
            r.failNested("customer", parsed.error());
    }
    if (!r.ok())
        return Err(r.error());
    if (!created)
        return Err(QStringLiteral("Invalid \"created_at\": expected an ISO-8601 date-time, got nothing"));
    f.createdAt = *created;

    auto payments = order::detail::parseObjectList<order::OrderPayment>(json, "payments", &order::OrderPayment::fromJson);
    if (!payments)
        return Err(payments.error());
    f.payments = std::move(*payments);

    const QJsonValue subOrders = json.value(QLatin1String("sub_orders"));
    const QJsonValue items = json.value(QLatin1String("items"));
    // Null counts as missing. sub_orders wins when both keys are present; with neither, the
    // transaction is accepted without sub-orders.
    if (!subOrders.isNull() && !subOrders.isUndefined()) {
        auto parsed = order::detail::parseObjectList<OrderModel>(json, "sub_orders", &OrderModel::fromJson);
        if (!parsed)
            return Err(parsed.error());
        f.subOrders = std::move(*parsed);
    } else if (!items.isNull() && !items.isUndefined()) {
        // An old-style answer: the transaction is its own single order.
        auto single = OrderModel::fromJson(json);
        if (!single)
            return Err(single.error());
        f.subOrders.append(std::move(*single));
    }
    return TransactionModel(std::move(f));
}
