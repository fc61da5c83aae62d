// OrderRepository's pages of transactions (the server's list with the till's unsent sales in
// front of the first page only; the local copies 20 a page while the server is down), the
// kiosk's pending orders, void (never by a local row number) and the kitchen status.

#include <QJsonArray>
#include <QtTest>

#include "core/database/app_database.h"
#include "features/order/data/order_repository.h"
#include "features/reports/data/reports_repository.h"
#include "support/sync_test_fixture.h"

namespace {

QJsonObject serverTransaction(int n)
{
    return QJsonObject{{"transaction_id", QStringLiteral("TRX-%1").arg(n, 5, 10, QLatin1Char('0'))},
                       {"created_at", "2026-01-01T08:00:00Z"},
                       {"status", "paid"},
                       {"total_amount", 1000 * n},
                       {"sub_orders", QJsonArray{}}};
}

// A server holding `count` transactions, paged as asked.
StandInServer::Handler pagedServer(int count)
{
    return [count](const RecordedRequest& request) {
        const int page = request.queryValue("page").toInt();
        const int limit = request.queryValue("limit").toInt();
        QJsonArray list;
        for (int n = (page - 1) * limit + 1; n <= std::min(count, page * limit); ++n)
            list.append(serverTransaction(n));
        return StandInAnswer{200, list};
    };
}

QStringList idsOf(const QList<TransactionModel>& list)
{
    QStringList ids;
    for (const TransactionModel& t : list)
        ids.append(t.transactionId());
    return ids;
}

} // namespace

class TestOrderQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    std::shared_ptr<OrderRepository> repo() { return f->container->read(orderRepositoryProvider); }

    // Orders 1..count, one minute apart from 2026-01-01 00:00 UTC, all uploaded ("paid") except
    // the ids in `unsent`; each with one line of product 1 and one cash payment.
    void seed(int count, QList<int> unsent = {})
    {
        f->exec(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                    "INSERT INTO orders (id, branch_id, total_amount, status, created_at, synced_at, order_type, tax_ppn) "
                    "SELECT i, 3, i * 1000.0, 'paid', 1767225600 + i * 60, 1767225600, 'take_away', 0 FROM n"),
                {count});
        f->exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, price) SELECT id, 1, 2, total_amount / 2 FROM orders"));
        f->exec(QStringLiteral("INSERT INTO order_payments (order_id, payment_method_id, amount, cash_received, change) "
                               "SELECT id, 1, total_amount, total_amount, 0 FROM orders"));
        for (int id : unsent)
            f->exec(QStringLiteral("UPDATE orders SET synced_at = NULL, status = 'pending_sync' WHERE id = ?"), {id});
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (1, 1, 'Es Teh', 'T1', 500, 1)"));
    }

    Result<RecordList<TransactionModel>> page(int n, std::optional<QString> search = {}, std::optional<QDateTime> start = {},
                                              std::optional<QDateTime> end = {})
    {
        GetOrdersOptions o;
        o.page = n;
        o.search = search;
        return await(repo()->getOrders(QStringLiteral("tok"), start, end, o));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn(QStringLiteral("owner"), 3);
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // Page 1: the two unsent sales, newest first, then the server's 20; page 2 asks for
    // page=2&limit=20 and holds the server's rest alone (the unsent sales are not repeated).
    void onlinePagesListUnsentSalesOnce()
    {
        seed(5, {2, 4});
        f->server->on("GET", "/api/orders", pagedServer(27));
        const auto first = page(1);
        QVERIFY_OK(first);
        QCOMPARE(first->size(), 22);
        QCOMPARE(idsOf(*first).mid(0, 3), (QStringList{"4", "2", "TRX-00001"}));
        QVERIFY(first->at(0).isLocalCopy());
        QVERIFY(!first->at(2).isLocalCopy());
        QCOMPARE(first->at(0).status(), QStringLiteral("pending_sync"));

        const auto second = page(2);
        QVERIFY_OK(second);
        QCOMPARE(idsOf(*second), (QStringList{"TRX-00021", "TRX-00022", "TRX-00023", "TRX-00024", "TRX-00025",
                                               "TRX-00026", "TRX-00027"}));
        const RecordedRequest asked = f->server->requestsTo("GET", "/api/orders").last();
        QCOMPARE(asked.queryValue("page"), QStringLiteral("2"));
        QCOMPARE(asked.queryValue("limit"), QStringLiteral("20"));
        QVERIFY(!asked.query.hasQueryItem("search"));
        QVERIFY(!asked.query.hasQueryItem("start_date"));
        QCOMPARE(asked.header("Authorization"), QStringLiteral("Bearer tok"));
    }

    // Server down: every local copy, paid and unsent alike, 20 a page, newest first; each rebuilt
    // with its line (product from the catalogue), payment and the figures the copy kept.
    void offlinePagesAreTheLocalCopies()
    {
        seed(45, {44});
        f->exec(QStringLiteral("UPDATE orders SET tax_ppn = 110 WHERE id = 25"));
        f->exec(QStringLiteral("DELETE FROM order_items WHERE order_id = 20"));
        f->exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (20, 999, 1, 30000)"));
        f->server.reset();  // nothing listens on its port any more

        const auto second = page(2);
        QVERIFY_OK(second);
        QCOMPARE(second->size(), 20);
        QCOMPARE(second->first().transactionId(), QStringLiteral("25"));
        QCOMPARE(second->last().transactionId(), QStringLiteral("6"));
        const TransactionModel& t = second->first();
        QVERIFY(t.isLocalCopy());
        QCOMPARE(t.totalAmount(), 25000.0);
        QCOMPARE(t.subOrders().size(), 1);
        const OrderModel& o = t.subOrders().first();
        QCOMPARE(o.subtotal(), 25000.0);  // the line: 2 × 12,500
        QCOMPARE(o.taxPpn(), 110.0);
        QCOMPARE(o.kitchenStatus(), QStringLiteral("pending"));
        QCOMPARE(o.items().first().product()->name(), QStringLiteral("Es Teh"));
        QCOMPARE(t.payments().first().cashReceived().value(), 25000.0);
        QVERIFY(!t.payments().first().paymentMethod());
        // A line whose product is gone from the catalogue has no product.
        const TransactionModel& noProduct = second->at(5);
        QCOMPARE(noProduct.transactionId(), QStringLiteral("20"));
        QVERIFY(!noProduct.subOrders().first().items().first().product());

        QCOMPARE(page(3)->size(), 5);
        QCOMPARE(page(4)->size(), 0);
    }

    // Offline search on the local id as text: 12 finds 12, 112 and 120-129; LIKE's wildcards in
    // the text are taken literally. A range keeps the copies inside it, both ends included.
    void offlineSearchAndRange()
    {
        seed(130);
        f->server.reset();
        const auto found = page(1, QStringLiteral("12"));
        QVERIFY_OK(found);
        QCOMPARE(idsOf(*found), (QStringList{"129", "128", "127", "126", "125", "124", "123", "122", "121", "120", "112", "12"}));
        QCOMPARE(page(1, QStringLiteral("%"))->size(), 0);
        QCOMPARE(page(1, QStringLiteral("1_"))->size(), 0);

        // Orders 10..12 were made at 00:10..00:12 UTC.
        const QDateTime from = QDateTime::fromSecsSinceEpoch(1767225600 + 10 * 60);
        const QDateTime to = QDateTime::fromSecsSinceEpoch(1767225600 + 12 * 60);
        QCOMPARE(idsOf(*page(1, std::nullopt, from, to)), (QStringList{"12", "11", "10"}));
        // Only one end given: no range at all.
        QCOMPARE(page(1, std::nullopt, from, std::nullopt)->size(), 20);
    }

    // Offline, a copy of a sale the back office took is listed under the back office's
    // transaction id, and the search finds it by that id, not by its row number.
    void offlineSearchMatchesTheShownId()
    {
        seed(3);
        f->exec(QStringLiteral("UPDATE orders SET server_transaction_id = 'TRX-XYZ9' WHERE id = 1"));
        f->server->on("GET", "/api/orders", StandInAnswer::error(500, QStringLiteral("Database down")));
        QCOMPARE(idsOf(*page(1)), (QStringList{"3", "2", "TRX-XYZ9"}));
        QVERIFY(!page(1)->last().isLocalCopy());
        QCOMPARE(idsOf(*page(1, QStringLiteral("xyz"))), QStringList{"TRX-XYZ9"});
        QCOMPARE(idsOf(*page(1, QStringLiteral("1"))), QStringList{});
        QCOMPARE(idsOf(*page(1, QStringLiteral("2"))), QStringList{"2"});
    }

    // The range goes out as local times without a zone; a malformed server list sends the call to
    // the local copies; with both sides failing the server's error text is the answer.
    void rangeTextsAndFailures()
    {
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{}});
        const QDateTime start(QDate(2024, 5, 1), QTime(0, 0));
        const QDateTime end(QDate(2024, 5, 1), QTime(23, 59, 59, 999));
        QVERIFY_OK(page(1, QStringLiteral("AB"), start, end));
        const RecordedRequest asked = f->server->requestsTo("GET", "/api/orders").last();
        QCOMPARE(asked.queryValue("start_date"), QStringLiteral("2024-05-01T00:00:00.000"));
        QCOMPARE(asked.queryValue("end_date"), QStringLiteral("2024-05-01T23:59:59.999"));
        QCOMPARE(asked.queryValue("search"), QStringLiteral("AB"));

        seed(3);
        // An answer that is no list reads as none: the local copies stand in.
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonObject{{"total_amount", "15000"}}});
        QCOMPARE(idsOf(*page(1)), (QStringList{"3", "2", "1"}));
        // A list with an order that does not read is the back office's list: the order is named.
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{QJsonObject{{"total_amount", "15000"}}}});
        const auto named = page(1);
        QVERIFY_OK(named);
        QVERIFY(named->isEmpty());
        QCOMPARE(named->unreadable.size(), 1);
        QVERIFY2(named->unreadable.first().startsWith("item 0: "), qPrintable(named->unreadable.first()));

        f->server->on("GET", "/api/orders", StandInAnswer::error(500, QStringLiteral("Database down")));
        f->exec(QStringLiteral("DROP TABLE order_payments"));
        const auto failed = page(1);
        QVERIFY(!failed);
        QCOMPARE(failed.error(), QStringLiteral("Database down"));
    }

    // Voiding posts to the transaction's path; a copy rebuilt from a local row is refused without
    // a request, since its id is a row number the server may know as another sale.
    void voidOnlyServerTransactions()
    {
        f->server->on("POST", "/api/orders/{id}/void", StandInAnswer{200, QJsonObject{}});
        const auto voided = await(repo()->voidOrder(QStringLiteral("tok"), QStringLiteral("TRX-1")));
        QCOMPARE(voided.value(), QStringLiteral("Transaction voided successfully"));
        QCOMPARE(f->server->requestsTo("POST", "/api/orders/TRX-1/void").size(), 1);

        f->server->on("POST", "/api/orders/{id}/void", StandInAnswer::error(403, QStringLiteral("Forbidden role")));
        QCOMPARE(await(repo()->voidOrder(QStringLiteral("tok"), QStringLiteral("TRX-1"))).error(), QStringLiteral("Forbidden role"));
        f->server->on("POST", "/api/orders/{id}/void", StandInAnswer::raw(500, "oops"));
        QCOMPARE(await(repo()->voidOrder(QStringLiteral("tok"), QStringLiteral("TRX-1"))).error(),
                 QStringLiteral("Failed to void transaction"));

        seed(7);
        f->server.reset();
        const auto local = page(1);
        QVERIFY_OK(local);
        const auto refused = await(repo()->voidTransaction(QStringLiteral("tok"), local->first()));
        QVERIFY(!refused);
    }

    // A voided sale stops being takings here too: voided from this till, voided elsewhere and
    // seen in the history, or taken with an empty answer and known by its client order id at the
    // next history read. Offline, the history shows it void and the reports leave it out.
    void voidReachesTheLocalCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("voided here") << QStringLiteral("here");
        QTest::newRow("voided elsewhere") << QStringLiteral("elsewhere");
        QTest::newRow("taken without an id") << QStringLiteral("no id");
    }
    void voidReachesTheLocalCopy()
    {
        QFETCH(QString, how);
        QString client;
        f->server->on("POST", "/api/orders", [&client, how](const RecordedRequest& r) {
            client = r.jsonObject().value("client_order_id").toString();
            if (how == QLatin1String("no id"))
                return StandInAnswer::raw(201, QByteArray());
            return StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-77"}, {"status", "paid"}}};
        });
        f->server->on("POST", "/api/orders/{id}/void", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        f->server->on("GET", "/api/orders", [&client, how](const RecordedRequest&) {
            QJsonObject t = serverTransaction(77);
            t.insert("transaction_id", "TRX-77");
            t.insert("client_order_id", client);
            t.insert("status", how == QLatin1String("here") ? "paid" : "void");
            return StandInAnswer{200, QJsonArray{t}};
        });
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (1, 1, 'Es Teh', 'T1', 5000, 1)"));
        const product::Product tea({.id = 1, .storeId = 1, .name = QStringLiteral("Es Teh"), .sku = QStringLiteral("T1"), .price = 5000});
        CreateOrderOptions o;
        o.payments = QList<order::OrderPayment>{order::OrderPayment(1, 10000)};
        QVERIFY_OK(await(repo()->createOrder(QStringLiteral("tok"), {CartItem(tea, 2)}, QStringLiteral("take_away"),
                                             std::nullopt, o)));
        QCOMPARE(f->shell("SELECT status FROM orders"), QStringLiteral("paid"));
        if (how == QLatin1String("here"))
            QVERIFY_OK(await(repo()->voidOrder(QStringLiteral("tok"), QStringLiteral("TRX-77"))));
        else
            QVERIFY_OK(page(1));
        QCOMPARE(f->shell("SELECT status, server_transaction_id FROM orders"), QStringLiteral("void|TRX-77"));

        f->server.reset();
        const auto offline = page(1);
        QVERIFY_OK(offline);
        QCOMPARE(offline->size(), 1);
        QCOMPARE(offline->first().status(), QStringLiteral("void"));
        QCOMPARE(offline->first().transactionId(), QStringLiteral("TRX-77"));
        const ReportsLocalSql sql = ReportsRepository::localSql(std::nullopt, std::nullopt);
        const auto counted = await(f->container->read(databaseProvider)->select(sql.summary, sql.params));
        QVERIFY_OK(counted);
        QCOMPARE(counted->first().value(0).toInt(), 0);
    }


    // A void answered 2xx without a body (204, or 201 with nothing) was done: its text is the
    // plain success, not an error that would send the owner to void it again.
    void voidAnsweredWithoutBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
    }
    void voidAnsweredWithoutBody()
    {
        QFETCH(int, status);
        f->server->on("POST", "/api/orders/{id}/void", StandInAnswer{status, QJsonValue(QJsonValue::Undefined)});
        const auto voided = await(repo()->voidOrder(QStringLiteral("tok"), QStringLiteral("TRX-1")));
        QVERIFY_OK(voided);
        QCOMPARE(*voided, QStringLiteral("Transaction voided successfully"));
    }

    // A void whose answer was lost (a 504 from the gateway in front): the transaction's status at
    // the back office decides. Voided there, it is a success here too and the local copy stops
    // counting; still paid, the error stands so the owner can try again. A refusal is not read back.
    void voidWhoseAnswerWasLost_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("acted");
        QTest::addColumn<bool>("voided");
        QTest::newRow("504, voided there") << 504 << true << true;
        QTest::newRow("504, not voided") << 504 << false << false;
        QTest::newRow("403, refused") << 403 << false << false;
    }
    void voidWhoseAnswerWasLost()
    {
        QFETCH(int, status);
        QFETCH(bool, acted);
        QFETCH(bool, voided);
        bool isVoid = false;
        f->server->on("POST", "/api/orders/{id}/void", [&isVoid, status, acted](const RecordedRequest&) {
            isVoid = acted;
            return StandInAnswer::error(status, QStringLiteral("Gateway Timeout"));
        });
        f->server->on("GET", "/api/orders", [&isVoid](const RecordedRequest&) {
            QJsonObject t = serverTransaction(77);
            t.insert("status", isVoid ? "void" : "paid");
            return StandInAnswer{200, QJsonArray{t}};
        });
        f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, order_type, "
                               "server_transaction_id, synced_at) VALUES (1, 1, 77000, 'paid', 0, 'take_away', "
                               "'TRX-00077', 1)"));
        const auto result = await(repo()->voidOrder(QStringLiteral("tok"), QStringLiteral("TRX-00077")));
        QCOMPARE(bool(result), voided);
        if (voided)
            QCOMPARE(*result, QStringLiteral("Transaction voided successfully"));
        QCOMPARE(f->shell("SELECT status FROM orders"), voided ? QStringLiteral("void") : QStringLiteral("paid"));
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").size(), status == 504 ? 1 : 0);
    }

    // The answer to a sale was lost (a 504 from the gateway in front) but the back office kept
    // it: once the history lists it by its client order id, the till's copy is that sale, listed
    // once, and is no longer waiting for an upload.
    void saleKeptDespiteALostAnswerIsListedOnce()
    {
        QString client;
        f->server->on("POST", "/api/orders", [&client](const RecordedRequest& r) {
            client = r.jsonObject().value("client_order_id").toString();
            return StandInAnswer::error(504, QStringLiteral("Gateway Timeout"));
        });
        f->server->on("GET", "/api/orders", [&client](const RecordedRequest&) {
            QJsonObject t = serverTransaction(77);
            t.insert("transaction_id", "TRX-77");
            t.insert("client_order_id", client);
            return StandInAnswer{200, QJsonArray{t, serverTransaction(1)}};
        });
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (1, 1, 'Es Teh', 'T1', 5000, 1)"));
        const product::Product tea({.id = 1, .storeId = 1, .name = QStringLiteral("Es Teh"), .sku = QStringLiteral("T1"), .price = 5000});
        CreateOrderOptions o;
        o.payments = QList<order::OrderPayment>{order::OrderPayment(1, 10000)};
        const auto sold = await(repo()->placeOrder(QStringLiteral("tok"), {CartItem(tea, 2)}, QStringLiteral("take_away"),
                                                   std::nullopt, o));
        QVERIFY_OK(sold);
        QVERIFY(sold->offline);
        QCOMPARE(f->shell("SELECT status, synced_at IS NULL FROM orders"), QStringLiteral("outcome_unknown|1"));

        const auto listed = page(1);
        QVERIFY_OK(listed);
        QCOMPARE(idsOf(*listed), (QStringList{"TRX-77", "TRX-00001"}));
        QCOMPARE(f->shell("SELECT status, synced_at IS NULL, server_transaction_id FROM orders"), QStringLiteral("paid|0|TRX-77"));
        QCOMPARE(idsOf(*page(1)), (QStringList{"TRX-77", "TRX-00001"}));
    }

    void kioskOrdersAndKitchenStatus()
    {
        f->clock->setNow(QDateTime(QDate(2026, 3, 2), QTime(10, 30)));
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{serverTransaction(1)}});
        const auto pending = await(repo()->fetchPendingKioskOrders(QStringLiteral("tok"), 2, QString()));
        QCOMPARE(pending->size(), 1);
        const RecordedRequest asked = f->server->requestsTo("GET", "/api/orders").last();
        QCOMPARE(asked.queryValue("status"), QStringLiteral("pending"));
        QCOMPARE(asked.queryValue("start_date"), QStringLiteral("2026-03-02T08:30:00.000"));
        QVERIFY(!asked.query.hasQueryItem("search"));

        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonObject{{"status", "pending"}}});
        QVERIFY(await(repo()->fetchPendingKioskOrders(QStringLiteral("tok"), 2, QString())).error().startsWith("An error occurred: "));
        f->server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{serverTransaction(1), QJsonObject{{"created_at", "kemarin"}}}});
        const auto partly = await(repo()->fetchPendingKioskOrders(QStringLiteral("tok"), 2, QString()));
        QVERIFY_OK(partly);
        QCOMPARE(partly->size(), 1);
        QCOMPARE(partly->unreadable.size(), 1);

        f->server->on("PUT", "/api/orders/{id}/kitchen-status", StandInAnswer{200, QJsonObject{{"message", "Updated"}}});
        QCOMPARE(await(repo()->updateKitchenStatus(QStringLiteral("tok"), 9, QStringLiteral("ready"))).value(), QStringLiteral("Updated"));
        QCOMPARE(f->server->requestsTo("PUT", "/api/orders/9/kitchen-status").first().jsonObject().value("status").toString(),
                 QStringLiteral("ready"));
        f->server->on("PUT", "/api/orders/{id}/kitchen-status", StandInAnswer{200, QJsonObject{}});
        QVERIFY(await(repo()->updateKitchenStatus(QStringLiteral("tok"), 9, QStringLiteral("ready"))).error().startsWith("An error occurred: "));
    }

    // The sqlite3 shell's plan of the history's statements: the offline page walks the
    // created_at index, the unsent sales are found by the synced_at index; lines and payments by
    // their order's index.
    void queriesUseTheOrderIndexes()
    {
        QVERIFY(await(f->db->select(QStringLiteral("SELECT 1"))));
        LocalOrdersQuery offline;
        offline.limit = 20;
        offline.start = QDateTime::fromSecsSinceEpoch(0);
        offline.end = QDateTime::fromSecsSinceEpoch(10);
        const auto plan = [this](const QString& sql) {
            QString bound = sql;
            bound.replace(QLatin1Char('?'), QStringLiteral("1"));
            return f->shell(QStringLiteral("EXPLAIN QUERY PLAN ") + bound);
        };
        QVERIFY2(plan(OrderRepository::localOrdersSql(offline)).contains("idx_orders_created_at"), qPrintable(plan(OrderRepository::localOrdersSql(offline))));
        LocalOrdersQuery online;
        online.unsyncedOnly = true;
        QVERIFY(plan(OrderRepository::localOrdersSql(online)).contains("idx_orders_synced_at"));
        QVERIFY(plan(OrderRepository::localItemsSql()).contains("idx_order_items_order_id"));
        QVERIFY(plan(OrderRepository::localPaymentsSql()).contains("idx_order_payments_order_id"));
        QCOMPARE(f->shell("PRAGMA user_version"), QString::number(AppDatabase::schemaVersion));
    }
};

QTEST_GUILESS_MAIN(TestOrderQueries)
#include "tst_order_queries.moc"
