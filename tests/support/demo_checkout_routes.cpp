// Demo back office: checkout. POST /orders keeps each sale once by its client order id (a repeat
// is dropped, counted, and answered with the stored transaction), POST /orders/{id}/pay pays an
// order, and gateway invoices are created for an order's transaction id; a test flips an invoice
// to paid, which pays its order.

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QHash>
#include <QSet>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_kitchen.h"
#include "support/demo_stock.h"
#include "support/demo_store_data.h"
#include "support/stand_in_server.h"

namespace {

const QString kArea = QStringLiteral("checkout");
const QString kSyncArea = QStringLiteral("sync");  // where POST /sync keeps uploaded sales

QJsonObject& area(DemoBackOffice& demo)
{
    return demo.state(kArea);
}

QJsonObject transactions(DemoBackOffice& demo)
{
    return area(demo).value("transactions").toObject();
}

// A transaction of the branch: its own branch, or one of its sub-orders' (kiosk orders carry only those).
bool ofBranch(const QJsonObject& transaction, qint64 branchId)
{
    if (transaction.value("branch_id").isDouble())
        return transaction.value("branch_id").toInteger() == branchId;
    for (const QJsonValue& v : transaction.value("sub_orders").toArray())
        if (v.toObject().value("branch_id").toInteger() == branchId)
            return true;
    return false;
}

// The client order ids taken by POST /orders, with the transaction each became.
QJsonObject takenByOrders(DemoBackOffice& demo)
{
    return area(demo).value("by_client").toObject();
}

QJsonObject takenBySync(DemoBackOffice& demo)
{
    return demo.state(kSyncArea).value("orders").toObject();
}

void bump(DemoBackOffice& demo, const QString& key)
{
    area(demo).insert(key, area(demo).value(key).toInt() + 1);
}

// The unit price of a line as the catalogue sets it, for a line that came without one: the sales
// unit's price (or the product's times the unit's factor), else the best wholesale tier reached.
double cataloguePrice(const QJsonObject& product, const QJsonObject& item)
{
    const double base = product.value("price").toDouble();
    if (item.value("product_unit_id").isDouble()) {
        for (const QJsonValue& u : product.value("units").toArray()) {
            const QJsonObject unit = u.toObject();
            if (unit.value("id").toInteger() != item.value("product_unit_id").toInteger())
                continue;
            return unit.value("price").isDouble() ? unit.value("price").toDouble()
                                                  : base * unit.value("conversion_factor").toDouble(1);
        }
    }
    double price = base;
    double reached = 0;
    for (const QJsonValue& t : product.value("wholesale_prices").toArray()) {
        const QJsonObject tier = t.toObject();
        const double min = tier.value("min_quantity").toDouble();
        if (item.value("quantity").toDouble() >= min && min > reached) {
            reached = min;
            price = tier.value("price").toDouble();
        }
    }
    return price;
}

int nextNumber(DemoBackOffice& demo, const QString& counter)
{
    const int n = area(demo).value(counter).toInt(1);
    area(demo).insert(counter, n + 1);
    return n;
}

// The table a dine-in sale names, as the kitchen card shows it (null without one).
QJsonValue tableOf(DemoBackOffice& demo, const QJsonValue& tableId)
{
    if (!tableId.isDouble())
        return QJsonValue();
    for (const QJsonValue& t : demo_data::tables(demo))
        if (t.toObject().value("id").toInteger() == tableId.toInteger())
            return QJsonObject{{"id", tableId}, {"name", t.toObject().value("name")},
                               {"branch_id", t.toObject().value("branch_id")}};
    return QJsonValue();
}

// A sale's status and its sub-orders' (the kitchen's badge reads them there). A void stays void.
void setStatus(QJsonObject& transaction, const QString& status)
{
    if (transaction.value("status").toString() == QLatin1String("void"))
        return;
    transaction.insert("status", status);
    QJsonArray orders = transaction.value("sub_orders").toArray();
    for (qsizetype i = 0; i < orders.size(); ++i) {
        QJsonObject order = orders.at(i).toObject();
        order.insert("status", status);
        order.insert("payments", transaction.value("payments"));
        orders.replace(i, order);
    }
    transaction.insert("sub_orders", orders);
}

bool isDepositMethod(DemoBackOffice& demo, const QJsonValue& methodId)
{
    for (const QJsonValue& m : demo_data::paymentMethods(demo))
        if (m.toObject().value("id").toInteger() == methodId.toInteger())
            return m.toObject().value("type").toString() == QLatin1String("deposit");
    return false;
}

// What the customer has paid of a sale: its money rows and the deposit actually taken (a row of
// the deposit method counts as what the deposit gave, not as its amount).
double paidSoFar(DemoBackOffice& demo, const QJsonObject& transaction)
{
    double paid = transaction.value("booked").toObject().value("deposit").toDouble();
    for (const QJsonValue& p : transaction.value("payments").toArray())
        if (!isDepositMethod(demo, p.toObject().value("payment_method_id")))
            paid += p.toObject().value("amount").toDouble();
    return paid;
}

// Paid once the payments cover the total (whole rupiah: amounts are sums of binary fractions),
// pending until then; never at the first row of a split.
void settle(DemoBackOffice& demo, QJsonObject& transaction)
{
    setStatus(transaction, paidSoFar(demo, transaction) + 0.5 >= transaction.value("total_amount").toDouble()
                               ? QStringLiteral("paid")
                               : QStringLiteral("pending"));
}

// A paid sale earns its customer the store's points: one per `membership_point_rate` rupiah of its
// total, whole points, once.
void bookPaid(DemoBackOffice& demo, QJsonObject& transaction)
{
    QJsonObject booked = transaction.value("booked").toObject();
    if (booked.isEmpty() || booked.contains("points") || booked.value("reversed").toBool()
        || transaction.value("status").toString() != QLatin1String("paid"))
        return;
    const QJsonObject store = demo.store();
    const double rate = store.value("membership_point_rate").toDouble();
    double earned = 0;
    if (store.value("is_membership_enabled").toBool() && rate > 0 && booked.value("customer_id").isDouble()) {
        const QString id = transaction.value("transaction_id").toString();
        earned = demo_data::movePoints(demo, booked.value("customer_id").toInteger(), QStringLiteral("earn"),
                                       std::floor((transaction.value("total_amount").toDouble() + 0.005) / rate),
                                       QStringLiteral("Transaksi ") + id, booked.value("order_id").toInteger());
    }
    booked.insert("points", earned);
    transaction.insert("booked", booked);
}

void putTransaction(DemoBackOffice& demo, QJsonObject transaction)
{
    bookPaid(demo, transaction);
    QJsonObject all = transactions(demo);
    const QString id = transaction.value("transaction_id").toString();
    const QJsonObject before = all.value(id).toObject();
    all.insert(id, transaction);
    area(demo).insert("transactions", all);
    demo_kitchen::announceChanges(demo, before, transaction);
    demo.postSaleEntries(transaction);
}

// One line of a sale as booked: the product it sells, its unit price and its quantity in the
// product's base units (for the stock).
struct SaleLine {
    QJsonObject in;
    QJsonObject product;
    double price = 0;
    double quantity = 0;
    double baseQuantity = 0;
    // The branch that sells it: the cashier's, or in a food court the tenant whose product it is.
    qint64 tenant = 0;
};

// A sale's figures as the till settled them: each line at the price it carries (a catalogue price
// only for a line sent without one, as the online checkout sends all but open prices), and the
// discounts, taxes, fee and rounding it carries; those it does not carry as the branch works them
// out. Whatever does not add up is refused, with its reason.
struct SaleFigures {
    QList<SaleLine> lines;
    double subtotal = 0;
    double membership = 0;
    double promotion = 0;
    double ppn = 0;
    double pb1 = 0;
    double fee = 0;
    double rounding = 0;
    double total = 0;
    QString error;
};

SaleFigures figuresOf(DemoBackOffice& demo, const QJsonObject& body, qint64 branchId)
{
    SaleFigures f;
    // A food court's tenants share the store's taxes and fee; each sells its own products.
    const bool foodCourt = demo.store().value("system_type").toString() == QLatin1String("food_court");
    const QJsonValue items = body.value("items");
    if (!items.isArray() || items.toArray().isEmpty()) {
        f.error = QStringLiteral("items are required");
        return f;
    }
    for (const QJsonValue& v : items.toArray()) {
        SaleLine line;
        line.in = v.toObject();
        line.product = demo_data::product(demo, line.in.value("product_id").toInteger());
        if (!line.in.value("product_id").isDouble() || line.product.isEmpty()) {
            f.error = QStringLiteral("Product not found");
            return f;
        }
        line.quantity = line.in.value("quantity").toDouble();
        if (!line.in.value("quantity").isDouble() || !(line.quantity > 0)) {
            f.error = QStringLiteral("Quantity must be greater than 0");
            return f;
        }
        double factor = 1;
        if (line.in.value("product_unit_id").isDouble()) {
            bool known = false;
            for (const QJsonValue& u : line.product.value("units").toArray()) {
                if (u.toObject().value("id").toInteger() == line.in.value("product_unit_id").toInteger()) {
                    known = true;
                    factor = u.toObject().value("conversion_factor").toDouble(1);
                }
            }
            if (!known) {
                f.error = QStringLiteral("Product unit not found");
                return f;
            }
        }
        line.baseQuantity = line.quantity * factor;
        line.tenant = foodCourt && line.product.value("branch_id").toInteger() > 0 ? line.product.value("branch_id").toInteger()
                                                                                  : branchId;
        line.price = line.in.value("price").isDouble() ? line.in.value("price").toDouble() : cataloguePrice(line.product, line.in);
        if (line.price < 0) {
            f.error = QStringLiteral("Price must not be negative");
            return f;
        }
        f.subtotal += line.price * line.quantity;
        f.lines.append(line);
    }
    // A serial is one item sold once, a batch gives what it holds: never taken twice, never below zero.
    QSet<QString> serials;
    QHash<QString, double> fromBatch;
    for (const SaleLine& line : std::as_const(f.lines)) {
        const qint64 productId = line.product.value("id").toInteger();
        const QString serial = line.in.value("serial_number").toString();
        const QString batch = line.in.value("batch_number").toString();
        if (!serial.isEmpty()) {
            const QString key = QString::number(productId) + QLatin1Char('\n') + serial;
            if (serials.contains(key) || !demo_data::serialInStock(demo, line.tenant, productId, serial)) {
                f.error = QStringLiteral("Serial number %1 is not available").arg(serial);
                return f;
            }
            serials.insert(key);
        } else if (!batch.isEmpty()) {
            const QString key = QString::number(productId) + QLatin1Char('\n') + batch;
            fromBatch[key] += line.baseQuantity;
            if (fromBatch.value(key) > demo_data::batchHeld(demo, line.tenant, productId, batch) + 1e-9) {
                f.error = QStringLiteral("Insufficient stock in batch %1").arg(batch);
                return f;
            }
        }
    }
    // Taken as sent; where not sent, as the till works them out: the member's level discount off
    // the subtotal, rates of what is left, a flat service fee.
    const auto sent = [&body](const char* key, double otherwise) {
        const QJsonValue v = body.value(QLatin1String(key));
        return v.isDouble() ? v.toDouble() : otherwise;
    };
    const QJsonObject branch = foodCourt ? demo.store() : demo.branchById(branchId);
    const bool member = demo.store().value("is_membership_enabled").toBool() && body.value("customer_id").isDouble();
    f.membership = sent("membership_discount",
                        member ? demo_data::membershipDiscountPercent(demo, body.value("customer_id").toInteger()) / 100 * f.subtotal : 0);
    const double base = f.subtotal - f.membership;
    f.promotion = sent("promotion_discount", 0);
    f.ppn = sent("tax_ppn", branch.value("is_ppn_enabled").toBool() ? base * branch.value("tax_ppn").toDouble() / 100 : 0);
    f.pb1 = sent("tax_pb1", branch.value("is_pb1_enabled").toBool() ? base * branch.value("tax_pb1").toDouble() / 100 : 0);
    f.fee = sent("service_fee", branch.value("is_service_fee_enabled").toBool() ? branch.value("service_fee").toDouble() : 0);
    f.rounding = sent("rounding_adjustment", 0);
    constexpr double kCent = 0.01;
    if (f.membership < 0 || f.promotion < 0 || f.ppn < 0 || f.pb1 < 0 || f.fee < 0) {
        f.error = QStringLiteral("Discounts, taxes and fees must not be negative");
        return f;
    }
    if (f.membership > f.subtotal + kCent || f.promotion > base + kCent) {
        f.error = QStringLiteral("Discount exceeds the subtotal");
        return f;
    }
    // Cash is rounded down to whole hundreds: never up, never by a hundred or more.
    if (f.rounding > kCent || f.rounding <= -100) {
        f.error = QStringLiteral("Rounding adjustment out of range");
        return f;
    }
    f.total = std::max(0.0, base - f.promotion + f.ppn + f.pb1 + f.fee) + f.rounding;
    if (body.value("total_amount").isDouble()) {
        if (std::abs(body.value("total_amount").toDouble() - f.total) > kCent) {
            f.error = QStringLiteral("Order total does not add up");
            return f;
        }
        f.total = body.value("total_amount").toDouble();
    }
    return f;
}

// A sale as the back office keeps it: one sub-order per branch that sells in it (the cashier's,
// or in a food court each tenant's) with the lines, prices and figures it was sold at (a tenant's
// share of the discounts, taxes, fee and rounding in proportion to its lines), and the payments
// with their methods.
QJsonObject buildSale(DemoBackOffice& demo, const QJsonObject& body, const SaleFigures& f, int branchId, int accountId,
                      const QString& createdAt)
{
    const int number = nextNumber(demo, "next");
    // Eight characters: tickets, the kitchen and the board show the first eight, so each sale reads apart.
    const QString id = QStringLiteral("TRX%1").arg(number, 5, 10, QLatin1Char('0'));
    QList<qint64> tenants;
    for (const SaleLine& in : f.lines)
        if (!tenants.contains(in.tenant))
            tenants.append(in.tenant);
    if (tenants.isEmpty())
        tenants.append(branchId);
    QList<int> orderIds;
    for (qsizetype i = 0; i < tenants.size(); ++i)
        orderIds.append(nextNumber(demo, "next_order"));
    QHash<qint64, QJsonArray> itemsOf;
    QHash<qint64, double> subtotalOf;
    for (const SaleLine& in : f.lines) {
        QJsonObject line{{"id", nextNumber(demo, "next_line")},
                         {"order_id", orderIds.at(tenants.indexOf(in.tenant))},
                         {"product_id", in.in.value("product_id")},
                         {"quantity", in.quantity},
                         {"price", in.price},
                         {"note", in.in.value("note").isString() ? in.in.value("note") : QJsonValue()},
                         {"product_unit_id", in.in.value("product_unit_id").isDouble() ? in.in.value("product_unit_id") : QJsonValue()},
                         {"serial_number", in.in.value("serial_number").isString() ? in.in.value("serial_number") : QJsonValue()},
                         {"batch_number", in.in.value("batch_number").isString() ? in.in.value("batch_number") : QJsonValue()}};
        QJsonObject brief = in.product;
        brief.remove("category");
        brief.remove("branch");
        line.insert("product", brief);
        itemsOf[in.tenant].append(line);
        subtotalOf[in.tenant] += in.price * in.quantity;
    }
    const QJsonArray methods = demo_data::paymentMethods(demo);
    QJsonArray payments;
    for (const QJsonValue& v : body.value("payments").toArray()) {
        QJsonObject payment = v.toObject();
        payment.insert("id", nextNumber(demo, "next_payment"));
        payment.insert("order_id", orderIds.first());
        payment.insert("transaction_id", id);
        payment.insert("paid_at", createdAt);
        for (const QJsonValue& m : methods)
            if (m.toObject().value("id").toInteger() == payment.value("payment_method_id").toInteger())
                payment.insert("payment_method", m);
        payments.append(payment);
    }
    const QString status = QStringLiteral("pending");  // settled once booked
    // Each figure shared in proportion to the tenants' lines, the last taking what is left so the
    // sub-orders add up to the sale.
    double leftMembership = f.membership, leftPromotion = f.promotion, leftPpn = f.ppn, leftPb1 = f.pb1, leftFee = f.fee,
           leftRounding = f.rounding, leftTotal = f.total;
    const auto share = [](double& left, double whole, double fraction, bool last) {
        const double part = last ? left : std::round(whole * fraction * 100) / 100;
        left -= part;
        return part;
    };
    QJsonArray orders;
    for (qsizetype t = 0; t < tenants.size(); ++t) {
        const qint64 tenant = tenants.at(t);
        const bool last = t == tenants.size() - 1;
        const double fraction = f.subtotal > 0 ? subtotalOf.value(tenant) / f.subtotal : (last ? 1.0 : 0.0);
        const QJsonObject branch = demo.branchById(tenant);
        QJsonObject order{{"id", orderIds.at(t)},
                          {"branch_id", tenant},
                          {"transaction_id", id},
                          {"subtotal", subtotalOf.value(tenant)},
                          {"tax_ppn", share(leftPpn, f.ppn, fraction, last)},
                          {"tax_pb1", share(leftPb1, f.pb1, fraction, last)},
                          {"service_fee", share(leftFee, f.fee, fraction, last)},
                          {"membership_discount", share(leftMembership, f.membership, fraction, last)},
                          {"promotion_discount", share(leftPromotion, f.promotion, fraction, last)},
                          {"rounding_adjustment", share(leftRounding, f.rounding, fraction, last)},
                          {"total_amount", share(leftTotal, f.total, fraction, last)},
                          {"status", status},
                          {"order_type", body.value("order_type").toString(QStringLiteral("take_away"))},
                          {"table_id", body.value("table_id").isDouble() ? body.value("table_id") : QJsonValue()},
                          {"table", tableOf(demo, body.value("table_id"))},
                          {"customer_id", body.value("customer_id").isDouble() ? body.value("customer_id") : QJsonValue()},
                          {"kitchen_status", "pending"},
                          {"created_at", createdAt},
                          {"items", itemsOf.value(tenant)},
                          {"payments", t == 0 ? payments : QJsonArray()}};
        if (!branch.isEmpty())
            order.insert("branch", branch);
        orders.append(order);
    }
    return QJsonObject{{"transaction_id", id},
                       {"created_at", createdAt},
                       {"status", status},
                       {"order_type", orders.first().toObject().value("order_type")},
                       {"total_amount", f.total},
                       {"payments", payments},
                       {"sub_orders", orders},
                       {"branch_id", branchId},
                       {"cashier_id", accountId},
                       {"client_order_id", body.value("client_order_id")},
                       {"request", body}};
}

// What a sale's payment rows of a method of type "deposit" take from the customer's balance.
double depositRowsOf(DemoBackOffice& demo, const QJsonObject& body)
{
    double sum = 0;
    for (const QJsonValue& v : body.value("payments").toArray())
        if (isDepositMethod(demo, v.toObject().value("payment_method_id")))
            sum += v.toObject().value("amount").toDouble();
    return sum;
}

// Books what a sale moves (once: a sale is built once per client order id): its stock in base
// units out of the branch, its serials sold and its batches lowered, the deposit it uses, its
// promotion counted; then it is paid when its payments cover it. What was moved is kept with the
// sale, for a void to give back.
QJsonObject bookSale(DemoBackOffice& demo, QJsonObject transaction, const QJsonObject& body, const SaleFigures& f)
{
    const qint64 branchId = transaction.value("branch_id").toInteger();
    const QString id = transaction.value("transaction_id").toString();
    QJsonArray stock;
    QJsonArray tracking;
    for (const SaleLine& line : f.lines) {
        const qint64 productId = line.product.value("id").toInteger();
        // Out of the stock of the branch that sells it (a food court's tenant).
        const qint64 from = line.tenant > 0 ? line.tenant : branchId;
        if (from > 0 && line.product.value("track_stock").toBool(true)) {
            demo_stock::move(demo, from, productId, -line.baseQuantity);
            stock.append(QJsonObject{{"product_id", productId}, {"quantity", line.baseQuantity}, {"branch_id", from}});
        }
        const demo_data::TrackingTaken taken =
            demo_data::takeTracking(demo, from, productId, line.in.value("serial_number").toString(),
                                    line.in.value("batch_number").toString(), line.baseQuantity);
        if (taken.id != 0)
            tracking.append(QJsonObject{{"id", taken.id}, {"quantity", taken.quantity}});
    }
    const QJsonValue customer = body.value("customer_id").isDouble() ? body.value("customer_id") : QJsonValue();
    double deposit = 0;
    // A row paid by the deposit method is the customer's balance too.
    if (const double rows = depositRowsOf(demo, body); rows > 0 && customer.isDouble())
        deposit += demo_data::takeDeposit(demo, customer.toInteger(), rows, id);
    if (body.value("use_balance").toBool() && customer.isDouble())
        deposit += demo_data::takeDeposit(demo, customer.toInteger(), body.value("balance_amount").toDouble(), id);
    if (body.value("promotion_id").isDouble())
        demo_data::countPromotionUse(demo, body.value("promotion_id").toInteger());
    transaction.insert("booked", QJsonObject{{"branch_id", branchId},
                                             {"order_id", transaction.value("sub_orders").toArray().first().toObject().value("id")},
                                             {"customer_id", customer},
                                             {"stock", stock},
                                             {"tracking", tracking},
                                             {"deposit", deposit}});
    settle(demo, transaction);
    return transaction;
}

QJsonObject storeSale(DemoBackOffice& demo, const QJsonObject& body, const SaleFigures& f, int branchId, int accountId)
{
    const QJsonObject transaction = bookSale(
        demo, buildSale(demo, body, f, branchId, accountId, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
        body, f);
    const QString id = transaction.value("transaction_id").toString();
    putTransaction(demo, transaction);
    const QString client = body.value("client_order_id").toString();
    if (!client.isEmpty()) {
        QJsonObject taken = takenByOrders(demo);
        taken.insert(client, id);
        area(demo).insert("by_client", taken);
        // Known to the upload as well, so a later POST /sync of the same sale is dropped there.
        QJsonObject& sync = demo.state(kSyncArea);
        QJsonObject synced = sync.value("orders").toObject();
        if (!synced.contains(client)) {
            QJsonObject marker = body;
            marker.insert("taken_by", "orders");
            marker.insert("transaction_id", id);
            synced.insert(client, marker);
            sync.insert("orders", synced);
        }
        QJsonObject counts = area(demo).value("arrivals").toObject();
        counts.insert(client, counts.value(client).toInt() + 1);
        area(demo).insert("arrivals", counts);
    }
    return transaction;
}

QJsonObject answerOf(const QJsonObject& transaction)
{
    return QJsonObject{{"message", "Order created"},
                       {"transaction_id", transaction.value("transaction_id")},
                       {"status", transaction.value("status")}};
}

} // namespace

namespace demo_checkout {

void setOrderFailure(DemoBackOffice& demo, const QString& mode)
{
    area(demo).insert("failure", mode);
}

void holdOrderAnswers(DemoBackOffice& demo, bool hold)
{
    area(demo).insert("hold_answers", hold);
}

void addTransaction(DemoBackOffice& demo, const QJsonObject& transaction)
{
    putTransaction(demo, transaction);
}

QJsonObject transaction(DemoBackOffice& demo, const QString& transactionId)
{
    return transactions(demo).value(transactionId).toObject();
}

QJsonArray listTransactions(DemoBackOffice& demo, const RecordedRequest& request)
{
    const QString search = request.queryValue("search");
    const QString status = request.queryValue("status");
    const QString branch = request.queryValue("branch_id");
    // Dates as the till writes them (local, without a zone) or with one; whole range or none.
    const QDateTime from = QDateTime::fromString(request.queryValue("start_date"), Qt::ISODateWithMs);
    const QDateTime to = QDateTime::fromString(request.queryValue("end_date"), Qt::ISODateWithMs);
    QJsonArray out;
    const QJsonObject all = transactions(demo);
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!status.isEmpty() && it.value().toObject().value("status").toString() != status)
            continue;
        if (!branch.isEmpty() && !ofBranch(it.value().toObject(), branch.toLongLong()))
            continue;
        if (from.isValid() && to.isValid()) {
            const QDateTime at = QDateTime::fromString(it.value().toObject().value("created_at").toString(), Qt::ISODateWithMs);
            if (at.isValid() && (at < from || at > to))
                continue;
        }
        if (search.isEmpty() || it.key() == search) {
            QJsonObject t = it.value().toObject();
            t.remove("request");
            t.remove("booked");
            t.remove("branch_id");
            t.remove("cashier_id");
            out.prepend(t);
        }
    }
    // A page of "limit" when one is asked for (the history's load-more), the first page by default.
    const int limit = request.queryValue("limit").toInt();
    if (limit > 0) {
        const int page = std::max(1, request.queryValue("page").toInt());
        QJsonArray slice;
        for (qsizetype i = qsizetype(page - 1) * limit; i < out.size() && i < qsizetype(page) * limit; ++i)
            slice.append(out.at(i));
        return slice;
    }
    return out;
}

QJsonArray invoices(DemoBackOffice& demo)
{
    return area(demo).value("invoices").toArray();
}

bool markInvoicePaid(DemoBackOffice& demo, const QString& invoiceId)
{
    QJsonArray list = invoices(demo);
    // "latest" or an order's transaction id name the newest open invoice of that kind.
    qsizetype at = -1;
    for (qsizetype i = list.size() - 1; i >= 0 && at < 0; --i) {
        const QJsonObject invoice = list.at(i).toObject();
        if (invoice.value("id").toString() == invoiceId)
            at = i;
        else if ((invoiceId == QLatin1String("latest") || invoice.value("external_id").toString() == invoiceId)
                 && invoice.value("status").toString() == QLatin1String("PENDING"))
            at = i;
    }
    if (at < 0)
        return false;
    QJsonObject invoice = list.at(at).toObject();
    if (invoice.value("status").toString() == QLatin1String("PAID"))
        return true;
    // An expired invoice's page takes no payment.
    if (invoice.value("status").toString() != QLatin1String("PENDING"))
        return false;
    QJsonObject order = transaction(demo, invoice.value("external_id").toString());
    // An order paid another way (or void) takes no second payment: its invoice expires instead.
    if (!order.isEmpty() && order.value("status").toString() != QLatin1String("pending")) {
        invoice.insert("status", "EXPIRED");
        list.replace(at, invoice);
        area(demo).insert("invoices", list);
        return false;
    }
    invoice.insert("status", "PAID");
    list.replace(at, invoice);
    area(demo).insert("invoices", list);
    if (order.isEmpty())
        return true;
    QJsonValue method;
    for (const QJsonValue& m : demo_data::paymentMethods(demo))
        if (m.toObject().value("type").toString() == QLatin1String("digital") && !method.isObject())
            method = m;
    QJsonArray payments = order.value("payments").toArray();
    payments.append(QJsonObject{{"id", nextNumber(demo, "next_payment")},
                                {"payment_method_id", method.isObject() ? method.toObject().value("id") : QJsonValue()},
                                {"payment_method", method.isObject() ? method : QJsonValue()},
                                {"amount", invoice.value("amount")},
                                {"invoice_id", invoice.value("id")},
                                {"paid_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    order.insert("payments", payments);
    // The invoice was the part still owed: paid once no other invoice of the order is open.
    bool open = false;
    for (const QJsonValue& v : list)
        open = open || (v.toObject().value("external_id") == invoice.value("external_id")
                        && v.toObject().value("status").toString() == QLatin1String("PENDING"));
    if (open)
        setStatus(order, QStringLiteral("pending"));
    else
        settle(demo, order);
    putTransaction(demo, order);
    return true;
}

int expireOpenInvoices(DemoBackOffice& demo, const QString& transactionId)
{
    QJsonArray list = invoices(demo);
    int expired = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject invoice = list.at(i).toObject();
        if (invoice.value("external_id").toString() != transactionId
            || invoice.value("status").toString() != QLatin1String("PENDING"))
            continue;
        invoice.insert("status", "EXPIRED");
        list.replace(i, invoice);
        ++expired;
    }
    area(demo).insert("invoices", list);
    return expired;
}

QString saleProblem(DemoBackOffice& demo, const QJsonObject& order, int branchId)
{
    return figuresOf(demo, order, branchId).error;
}

QString storeSyncedSale(DemoBackOffice& demo, const QJsonObject& order, int accountId, int branchId)
{
    QString createdAt = order.value("created_at").toString();
    if (!QDateTime::fromString(createdAt, Qt::ISODateWithMs).isValid())
        createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const SaleFigures f = figuresOf(demo, order, branchId);
    if (!f.error.isEmpty())
        return QString();
    const QJsonObject transaction = bookSale(demo, buildSale(demo, order, f, branchId, accountId, createdAt), order, f);
    putTransaction(demo, transaction);
    return transaction.value("transaction_id").toString();
}

void bookVoid(DemoBackOffice& demo, QJsonObject& transaction)
{
    QJsonObject booked = transaction.value("booked").toObject();
    if (booked.isEmpty() || booked.value("reversed").toBool())
        return;
    const QString id = transaction.value("transaction_id").toString();
    const qint64 branchId = booked.value("branch_id").toInteger();
    for (const QJsonValue& v : booked.value("stock").toArray())
        demo_stock::move(demo, v.toObject().value("branch_id").toInteger(branchId), v.toObject().value("product_id").toInteger(),
                         v.toObject().value("quantity").toDouble());
    for (const QJsonValue& v : booked.value("tracking").toArray())
        demo_data::returnTracking(demo, v.toObject().value("id").toInteger(), v.toObject().value("quantity").toDouble());
    const QJsonValue customer = booked.value("customer_id");
    if (customer.isDouble()) {
        demo_data::refundDeposit(demo, customer.toInteger(), booked.value("deposit").toDouble(), id);
        demo_data::movePoints(demo, customer.toInteger(), QStringLiteral("spend"), booked.value("points").toDouble(),
                              QStringLiteral("Void ") + id, booked.value("order_id").toInteger());
    }
    booked.insert("reversed", true);
    transaction.insert("booked", booked);
}

ShiftFigures shiftFigures(DemoBackOffice& demo, const QJsonObject& shift)
{
    ShiftFigures figures;
    figures.expectedCash = shift.value("start_cash").toDouble();
    if (shift.isEmpty())
        return figures;
    const QDateTime start = QDateTime::fromString(shift.value("start_time").toString(), Qt::ISODateWithMs);
    QList<qint64> cashMethods;
    for (const QJsonValue& m : demo_data::paymentMethods(demo))
        if (m.toObject().value("type").toString() == QLatin1String("cash"))
            cashMethods.append(m.toObject().value("id").toInteger());
    const QJsonObject all = transactions(demo);
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonObject t = it.value().toObject();
        if (t.value("status").toString() != QLatin1String("paid")
            || t.value("cashier_id").toInteger() != shift.value("user_id").toInteger())
            continue;
        // Whole seconds: a sale in the second the shift opened belongs to it.
        const QDateTime at = QDateTime::fromString(t.value("created_at").toString(), Qt::ISODateWithMs);
        if (start.isValid() && at.toSecsSinceEpoch() < start.toSecsSinceEpoch())
            continue;
        figures.sales += t.value("total_amount").toDouble();
        for (const QJsonValue& p : t.value("payments").toArray()) {
            const QJsonObject payment = p.toObject();
            if (!cashMethods.contains(payment.value("payment_method_id").toInteger()))
                continue;
            const double received = payment.value("cash_received").toDouble();
            figures.expectedCash += (received > 0 ? received : payment.value("amount").toDouble())
                                    - payment.value("change").toDouble();
        }
    }
    return figures;
}

QStringList heldClientOrderIds(DemoBackOffice& demo)
{
    QStringList ids = takenByOrders(demo).keys();
    for (const QString& id : takenBySync(demo).keys()) {
        if (!ids.contains(id))
            ids.append(id);
    }
    ids.sort();
    return ids;
}

int storedCount(DemoBackOffice& demo, const QString& clientOrderId)
{
    // POST /orders counts its arrivals; POST /sync stores an id at most once and only when
    // POST /orders had not taken it.
    const int byOrders = area(demo).value("arrivals").toObject().value(clientOrderId).toInt();
    const QJsonObject synced = takenBySync(demo);
    const bool bySync = synced.contains(clientOrderId)
                        && synced.value(clientOrderId).toObject().value("taken_by").toString() != QLatin1String("orders");
    return byOrders + (bySync ? 1 : 0);
}

int droppedRepeats(DemoBackOffice& demo)
{
    return area(demo).value("dropped_repeats").toInt();
}

} // namespace demo_checkout

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    // The back office decides at once; a held answer leaves only later (releaseHeld).
    const StandInServer::Handler takeOrder = [office](const RecordedRequest& request) {
        const auto account = office->accountFor(request);
        if (!account)
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonObject body = request.jsonObject();
        const QString mode = area(*office).value("failure").toString();
        if (mode == QLatin1String("503") || mode == QLatin1String("504"))
            return StandInAnswer::error(mode.toInt(), QStringLiteral("Service Unavailable"));
        if (mode == QLatin1String("422"))
            return StandInAnswer::error(422, QStringLiteral("Stok habis"));
        const QString client = body.value("client_order_id").toString();
        if (!client.isEmpty()) {
            QString known = takenByOrders(*office).value(client).toString();
            if (known.isEmpty() && takenBySync(*office).contains(client))
                known = takenBySync(*office).value(client).toObject().value("transaction_id").toString(QStringLiteral("synced"));
            if (!known.isEmpty()) {
                bump(*office, "dropped_repeats");
                QJsonObject answer{{"message", "Order already received"}, {"duplicate", true}};
                const QJsonObject stored = demo_checkout::transaction(*office, known);
                if (!stored.isEmpty()) {
                    answer.insert("transaction_id", stored.value("transaction_id"));
                    answer.insert("status", stored.value("status"));
                }
                return StandInAnswer{200, answer};
            }
        }
        const int branchId = account->branchId.value_or(0);
        const SaleFigures figures = figuresOf(*office, body, branchId);
        if (!figures.error.isEmpty())
            return StandInAnswer::error(400, figures.error);
        if (body.value("promotion_id").isDouble() && !demo_data::promotionUsable(*office, body.value("promotion_id").toInteger()))
            return StandInAnswer::error(400, QStringLiteral("Promo code usage limit reached"));
        const double fromDeposit = (body.value("use_balance").toBool() ? body.value("balance_amount").toDouble() : 0)
                                   + depositRowsOf(*office, body);
        if (fromDeposit > 0
            && (!body.value("customer_id").isDouble()
                || !demo_data::depositCovers(*office, body.value("customer_id").toInteger(), fromDeposit)))
            return StandInAnswer::error(400, QStringLiteral("Insufficient balance"));
        const QJsonObject stored = storeSale(*office, body, figures, branchId, account->id);
        // Stored, and the answer replaced on its way back (a gateway's 503 or 504, a 401 of a
        // session ended meanwhile).
        if (mode.startsWith(QLatin1String("stored_")))
            return StandInAnswer::error(mode.mid(7).toInt(), QStringLiteral("Service Unavailable"));
        return StandInAnswer{201, answerOf(stored)};
    };
    server->on("POST", "/api/orders", [office, takeOrder](const RecordedRequest& request) {
        StandInAnswer answer = takeOrder(request);
        if (area(*office).value("hold_answers").toBool())
            return StandInAnswer::held(answer);
        return answer;
    });

    server->on("POST", "/api/orders/{id}/pay", office->once([office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject order = demo_checkout::transaction(*office, request.param("id"));
        if (order.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Order not found"));
        if (order.value("status").toString() == QLatin1String("paid"))
            return StandInAnswer::error(400, QStringLiteral("Order already paid"));
        if (order.value("status").toString() == QLatin1String("void"))
            return StandInAnswer::error(400, QStringLiteral("Order has been voided"));
        const QJsonObject body = request.jsonObject();
        if (body.value("amount").toDouble() <= 0)
            return StandInAnswer::error(400, QStringLiteral("Amount must be greater than 0"));
        // The customer's deposit pays too: the balance used, or a row of the deposit method.
        QJsonObject booked = order.value("booked").toObject();
        const QJsonValue customer = body.value("customer_id").isDouble() ? body.value("customer_id") : booked.value("customer_id");
        const double fromDeposit = (body.value("use_balance").toBool() ? body.value("balance_amount").toDouble() : 0)
                                   + (isDepositMethod(*office, body.value("payment_method_id")) ? body.value("amount").toDouble() : 0);
        if (fromDeposit > 0 && (!customer.isDouble() || !demo_data::depositCovers(*office, customer.toInteger(), fromDeposit)))
            return StandInAnswer::error(400, QStringLiteral("Insufficient balance"));
        if (customer.isDouble()) {
            booked.insert("customer_id", customer);
            booked.insert("deposit", booked.value("deposit").toDouble()
                                         + demo_data::takeDeposit(*office, customer.toInteger(), fromDeposit,
                                                                  order.value("transaction_id").toString()));
            order.insert("booked", booked);
        }
        QJsonArray payments = order.value("payments").toArray();
        payments.append(QJsonObject{{"payment_method_id", body.value("payment_method_id")},
                                    {"amount", body.value("amount")},
                                    {"cash_received", body.value("cash_received")},
                                    {"change", body.value("change")}});
        order.insert("payments", payments);
        settle(*office, order);
        putTransaction(*office, order);
        return StandInAnswer{200, QJsonObject{{"message", "Payment successful"}, {"status", order.value("status")}}};
    }));

    server->on("POST", "/api/store/payment/xendit/invoices", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QJsonObject body = request.jsonObject();
        const QString external = body.value("external_id").toString();
        if (external.isEmpty())
            return StandInAnswer::error(400, QStringLiteral("external_id is required"));
        QJsonObject order = demo_checkout::transaction(*office, external);
        if (order.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Order not found"));
        // Paid once: an invoice would take the money again and reopen the sale.
        if (order.value("status").toString() == QLatin1String("paid"))
            return StandInAnswer::error(400, QStringLiteral("Order already paid"));
        if (order.value("status").toString() == QLatin1String("void"))
            return StandInAnswer::error(400, QStringLiteral("Order has been voided"));
        if (order.value("status").toString() == QLatin1String("cancelled"))
            return StandInAnswer::error(400, QStringLiteral("Order has been cancelled"));
        if (body.value("amount").toDouble() <= 0)
            return StandInAnswer::error(400, QStringLiteral("Amount must be greater than 0"));
        // The order waits for the gateway until the invoice is paid.
        setStatus(order, QStringLiteral("pending"));
        putTransaction(*office, order);
        QJsonArray list = demo_checkout::invoices(*office);
        const QString id = QStringLiteral("inv-%1").arg(list.size() + 1);
        const QJsonObject invoice{{"id", id},
                                  {"external_id", external},
                                  {"amount", body.value("amount")},
                                  {"payer_email", body.value("payer_email")},
                                  {"description", body.value("description")},
                                  {"status", "PENDING"},
                                  {"invoice_url", QStringLiteral("https://checkout.xendit.example/web/") + id}};
        list.append(invoice);
        area(*office).insert("invoices", list);
        return StandInAnswer{200, invoice};
    });

    // An order's invoices, as the gateway lists them by external id.
    server->on("GET", "/api/store/payment/xendit/invoices", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        const QString external = request.queryValue("external_id");
        QJsonArray out;
        for (const QJsonValue& v : demo_checkout::invoices(*office))
            if (external.isEmpty() || v.toObject().value("external_id").toString() == external)
                out.append(v);
        return StandInAnswer{200, out};
    });

    // An invoice no longer to be paid (the customer went, or the sale was paid another way). One
    // already paid stays paid.
    server->on("POST", "/api/store/payment/xendit/invoices/{id}/expire", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonArray list = demo_checkout::invoices(*office);
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject invoice = list.at(i).toObject();
            if (invoice.value("id").toString() != request.param("id"))
                continue;
            if (invoice.value("status").toString() == QLatin1String("PAID"))
                return StandInAnswer::error(400, QStringLiteral("Invoice already paid"));
            invoice.insert("status", "EXPIRED");
            list.replace(i, invoice);
            area(*office).insert("invoices", list);
            return StandInAnswer{200, invoice};
        }
        return StandInAnswer::error(404, QStringLiteral("Invoice not found"));
    });

    // An order left unpaid whose sale was settled another way: it is no longer an order to pay, and
    // its open invoices expire. A paid order cannot be cancelled (that is a void).
    server->on("POST", "/api/orders/{id}/cancel", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject order = demo_checkout::transaction(*office, request.param("id"));
        if (order.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Order not found"));
        const QString status = order.value("status").toString();
        if (status == QLatin1String("paid"))
            return StandInAnswer::error(400, QStringLiteral("Order already paid"));
        if (status == QLatin1String("void"))
            return StandInAnswer::error(400, QStringLiteral("Order has been voided"));
        if (status != QLatin1String("cancelled")) {
            demo_checkout::expireOpenInvoices(*office, order.value("transaction_id").toString());
            setStatus(order, QStringLiteral("cancelled"));
            // Not sold after all: what it took goes back.
            demo_checkout::bookVoid(*office, order);
            QJsonArray orders = order.value("sub_orders").toArray();
            for (qsizetype i = 0; i < orders.size(); ++i) {
                QJsonObject sub = orders.at(i).toObject();
                sub.insert("kitchen_status", "cancelled");
                orders.replace(i, sub);
            }
            order.insert("sub_orders", orders);
            putTransaction(*office, order);
        }
        return StandInAnswer{200, QJsonObject{{"message", "Order cancelled"}, {"status", "cancelled"}}};
    });

    // Demo-only: the customer paid an invoice at the gateway ("latest", an invoice id or the order's
    // transaction id). The till's status check then finds the order paid.
    const StandInServer::Handler pay = [office](const RecordedRequest& request) {
        if (!demo_checkout::markInvoicePaid(*office, request.param("id")))
            return StandInAnswer::error(404, QStringLiteral("Invoice not found"));
        return StandInAnswer{200, QJsonObject{{"message", "Invoice paid"}}};
    };
    server->on("POST", "/api/demo/invoices/{id}/pay", pay);
    server->on("POST", "/api/test/xendit/invoices/{id}/paid", pay);
});
