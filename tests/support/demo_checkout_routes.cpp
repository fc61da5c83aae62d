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
    all.insert(transaction.value("transaction_id").toString(), transaction);
    area(demo).insert("transactions", all);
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

QJsonObject storeSale(DemoBackOffice& demo, const QJsonObject& body, int branchId)
{
    const int number = area(demo).value("next").toInt(1);
    area(demo).insert("next", number + 1);
    const QString id = QStringLiteral("TRX-%1").arg(number, 5, 10, QLatin1Char('0'));
    const QJsonValue payments = body.value("payments");
    const bool paid = (payments.isArray() && !payments.toArray().isEmpty())
                      || (body.value("use_balance").toBool() && body.value("balance_amount").toDouble() > 0);
    double total = 0;
    for (const QJsonValue& p : payments.toArray())
        total += p.toObject().value("amount").toDouble();
    const QJsonObject transaction{{"transaction_id", id},
                                  {"created_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                  {"status", paid ? "paid" : "pending"},
                                  {"order_type", body.value("order_type")},
                                  {"total_amount", total},
                                  {"payments", payments.isArray() ? payments : QJsonValue(QJsonArray{})},
                                  {"sub_orders", QJsonArray{}},
                                  {"branch_id", branchId},
                                  {"client_order_id", body.value("client_order_id")},
                                  {"request", body}};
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
    QJsonArray out;
    const QJsonObject all = transactions(demo);
    for (auto it = all.begin(); it != all.end(); ++it) {
        if (!status.isEmpty() && it.value().toObject().value("status").toString() != status)
            continue;
        if (search.isEmpty() || it.key() == search) {
            QJsonObject t = it.value().toObject();
            t.remove("request");
            t.remove("branch_id");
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

void markInvoicePaid(DemoBackOffice& demo, const QString& invoiceId)
{
    QJsonArray list = invoices(demo);
    for (qsizetype i = 0; i < list.size(); ++i) {
        QJsonObject invoice = list.at(i).toObject();
        if (invoice.value("id").toString() != invoiceId)
            continue;
        invoice.insert("status", "PAID");
        list.replace(i, invoice);
        QJsonObject order = transaction(demo, invoice.value("external_id").toString());
        if (!order.isEmpty()) {
            order.insert("status", "paid");
            putTransaction(demo, order);
        }
    }
    area(demo).insert("invoices", list);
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

    server->on("POST", "/api/orders", [office](const RecordedRequest& request) {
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
                known = QStringLiteral("synced");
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
        const QJsonObject stored = storeSale(*office, body, account->branchId.value_or(0));
        if (mode == QLatin1String("stored_503"))
            return StandInAnswer::error(503, QStringLiteral("Service Unavailable"));
        return StandInAnswer{201, answerOf(stored)};
    });

    server->on("POST", "/api/orders/{id}/pay", [office](const RecordedRequest& request) {
        if (!office->accountFor(request))
            return StandInAnswer::error(401, QStringLiteral("Unauthorized"));
        QJsonObject order = demo_checkout::transaction(*office, request.param("id"));
        if (order.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Order not found"));
        if (order.value("status").toString() == QLatin1String("paid"))
            return StandInAnswer::error(400, QStringLiteral("Order already paid"));
        const QJsonObject body = request.jsonObject();
        QJsonArray payments = order.value("payments").toArray();
        payments.append(QJsonObject{{"payment_method_id", body.value("payment_method_id")},
                                    {"amount", body.value("amount")},
                                    {"cash_received", body.value("cash_received")},
                                    {"change", body.value("change")}});
        order.insert("payments", payments);
        order.insert("status", "paid");
        putTransaction(*office, order);
        return StandInAnswer{200, QJsonObject{{"message", "Payment successful"}}};
    });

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
        // The order waits for the gateway until the invoice is paid.
        order.insert("status", "pending");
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

    // Test hook: the customer paid the invoice at the gateway.
    server->on("POST", "/api/test/xendit/invoices/{id}/paid", [office](const RecordedRequest& request) {
        demo_checkout::markInvoicePaid(*office, request.param("id"));
        return StandInAnswer{200, QJsonObject{{"message", "Invoice paid"}}};
    });
});
