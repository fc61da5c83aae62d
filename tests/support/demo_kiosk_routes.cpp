// Demo back office: the self-order kiosk. Test hooks add a sample pending kiosk order for the
// cashier (dine-in at "Meja 2", two lines; none is there at start, so other lists stay as they
// were) and flip any order to paid, as a payment made at the gateway's page would.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include "support/demo_back_office.h"
#include "support/demo_checkout.h"
#include "support/stand_in_server.h"

namespace {

QJsonObject kioskLine(int id, int productId, const QString& name, double price, double quantity)
{
    const QJsonObject product{{"id", productId},       {"store_id", 1},      {"name", name},
                              {"sku", QString()},      {"price", price},     {"category_id", 1},
                              {"product_type", "finished_good"}, {"track_stock", false}};
    return QJsonObject{{"id", id},           {"product_id", productId}, {"product", product},
                       {"quantity", quantity}, {"price", price},          {"note", QJsonValue::Null},
                       {"product_unit_id", QJsonValue::Null}};
}

} // namespace

static const DemoBackOffice::Registration reg([](DemoBackOffice& demo) {
    StandInServer* server = demo.server();
    DemoBackOffice* office = &demo;

    // Test hook: a pending kiosk order waits for the cashier.
    server->on("POST", "/api/test/kiosk/sample-order", [office](const RecordedRequest&) {
        const QString created = QDateTime::currentDateTime().toString(Qt::ISODate);
        const int branchId = office->branch().value("id").toInt(1);
        demo_checkout::addTransaction(
            *office, QJsonObject{{"transaction_id", "KSK7F3A2B9C01"},
                              {"created_at", created},
                              {"status", "pending"},
                              {"order_type", "dine_in"},
                              {"total_amount", 55000},
                              {"payments", QJsonArray{}},
                              {"sub_orders", QJsonArray{QJsonObject{
                                                 {"id", 9001},
                                                 {"branch_id", branchId},
                                                 {"transaction_id", "KSK7F3A2B9C01"},
                                                 {"status", "pending"},
                                                 {"order_type", "dine_in"},
                                                 {"created_at", created},
                                                 {"table", QJsonObject{{"id", 2}, {"branch_id", branchId}, {"name", "Meja 2"}}},
                                                 {"items", QJsonArray{kioskLine(1, 1, "Nasi Goreng Spesial", 25000, 1),
                                                                      kioskLine(2, 3, "Es Teh Manis", 5000, 6)}}}}}});

        return StandInAnswer{201, QJsonObject{{"transaction_id", "KSK7F3A2B9C01"}}};
    });

    // Test hook: the order was paid elsewhere (the gateway's page, another till).
    server->on("POST", "/api/test/kiosk/orders/{id}/paid", [office](const RecordedRequest& request) {
        QJsonObject order = demo_checkout::transaction(*office, request.param("id"));
        if (order.isEmpty())
            return StandInAnswer::error(404, QStringLiteral("Order not found"));
        order.insert("status", "paid");
        demo_checkout::addTransaction(*office, order);
        return StandInAnswer{200, QJsonObject{{"message", "Order paid"}}};
    });
});
