// OrderRepository against the stand-in: the POST /orders body, the local copies (read back with
// the sqlite3 shell), payOrder and checkOrderStatus.

#include <QJsonArray>
#include <QtTest>

#include "features/order/data/order_repository.h"
#include "features/payment/models/payment_method.h"
#include "features/sync/data/sync_repository.h"
#include "support/sync_test_fixture.h"

namespace {

// The default product branch, 99, differs from the till's branch, 3, so a stored branch_id of 3
// cannot have come from the product.
product::Product item(qint64 id, double price, const QString& type = QStringLiteral("finished_good"),
                      std::optional<qint64> branchId = 99)
{
    return product::Product({.id = id, .storeId = 1, .branchId = branchId, .name = QStringLiteral("P%1").arg(id),
                             .sku = QStringLiteral("S%1").arg(id), .price = price, .productType = type});
}

} // namespace

// Tests set the server's answer for a route, run the repository's coroutine to its end with
// waitFor, and then compare the returned result, the request the server recorded and the rows in
// the local database. The fixture is rebuilt around each test function and data row, so counts and
// single-row queries start from an empty order table.
class TestOrderRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    std::shared_ptr<OrderRepository> repo() { return f->container->read(orderRepositoryProvider); }
    // Needs at least one recorded POST to this route, because last() on an empty list is not
    // allowed. With several sales in one test it gives the newest body.
    QJsonObject lastBody() { return f->server->requestsTo("POST", "/api/orders").last().jsonObject(); }

private Q_SLOTS:
    // Runs before each test function and again before each data row. The server has to be started
    // before answers are registered and the cashier signed in; the 201 set here is the default
    // that tests replace by calling on() again for the same route.
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn(QStringLiteral("cashier"), 3);
        f->server->on("POST", "/api/orders", StandInAnswer{201, QJsonObject{{"transaction_id", "T-1"}}});
    }
    void cleanup()
    {
        // The fixture is stopped while it still exists and only then destroyed, so the next init()
        // starts from nothing.
        f->stop();
        f.reset();
    }

    // Lines: each at its charged price; a unit without its own price is the product's
    // price times its factor; an override price wins. No payments given: null, and no rows.
    void bodyLinesAndPayments()
    {
        // The unit carries no price of its own, so the line is charged 1000 × 12 = 12000 for each
        // box. The second line's product price is 0 and its override of 7500 is charged.
        const ProductUnit box(ProductUnit::Data{.id = 11, .productId = 1, .unitName = QStringLiteral("Dus"), .conversionFactor = 12});
        const QList<CartItem> lines{CartItem(item(1, 1000), 2, std::nullopt, std::nullopt, box),
                                    CartItem(item(2, 0, QStringLiteral("open_price")), 1, std::nullopt, std::nullopt,
                                             std::nullopt, 7500.0)};
        const auto r = QCoro::waitFor(repo()->createOrder(QStringLiteral("tok"), lines, QStringLiteral("take_away"), std::nullopt));
        QVERIFY(r);
        const QJsonObject body = lastBody();
        // The eleven keys, the charged discount, taxes and fee, and the client order id.
        QCOMPARE(body.keys().size(), 16);
        // isNull() also proves the key is present, since an absent key would read as undefined.
        QVERIFY(body.value("payments").isNull());
        QVERIFY(body.value("payment_method_id").isNull());
        const QJsonArray items = body.value("items").toArray();
        // Every line at the price charged, not only an open price's: the back office books what
        // the customer paid, whatever its catalogue says by then.
        QCOMPARE(items.at(0).toObject().value("price").toDouble(), 12000.0);
        QCOMPARE(items.at(0).toObject().value("product_unit_id").toInt(), 11);
        QCOMPARE(items.at(1).toObject().value("price").toDouble(), 7500.0);
        // The line prices are stored per unit, not multiplied by quantity: the first line has
        // quantity 2 and still holds 12000.0.
        QCOMPARE(f->shell("SELECT group_concat(price, ',') FROM order_items"), QStringLiteral("12000.0,7500.0"));
        QCOMPARE(f->shell("SELECT count(*) FROM order_payments"), QStringLiteral("0"));
        // Posted without payments (a kiosk order): kept as the server's pending order, not as paid.
        QCOMPARE(f->shell("SELECT status, synced_at IS NOT NULL FROM orders"), QStringLiteral("pending|1"));
    }

    // The accepted copy keeps what was charged, the taxes, the customer and the till's branch.
    void acceptedCopyKeepsTheChargedFigures()
    {
        // The stored total is worked out from the lines and these figures: 2 × 50000 = 100000,
        // less 10000 and 5000 is 85000, plus 9350 tax and 2000 fee is 96350, and the -50 rounding
        // gives 96300. The payment amount of 104000 differs, which shows that the total is not
        // copied from the payment.
        CreateOrderOptions o;
        o.customerId = 9;
        o.payments = QList<order::OrderPayment>{order::OrderPayment(1, 104000, {.cashReceived = 104000.0, .change = 0.0})};
        o.membershipDiscount = 10000;
        o.promotionDiscount = 5000;
        o.taxPpn = 9350;
        o.serviceFee = 2000;
        o.roundingAdjustment = -50;
        const auto r = QCoro::waitFor(
            repo()->createOrder(QStringLiteral("tok"), {CartItem(item(1, 50000), 2)}, QStringLiteral("dine_in"), 4, o));
        QVERIFY(r);
        QCOMPARE(r->value("transaction_id").toString(), QStringLiteral("T-1"));
        // The shell separates columns with "|", so the expected text must follow the order of the
        // SELECT list. The status is "paid" because payments were given; the order without
        // payments above stays "pending".
        QCOMPARE(f->shell("SELECT status, branch_id, customer_id, total_amount, membership_discount, tax_ppn, "
                          "service_fee, promotion_discount, rounding_adjustment, table_id FROM orders"),
                 QStringLiteral("paid|3|9|96300.0|10000.0|9350.0|2000.0|5000.0|-50.0|4"));
    }

    // 5xx and no answer keep the "pending_sync" copy with the client id the upload will send;
    // a 4xx keeps nothing and passes the server's text or the fixed one. Any 2xx is the back
    // office taking the sale, whatever its body: a success with the copy paid (never an error
    // that would invite a second sale).
    void failuresAndTheirCopies_data()
    {
        // The error column selects one of three outcomes: empty means kept offline, "taken" means
        // accepted by the server, and other text is the exact error expected. The rows column is
        // the status followed by whether synced_at is null, so "pending_sync|1" still waits for
        // upload and "paid|0" does not; empty means no order row at all.
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("rows");
        QTest::newRow("500") << StandInAnswer::error(500, "boom") << QString() << QStringLiteral("pending_sync|1");
        QTest::newRow("422 text") << StandInAnswer::error(422, "Stok habis") << QStringLiteral("Stok habis") << QString();
        QTest::newRow("400 bare") << StandInAnswer{400} << QStringLiteral("Transaction failed (Validation Error)") << QString();
        QTest::newRow("2xx, a list") << StandInAnswer{200, QJsonArray{}} << QStringLiteral("taken") << QStringLiteral("paid|0");
        QTest::newRow("empty 201") << StandInAnswer::raw(201, QByteArray()) << QStringLiteral("taken") << QStringLiteral("paid|0");
        QTest::newRow("204") << StandInAnswer{204} << QStringLiteral("taken") << QStringLiteral("paid|0");
        QTest::newRow("a proxy's page") << StandInAnswer::raw(200, "<html>ok</html>", "text/html") << QStringLiteral("taken")
                                        << QStringLiteral("paid|0");
    }
    void failuresAndTheirCopies()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(QString, error);
        QFETCH(QString, rows);
        f->server->on("POST", "/api/orders", answer);
        CreateOrderOptions o;
        o.payments = QList<order::OrderPayment>{order::OrderPayment(1, 5000)};
        // placeOrder is used instead of createOrder because its result also tells whether the sale
        // was kept offline and which local order and client id belong to it.
        const auto r = QCoro::waitFor(
            repo()->placeOrder(QStringLiteral("tok"), {CartItem(item(1, 5000), 1)}, QStringLiteral("take_away"), std::nullopt, o));
        // A 500 is a success for the caller: the result holds a value, marked offline, with a
        // message to show.
        if (error.isEmpty()) {
            QVERIFY(r);
            QVERIFY(r->offline);
            QCOMPARE(r->answer.value("message").toString(), QStringLiteral("Offline: Order saved locally. Will sync when online."));
        } else if (error == QLatin1String("taken")) {
            QVERIFY2(r, r ? "" : qPrintable(r.error()));
            QVERIFY(!r->offline);
            // These answers carry no transaction id, so the sale is known by its local order id
            // alone and the server id stays empty.
            QVERIFY(r->localOrderId);
            QVERIFY(!r->serverTransactionId);
        } else {
            QVERIFY(!r);
            QCOMPARE(r.error(), error);
        }
        // The shell prints one line per row, so this comparison also fails if a second copy of the
        // order was stored.
        QCOMPARE(f->shell("SELECT status, synced_at IS NULL FROM orders"), rows);
        // The client id is rebuilt from the installation id, the row's id and its created_at, and
        // must equal the one already sent. Changing either column after the request would break
        // the link between the local copy and what the server received.
        if (!rows.isEmpty()) {
            const QString sent = lastBody().value("client_order_id").toString();
            const qint64 id = f->shell("SELECT id FROM orders").toLongLong();
            const qint64 created = f->shell("SELECT created_at FROM orders").toLongLong();
            QCOMPARE(sent, SyncRepository::clientOrderId(SyncRepository::installationIdOf(f->prefs.get()), id, created));
        } else {
            // A refused sale must leave no lines behind either, not just no order row.
            QCOMPARE(f->shell("SELECT count(*) FROM order_items"), QStringLiteral("0"));
        }
    }

    // One sale, posted once online and once kept offline and uploaded: the upload carries every
    // key of the online body with the same value (the deposit part, the line's note, the customer,
    // each payment with its method). Only what the upload adds may differ: every line's price, a
    // missing cash figure sent as 0, and the copy's time, client id, branch and figures.
    void theUploadCarriesWhatTheOnlineOrderSends_data()
    {
        QTest::addColumn<bool>("deposit");
        QTest::newRow("deposit part, cash and a line note") << true;
        QTest::newRow("card without cash figures") << false;
    }
    void theUploadCarriesWhatTheOnlineOrderSends()
    {
        QFETCH(bool, deposit);
        // Both rows come to 14400: 13700 for the first line and 0 for the second, less the 300
        // discount, plus 1000 tax. In the deposit row 10000 comes from the balance and 4400 is
        // paid in cash, where 5000 received gives 600 change; in the other the card covers the
        // full 14400.
        CreateOrderOptions o;
        o.customerId = 1;
        o.promotionId = 6;
        o.promotionDiscount = 300;
        o.taxPpn = 1000;
        if (deposit) {
            o.useBalance = true;
            o.balanceAmount = 10000;
            const PaymentMethod cash(1, 1, QStringLiteral("Tunai"), QStringLiteral("cash"), true);
            o.payments = QList<order::OrderPayment>{
                order::OrderPayment(1, 4400, {.paymentMethod = cash, .cashReceived = 5000.0, .change = 600.0})};
        } else {
            const PaymentMethod card(2, 1, QStringLiteral("Debit BCA"), QStringLiteral("card"), true);
            o.payments = QList<order::OrderPayment>{order::OrderPayment(2, 14400, {.paymentMethod = card})};
        }
        // The second line has an override price of 0.0, so it also checks that a zero price is
        // uploaded as 0 and not dropped.
        const QList<CartItem> lines{
            CartItem(item(1, 13700), 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("Kurang Gula")),
            CartItem(item(2, 0, QStringLiteral("open_price")), 1, QStringLiteral("SN-9"), std::nullopt, std::nullopt, 0.0)};
        // This first sale gets the 201 from init(), so its local copy counts as synced and must
        // not appear in the upload later.
        QVERIFY(QCoro::waitFor(repo()->createOrder(QStringLiteral("tok"), lines, QStringLiteral("take_away"), std::nullopt, o)));
        QJsonObject online = lastBody();
        // The two sales are separate orders with different client ids, so this key cannot be
        // compared between them. The upload's id is checked against the kept order's further down.
        online.remove("client_order_id");

        f->server->on("POST", "/api/orders", StandInAnswer::error(503, "down"));
        const auto kept = QCoro::waitFor(
            repo()->placeOrder(QStringLiteral("tok"), lines, QStringLiteral("take_away"), std::nullopt, o));
        QVERIFY(kept && kept->offline);
        // Two orders are stored by now; the filter on synced_at picks the one the 503 left
        // waiting.
        QCOMPARE(f->shell("SELECT use_balance, balance_amount, user_id, store_id FROM orders WHERE synced_at IS NULL"),
                 deposit ? QStringLiteral("1|10000.0|5|") : QStringLiteral("0|0.0|5|"));
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{}});
        QVERIFY_OK(QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()));
        const QJsonArray uploaded = f->server->requestsTo("POST", "/api/sync").last().jsonObject().value("orders").toArray();
        // Exactly one order is uploaded, which shows that the sale already accepted online is not
        // sent again.
        QCOMPARE(uploaded.size(), 1);
        const QJsonObject upload = uploaded.first().toObject();

        // The loop goes over the keys of the online body, so a key missing from the upload fails,
        // while top-level keys the upload adds pass unnoticed.
        for (auto it = online.constBegin(); it != online.constEnd(); ++it) {
            const QString key = it.key();
            QVERIFY2(upload.contains(key), qPrintable(key));
            if (key == QLatin1String("items")) {
                const QJsonArray sent = upload.value(key).toArray();
                QCOMPARE(sent.size(), it.value().toArray().size());
                for (qsizetype i = 0; i < sent.size(); ++i) {
                    QJsonObject expected = it.value().toArray().at(i).toObject();
                    // The expected price is the line's unit price, 13700 and then 0, set over
                    // whatever the online line held. The rest of the line is compared as a whole
                    // object, so an extra key there does fail.
                    expected.insert("price", lines.at(i).unitPrice());
                    QCOMPARE(sent.at(i).toObject(), expected);
                }
            } else if (key == QLatin1String("payments")) {
                const QJsonArray sent = upload.value(key).toArray();
                QCOMPARE(sent.size(), it.value().toArray().size());
                for (qsizetype i = 0; i < sent.size(); ++i) {
                    QJsonObject expected = it.value().toArray().at(i).toObject();
                    for (const char* figure : {"cash_received", "change"})
                        expected.insert(figure, expected.value(figure).toDouble(0));
                    QCOMPARE(sent.at(i).toObject(), expected);
                }
            } else {
                // Comparing inside QVERIFY2 lets the failure message name the key that differs.
                QVERIFY2(upload.value(key) == QJsonValue(it.value()), qPrintable(key));
            }
        }
        // Checked on its own because the loop would also pass if both bodies had lost the note.
        QCOMPARE(upload.value("items").toArray().at(0).toObject().value("note").toString(), QStringLiteral("Kurang Gula"));
        QCOMPARE(upload.value("use_balance").toBool(), deposit);
        QCOMPARE(upload.value("balance_amount").toDouble(), deposit ? 10000.0 : 0.0);
        QCOMPARE(upload.value("client_order_id").toString(), kept->clientOrderId);
        QCOMPARE(upload.value("total_amount").toDouble(), 14400.0);
    }

    void payOrderAndStatus()
    {
        f->server->on("POST", "/api/orders/{id}/pay", StandInAnswer{200, QJsonObject{}});
        // The figures belong together: 20000 received less 4800 change is the 15200 due.
        auto paid = QCoro::waitFor(repo()->payOrder(QStringLiteral("tok"), QStringLiteral("T-7"), 2, 20000.0, 4800.0, 15200));
        QCOMPARE(paid->message, QStringLiteral("Payment successful"));
        const RecordedRequest sent = f->server->requestsTo("POST", "/api/orders/{id}/pay").first();
        QCOMPARE(sent.param("id"), QStringLiteral("T-7"));
        QCOMPARE(sent.jsonObject().keys().size(), 7);
        // No customer was passed, yet the key is sent with an explicit null and counts among the
        // seven.
        QVERIFY(sent.jsonObject().value("customer_id").isNull());
        f->server->on("POST", "/api/orders/{id}/pay", StandInAnswer::error(400, "Order already paid"));
        paid = QCoro::waitFor(repo()->payOrder(QStringLiteral("tok"), QStringLiteral("T"), 2, std::nullopt, std::nullopt, 1));
        // For a refused payment the server's own text reaches the caller unchanged.
        QCOMPARE(paid.error(), QStringLiteral("Order already paid"));

        const QJsonObject found{{"transaction_id", "T-1"}, {"created_at", "2026-12-14T10:00:00Z"}, {"status", "paid"}};
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{found}});
        QCOMPARE(*QCoro::waitFor(repo()->checkOrderStatus(QStringLiteral("tok"), QStringLiteral("T-1"))), QStringLiteral("paid"));
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").last().queryValue("limit"), QStringLiteral("1"));
        // The server still answers with T-1 here, so the returned order's transaction_id has to be
        // matched against the one asked for. Without that check another order's "paid" would be
        // reported for T-2.
        QVERIFY(!QCoro::waitFor(repo()->checkOrderStatus(QStringLiteral("tok"), QStringLiteral("T-2"))));
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{}});
        // An empty list and a 500 also end without a status, so the caller is never told an order
        // is pending or paid on no evidence.
        QVERIFY(!QCoro::waitFor(repo()->checkOrderStatus(QStringLiteral("tok"), QStringLiteral("T-1"))));
        f->server->on("GET", "/api/orders", StandInAnswer::error(500, "x"));
        QVERIFY(!QCoro::waitFor(repo()->checkOrderStatus(QStringLiteral("tok"), QStringLiteral("T-1"))));
    }

    // A payment answered 2xx without a body was made: "Payment successful", not an error that
    // would have the cashier take the money again.
    void payAnsweredWithoutBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
    }
    void payAnsweredWithoutBody()
    {
        QFETCH(int, status);
        // The undefined value stands for an answer with no body at all, unlike the empty JSON
        // object used in payOrderAndStatus.
        f->server->on("POST", "/api/orders/{id}/pay", StandInAnswer{status, QJsonValue(QJsonValue::Undefined)});
        const auto paid = QCoro::waitFor(repo()->payOrder(QStringLiteral("tok"), QStringLiteral("T-7"), 2, 20000.0, 4800.0, 15200));
        QVERIFY2(paid, paid ? "" : qPrintable(paid.error()));
        QCOMPARE(paid->message, QStringLiteral("Payment successful"));
    }
};

// QTEST_MAIN creates the application object before the tests run, which the event loop inside
// QCoro::waitFor depends on. The moc include has to follow because the Q_OBJECT class is defined
// in this source file.
QTEST_MAIN(TestOrderRepository)
#include "tst_order_repository.moc"
