// The demo back office keeps sales as a back office does: priced lines, offline uploads filed with
// the online sales, shift figures from the sales, the data of a till's pull, two branches.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/network/http_client.h"
#include "support/demo_back_office.h"
#include "support/demo_client.h"
#include "support/stand_in_server.h"

namespace {

using Answer = DemoAnswer;

class Office {
public:
    Office()
    {
        server.enableDemoData();
        started = server.start();
        client = std::make_unique<HttpClient>(HttpClient::jsonOptions(server.apiBaseUrl()));
    }

    Answer ask(const QString& method, const QString& path, const QString& token = {},
               std::optional<QJsonValue> body = std::nullopt, QUrlQuery query = {})
    {
        return demoRequest(*client, method, path, token, std::move(body), std::move(query));
    }

    QString signIn(const QString& user, const QString& password)
    {
        return ask("POST", "/auth/login", {}, QJsonObject{{"username", user}, {"password", password}})
            .object().value("token").toString();
    }

    // One transaction as the history lists it.
    QJsonObject transaction(const QString& token, const QString& id)
    {
        QUrlQuery query;
        query.addQueryItem("search", id);
        const QJsonArray list = ask("GET", "/orders", token, std::nullopt, query).array();
        return list.isEmpty() ? QJsonObject() : list.first().toObject();
    }

    StandInServer server;
    std::unique_ptr<HttpClient> client;
    bool started = false;
};

QJsonObject line(int productId, double quantity, const QJsonValue& unitId = QJsonValue())
{
    return QJsonObject{{"product_id", productId}, {"quantity", quantity}, {"product_unit_id", unitId},
                       {"serial_number", QJsonValue()}, {"batch_number", QJsonValue()}, {"note", QJsonValue()}};
}

QJsonObject cash(double amount, double received)
{
    return QJsonObject{{"payment_method_id", 1}, {"amount", amount}, {"cash_received", received},
                       {"change", received - amount}};
}

QJsonObject sale(const QJsonArray& items, const QJsonArray& payments, const QString& clientId)
{
    return QJsonObject{{"items", items},       {"order_type", "take_away"}, {"table_id", QJsonValue()},
                       {"customer_id", QJsonValue()}, {"payment_method_id", QJsonValue()},
                       {"payments", payments}, {"use_balance", false},      {"balance_amount", 0.0},
                       {"promotion_id", QJsonValue()}, {"promotion_discount", 0.0},
                       {"rounding_adjustment", 0.0}, {"client_order_id", clientId}};
}

QStringList names(const QJsonArray& rows, const char* key = "name")
{
    QStringList out;
    for (const QJsonValue& v : rows)
        out << v.toObject().value(QLatin1String(key)).toVariant().toString();
    return out;
}

} // namespace

class TestDemoSalesRoutes : public QObject {
    Q_OBJECT

private slots:
    // Lines priced from the catalogue: a wholesale tier reached, a sales unit, a plain line.
    void anOrderKeepsItsPricedLines()
    {
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn("kasir", "kasir123");
        const QJsonArray items{line(3, 12), line(4, 1, 1), line(1, 1.5)};
        const Answer created = office.ask("POST", "/orders", token,
                                          sale(items, QJsonArray{cash(181500, 200000)}, "c-lines"));
        QCOMPARE(created.status, 201);
        const QString id = created.object().value("transaction_id").toString();

        const QJsonObject t = office.transaction(token, id);
        QCOMPARE(t.value("status").toString(), QStringLiteral("paid"));
        const QJsonObject order = t.value("sub_orders").toArray().first().toObject();
        const QJsonArray lines = order.value("items").toArray();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0).toObject().value("price").toDouble(), 4500.0);   // tier from 10
        QCOMPARE(lines.at(1).toObject().value("price").toDouble(), 90000.0);  // the box of 24
        QCOMPARE(lines.at(2).toObject().value("product").toObject().value("name").toString(),
                 QStringLiteral("Nasi Goreng Spesial"));
        QCOMPARE(order.value("subtotal").toDouble(), 12 * 4500.0 + 90000.0 + 1.5 * 25000.0);
        QCOMPARE(t.value("total_amount").toDouble(), 181500.0);
        QCOMPARE(t.value("payments").toArray().first().toObject().value("payment_method").toObject().value("type").toString(),
                 QStringLiteral("cash"));

        // A kiosk order (no payments) waits unpaid with its lines and total.
        const Answer kiosk = office.ask("POST", "/orders", token, sale(QJsonArray{line(5, 2)}, QJsonArray{}, "c-kiosk"));
        const QJsonObject k = office.transaction(token, kiosk.object().value("transaction_id").toString());
        QCOMPARE(k.value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(k.value("total_amount").toDouble(), 36000.0);
        QCOMPARE(k.value("sub_orders").toArray().first().toObject().value("items").toArray().size(), 1);
    }

    // Tickets, kitchen cards and the status board show a sale's first eight characters: the tenth
    // and the eleventh sale must not read alike.
    void eachSaleReadsApartByItsShortNumber()
    {
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn("kasir", "kasir123");
        QSet<QString> shortNumbers;
        for (int i = 0; i < 12; ++i) {
            const Answer created = office.ask("POST", "/orders", token,
                                              sale(QJsonArray{line(5, 1)}, QJsonArray{}, QStringLiteral("c-short-%1").arg(i)));
            QCOMPARE(created.status, 201);
            shortNumbers.insert(created.object().value("transaction_id").toString().left(8));
        }
        QCOMPARE(shortNumbers.size(), 12);
    }

    // Offline sales join the online ones once per client order id, whichever path came first.
    void uploadedSalesJoinTheOrderList()
    {
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn("kasir", "kasir123");
        QCOMPARE(office.ask("POST", "/orders", token, sale(QJsonArray{line(2, 1)}, QJsonArray{cash(20000, 20000)}, "c-online")).status,
                 201);
        QJsonObject offline = sale(QJsonArray{line(5, 3)}, QJsonArray{cash(54000, 60000)}, "c-offline");
        offline.insert("created_at", "2026-03-01T02:03:04.000Z");
        QJsonObject repeat = sale(QJsonArray{line(2, 1)}, QJsonArray{cash(20000, 20000)}, "c-online");
        const QJsonObject upload{{"orders", QJsonArray{offline, repeat}}};
        QCOMPARE(office.ask("POST", "/sync", token, upload).object().value("synced").toInt(), 1);
        QCOMPARE(office.ask("POST", "/sync", token, upload).object().value("synced").toInt(), 0);  // sent again

        const QJsonArray all = office.ask("GET", "/orders", token).array();
        QCOMPARE(all.size(), 2);
        double total = 0;
        QJsonObject uploaded;
        for (const QJsonValue& v : all) {
            total += v.toObject().value("total_amount").toDouble();
            if (v.toObject().value("created_at").toString().startsWith("2026-03-01"))
                uploaded = v.toObject();
        }
        QCOMPARE(total, 74000.0);
        QCOMPARE(uploaded.value("sub_orders").toArray().first().toObject().value("items").toArray().size(), 1);
        // The online path now knows the uploaded sale too.
        const Answer again = office.ask("POST", "/orders", token, offline);
        QCOMPARE(again.object().value("duplicate").toBool(), true);
        QCOMPARE(again.object().value("transaction_id").toString(), uploaded.value("transaction_id").toString());
        QCOMPARE(office.ask("GET", "/dashboard", token).object().value("transaction_count").toInt(), 2);
    }

    // Expected cash = opening cash + cash taken − change, of this cashier's sales in the shift.
    void aShiftCountsItsCashSales()
    {
        Office office;
        QVERIFY(office.started);
        const QString kasir = office.signIn("kasir", "kasir123");
        const QString owner = office.signIn("owner", "owner123");
        // A sale before the shift and one by another user do not count.
        office.ask("POST", "/orders", owner, sale(QJsonArray{line(1, 1)}, QJsonArray{cash(25000, 25000)}, "c-owner"));
        QCOMPARE(office.ask("POST", "/shifts/start", kasir, QJsonObject{{"start_cash", 100000.5}, {"note", ""}}).status, 200);
        office.ask("POST", "/orders", kasir, sale(QJsonArray{line(1, 1)}, QJsonArray{cash(25000, 50000)}, "c-shift-1"));
        QJsonObject card = cash(18000, 0);
        card.insert("payment_method_id", 2);
        office.ask("POST", "/payment-methods", owner, QJsonObject{{"name", "QRIS"}, {"type", "qris"}});
        office.ask("POST", "/orders", kasir, sale(QJsonArray{line(5, 1)}, QJsonArray{card}, "c-shift-2"));

        const QJsonObject current = office.ask("GET", "/shifts/current", kasir).object();
        QCOMPARE(current.value("current_sales").toDouble(), 43000.0);
        QCOMPARE(current.value("expected_cash").toDouble(), 125000.5);
        const QJsonObject closed =
            office.ask("POST", "/shifts/end", kasir, QJsonObject{{"end_cash", 125000.5}, {"note", ""}}).object();
        QCOMPARE(closed.value("expected_cash").toDouble(), 125000.5);
        QCOMPARE(closed.value("difference").toDouble(), 0.0);
    }

    // The pull answers the store's data changed since the till's time; deletions as tombstones.
    void thePullAnswersTheDataAsItStands()
    {
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn("kasir", "kasir123");
        QUrlQuery query;
        query.addQueryItem("last_sync_time",
                           QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs));
        const QJsonObject full = office.ask("GET", "/sync", token, std::nullopt, query).object();
        QCOMPARE(names(full.value("products").toArray()).size(), 6);
        QCOMPARE(names(full.value("categories").toArray()), (QStringList{"Makanan", "Minuman"}));
        for (const QJsonValue& v : full.value("products").toArray()) {
            if (v.toObject().value("id").toInt() == 4)
                QCOMPARE(v.toObject().value("units").toArray().size(), 1);
            if (v.toObject().value("id").toInt() == 3)
                QCOMPARE(v.toObject().value("wholesale_prices").toArray().size(), 1);
        }
        QCOMPARE(full.value("inventory").toArray().size(), 6);
        QCOMPARE(full.value("serial_batch_trackings").toArray().size(), 2);
        QVERIFY(names(full.value("payment_methods").toArray()).contains("Cash"));
        QVERIFY(names(full.value("tables").toArray()).contains("Meja 1"));
        QVERIFY(!names(full.value("tables").toArray()).contains("Meja R1"));  // the restaurant's
        QVERIFY(names(full.value("customers").toArray()).contains("Budi Santoso"));

        // From now on only what changes: an edit and a deletion.
        QUrlQuery later;
        later.addQueryItem("last_sync_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        const QString owner = office.signIn("owner", "owner123");
        QJsonObject tea = full.value("products").toArray().at(2).toObject();
        tea.insert("price", 5500.0);
        QCOMPARE(office.ask("PUT", "/products/3", owner, tea).status, 200);
        QCOMPARE(office.ask("DELETE", "/products/2", owner).status, 200);
        const QJsonArray changed = office.ask("GET", "/sync", token, std::nullopt, later).object().value("products").toArray();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(0).toObject().value("price").toDouble(), 5500.0);
        QCOMPARE(changed.at(1).toObject().value("id").toInt(), 2);
        QVERIFY(!changed.at(1).toObject().value("deleted_at").toString().isEmpty());

        QUrlQuery bad;
        bad.addQueryItem("last_sync_time", "kemarin");
        QCOMPARE(office.ask("GET", "/sync", token, std::nullopt, bad).status, 400);
    }

    // The restaurant branch beside the shop; the staff list without the platform's administrator.
    void theRestaurantAndTheStaff()
    {
        Office office;
        QVERIFY(office.started);
        const QJsonObject resto =
            office.ask("POST", "/auth/login", {}, QJsonObject{{"username", "resto"}, {"password", "resto123"}}).object();
        const QJsonObject branch = resto.value("user").toObject().value("branch").toObject();
        QCOMPARE(branch.value("name").toString(), QStringLiteral("Resto Demo"));
        QVERIFY(branch.value("is_table_management_enabled").toBool());
        QVERIFY(branch.value("is_kitchen_display_enabled").toBool());
        const QString token = resto.value("token").toString();
        QCOMPARE(office.ask("GET", "/branches/2/tables", token).array().size(), 6);

        // PB1 10 % and the flat service fee of the restaurant.
        const Answer created = office.ask("POST", "/orders", token,
                                          sale(QJsonArray{line(1, 2)}, QJsonArray{cash(57000, 57000)}, "c-resto"));
        const QJsonObject order =
            office.transaction(token, created.object().value("transaction_id").toString()).value("sub_orders").toArray().first().toObject();
        QCOMPARE(order.value("tax_pb1").toDouble(), 5000.0);
        QCOMPARE(order.value("service_fee").toDouble(), 2000.0);
        QCOMPARE(order.value("total_amount").toDouble(), 57000.0);

        const QString owner = office.signIn("owner", "owner123");
        const QStringList staff = names(office.ask("GET", "/users", owner).array(), "username");
        QVERIFY(staff.contains("kasir"));
        QVERIFY(staff.contains("resto"));
        QVERIFY(!staff.contains("admin"));
        QCOMPARE(office.ask("GET", "/branches", owner).array().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDemoSalesRoutes)
#include "tst_demo_sales_routes.moc"
