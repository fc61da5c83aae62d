// Demo back office: checkout. POST /orders keeps each sale once by its client order id (a repeat
// is dropped, counted, and answered with the stored transaction), POST /orders/{id}/pay pays an
// order, and gateway invoices are created for an order's transaction id; a test flips an invoice
// to paid, which pays its order.

#include <QDateTime>

#include <algorithm>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/demo_kitchen.h"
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

void putTransaction(DemoBackOffice& demo, const QJsonObject& transaction)
{
    QJsonObject all = transactions(demo);
    const QString id = transaction.value("transaction_id").toString();
    const QJsonObject before = all.value(id).toObject();
    all.insert(id, transaction);
    area(demo).insert("transactions", all);
    demo_kitchen::announceChanges(demo, before, transaction);
    demo.postSaleEntries(transaction);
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

// The unit price of a line as the catalogue sets it: an open price as sent, else the sales
// unit's price (or the product's times the unit's factor), else the best wholesale tier reached.
double unitPrice(const QJsonObject& product, const QJsonObject& item)
{
    if (product.value("product_type").toString() == QLatin1String("open_price") && item.value("price").isDouble())
        return item.value("price").toDouble();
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

// An order paid row by row is paid once the rows and the deposit used cover its total, never at
// the first row of a split.
void settleRows(QJsonObject& transaction)
{
    double paid = transaction.value("balance_used").toDouble();
    for (const QJsonValue& p : transaction.value("payments").toArray())
        paid += p.toObject().value("amount").toDouble();
    // Whole rupiah: amounts are sums of binary fractions.
    setStatus(transaction, paid + 0.5 >= transaction.value("total_amount").toDouble() ? QStringLiteral("paid")
                                                                                     : QStringLiteral("pending"));
}

// A sale as the back office keeps it: one sub-order of the cashier's branch with its priced
// lines, fees of that branch, and the payments with their methods.
QJsonObject buildSale(DemoBackOffice& demo, const QJsonObject& body, int branchId, int accountId,
                      const QString& createdAt)
{
    const int number = nextNumber(demo, "next");
    // Eight characters: tickets, the kitchen and the board show the first eight, so each sale reads apart.
    const QString id = QStringLiteral("TRX%1").arg(number, 5, 10, QLatin1Char('0'));
    const int orderId = nextNumber(demo, "next_order");
    QJsonArray items;
    double subtotal = 0;
    for (const QJsonValue& v : body.value("items").toArray()) {
        const QJsonObject in = v.toObject();
        const QJsonObject product = demo_data::product(demo, in.value("product_id").toInteger());
        const double price = product.isEmpty() ? in.value("price").toDouble() : unitPrice(product, in);
        const double quantity = in.value("quantity").toDouble();
        subtotal += price * quantity;
        QJsonObject line{{"id", nextNumber(demo, "next_line")},
                         {"order_id", orderId},
                         {"product_id", in.value("product_id")},
                         {"quantity", quantity},
                         {"price", price},
                         {"note", in.value("note").isString() ? in.value("note") : QJsonValue()},
                         {"product_unit_id", in.value("product_unit_id").isDouble() ? in.value("product_unit_id") : QJsonValue()},
                         {"serial_number", in.value("serial_number").isString() ? in.value("serial_number") : QJsonValue()},
                         {"batch_number", in.value("batch_number").isString() ? in.value("batch_number") : QJsonValue()}};
        if (!product.isEmpty()) {
            QJsonObject brief = product;
            brief.remove("category");
            brief.remove("branch");
            line.insert("product", brief);
        }
        items.append(line);
    }
    // The fees of the branch, as the till works them out: the member's level discount off the
    // subtotal, rates of what is left, a flat service fee, the promotion discount capped at what is left.
    const QJsonObject branch = demo.branchById(branchId);
    const bool member = demo.store().value("is_membership_enabled").toBool() && body.value("customer_id").isDouble();
    const double membership =
        member ? demo_data::membershipDiscountPercent(demo, body.value("customer_id").toInteger()) / 100 * subtotal : 0;
    const double base = subtotal - membership;
    const double promotion = std::min(std::max(0.0, body.value("promotion_discount").toDouble()), base);
    const double ppn = branch.value("is_ppn_enabled").toBool() ? base * branch.value("tax_ppn").toDouble() / 100 : 0;
    const double pb1 = branch.value("is_pb1_enabled").toBool() ? base * branch.value("tax_pb1").toDouble() / 100 : 0;
    const double fee = branch.value("is_service_fee_enabled").toBool() ? branch.value("service_fee").toDouble() : 0;
    const double rounding = body.value("rounding_adjustment").toDouble();
    const double total = std::max(0.0, base - promotion + ppn + pb1 + fee) + rounding;

    const QJsonArray methods = demo_data::paymentMethods(demo);
    QJsonArray payments;
    for (const QJsonValue& v : body.value("payments").toArray()) {
        QJsonObject payment = v.toObject();
        payment.insert("id", nextNumber(demo, "next_payment"));
        payment.insert("order_id", orderId);
        payment.insert("transaction_id", id);
        payment.insert("paid_at", createdAt);
        for (const QJsonValue& m : methods)
            if (m.toObject().value("id").toInteger() == payment.value("payment_method_id").toInteger())
                payment.insert("payment_method", m);
        payments.append(payment);
    }
    const QString status = QStringLiteral("pending");  // settled once stored, deposit taken
    QJsonObject order{{"id", orderId},
                      {"branch_id", branchId},
                      {"transaction_id", id},
                      {"subtotal", subtotal},
                      {"tax_ppn", ppn},
                      {"tax_pb1", pb1},
                      {"service_fee", fee},
                      {"membership_discount", membership},
                      {"promotion_discount", promotion},
                      {"rounding_adjustment", rounding},
                      {"total_amount", total},
                      {"status", status},
                      {"order_type", body.value("order_type").toString(QStringLiteral("take_away"))},
                      {"table_id", body.value("table_id").isDouble() ? body.value("table_id") : QJsonValue()},
                      {"table", tableOf(demo, body.value("table_id"))},
                      {"customer_id", body.value("customer_id").isDouble() ? body.value("customer_id") : QJsonValue()},
                      {"kitchen_status", "pending"},
                      {"created_at", createdAt},
                      {"items", items},
                      {"payments", payments}};
    if (!branch.isEmpty())
        order.insert("branch", branch);
    return QJsonObject{{"transaction_id", id},
                       {"created_at", createdAt},
                       {"status", status},
                       {"order_type", order.value("order_type")},
                       {"total_amount", total},
                       {"payments", payments},
                       {"sub_orders", QJsonArray{order}},
                       {"branch_id", branchId},
                       {"cashier_id", accountId},
                       {"client_order_id", body.value("client_order_id")},
                       {"request", body}};
}

// What a sale's payment rows of a method of type "deposit" take from the customer's balance.
double depositRowsOf(DemoBackOffice& demo, const QJsonObject& body)
{
    double sum = 0;
    for (const QJsonValue& v : body.value("payments").toArray()) {
        const QJsonObject row = v.toObject();
        for (const QJsonValue& m : demo_data::paymentMethods(demo))
            if (m.toObject().value("id").toInteger() == row.value("payment_method_id").toInteger()
                && m.toObject().value("type").toString() == QLatin1String("deposit"))
                sum += row.value("amount").toDouble();
    }
    return sum;
}

// Takes the deposit the sale uses and counts its promotion (once: a sale is built once per client
// order id).
QJsonObject takeDepositAndSettle(DemoBackOffice& demo, QJsonObject transaction, const QJsonObject& body)
{
    // A row paid by the deposit method is the customer's balance too.
    if (const double rows = depositRowsOf(demo, body); rows > 0 && body.value("customer_id").isDouble())
        demo_data::takeDeposit(demo, body.value("customer_id").toInteger(), rows, transaction.value("transaction_id").toString());
    if (body.value("promotion_id").isDouble())
        demo_data::countPromotionUse(demo, body.value("promotion_id").toInteger());
    if (body.value("use_balance").toBool() && body.value("customer_id").isDouble())
        transaction.insert("balance_used",
                           demo_data::takeDeposit(demo, body.value("customer_id").toInteger(),
                                                  body.value("balance_amount").toDouble(),
                                                  transaction.value("transaction_id").toString()));
    // Taken as the till settled it: paid with its rows or deposit; a gateway part still owed makes
    // it wait again when its invoice is opened.
    const bool paid = !transaction.value("payments").toArray().isEmpty() || transaction.value("balance_used").toDouble() > 0;
    setStatus(transaction, paid ? QStringLiteral("paid") : QStringLiteral("pending"));
    return transaction;
}

QJsonObject storeSale(DemoBackOffice& demo, const QJsonObject& body, int branchId, int accountId)
{
    const QJsonObject transaction = takeDepositAndSettle(
        demo, buildSale(demo, body, branchId, accountId, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
        body);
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
    invoice.insert("status", "PAID");
    list.replace(at, invoice);
    area(demo).insert("invoices", list);
    QJsonObject order = transaction(demo, invoice.value("external_id").toString());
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
    setStatus(order, open ? QStringLiteral("pending") : QStringLiteral("paid"));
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

QString storeSyncedSale(DemoBackOffice& demo, const QJsonObject& order, int accountId, int branchId)
{
    QString createdAt = order.value("created_at").toString();
    if (!QDateTime::fromString(createdAt, Qt::ISODateWithMs).isValid())
        createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QJsonObject transaction = takeDepositAndSettle(demo, buildSale(demo, order, branchId, accountId, createdAt), order);
    putTransaction(demo, transaction);
    return transaction.value("transaction_id").toString();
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
        if (mode == QLatin1String("503"))
            return StandInAnswer::error(503, QStringLiteral("Service Unavailable"));
        if (mode == QLatin1String("422"))
            return StandInAnswer::error(422, QStringLiteral("Stok habis"));
        if (!body.value("items").isArray() || body.value("items").toArray().isEmpty())
            return StandInAnswer::error(400, QStringLiteral("items are required"));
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
        if (body.value("promotion_id").isDouble() && !demo_data::promotionUsable(*office, body.value("promotion_id").toInteger()))
            return StandInAnswer::error(400, QStringLiteral("Promo code usage limit reached"));
        const double fromDeposit = (body.value("use_balance").toBool() ? body.value("balance_amount").toDouble() : 0)
                                   + depositRowsOf(*office, body);
        if (fromDeposit > 0
            && (!body.value("customer_id").isDouble()
                || !demo_data::depositCovers(*office, body.value("customer_id").toInteger(), fromDeposit)))
            return StandInAnswer::error(400, QStringLiteral("Insufficient balance"));
        const QJsonObject stored = storeSale(*office, body, account->branchId.value_or(0), account->id);
        if (mode == QLatin1String("stored_503"))
            return StandInAnswer::error(503, QStringLiteral("Service Unavailable"));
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
        QJsonArray payments = order.value("payments").toArray();
        payments.append(QJsonObject{{"payment_method_id", body.value("payment_method_id")},
                                    {"amount", body.value("amount")},
                                    {"cash_received", body.value("cash_received")},
                                    {"change", body.value("change")}});
        order.insert("payments", payments);
        settleRows(order);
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
