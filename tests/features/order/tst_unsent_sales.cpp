// What the till has sold and not yet uploaded: the one place that counts it (a table of local
// copies in every state), and a sale whose order request is still waiting, which the upload
// leaves alone whatever the answer turns out to be.

#include <QJsonArray>
#include <QtTest>

#include "core/widgets/snack_bar.h"
#include "features/cart/presentation/cart_view_state.h"
#include "features/cart/providers/cart_provider.h"
#include "features/order/data/order_repository.h"
#include "features/order/data/unsent_sales.h"
#include "features/order/presentation/order_success_dialog.h"
#include "features/sync/data/sync_repository.h"
#include "features/sync/services/auto_sync_service.h"
#include "support/checkout_rows.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"
#include "support/demo_checkout.h"
#include "support/sync_test_fixture.h"

namespace {

product::Product item(qint64 id, double price)
{
    return product::Product({.id = id, .storeId = 1, .name = QStringLiteral("Produk %1").arg(id),
                             .sku = QStringLiteral("SKU%1").arg(id), .price = price,
                             .productType = QStringLiteral("finished_good")});
}

template <class T>
T* shown(QWidget* panel)
{
    for (T* candidate : panel->findChildren<T*>()) {
        if (candidate->isVisible())
            return candidate;
    }
    return nullptr;
}

// The client order ids that reached the back office through POST /sync.
QStringList syncedIds(const StandInServer& server)
{
    QStringList out;
    for (const RecordedRequest& r : server.requestsTo("POST", "/api/sync"))
        for (const QJsonValue& o : r.jsonObject().value("orders").toArray())
            out.append(o.toObject().value("client_order_id").toString());
    return out;
}

} // namespace

class TestUnsentSales : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;
    DemoBackOffice* demo = nullptr;
    std::unique_ptr<QWidget> panel;
    CartViewState* state = nullptr;
    ScaffoldMessenger* messenger = nullptr;

    std::shared_ptr<UnsentSales> unsent() { return f->container->read(unsentSalesProvider); }
    void signIn(const QString& token)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(token));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 2, .username = QStringLiteral("kasir"), .role = QStringLiteral("cashier"),
                                           .branchId = 7})));
    }
    void startDemo()
    {
        f = std::make_unique<SyncFixture>();
        const QString token = f->startSignedInToDemo(QStringLiteral("kasir"), QStringLiteral("kasir123"));
        QVERIFY(!token.isEmpty());
        demo = f->server->demo();
        signIn(token);
        panel = std::make_unique<QWidget>();
        panel->resize(800, 600);
        panel->show();
        messenger = new ScaffoldMessenger(panel.get());
        state = new CartViewState(*f->container, panel.get());
        state->orderType = QStringLiteral("take_away");
    }

    // One local copy as the tables hold it; `booked`: when the back office took it (its mark).
    qint64 insertCopy(const QString& status, bool synced, qint64 createdAt, qint64 userId = 2,
                      std::optional<qint64> booked = std::nullopt)
    {
        f->exec(QStringLiteral("INSERT INTO orders (branch_id, total_amount, status, created_at, synced_at, order_type, "
                               "customer_id, promotion_id, use_balance, balance_amount, user_id, store_id, booked_mark) "
                               "VALUES (7, 30000, ?, ?, ?, 'take_away', 1, 5, 1, 20000, ?, 1, ?)"),
                {status, createdAt, synced ? database::SqlValue(createdAt) : database::SqlValue(), userId,
                 booked ? database::SqlValue(*booked) : database::SqlValue()});
        const qint64 id = f->shell("SELECT max(id) FROM orders").toLongLong();
        f->exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, price, serial_number) "
                               "VALUES (?, 10, 1, 10000, 'SN-1')"),
                {id});
        f->exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, price, product_unit_id, batch_number) "
                               "VALUES (?, 11, 2, 10000, 77, 'B-1')"),
                {id});
        f->exec(QStringLiteral("INSERT INTO order_payments (order_id, payment_method_id, amount, cash_received, change, payment_method) "
                               "VALUES (?, 1, 10000, 20000, 10000, '{\"id\":1,\"name\":\"Cash\",\"type\":\"cash\"}')"),
                {id});
        f->exec(QStringLiteral("INSERT INTO order_payments (order_id, payment_method_id, amount, payment_method) "
                               "VALUES (?, 2, 0, '{\"id\":2,\"name\":\"Debit\",\"type\":\"card\"}')"),
                {id});
        return id;
    }

private Q_SLOTS:
    void cleanup()
    {
        panel.reset();
        if (f)
            f->stop();
        f.reset();
    }

    // The till's view of what it sells from: each copy (the serial's and the batch's entries, the
    // stock row, the promotion's uses, the customer's balance) was taken at mark 1000, and a sale
    // counts against it unless the back office had booked it before then. A copy taken after
    // the sale (mark 3000) includes it. The shift's figures add the sales not uploaded only.
    void theViewIsTheCopyPlusTheSalesItDoesNotInclude_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<bool>("held");       // its order request is still waiting
        QTest::addColumn<qint64>("booked");   // when the back office took it (0: not known)
        QTest::addColumn<qint64>("copied");   // when the copies were taken
        QTest::addColumn<int>("minutesAgo");  // the shift opened 60 minutes ago
        QTest::addColumn<qint64>("user");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<bool>("inShift");
        QTest::newRow("stored, not uploaded") << "pending_sync" << false << false << qint64(0) << qint64(1000) << 10 << qint64(2) << true << true;
        QTest::newRow("in flight") << "pending_sync" << false << true << qint64(0) << qint64(1000) << 10 << qint64(2) << true << true;
        QTest::newRow("gateway sale in flight") << "pending" << true << true << qint64(0) << qint64(1000) << 10 << qint64(2) << true << true;
        QTest::newRow("accepted online before the copy") << "paid" << true << false << qint64(500) << qint64(1000) << 10 << qint64(2) << false << false;
        QTest::newRow("accepted online after the copy") << "paid" << true << false << qint64(2000) << qint64(1000) << 10 << qint64(2) << true << false;
        QTest::newRow("uploaded after the copy") << "paid" << true << false << qint64(2000) << qint64(1000) << 90 << qint64(2) << true << false;
        QTest::newRow("a newer copy includes it") << "paid" << true << false << qint64(2000) << qint64(3000) << 10 << qint64(2) << false << false;
        QTest::newRow("copy of unknown age") << "paid" << true << false << qint64(2000) << qint64(0) << 10 << qint64(2) << true << false;
        QTest::newRow("accepted before marks were kept") << "paid" << true << false << qint64(0) << qint64(1000) << 10 << qint64(2) << false << false;
        QTest::newRow("gateway sale answered before the copy") << "pending" << true << false << qint64(500) << qint64(1000) << 10 << qint64(2) << false << false;
        QTest::newRow("voided before upload") << "void" << false << false << qint64(0) << qint64(1000) << 10 << qint64(2) << false << false;
        QTest::newRow("before the shift opened") << "pending_sync" << false << false << qint64(0) << qint64(1000) << 90 << qint64(2) << true << false;
        QTest::newRow("another user's") << "pending_sync" << false << false << qint64(0) << qint64(1000) << 10 << qint64(8) << true << false;
    }
    void theViewIsTheCopyPlusTheSalesItDoesNotInclude()
    {
        QFETCH(QString, status);
        QFETCH(bool, synced);
        QFETCH(bool, held);
        QFETCH(qint64, booked);
        QFETCH(qint64, copied);
        QFETCH(int, minutesAgo);
        QFETCH(qint64, user);
        QFETCH(bool, counted);
        QFETCH(bool, inShift);
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn();
        const QDateTime now(QDate(2026, 12, 17), QTime(12, 0));
        f->clock->setNow(now);
        f->exec(QStringLiteral("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (77, 11, 'Box', 6)"));
        const database::SqlValue mark = copied ? database::SqlValue(copied) : database::SqlValue();
        f->exec(QStringLiteral("INSERT INTO serial_batch_tracking (id, product_id, branch_id, serial_number, batch_number, "
                               "quantity, copy_mark) VALUES (1, 10, 7, 'SN-1', NULL, 1, ?1), (2, 11, 7, NULL, 'B-1', 40, ?1)"),
                {mark});
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) "
                               "VALUES (10, 1, 'Power Bank', 'PB', 1, 1), (11, 1, 'Vitamin', 'VT', 1, 1)"));
        f->exec(QStringLiteral("INSERT INTO inventory (id, branch_id, product_id, quantity, copy_mark) "
                               "VALUES (1, 7, 10, 5, ?1), (2, 7, 11, 40, ?1)"),
                {mark});
        const qint64 id = insertCopy(status, synced, now.addSecs(-60 * minutesAgo).toSecsSinceEpoch(), user,
                                     booked ? std::optional<qint64>(booked) : std::nullopt);
        // A sale of someone else's goods and customer beside it, never counted for these.
        f->exec(QStringLiteral("INSERT INTO orders (branch_id, total_amount, status, customer_id, promotion_id, use_balance, "
                               "balance_amount, user_id) VALUES (7, 5000, 'pending_sync', 3, 6, 1, 5000, 3)"));
        if (held)
            unsent()->hold(id);

        const auto deposit = QCoro::waitFor(unsent()->depositTaken(1, copied));
        const auto serials = QCoro::waitFor(unsent()->serialsSold(7, 10));
        const auto batches = QCoro::waitFor(unsent()->batchQuantities(7, 11));
        const auto uses = QCoro::waitFor(unsent()->promotionUses(5, copied));
        const auto shift = QCoro::waitFor(unsent()->shiftWork(2, now.addSecs(-3600)));
        QVERIFY(deposit && serials && batches && uses && shift);
        QCOMPARE(*deposit, counted ? 20000.0 : 0.0);
        QCOMPARE(serials->contains(QStringLiteral("SN-1")), counted);
        QCOMPARE(batches->value(QStringLiteral("B-1")), counted ? 12.0 : 0.0);
        QCOMPARE(*uses, counted ? 1 : 0);
        const UnsentSales::ShiftWork own = inShift ? UnsentSales::ShiftWork{1, 30000, 10000} : UnsentSales::ShiftWork{};
        QCOMPARE(shift->sales, own.sales);
        QCOMPARE(shift->total, own.total);
        QCOMPARE(shift->cash, own.cash);
        // The stock the selling screen shows: the branch's stock row less the same sales.
        QVERIFY(QCoro::waitFor(unsent()->refreshStock(7)));
        QCOMPARE(f->shell("SELECT stock_quantity FROM products ORDER BY id"),
                 counted ? QStringLiteral("4.0\n28.0") : QStringLiteral("5.0\n40.0"));
    }

    // What the serial and batch pickers offer: the back office's entries less this till's unsent
    // sales (a box of 6 of batch B-1 and serial SN-1 sold here).
    void pickersOfferWhatIsLeft()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->exec(QStringLiteral("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (77, 11, 'Box', 6)"));
        insertCopy(QStringLiteral("pending_sync"), false, 1);
        const auto entry = [](std::optional<QString> serial, std::optional<QString> batch, double quantity) {
            return product::SerialBatchInfo({.id = 1, .serialNumber = serial, .batchNumber = batch, .quantity = quantity});
        };
        const auto serials = QCoro::waitFor(unsent()->stillOnOffer(
            7, 10, {entry(QStringLiteral("SN-1"), std::nullopt, 1), entry(QStringLiteral("SN-2"), std::nullopt, 1)}));
        QVERIFY(serials);
        QCOMPARE(serials->size(), 1);
        QCOMPARE(serials->first().serialNumber(), std::optional<QString>(QStringLiteral("SN-2")));
        // 2 boxes of 6 sold: 20 left of 32, none of 12.
        const auto batches = QCoro::waitFor(unsent()->stillOnOffer(
            7, 11, {entry(std::nullopt, QStringLiteral("B-1"), 32), entry(std::nullopt, QStringLiteral("B-2"), 5)}));
        QVERIFY(batches);
        QCOMPARE(batches->size(), 2);
        QCOMPARE(batches->at(0).quantity(), 20.0);
        QCOMPARE(batches->at(1).quantity(), 5.0);
        const auto usedUp = QCoro::waitFor(unsent()->stillOnOffer(7, 11, {entry(std::nullopt, QStringLiteral("B-1"), 12)}));
        QVERIFY(usedUp && usedUp->isEmpty());
    }

    // What the pay press holds batch lines to: the till's copy of this branch's batches less the
    // unsent sales (2 boxes of 6 of B-1). Another branch's copy and serial rows do not count; a
    // batch the till keeps no copy of is absent.
    void batchesLeftReadTheTillsCopyOfTheBranch()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->exec(QStringLiteral("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (77, 11, 'Box', 6)"));
        insertCopy(QStringLiteral("pending_sync"), false, 1);
        f->exec(QStringLiteral("INSERT INTO serial_batch_tracking (id, product_id, branch_id, serial_number, batch_number, quantity) "
                               "VALUES (1, 11, 7, NULL, 'B-1', 32), (2, 11, 7, NULL, 'B-2', 5), (3, 11, 8, NULL, 'B-1', 100), "
                               "(4, 11, 8, NULL, 'B-3', 4), (5, 11, 7, 'SN-9', 'B-1', 1)"));
        const auto left = QCoro::waitFor(unsent()->batchesLeft(7, 11));
        QVERIFY(left);
        QCOMPARE(*left, (QHash<QString, double>{{QStringLiteral("B-1"), 20.0}, {QStringLiteral("B-2"), 5.0}}));
        const auto none = QCoro::waitFor(unsent()->batchesLeft(9, 11));
        QVERIFY(none && none->isEmpty());
    }

    // The history of this till's copies: a sale stored here shows its table and customer by name
    // as the back office's does (a copy from before names were kept: the customer's number); a
    // digital sale the back office never answered (kept only for its retry) is not listed.
    void theHistoryShowsStoredSalesAsTheBackOfficeDoes()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->exec(QStringLiteral("INSERT INTO restaurant_tables (id, branch_id, name) VALUES (4, 7, 'Meja 4')"));
        f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, table_id, order_type, customer_id, "
                               "customer_name, created_at) VALUES (1, 7, 30000, 'pending_sync', 4, 'dine_in', 3, 'Budi', 100)"));
        f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, synced_at) VALUES (2, 7, 30000, 'pending', 1)"));
        // A copy from before the customer's name was kept, and one without a customer.
        f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, customer_id, created_at) "
                               "VALUES (3, 7, 30000, 'pending_sync', 8, 99)"));
        f->exec(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at) VALUES (4, 7, 30000, 'paid', 98)"));
        const auto listed = QCoro::waitFor(f->container->read(orderRepositoryProvider)->localTransactions({}));
        QVERIFY(listed);
        QCOMPARE(listed->size(), 3);
        QVERIFY(listed->first().subOrders().first().table());
        QCOMPARE(listed->first().subOrders().first().table()->name(), QStringLiteral("Meja 4"));
        QCOMPARE(listed->at(0).customer().value_or(Customer()).name(), QStringLiteral("Budi"));
        QCOMPARE(listed->at(0).customer().value_or(Customer()).id(), 3);
        QCOMPARE(listed->at(1).customer().value_or(Customer()).name(), QStringLiteral("#8"));
        QVERIFY(!listed->at(2).customer());
    }

    // The back office holds its answer while a push runs. Refused: the sale never reaches it
    // through the upload, its copy goes and the cart stays. Accepted: it arrives once and its copy
    // stays as paid, out of every later upload.
    void aSaleWaitingForItsAnswerIsNotUploaded_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused") << true;
        QTest::newRow("accepted") << false;
    }
    void aSaleWaitingForItsAnswerIsNotUploaded()
    {
        QFETCH(bool, refused);
        startDemo();
        // The back office's catalogue holds the product at the till's price.
        demo_catalogue::putProduct(*demo, 1, QStringLiteral("Produk 1"), 15000);
        QVERIFY(QCoro::waitFor(f->container->read(cartProvider).addToCart(item(1, 15000))));
        state->payments = {checkout_rows::row(checkout_rows::kCard)};
        if (refused)
            demo_checkout::setOrderFailure(*demo, QStringLiteral("422"));
        demo_checkout::holdOrderAnswers(*demo, true);
        auto task = state->checkout();
        QTRY_COMPARE(f->server->heldCount(), 1);
        const QString client = f->server->requestsTo("POST", "/api/orders").value(0).jsonObject().value("client_order_id").toString();
        QCOMPARE(f->shell("SELECT count(*) FROM orders WHERE synced_at IS NULL"), QStringLiteral("1"));

        const Result<QString> during = QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData());
        QVERIFY(during);
        QCOMPARE(*during, QStringLiteral("Nothing to push"));

        f->server->releaseHeld();
        if (refused) {
            QTRY_VERIFY(task.isReady());
            QCOMPARE(messenger->currentText(), QStringLiteral("Stok habis"));
            QCOMPARE(f->container->read(cartProvider).state().size(), 1);
            QCOMPARE(f->shell("SELECT count(*) FROM orders"), QStringLiteral("0"));
        } else {
            OrderSuccessDialog* success = nullptr;
            QTRY_VERIFY((success = shown<OrderSuccessDialog>(panel.get())));
            success->doneButton()->click();
            QTRY_VERIFY(task.isReady());
            QCOMPARE(f->shell("SELECT status, synced_at IS NOT NULL FROM orders"), QStringLiteral("paid|1"));
        }
        const Result<QString> after = QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData());
        QVERIFY(after);
        QVERIFY(syncedIds(*f->server).isEmpty());
        QCOMPARE(demo_checkout::storedCount(*demo, client), refused ? 0 : 1);
        if (!refused)
            QCOMPARE(f->shell("SELECT status FROM orders"), QStringLiteral("paid"));
    }

    // Three sales stored while the line was cut; the back office has meanwhile deleted the product
    // of the second. The automatic run books the other two, sets the second aside with the back
    // office's reason (listed among the sales waiting, as refused) and tells the cashier once, in
    // one line; the next run sends nothing.
    void oneSaleTheBackOfficeCannotBookHoldsBackNoOther()
    {
        startDemo();
        demo_catalogue::putProduct(*demo, 1, QStringLiteral("Produk 1"), 15000);
        demo_checkout::setOrderFailure(*demo, QStringLiteral("503"));
        std::shared_ptr<OrderRepository> orders = f->container->read(orderRepositoryProvider);
        const QString token = f->container->read(authTokenProvider).value_or(QString());
        QList<qint64> stored;
        for (const qint64 product : {1, 77, 1}) {
            CreateOrderOptions o;
            o.payments = QList<order::OrderPayment>{checkout_rows::row(checkout_rows::kCard, 15000)};
            const auto placed = QCoro::waitFor(
                orders->placeOrder(token, {CartItem(item(product, 15000), 1)}, QStringLiteral("take_away"), std::nullopt, o));
            QVERIFY(placed && placed->offline && placed->localOrderId);
            stored.append(*placed->localOrderId);
        }
        demo_checkout::setOrderFailure(*demo, QString());

        AutoSyncService& service = *f->container->read(autoSyncServiceProvider);
        QSignalSpy told(&service, &AutoSyncService::salesHeldBack);
        // The run the session started, or this one. (The demo's pull is not what this is about:
        // only the upload's outcome is looked at.)
        QCoro::waitFor(service.triggerManualSync());
        QTRY_VERIFY(!service.isSyncing());
        QCOMPARE(demo_checkout::heldClientOrderIds(*demo).size(), 2);
        QCOMPARE(told.size(), 1);
        const QString line = told.first().first().toString();
        QCOMPARE(line, QStringLiteral("Sale #%1 was turned down by the server and is set aside: Product not found").arg(stored[1]));
        QCOMPARE(f->shell("SELECT group_concat(id || ':' || status || ':' || ifnull(upload_error, '-'), ' ') FROM orders"),
                 QStringLiteral("%1:paid:- %2:pending_sync:Product not found %3:paid:-").arg(stored[0]).arg(stored[1]).arg(stored[2]));
        LocalOrdersQuery waiting;
        waiting.unsyncedOnly = true;
        const auto listed = QCoro::waitFor(orders->localTransactions(waiting));
        QVERIFY(listed);
        QCOMPARE(listed->size(), 1);
        QCOMPARE(listed->first().status(), QStringLiteral("refused"));
        QCOMPARE(listed->first().uploadRefusal(), std::optional<QString>(QStringLiteral("Product not found")));

        f->server->clearRequests();
        QCoro::waitFor(service.triggerManualSync());
        QTRY_VERIFY(!service.isSyncing());
        QVERIFY(!f->server->requestsTo("GET", "/api/sync").isEmpty());
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());
        QCOMPARE(told.size(), 1);
    }

    // A till that stopped while the request waited holds nothing after its restart: the copy,
    // its outcome unknown, is never uploaded; it goes again through POST /orders under its client
    // order id, once. Taken then, it still counts against the stock copied before it.
    void aCopyLeftWaitingGoesUpOnceAfterARestart()
    {
        startDemo();
        f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id) "
                               "VALUES (1, 1, 'Produk 1', 'SKU1', 15000, 1)"));
        f->exec(QStringLiteral("INSERT INTO inventory (id, branch_id, product_id, quantity, copy_mark) VALUES (1, 7, 1, 5, ?)"),
                {UnsentSales::mark()});
        demo_checkout::holdOrderAnswers(*demo, true);
        demo_checkout::setOrderFailure(*demo, QStringLiteral("503"));
        std::shared_ptr<OrderRepository> before = f->container->read(orderRepositoryProvider);
        CreateOrderOptions o;
        o.payments = QList<order::OrderPayment>{checkout_rows::row(checkout_rows::kCard, 15000)};
        auto placing = before->placeOrder(f->container->read(authTokenProvider).value_or(QString()), {CartItem(item(1, 15000), 1)},
                                          QStringLiteral("take_away"), std::nullopt, o);
        QTRY_COMPARE(f->server->heldCount(), 1);
        QCOMPARE(*QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()), QStringLiteral("Nothing to push"));

        // The restarted till: a new container over the same file.
        const std::optional<QString> token = f->container->read(authTokenProvider);
        panel.reset();
        f->rebuildContainer({});
        signIn(*token);
        QCOMPARE(*QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()), QStringLiteral("Nothing to push"));
        QCOMPARE(syncedIds(*f->server).size(), 0);
        demo_checkout::holdOrderAnswers(*demo, false);
        demo_checkout::setOrderFailure(*demo, QString());
        const OrderRepository::Settlement settled = QCoro::waitFor(f->container->read(orderRepositoryProvider)->settleOpenOrders(
            *token, saleMakerOf(f->container->read(currentUserProvider))));
        QCOMPARE(settled.notices.size(), 1);
        QCOMPARE(f->shell("SELECT status, synced_at IS NOT NULL FROM orders"), QStringLiteral("paid|1"));
        QVERIFY(QCoro::waitFor(unsent()->refreshStock(7)));
        QCOMPARE(f->shell("SELECT stock_quantity FROM products"), QStringLiteral("4.0"));
        QCOMPARE(*QCoro::waitFor(f->container->read(syncRepositoryProvider)->pushData()), QStringLiteral("Nothing to push"));
        QCOMPARE(demo_checkout::heldClientOrderIds(*demo).size(), 1);
        f->server->releaseHeld();
        QTRY_VERIFY(placing.isReady());
    }
};

QTEST_MAIN(TestUnsentSales)
#include "tst_unsent_sales.moc"
