/*
 * Carries one sale between the shapes it takes at the till: cart lines with checkout's choices,
 * rows of the local database, and the JSON for the back office. A sale comes in through
 * fromCheckout, which works out its total, or through fromLocalRows, which takes the stored total
 * as it stands. From there orderBody gives the order request, uploadJson widens that body for the
 * later upload, and orderRow, lineRows and paymentRow give the rows to store. paymentRow and
 * paymentOf reverse each other, so a change to how a method is stored belongs in both.
 */
#include "features/order/data/settled_sale.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

#include "features/auth/models/user.h"
#include "features/auth/providers/auth_providers.h"
#include "features/order/data/order_repository.h"
#include "features/sync/data/sync_json_reader.h"

namespace {

// An empty optional becomes an explicit JSON null, so the key stays in the object instead of being
// left out.
template <class T>
QJsonValue saleJsonOrNull(const std::optional<T>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonObject settledLineJson(const SettledSale::Line& line, bool withPrice)
{
    QJsonObject o;
    o.insert(QStringLiteral("product_id"), line.productId);
    o.insert(QStringLiteral("quantity"), line.quantity);
    o.insert(QStringLiteral("product_unit_id"), saleJsonOrNull(line.productUnitId));
    o.insert(QStringLiteral("serial_number"), saleJsonOrNull(line.serialNumber));
    o.insert(QStringLiteral("batch_number"), saleJsonOrNull(line.batchNumber));
    o.insert(QStringLiteral("note"), saleJsonOrNull(line.note));
    if (withPrice)
        o.insert(QStringLiteral("price"), line.unitPrice);
    return o;
}

} // namespace

SaleMaker saleMakerOf(const std::optional<User>& user)
{
    if (!user)
        return {};
    return SaleMaker{user->id(), user->storeId(), user->branchId()};
}

// The returned function may outlive the container: it holds a bare pointer to it but shares
// ownership of the alive flag, which stays readable after the container is gone.
std::function<SaleMaker()> sessionMakerSource(ProviderContainer& container)
{
    ProviderContainer* c = &container;
    std::shared_ptr<const bool> alive = container.aliveFlag();
    return [c, alive]() -> SaleMaker {
        // Tested before the pointer is used, since c dangles once the container is destroyed. The
        // flag is a plain bool, so calls belong on the thread that destroys the container.
        if (!*alive)
            return {};
        return saleMakerOf(c->read(currentUserProvider));
    };
}

SettledSale SettledSale::fromCheckout(const QList<CartItem>& items, const QString& orderType,
                                      std::optional<qint64> tableId, const CreateOrderOptions& options,
                                      const SaleMaker& maker)
{
    SettledSale sale;
    sale.lines.reserve(items.size());
    for (const CartItem& item : items) {
        // Designated initializers must follow the order in which Line declares its fields, so a
        // field moved there has to move here and in fromLocalRows.
        sale.lines.append(Line{.productId = item.product().id(),
                               .quantity = item.quantity(),
                               .unitPrice = item.unitPrice(),
                               .openPrice = item.product().isOpenPrice(),
                               .productUnitId = item.unitId(),
                               .serialNumber = item.serialNumber(),
                               .batchNumber = item.batchNumber(),
                               .note = item.note()});
    }
    sale.orderType = orderType;
    sale.tableId = tableId;
    sale.customerId = options.customerId;
    // A name given without a customer id is dropped, so a name from checkout is kept together with
    // its id.
    sale.customerName = options.customerId ? options.customerName : std::nullopt;
    sale.promotionId = options.promotionId;
    sale.payments = options.payments;
    sale.useBalance = options.useBalance;
    // The deposit part exists only while the balance is used.
    sale.balanceAmount = options.useBalance ? options.balanceAmount : 0.0;
    sale.membershipDiscount = options.membershipDiscount;
    sale.taxPpn = options.taxPpn;
    sale.taxPb1 = options.taxPb1;
    sale.serviceFee = options.serviceFee;
    sale.promotionDiscount = options.promotionDiscount;
    sale.roundingAdjustment = options.roundingAdjustment;
    // The fallback goes into sale.branchId alone. With no maker branch and a first product of
    // branch 4, the sale is booked to 4 while maker.branchId stays empty; an empty cart gives 0.
    std::optional<qint64> branch = maker.branchId;
    if (!branch && !items.isEmpty())
        branch = items.first().product().branchId();
    sale.branchId = branch.value_or(0);
    sale.maker = maker;
    // Has to come after the lines, discounts, taxes, fee and rounding are set, because
    // chargedTotal reads them from sale.
    sale.totalAmount = sale.chargedTotal();
    return sale;
}

// payments ends up set even when there are no rows, so orderBody gives [] for such a sale and not
// null.
SettledSale SettledSale::fromLocalRows(const database::Order& order, const QList<database::OrderItem>& items,
                                       const QList<database::OrderPayment>& payments)
{
    SettledSale sale;
    sale.lines.reserve(items.size());
    for (const database::OrderItem& item : items) {
        // The copy does not know whether a product was open-priced: its upload carries every
        // line's price (see uploadJson).
        sale.lines.append(Line{.productId = item.productId(),
                               .quantity = item.quantity(),
                               .unitPrice = item.price(),
                               .openPrice = false,
                               .productUnitId = item.productUnitId(),
                               .serialNumber = item.serialNumber(),
                               .batchNumber = item.batchNumber(),
                               .note = item.note()});
    }
    sale.orderType = order.orderType();
    sale.tableId = order.tableId();
    sale.customerId = order.customerId();
    sale.customerName = order.customerName();
    sale.promotionId = order.promotionId();
    QList<order::OrderPayment> paid;
    paid.reserve(payments.size());
    for (const database::OrderPayment& p : payments)
        paid.append(paymentOf(p.paymentMethodId(), p.amount(), p.cashReceived(), p.change(), p.paymentMethod()));
    sale.payments = paid;
    sale.useBalance = order.useBalance();
    sale.balanceAmount = order.balanceAmount();
    sale.membershipDiscount = order.membershipDiscount();
    sale.taxPpn = order.taxPpn();
    sale.taxPb1 = order.taxPb1();
    sale.serviceFee = order.serviceFee();
    sale.promotionDiscount = order.promotionDiscount();
    sale.roundingAdjustment = order.roundingAdjustment();
    // Taken from the row and not recomputed, so the upload names the figure charged at the time
    // even if the rule in chargedTotal changes later.
    sale.totalAmount = order.totalAmount();
    sale.branchId = order.branchId();
    // The maker's own branch has no column of its own: a sale whose branch came from its first
    // product reads back with that branch in maker too.
    sale.maker = SaleMaker{order.userId(), order.storeId(), order.branchId()};
    return sale;
}

double SettledSale::subtotal() const
{
    double sum = 0.0;
    for (const Line& line : lines)
        sum += line.unitPrice * line.quantity;
    return sum;
}

double SettledSale::chargedTotal() const
{
    const double beforeRounding =
        std::max(0.0, subtotal() - membershipDiscount - promotionDiscount + taxPpn + taxPb1 + serviceFee);
    return beforeRounding + roundingAdjustment;
}

QJsonObject SettledSale::orderBody() const
{
    // Every line at the price the till charged, and the discounts, taxes and fee it worked out: a
    // price changed at the back office while the line sat in the cart (or a food court's own
    // rates) would otherwise book another total than the one the customer paid.
    QJsonArray items;
    for (const Line& line : lines)
        items.append(settledLineJson(line, true));
    // Payments that are not set go out as null and an empty list as []. The two stay distinct
    // here, while uploadJson sends [] for both.
    QJsonValue paymentList(QJsonValue::Null);
    if (payments) {
        QJsonArray list;
        for (const order::OrderPayment& payment : *payments)
            list.append(payment.toJson());
        paymentList = list;
    }
    QJsonObject body;
    body.insert(QStringLiteral("items"), items);
    body.insert(QStringLiteral("order_type"), orderType);
    body.insert(QStringLiteral("table_id"), saleJsonOrNull(tableId));
    body.insert(QStringLiteral("customer_id"), saleJsonOrNull(customerId));
    // Each payment carries its own method id, so the one for the whole sale is sent as null.
    body.insert(QStringLiteral("payment_method_id"), QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("payments"), paymentList);
    body.insert(QStringLiteral("use_balance"), useBalance);
    body.insert(QStringLiteral("balance_amount"), balanceAmount);
    body.insert(QStringLiteral("promotion_id"), saleJsonOrNull(promotionId));
    body.insert(QStringLiteral("promotion_discount"), promotionDiscount);
    body.insert(QStringLiteral("rounding_adjustment"), roundingAdjustment);
    body.insert(QStringLiteral("membership_discount"), membershipDiscount);
    body.insert(QStringLiteral("tax_ppn"), taxPpn);
    body.insert(QStringLiteral("tax_pb1"), taxPb1);
    body.insert(QStringLiteral("service_fee"), serviceFee);
    return body;
}

QJsonObject SettledSale::uploadJson(const QDateTime& createdAt, const QString& clientOrderId) const
{
    // insert replaces a key that is already there, so the lines below override the order body's
    // values without doubling a key.
    QJsonObject o = orderBody();
    // Every line's price: the server books the line as it was sold here.
    QJsonArray items;
    for (const Line& line : lines)
        items.append(settledLineJson(line, true));
    o.insert(QStringLiteral("items"), items);
    // The upload sends a missing cash figure as 0.
    QJsonArray paymentList;
    for (const order::OrderPayment& payment : payments.value_or(QList<order::OrderPayment>{})) {
        // Patched after toJson so that both cash keys hold numbers: a payment without cash figures
        // goes up with 0 for each.
        QJsonObject p = payment.toJson();
        p.insert(QStringLiteral("cash_received"), payment.cashReceived().value_or(0.0));
        p.insert(QStringLiteral("change"), payment.change().value_or(0.0));
        paymentList.append(p);
    }
    o.insert(QStringLiteral("payments"), paymentList);
    o.insert(QStringLiteral("created_at"), syncjson::isoUtc(createdAt));
    o.insert(QStringLiteral("client_order_id"), clientOrderId);
    o.insert(QStringLiteral("branch_id"), branchId);
    o.insert(QStringLiteral("total_amount"), totalAmount);
    o.insert(QStringLiteral("membership_discount"), membershipDiscount);
    o.insert(QStringLiteral("tax_ppn"), taxPpn);
    o.insert(QStringLiteral("tax_pb1"), taxPb1);
    o.insert(QStringLiteral("service_fee"), serviceFee);
    return o;
}

// The branch is taken from branchId and not from maker, so the row keeps the fallback chosen in
// fromCheckout.
database::OrdersCompanion SettledSale::orderRow() const
{
    database::OrdersCompanion order;
    order.branchId = branchId;
    order.totalAmount = totalAmount;
    order.orderType = orderType;
    order.tableId = tableId;
    order.customerId = customerId;
    order.customerName = customerName;
    order.membershipDiscount = membershipDiscount;
    order.taxPpn = taxPpn;
    order.taxPb1 = taxPb1;
    order.serviceFee = serviceFee;
    order.promotionId = promotionId;
    order.promotionDiscount = promotionDiscount;
    order.roundingAdjustment = roundingAdjustment;
    order.useBalance = useBalance;
    order.balanceAmount = balanceAmount;
    order.userId = maker.userId;
    order.storeId = maker.storeId;
    return order;
}

// orderId is the local order's row id, so the order row has to exist first. openPrice is not
// stored, which is why fromLocalRows sets it to false.
QList<database::OrderItemsCompanion> SettledSale::lineRows(qint64 orderId) const
{
    QList<database::OrderItemsCompanion> rows;
    rows.reserve(lines.size());
    for (const Line& line : lines) {
        database::OrderItemsCompanion row;
        row.orderId = orderId;
        row.productId = line.productId;
        row.quantity = line.quantity;
        row.price = line.unitPrice;
        row.productUnitId = line.productUnitId;
        row.serialNumber = line.serialNumber;
        row.batchNumber = line.batchNumber;
        row.note = line.note;
        rows.append(row);
    }
    return rows;
}

database::OrderPaymentsCompanion SettledSale::paymentRow(const order::OrderPayment& payment, qint64 orderId)
{
    database::OrderPaymentsCompanion row;
    row.orderId = orderId;
    row.paymentMethodId = payment.paymentMethodId();
    row.amount = payment.amount();
    row.cashReceived = payment.cashReceived();
    row.change = payment.change();
    // Kept as compact JSON text, which paymentOf parses back and the cash test in unsent_sales.cpp
    // reads by its type key. Without a method, that test falls back on the cash received.
    if (payment.paymentMethod())
        row.paymentMethod = QString::fromUtf8(QJsonDocument(payment.paymentMethod()->toJson()).toJson(QJsonDocument::Compact));
    else
        row.paymentMethod = std::nullopt;
    return row;
}

order::OrderPayment SettledSale::paymentOf(qint64 methodId, double amount, std::optional<double> cashReceived,
                                           std::optional<double> change, const std::optional<QString>& methodJson)
{
    order::OrderPaymentOptions o;
    o.cashReceived = cashReceived;
    o.change = change;
    // Text that is not a JSON object, or that PaymentMethod rejects, leaves the payment without a
    // method. Its id, amount and cash figures are kept, so an unreadable method does not lose the
    // payment.
    if (methodJson) {
        const QJsonDocument document = QJsonDocument::fromJson(methodJson->toUtf8());
        if (document.isObject()) {
            Result<PaymentMethod> method = PaymentMethod::fromJson(document.object());
            if (method)
                o.paymentMethod = *method;
        }
    }
    return order::OrderPayment(methodId, amount, o);
}
