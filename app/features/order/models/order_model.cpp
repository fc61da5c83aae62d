/*
 * Builds orders and their lines from the back office's JSON, stopping with an error text instead
 * of returning a half-read order. One JsonReader per object takes the plain fields and notes what
 * is wrong; its ok() has to be asked before any value read through it is used. The payments and
 * items come after that through parseObjectList(), which hands each element to that type's own
 * fromJson() and puts the place in the list before its error. Only when all of it has parsed are
 * the collected fields moved into the immutable model.
 */
#include "features/order/models/order_model.h"

#include <QJsonArray>
#include <QJsonValue>

#include "features/auth/models/json_reader.h"
#include "features/crm/models/customer.h"

namespace order::detail {

// Defined here and not in the header, so other sources can link only against the instantiations
// below. A new element type, or a lambda passed as `parse`, needs its own line there.
template <class T, class Parse>
Result<QList<T>> parseObjectList(const QJsonObject& json, const char* key, Parse parse)
{
    // An absent key reads as undefined and an explicit null as null. Both give the same empty list
    // as [], so a caller cannot tell the three apart.
    const QJsonValue v = json.value(QLatin1String(key));
    QList<T> out;
    if (v.isNull() || v.isUndefined())
        return out;
    if (!v.isArray())
        return Err(QStringLiteral("Invalid \"%1\": expected a list").arg(QLatin1String(key)));
    const QJsonArray array = v.toArray();
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array[i].isObject())
            return Err(QStringLiteral("Invalid \"%1\"[%2]: expected an object").arg(QLatin1String(key)).arg(i));
        auto parsed = parse(array[i].toObject());
        // The index counts from 0 and nested errors keep their path: a second item that fails is
        // reported as In "items"[1]: followed by the item's own error. The elements parsed before
        // it are dropped with `out`.
        if (!parsed)
            return Err(QStringLiteral("In \"%1\"[%2]: %3").arg(QLatin1String(key)).arg(i).arg(parsed.error()));
        out.append(std::move(*parsed));
    }
    return out;
}

template Result<QList<OrderItemModel>> parseObjectList<OrderItemModel>(const QJsonObject&, const char*,
                                                                       decltype(&OrderItemModel::fromJson));
template Result<QList<OrderPayment>> parseObjectList<OrderPayment>(const QJsonObject&, const char*,
                                                                   decltype(&OrderPayment::fromJson));
template Result<QList<OrderModel>> parseObjectList<OrderModel>(const QJsonObject&, const char*,
                                                               decltype(&OrderModel::fromJson));

} // namespace order::detail

Result<OrderItemModel> OrderItemModel::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    OrderItemFields f;
    f.id = r.requiredInteger("id");
    (void)r.requiredInteger("product_id");
    // A product that does not parse is noted in the reader and reading goes on; the line fails at
    // the ok() check below. Without a product the line is still valid, so users of product() must
    // test it.
    if (const auto p = r.optionalObject("product")) {
        auto parsed = product::Product::fromJson(*p);
        if (parsed)
            f.product = std::move(*parsed);
        else
            r.failNested("product", parsed.error());
    }
    f.quantity = r.number("quantity");
    f.price = r.number("price");
    f.note = r.optionalText("note");
    f.productUnitId = r.optionalInteger("product_unit_id");
    if (!r.ok())
        return Err(r.error());
    return OrderItemModel(std::move(f));
}

Result<OrderModel> OrderModel::fromJson(const QJsonObject& json)
{
    auth::detail::JsonReader r(json);
    OrderFields f;
    f.id = r.requiredInteger("id");
    f.branchId = r.requiredInteger("branch_id");
    f.transactionId = r.textOr("transaction_id", QString());
    f.subtotal = r.number("subtotal");
    f.taxPpn = r.number("tax_ppn");
    f.taxPb1 = r.number("tax_pb1");
    f.serviceFee = r.number("service_fee");
    f.membershipDiscount = r.number("membership_discount");
    f.totalAmount = r.number("total_amount");
    // These fallback texts repeat the defaults in OrderFields, and the kitchen status below does
    // the same. Change both places together, or a parsed order and one built by hand will start
    // out differently.
    f.status = r.textOr("status", QStringLiteral("pending"));
    f.orderType = r.textOr("order_type", QStringLiteral("take_away"));
    f.tableId = r.optionalInteger("table_id");
    f.promotionDiscount = r.number("promotion_discount");
    if (const auto t = r.optionalObject("table")) {
        auto parsed = TableModel::fromJson(*t);
        if (parsed)
            f.table = std::move(*parsed);
        else
            r.failNested("table", parsed.error());
    }
    if (const auto b = r.optionalObject("branch"))
        f.branch = Branch::fromJson(*b);
    // Kept as an optional because a missing time is no error to the reader; the check after ok()
    // turns it into one. A value of the wrong kind is already reported by ok().
    const std::optional<QDateTime> created = r.dateTime("created_at");
    f.kitchenStatus = r.textOr("kitchen_status", QStringLiteral("pending"));
    // Read and dropped; a wrong kind still fails the order.
    (void)r.optionalInteger("promotion_id");
    (void)r.number("rounding_adjustment");
    // Parsed only to find errors: OrderFields has no place for a customer, so the result is thrown
    // away, yet a bad customer still fails the order.
    if (const auto c = r.optionalObject("customer")) {
        if (auto parsed = Customer::fromJson(*c); !parsed)
            r.failNested("customer", parsed.error());
    }
    // Asked before the lists are parsed, so an error in the order's own fields is reported ahead
    // of one in its payments or items.
    if (!r.ok())
        return Err(r.error());
    if (!created)
        return Err(QStringLiteral("Invalid \"created_at\": expected an ISO-8601 date-time, got nothing"));
    f.createdAt = *created;

    auto payments = order::detail::parseObjectList<order::OrderPayment>(json, "payments", &order::OrderPayment::fromJson);
    if (!payments)
        return Err(payments.error());
    f.payments = std::move(*payments);
    auto items = order::detail::parseObjectList<OrderItemModel>(json, "items", &OrderItemModel::fromJson);
    if (!items)
        return Err(items.error());
    f.items = std::move(*items);
    return OrderModel(std::move(f));
}
