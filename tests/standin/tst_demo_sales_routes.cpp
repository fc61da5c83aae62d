// The demo back office keeps sales as a back office does: priced lines, offline uploads filed with
// the online sales, shift figures from the sales, the data of a till's pull, two branches.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "support/demo_back_office.h"
#include "support/demo_office.h"

namespace {

using Answer = DemoAnswer;

using Office = DemoOffice;

QJsonObject cash(double amount, double received)
{
    return QJsonObject{{"payment_method_id", 1}, {"amount", amount}, {"cash_received", received},
                       {"change", received - amount}};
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
        const QJsonArray items{demoLine(3, 12), demoLine(4, 1, 1), demoLine(1, 1.5)};
        const Answer created = office.ask("POST", "/orders", token,
                                          demoSale(items, QJsonArray{cash(181500, 200000)}, "c-lines"));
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
        const Answer kiosk = office.ask("POST", "/orders", token, demoSale(QJsonArray{demoLine(5, 2)}, QJsonArray{}, "c-kiosk"));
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
                                              demoSale(QJsonArray{demoLine(5, 1)}, QJsonArray{}, QStringLiteral("c-short-%1").arg(i)));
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
        QCOMPARE(office.ask("POST", "/orders", token, demoSale(QJsonArray{demoLine(2, 1)}, QJsonArray{cash(20000, 20000)}, "c-online")).status,
                 201);
        QJsonObject offline = demoSale(QJsonArray{demoLine(5, 3)}, QJsonArray{cash(54000, 60000)}, "c-offline");
        offline.insert("created_at", "2026-03-01T02:03:04.000Z");
        QJsonObject repeat = demoSale(QJsonArray{demoLine(2, 1)}, QJsonArray{cash(20000, 20000)}, "c-online");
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
        // The owner's dashboard (a cashier reads none).
        QCOMPARE(office.ask("GET", "/dashboard", office.signIn("owner", "owner123")).object().value("transaction_count").toInt(), 2);
    }

    // Expected cash = opening cash + cash taken − change, of this cashier's sales in the shift.
    void aShiftCountsItsCashSales()
    {
        Office office;
        QVERIFY(office.started);
        const QString kasir = office.signIn("kasir", "kasir123");
        const QString owner = office.signIn("owner", "owner123");
        // A sale before the shift and one by another user do not count.
        office.ask("POST", "/orders", owner, demoSale(QJsonArray{demoLine(1, 1)}, QJsonArray{cash(25000, 25000)}, "c-owner"));
        QCOMPARE(office.ask("POST", "/shifts/start", kasir, QJsonObject{{"start_cash", 100000.5}, {"note", ""}}).status, 200);
        office.ask("POST", "/orders", kasir, demoSale(QJsonArray{demoLine(1, 1)}, QJsonArray{cash(25000, 50000)}, "c-shift-1"));
        // Method 2 is the demo's seeded QRIS: not cash.
        QJsonObject qris = cash(18000, 0);
        qris.insert("payment_method_id", 2);
        office.ask("POST", "/orders", kasir, demoSale(QJsonArray{demoLine(5, 1)}, QJsonArray{qris}, "c-shift-2"));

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
        // The demo's data was last changed two days before it started, as a real store's is: the
        // one-day window gives none of it, a new till's whole pull all of it.
        QUrlQuery day;
        day.addQueryItem("last_sync_time", QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs));
        QCOMPARE(office.ask("GET", "/sync", token, std::nullopt, day).object().value("products").toArray().size(), 0);
        QUrlQuery query;
        query.addQueryItem("last_sync_time", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toString(Qt::ISODateWithMs));
        const QJsonObject full = office.ask("GET", "/sync", token, std::nullopt, query).object();
        // Six to sell, three materials and the delivery service.
        QCOMPARE(names(full.value("products").toArray()).size(), 10);
        QCOMPARE(names(full.value("categories").toArray()), (QStringList{"Makanan", "Minuman"}));
        for (const QJsonValue& v : full.value("products").toArray()) {
            if (v.toObject().value("id").toInt() == 4)
                QCOMPARE(v.toObject().value("units").toArray().size(), 2);  // the box and the bottle
            if (v.toObject().value("id").toInt() == 3)
                QCOMPARE(v.toObject().value("wholesale_prices").toArray().size(), 1);
        }
        QCOMPARE(full.value("inventory").toArray().size(), 10);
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

    // A member's sale is kept at what the till charged (the level's discount off the subtotal), and
    // the deposit it used is taken once, whichever road the sale comes again by.
    void aMembersSaleIsKeptAtWhatWasCharged()
    {
        Office office;
        QVERIFY(office.started);
        QJsonObject store = office.server.demo()->store();
        store.insert("is_membership_enabled", true);
        office.server.demo()->setStore(store);
        const QString token = office.signIn("kasir", "kasir123");
        // Budi (Gold, 10 %) buys two plates at Rp 25.000: Rp 45.000, paid from his Rp 50.000 deposit.
        QJsonObject body = demoSale(QJsonArray{demoLine(1, 2)}, QJsonArray{}, "c-member");
        body.insert("customer_id", 1);
        body.insert("use_balance", true);
        body.insert("balance_amount", 45000.0);
        const Answer created = office.ask("POST", "/orders", token, body);
        QCOMPARE(created.status, 201);
        const QJsonObject t = office.transaction(token, created.object().value("transaction_id").toString());
        QCOMPARE(t.value("total_amount").toDouble(), 45000.0);
        QCOMPARE(t.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(t.value("sub_orders").toArray().first().toObject().value("membership_discount").toDouble(), 5000.0);

        const auto balance = [&] {
            for (const QJsonValue& c : office.ask("GET", "/sync", token).object().value("customers").toArray())
                if (c.toObject().value("id").toInt() == 1)
                    return c.toObject().value("balance").toDouble();
            return -1.0;
        };
        QCOMPARE(balance(), 5000.0);
        QCOMPARE(office.ask("POST", "/orders", token, body).status, 200);  // sent again after a lost answer
        QCOMPARE(office.ask("POST", "/sync", token, QJsonObject{{"orders", QJsonArray{body}}}).status, 200);
        QCOMPARE(balance(), 5000.0);
        // An offline sale with the deposit is taken once too; a new one asking for more than is left is refused.
        QJsonObject offline = body;
        offline.insert("client_order_id", "c-member-offline");
        offline.insert("balance_amount", 4000.0);
        const QJsonObject upload{{"orders", QJsonArray{offline}}};
        office.ask("POST", "/sync", token, upload);
        office.ask("POST", "/sync", token, upload);
        QCOMPARE(balance(), 1000.0);
        QJsonObject more = body;
        more.insert("client_order_id", "c-member-more");
        QCOMPARE(office.ask("POST", "/orders", token, more).status, 400);
        QCOMPARE(balance(), 1000.0);

        // The sales report lists it at what was charged; net never above gross.
        const QJsonObject report = office.ask("GET", "/reports/sales", office.signIn("owner", "owner123")).object();
        QCOMPARE(report.value("data").toArray().last().toObject().value("total_amount").toDouble(), 45000.0);
        QVERIFY(report.value("summary").toObject().value("total_net_sales").toDouble()
                <= report.value("summary").toObject().value("total_gross_sales").toDouble());
    }

    // A split is paid at its last row: a kiosk order paid row by row, a sale partly paid by invoice
    // (it waits from the invoice's opening until the invoice is paid).
    void anOrderIsPaidOnlyWhenEveryRowIs()
    {
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn("kasir", "kasir123");
        const QString kiosk =
            office.ask("POST", "/orders", token, demoSale(QJsonArray{demoLine(5, 2)}, QJsonArray{}, "c-split")).object().value("transaction_id").toString();
        const auto pay = [&](double amount) {
            return office.ask("POST", "/orders/" + kiosk + "/pay", token,
                              QJsonObject{{"payment_method_id", 1}, {"amount", amount}, {"cash_received", amount}, {"change", 0}});
        };
        QCOMPARE(pay(20000).status, 200);
        QCOMPARE(office.transaction(token, kiosk).value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(pay(16000).status, 200);
        QCOMPARE(office.transaction(token, kiosk).value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(pay(1).status, 400);

        // Rp 36.000 of which Rp 10.000 cash and the rest by QRIS invoice, paid through the demo's action
        // to the demo's seeded QRIS method, with nothing set up first.
        const QString mixed = office.ask("POST", "/orders", token, demoSale(QJsonArray{demoLine(5, 2)}, QJsonArray{cash(10000, 10000)}, "c-qris"))
                                  .object().value("transaction_id").toString();
        const Answer invoice = office.ask("POST", "/store/payment/xendit/invoices", token,
                                          QJsonObject{{"amount", 26000}, {"external_id", mixed}, {"description", "POS Order #" + mixed},
                                                      {"payer_email", QJsonValue()}});
        QCOMPARE(invoice.status, 200);
        QVERIFY(invoice.object().value("invoice_url").toString().startsWith("https://"));
        QCOMPARE(office.transaction(token, mixed).value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(office.ask("POST", "/demo/invoices/nothing/pay").status, 404);
        QCOMPARE(office.ask("POST", "/demo/invoices/latest/pay").status, 200);
        const QJsonObject paid = office.transaction(token, mixed);
        QCOMPARE(paid.value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(paid.value("payments").toArray().size(), 2);
        const QJsonObject method = paid.value("payments").toArray().last().toObject().value("payment_method").toObject();
        QCOMPARE(method.value("type").toString(), QStringLiteral("digital"));
        QCOMPARE(method.value("name").toString(), QStringLiteral("QRIS"));
    }

    // Each report files a sale under its own branch; gross sales are the subtotals, fees and taxes
    // before the discounts came off, net revenue what was charged, also after a void.
    void reportsFollowTheBranchesAndNetStaysBelowGross()
    {
        Office office;
        QVERIFY(office.started);
        const QString kasir = office.signIn("kasir", "kasir123");
        const QString resto = office.signIn("resto", "resto123");
        const QString owner = office.signIn("owner", "owner123");
        QJsonObject discounted = demoSale(QJsonArray{demoLine(1, 4)}, QJsonArray{cash(85000, 85000)}, "c-promo");
        discounted.insert("promotion_discount", 15000.0);
        QCOMPARE(office.ask("POST", "/orders", kasir, discounted).status, 201);
        QCOMPARE(office.ask("POST", "/orders", resto, demoSale(QJsonArray{demoLine(1, 2)}, QJsonArray{cash(57000, 57000)}, "c-r1")).status, 201);
        const QString voided =
            office.ask("POST", "/orders", resto, demoSale(QJsonArray{demoLine(1, 2)}, QJsonArray{cash(57000, 57000)}, "c-r2"))
                .object().value("transaction_id").toString();
        QCOMPARE(office.ask("POST", "/orders/" + voided + "/void", owner, QJsonObject{}).status, 200);

        const QJsonObject summary = office.ask("GET", "/reports/sales", owner).object().value("summary").toObject();
        QCOMPARE(summary.value("total_gross_sales").toDouble(), 100000.0 + 57000.0);
        QCOMPARE(summary.value("total_net_sales").toDouble(), 85000.0 + 57000.0);
        QCOMPARE(summary.value("transaction_count").toInt(), 2);

        const QJsonObject tax = office.ask("GET", "/reports/tax", owner).object();
        QCOMPARE(tax.value("summary").toObject().value("total_pb1").toDouble(), 5000.0);
        // The tax base is what the taxes were charged on, before the promotion: above the 85.000
        // charged at the first branch, never above the gross sales.
        QCOMPARE(tax.value("summary").toObject().value("gross_sales").toDouble(), 100000.0 + 50000.0);
        QVERIFY(tax.value("summary").toObject().value("gross_sales").toDouble() <= summary.value("total_gross_sales").toDouble());
        QStringList branches;
        for (const QJsonValue& d : tax.value("details").toArray())
            branches << d.toObject().value("branch_name").toString();
        branches.sort();
        QCOMPARE(branches, (QStringList{"Cabang Pusat", "Resto Demo"}));
        QStringList rows;
        for (const QJsonValue& t : tax.value("transactions").toArray())
            rows << t.toObject().value("branch_name").toString();
        QVERIFY(rows.contains("Resto Demo"));

        QStringList commission;
        for (const QJsonValue& r : office.ask("GET", "/reports/commission", owner).object().value("data").toArray())
            commission << r.toObject().value("branch_name").toString() + "=" + QString::number(r.toObject().value("total_gross_sales").toDouble());
        commission.sort();
        QCOMPARE(commission, (QStringList{"Cabang Pusat=85000", "Resto Demo=57000"}));
    }

    // Payroll pays the store's staff at their recorded base salaries; the platform's administrator
    // is nobody's employee here.
    void payrollFollowsTheStaffRecords()
    {
        Office office;
        QVERIFY(office.started);
        const QString owner = office.signIn("owner", "owner123");
        QHash<int, double> recorded;
        for (const QJsonValue& u : office.ask("GET", "/users", owner).array())
            recorded.insert(u.toObject().value("id").toInt(), u.toObject().value("employee_detail").toObject().value("base_salary").toDouble());
        QCOMPARE(office.ask("POST", "/hr/payroll/generate", owner,
                            QJsonObject{{"month", "2026-12"}, {"start_date", "2026-12-01"}, {"end_date", "2026-12-31"}}).status,
                 200);
        QUrlQuery month;
        month.addQueryItem("month", "2026-12");
        month.addQueryItem("limit", "100");
        const QJsonArray records = office.ask("GET", "/hr/payroll/summary", owner, std::nullopt, month).array();
        QCOMPARE(records.size(), recorded.size());
        for (const QJsonValue& r : records) {
            const QJsonObject record = r.toObject();
            QVERIFY(record.value("user").toObject().value("role").toString() != QLatin1String("super_admin"));
            QCOMPARE(record.value("base_salary").toDouble(), recorded.value(record.value("user_id").toInt(), -1));
        }
    }

    // A code's usage limit is counted by the sales that use it and refused once reached.
    void aPromotionCodeIsUsedNoMoreThanItsLimit()
    {
        Office office;
        QVERIFY(office.started);
        const QString owner = office.signIn("owner", "owner123");
        const QString kasir = office.signIn("kasir", "kasir123");
        const QDate today = QDate::currentDate();
        const Answer created = office.ask("POST", "/promotions", owner,
                                          QJsonObject{{"name", "Sekali Pakai"}, {"type", "fixed_amount"}, {"value", 5000},
                                                      {"min_subtotal", 0}, {"code", "SEKALI"}, {"usage_limit", 1},
                                                      {"start_date", today.addDays(-1).toString(Qt::ISODate)},
                                                      {"end_date", today.addDays(1).toString(Qt::ISODate)},
                                                      {"is_active", true}, {"rules", QJsonArray{}}});
        QCOMPARE(created.status, 201);
        const int id = created.object().value("id").toInt();
        QUrlQuery code;
        code.addQueryItem("code", "SEKALI");
        QCOMPARE(office.ask("GET", "/promotions/validate-code", kasir, std::nullopt, code).status, 200);
        QJsonObject body = demoSale(QJsonArray{demoLine(1, 1)}, QJsonArray{cash(20000, 20000)}, "c-code-1");
        body.insert("promotion_id", id);
        body.insert("promotion_discount", 5000.0);
        QCOMPARE(office.ask("POST", "/orders", kasir, body).status, 201);
        QCOMPARE(office.ask("POST", "/orders", kasir, body).status, 200);  // the same sale again counts nothing

        const Answer spent = office.ask("GET", "/promotions/validate-code", kasir, std::nullopt, code);
        QCOMPARE(spent.status, 400);
        QCOMPARE(spent.object().value("error").toString(), QStringLiteral("Promo code usage limit reached"));
        body.insert("client_order_id", "c-code-2");
        QCOMPARE(office.ask("POST", "/orders", kasir, body).status, 400);
        for (const QJsonValue& p : office.ask("GET", "/promotions", owner).array())
            if (p.toObject().value("id").toInt() == id)
                QCOMPARE(p.toObject().value("usage_count").toInt(), 1);
    }

    // The restaurant's map holds its tables: the map size and grid a new branch starts with.
    void theRestaurantMapHoldsItsTables()
    {
        Office office;
        QVERIFY(office.started);
        const QJsonObject branch = office.ask("POST", "/auth/login", {}, QJsonObject{{"username", "resto"}, {"password", "resto123"}})
                                       .object().value("user").toObject().value("branch").toObject();
        QCOMPARE(branch.value("map_area_size").toDouble(), 2000.0);
        QCOMPARE(branch.value("map_grid_size").toDouble(), 20.0);
        const QJsonObject manager = office.ask("POST", "/auth/login", {}, QJsonObject{{"username", "manajer"}, {"password", "manajer123"}})
                                        .object().value("user").toObject();
        QCOMPARE(manager.value("role").toString(), QStringLiteral("manager"));
        QCOMPARE(manager.value("branch").toObject().value("name").toString(), QStringLiteral("Resto Demo"));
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
                                          demoSale(QJsonArray{demoLine(1, 2)}, QJsonArray{cash(57000, 57000)}, "c-resto"));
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
