// What a sale moves in the demo back office: it is booked at what the till charged, refused when it
// names an unknown product or does not add up, and it takes stock, serials, batches, deposit and
// points, which a void gives back.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <functional>

#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/demo_office.h"

namespace {

using Answer = DemoAnswer;

class Office : public DemoOffice {
public:
    QJsonObject firstOrder(const QString& token, const QString& id)
    {
        return transaction(token, id).value("sub_orders").toArray().first().toObject();
    }

    // The branch's stock of a product as the stock list, the product list and a till's pull give it.
    QList<double> stockEverywhere(const QString& token, qint64 productId, const QString& since = {})
    {
        QList<double> out{-1, -1, -1};
        QUrlQuery branch;
        branch.addQueryItem("branch_id", "1");
        for (const QJsonValue& v : ask("GET", "/inventory", token, std::nullopt, branch).array())
            if (v.toObject().value("product_id").toInteger() == productId)
                out[0] = v.toObject().value("quantity").toDouble();
        out[1] = ask("GET", QStringLiteral("/products/%1").arg(productId), token).object().value("stock_quantity").toDouble(-1);
        QUrlQuery pull;
        pull.addQueryItem("last_sync_time", since.isEmpty() ? QStringLiteral("1970-01-01T00:00:00.000Z") : since);
        for (const QJsonValue& v : ask("GET", "/sync", token, std::nullopt, pull).object().value("inventory").toArray())
            if (v.toObject().value("product_id").toInteger() == productId)
                out[2] = v.toObject().value("quantity").toDouble();
        return out;
    }

    QJsonObject customer(const QString& token, int id)
    {
        QUrlQuery query;
        query.addQueryItem("search", QString::number(id));
        return ask("GET", "/customers", token, std::nullopt, query).object().value("data").toArray().first().toObject();
    }
};

QJsonObject line(int productId, double quantity, std::optional<double> price = std::nullopt)
{
    QJsonObject o = demoLine(productId, quantity);
    if (price)
        o.insert("price", *price);
    return o;
}

QJsonObject cash(double amount)
{
    return QJsonObject{{"payment_method_id", 1}, {"amount", amount}, {"cash_received", amount}, {"change", 0.0}};
}

// An offline sale as the till uploads it: every line's price and the figures it charged.
QJsonObject upload(const QJsonArray& items, double total, const QString& clientId)
{
    QJsonObject o = demoSale(items, QJsonArray{cash(total)}, clientId);
    o.insert("created_at", "2026-12-01T03:04:05.000Z");
    o.insert("total_amount", total);
    o.insert("membership_discount", 0.0);
    o.insert("tax_ppn", 0.0);
    o.insert("tax_pb1", 0.0);
    o.insert("service_fee", 0.0);
    return o;
}

QJsonObject withKeys(QJsonObject o, const QJsonObject& keys)
{
    for (auto it = keys.begin(); it != keys.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

} // namespace

class TestDemoSaleBookings : public QObject {
    Q_OBJECT

private slots:
    // An offline sale keeps the price it was sold at (an odd amount, a price changed since), and an
    // online line that carries its price keeps it too.
    void aSaleIsBookedAtWhatTheTillCharged()
    {
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn("kasir", "kasir123");
        // Sold at Rp 25.000 offline, before the price went up to Rp 30.000.
        demo_catalogue::changeProduct(*office.server.demo(), 1, QJsonObject{{"price", 30000.0}});
        QJsonObject odd = upload(QJsonArray{line(2, 1, 11111)}, 11111, "c-odd");
        QJsonObject before = upload(QJsonArray{line(1, 2, 25000)}, 45000, "c-before");
        before.insert("promotion_discount", 5000.0);
        before.insert("payments", QJsonArray{cash(45000)});
        const Answer pushed = office.ask("POST", "/sync", token, QJsonObject{{"orders", QJsonArray{odd, before}}});
        QCOMPARE(pushed.status, 200);
        QCOMPARE(pushed.object().value("synced").toInt(), 2);

        QMap<QString, QJsonObject> byTotal;
        for (const QJsonValue& v : office.ask("GET", "/orders", token).array())
            byTotal.insert(QString::number(v.toObject().value("total_amount").toDouble()), v.toObject());
        QCOMPARE(byTotal.keys(), (QStringList{"11111", "45000"}));
        const QJsonObject kept = byTotal.value("45000").value("sub_orders").toArray().first().toObject();
        QCOMPARE(kept.value("items").toArray().first().toObject().value("price").toDouble(), 25000.0);
        QCOMPARE(kept.value("subtotal").toDouble(), 50000.0);
        QCOMPARE(kept.value("promotion_discount").toDouble(), 5000.0);
        QCOMPARE(byTotal.value("45000").value("status").toString(), QStringLiteral("paid"));
        const QString owner = office.signIn("owner", "owner123");
        QCOMPARE(office.ask("GET", "/dashboard", owner).object().value("total_sales").toDouble(), 56111.0);

        const Answer online = office.ask("POST", "/orders", token,
                                         demoSale(QJsonArray{line(2, 1, 12500)}, QJsonArray{cash(12500)}, "c-online"));
        QCOMPARE(online.status, 201);
        QCOMPARE(office.transaction(token, online.object().value("transaction_id").toString()).value("total_amount").toDouble(),
                 12500.0);
    }

    // What cannot be booked is refused on every road a sale comes by, and nothing of it is kept: a
    // whole upload waits when one of its sales is refused.
    void whatDoesNotAddUpIsRefused_data()
    {
        QTest::addColumn<QJsonObject>("sale");
        QTest::addColumn<QString>("error");
        const QJsonObject good = upload(QJsonArray{line(1, 2, 25000)}, 50000, "c-bad");
        QTest::newRow("unknown product")
            << upload(QJsonArray{line(999, 1, 12500)}, 12500, "c-bad") << "Product not found";
        QTest::newRow("unknown product, kiosk order without payments")
            << withKeys(demoSale(QJsonArray{line(999, 1)}, QJsonArray{}, "c-bad"), {{"payments", QJsonValue()}})
            << "Product not found";
        QTest::newRow("unknown unit") << upload(QJsonArray{withKeys(line(1, 1, 25000), {{"product_unit_id", 77}})}, 25000, "c-bad")
                                      << "Product unit not found";
        QTest::newRow("no quantity") << upload(QJsonArray{line(1, 0, 25000)}, 0, "c-bad") << "Quantity must be greater than 0";
        QTest::newRow("negative price") << upload(QJsonArray{line(1, 1, -25000)}, 0, "c-bad") << "Price must not be negative";
        QTest::newRow("total above the lines") << withKeys(good, {{"total_amount", 60000.0}}) << "Order total does not add up";
        QTest::newRow("total below the lines") << withKeys(good, {{"total_amount", 49999.0}}) << "Order total does not add up";
        QTest::newRow("discount beyond the subtotal")
            << withKeys(good, {{"promotion_discount", 60000.0}, {"total_amount", 0.0}}) << "Discount exceeds the subtotal";
        QTest::newRow("negative tax") << withKeys(good, {{"tax_ppn", -5000.0}, {"total_amount", 45000.0}})
                                      << "Discounts, taxes and fees must not be negative";
        QTest::newRow("rounded up") << withKeys(good, {{"rounding_adjustment", 50.0}, {"total_amount", 50050.0}})
                                    << "Rounding adjustment out of range";
        QTest::newRow("rounded by a hundred") << withKeys(good, {{"rounding_adjustment", -100.0}, {"total_amount", 49900.0}})
                                              << "Rounding adjustment out of range";
    }
    void whatDoesNotAddUpIsRefused()
    {
        QFETCH(QJsonObject, sale);
        QFETCH(QString, error);
        Office office;
        QVERIFY(office.started);
        const QString token = office.signIn("kasir", "kasir123");
        const Answer online = office.ask("POST", "/orders", token, sale);
        QCOMPARE(online.status, 400);
        QCOMPARE(online.object().value("error").toString(), error);

        const QJsonObject fine = upload(QJsonArray{line(1, 1, 25000)}, 25000, "c-fine");
        // An upload books the sales it can and names the one it cannot, with the reason.
        const Answer pushed = office.ask("POST", "/sync", token, QJsonObject{{"orders", QJsonArray{fine, sale}}});
        QCOMPARE(pushed.status, 200);
        QCOMPARE(pushed.object().value("synced").toInt(), 1);
        QCOMPARE(pushed.object().value("rejected").toArray(),
                 (QJsonArray{QJsonObject{{"client_order_id", "c-bad"}, {"error", error}}}));
        QCOMPARE(office.ask("GET", "/orders", token).array().size(), 1);
        QCOMPARE(office.stockEverywhere(token, 1), (QList<double>{23, 23, 23}));
        // Sent again, the booked sale is not booked twice.
        QCOMPARE(office.ask("POST", "/sync", token, QJsonObject{{"orders", QJsonArray{fine}}}).object().value("synced").toInt(), 0);
    }

    // Stock follows a sale in base units (a box of 24 and two bottles) and a void gives it back; the
    // stock list, the product and a till's pull say the same, and a pull since the sale brings it.
    void stockFollowsSalesAndVoids()
    {
        Office office;
        QVERIFY(office.started);
        const QString kasir = office.signIn("kasir", "kasir123");
        const QString owner = office.signIn("owner", "owner123");
        QCOMPARE(office.stockEverywhere(kasir, 4), (QList<double>{120, 120, 120}));
        const QString since = QDateTime::currentDateTimeUtc().addSecs(-1).toString(Qt::ISODateWithMs);
        QCOMPARE(office.stockEverywhere(kasir, 4, since)[2], -1.0);  // nothing changed yet

        QJsonObject box = line(4, 1);
        box.insert("product_unit_id", 1);
        const Answer sold = office.ask("POST", "/orders", kasir,
                                       demoSale(QJsonArray{box, line(4, 2)}, QJsonArray{cash(98000)}, "c-water"));
        QCOMPARE(sold.status, 201);
        QCOMPARE(office.stockEverywhere(kasir, 4), (QList<double>{94, 94, 94}));
        QCOMPARE(office.stockEverywhere(kasir, 4, since)[2], 94.0);

        QCOMPARE(office.ask("POST", "/orders/" + sold.object().value("transaction_id").toString() + "/void", owner, QJsonObject{})
                     .status,
                 200);
        QCOMPARE(office.stockEverywhere(kasir, 4), (QList<double>{120, 120, 120}));
        // A second void is refused and gives nothing back twice.
        QCOMPARE(office.ask("POST", "/orders/" + sold.object().value("transaction_id").toString() + "/void", owner, QJsonObject{})
                     .status,
                 400);
        QCOMPARE(office.stockEverywhere(kasir, 4)[0], 120.0);
    }

    // Received serials and batches become sellable; a sale takes a serial and lowers a batch, a void
    // gives both back; a serial already in stock is not received twice.
    void receivedSerialsAndBatchesAreSold()
    {
        Office office;
        QVERIFY(office.started);
        const QString owner = office.signIn("owner", "owner123");
        const QJsonObject receipt{{"supplier_id", 1}, {"branch_id", 1}, {"reference_no", "PO-7"}, {"note", ""},
                                  {"items", QJsonArray{QJsonObject{{"product_id", 6}, {"quantity", 2.0}, {"cost_price", 150000.0},
                                                                   {"serial_numbers", QJsonArray{"PB-9", "PB-10"}}},
                                                       QJsonObject{{"product_id", 5}, {"quantity", 10.0}, {"cost_price", 7000.0},
                                                                   {"batch_number", "B-1"},
                                                                   {"expiry_date", "2027-06-05T00:00:00.000"}}}}};
        QCOMPARE(office.ask("POST", "/purchase/receipts", owner, receipt).status, 201);
        const auto available = [&](int productId) {
            QUrlQuery query;
            query.addQueryItem("branch_id", "1");
            query.addQueryItem("product_id", QString::number(productId));
            QStringList out;
            for (const QJsonValue& v : office.ask("GET", "/inventory/tracking", owner, std::nullopt, query).array()) {
                const QJsonObject t = v.toObject();
                out << (t.value("serial_number").isString() ? t.value("serial_number").toString()
                                                            : t.value("batch_number").toString() + "="
                                                                  + QString::number(t.value("quantity").toDouble()));
            }
            return out;
        };
        QCOMPARE(available(6), (QStringList{"PB-2026-0001", "PB-2026-0002", "PB-9", "PB-10"}));
        QCOMPARE(available(5), (QStringList{"B-1=10"}));
        QCOMPARE(office.stockEverywhere(owner, 6)[0], 6.0);

        QJsonObject serial = line(6, 1);
        serial.insert("serial_number", "PB-9");
        QJsonObject batch = line(5, 3);
        batch.insert("batch_number", "B-1");
        const Answer sold = office.ask("POST", "/orders", owner,
                                       demoSale(QJsonArray{serial, batch}, QJsonArray{cash(185000 + 54000)}, "c-tracked"));
        QCOMPARE(sold.status, 201);
        QCOMPARE(available(6), (QStringList{"PB-2026-0001", "PB-2026-0002", "PB-10"}));
        QCOMPARE(available(5), (QStringList{"B-1=7"}));
        // The till's pull drops the sold serial.
        QUrlQuery pull;
        pull.addQueryItem("last_sync_time", "1970-01-01T00:00:00.000Z");
        bool dropped = false;
        for (const QJsonValue& v : office.ask("GET", "/sync", owner, std::nullopt, pull).object().value("serial_batch_trackings").toArray())
            dropped = dropped || (v.toObject().value("serial_number").toString() == "PB-9" && v.toObject().value("deleted_at").isString());
        QVERIFY(dropped);

        QCOMPARE(office.ask("POST", "/orders/" + sold.object().value("transaction_id").toString() + "/void", owner, QJsonObject{})
                     .status,
                 200);
        QCOMPARE(available(6), (QStringList{"PB-2026-0001", "PB-2026-0002", "PB-9", "PB-10"}));
        QCOMPARE(available(5), (QStringList{"B-1=10"}));

        QJsonObject again = receipt;
        again.insert("items", QJsonArray{receipt.value("items").toArray().first()});
        const Answer twice = office.ask("POST", "/purchase/receipts", owner, again);
        QCOMPARE(twice.status, 422);
        QCOMPARE(twice.object().value("error").toString(), QStringLiteral("Serial number PB-9 already exists"));
        QCOMPARE(office.stockEverywhere(owner, 6)[0], 6.0);
    }

    // A member's sale earns one point per Rp 1.000 of its total; paid from the deposit, its void
    // refunds the deposit and takes the points back. A deposit row the balance does not cover is refused.
    void depositsAndPointsFollowSalesAndVoids()
    {
        Office office;
        QVERIFY(office.started);
        QJsonObject store = office.server.demo()->store();
        store.insert("is_membership_enabled", true);
        store.insert("membership_point_rate", 1000.0);
        office.server.demo()->setStore(store);
        const QString owner = office.signIn("owner", "owner123");
        const Answer method = office.ask("POST", "/payment-methods", owner, QJsonObject{{"name", "Saldo"}, {"type", "deposit"}});
        QCOMPARE(method.status / 100, 2);
        const int deposit = method.object().value("id").toInt();

        // Budi (Gold, 10 %, Rp 50.000, 620 points): two plates, Rp 45.000, Rp 30.000 of it from the deposit.
        QJsonObject body = demoSale(QJsonArray{line(1, 2)},
                                QJsonArray{QJsonObject{{"payment_method_id", deposit}, {"amount", 30000.0},
                                                       {"cash_received", QJsonValue()}, {"change", QJsonValue()}},
                                           cash(15000)},
                                "c-points");
        body.insert("customer_id", 1);
        const Answer sold = office.ask("POST", "/orders", owner, body);
        QCOMPARE(sold.status, 201);
        const QString id = sold.object().value("transaction_id").toString();
        QCOMPARE(office.transaction(owner, id).value("status").toString(), QStringLiteral("paid"));
        QCOMPARE(office.customer(owner, 1).value("balance").toDouble(), 20000.0);
        QCOMPARE(office.customer(owner, 1).value("membership_points").toDouble(), 665.0);

        QJsonObject more = body;
        more.insert("client_order_id", "c-points-more");
        QCOMPARE(office.ask("POST", "/orders", owner, more).object().value("error").toString(), QStringLiteral("Insufficient balance"));

        QCOMPARE(office.ask("POST", "/orders/" + id + "/void", owner, QJsonObject{}).status, 200);
        QCOMPARE(office.customer(owner, 1).value("balance").toDouble(), 50000.0);
        QCOMPARE(office.customer(owner, 1).value("membership_points").toDouble(), 620.0);
        const QJsonArray deposits = office.ask("GET", "/customers/1/deposits", owner).object().value("data").toArray();
        QCOMPARE(deposits.first().toObject().value("type").toString(), QStringLiteral("refund"));
        QCOMPARE(deposits.first().toObject().value("amount").toDouble(), 30000.0);
        QStringList points;
        for (const QJsonValue& v : office.ask("GET", "/customers/1/points", owner).array())
            points << v.toObject().value("type").toString() + QString::number(v.toObject().value("points").toDouble());
        QCOMPARE(points, (QStringList{"spend45", "earn45"}));
    }

    // A sale is paid when its payments cover it: a part paid leaves it pending until the rest comes;
    // product revenue is net of the sale's discounts.
    void paidMeansCoveredAndRevenueIsNet()
    {
        Office office;
        QVERIFY(office.started);
        const QString owner = office.signIn("owner", "owner123");
        const Answer part = office.ask("POST", "/orders", owner, demoSale(QJsonArray{line(1, 2)}, QJsonArray{cash(20000)}, "c-part"));
        QCOMPARE(part.status, 201);
        const QString id = part.object().value("transaction_id").toString();
        QCOMPARE(part.object().value("status").toString(), QStringLiteral("pending"));
        QCOMPARE(office.ask("GET", "/dashboard", owner).object().value("transaction_count").toInt(), 0);
        QCOMPARE(office.ask("POST", "/orders/" + id + "/pay", owner, cash(30000)).object().value("status").toString(),
                 QStringLiteral("paid"));

        QJsonObject discounted = demoSale(QJsonArray{line(1, 4), line(2, 1)}, QJsonArray{cash(108000)}, "c-promo");
        discounted.insert("promotion_discount", 12000.0);
        QCOMPARE(office.ask("POST", "/orders", owner, discounted).status, 201);
        QMap<qint64, double> revenue;
        for (const QJsonValue& v : office.ask("GET", "/reports/product-sales", owner).object().value("data").toArray())
            revenue.insert(v.toObject().value("product_id").toInteger(), v.toObject().value("total_revenue").toDouble());
        // Rp 120.000 less Rp 12.000 shared by value: Nasi Goreng 100.000 → 90.000, Mie Ayam 20.000 → 18.000.
        QCOMPARE(revenue.value(1), 50000.0 + 90000.0);
        QCOMPARE(revenue.value(2), 18000.0);
    }
};

QTEST_GUILESS_MAIN(TestDemoSaleBookings)
#include "tst_demo_sale_bookings.moc"
