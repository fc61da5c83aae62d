#include <QPointer>
#include <QtTest>

#include "features/kitchen/kitchen_fixture.h"
#include "features/order/data/order_repository.h"

namespace {

QList<qint64> idsOf(const QList<OrderModel>& orders)
{
    QList<qint64> ids;
    for (const OrderModel& o : orders)
        ids.append(o.id());
    return ids;
}

} // namespace

class TestKitchenFeed : public QObject {
    Q_OBJECT

    std::unique_ptr<KitchenFixture> f;

    void startAs(const QString& role, const QString& systemType = QStringLiteral("retail"))
    {
        f->make();
        TestUserOptions o;
        o.kitchenDisplay = true;
        o.systemType = systemType;
        f->signIn(testUser(role, o));
        f->startFeed();
    }
    // The feed now read is another one than `first`: `first` was destroyed (its address may be
    // handed out again, so an address alone proves nothing), or it still lives elsewhere.
    bool isANewFeed(const QPointer<KitchenNotifier>& first) { return !first || first.data() != &f->feed(); }

private Q_SLOTS:
    void init() { f = std::make_unique<KitchenFixture>(); }
    void cleanup() { f.reset(); }

    // One card per id however often it is announced; every announcement chimes; an update
    // replaces the entry in place and is silent, also for an id that is not listed.
    void framesApplyInArrivalOrderWithoutDuplicates()
    {
        f->served = {kitchenTransactionJson("TRX-1", {kitchenOrderJson(1, "TRX-1")})};
        startAs(QStringLiteral("kitchen"));
        KitchenOrdersModel* model = f->feed().model();
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);

        f->send({{"type", "new_order"}, {"order", kitchenOrderJson(5, "TRX-5")}});
        f->send({{"type", "new_order"}, {"order", kitchenOrderJson(5, "TRX-5")}});
        QTRY_COMPARE(f->plays(), 2);
        QCOMPARE(idsOf(f->orders()), (QList<qint64>{5, 1}));

        f->send({{"type", "update_order"}, {"order", kitchenOrderJson(5, "TRX-5", "cooking")}});
        f->send({{"type", "update_order"}, {"order", kitchenOrderJson(77, "TRX-77", "cooking")}});
        f->send({{"type", "price_update"}});
        f->send({{"type", "new_order"}, {"order", QJsonObject{{"id", 9}}}});  // unreadable: dropped
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(idsOf(f->orders()), (QList<qint64>{5, 1}));
        QCOMPARE(f->orders().first().kitchenStatus(), QStringLiteral("cooking"));
        QCOMPARE(f->plays(), 2);
        // Row-level changes only: one insert, one replaced row, no rebuild of the model.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0).data(KitchenOrdersModel::KitchenStatusRole).toString(), QStringLiteral("cooking"));
    }

    void newTransactionFrames_data()
    {
        QTest::addColumn<QJsonObject>("transaction");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<int>("plays");
        const QJsonObject empty{{"transaction_id", "T2"}, {"created_at", "2026-05-01T03:00:00Z"},
                                {"sub_orders", QJsonArray{}}, {"items", QJsonArray{QJsonObject{{"id", 1}, {"product_id", 1}}}}};
        QJsonObject itemsOnly = kitchenOrderJson(20, "T20");
        QTest::newRow("empty sub-orders: nothing, silent") << empty << QList<qint64>{1} << 0;
        QTest::newRow("all known: unchanged, chimes")
            << kitchenTransactionJson("TRX-1", {kitchenOrderJson(1, "TRX-1", "cooking")}) << QList<qint64>{1} << 1;
        QTest::newRow("new tenants in message order")
            << kitchenTransactionJson("T3", {kitchenOrderJson(31, "T3"), kitchenOrderJson(1, "TRX-1"), kitchenOrderJson(32, "T3")})
            << QList<qint64>{31, 32, 1} << 1;
        QTest::newRow("items without sub-orders: itself") << itemsOnly << QList<qint64>{20, 1} << 1;
    }
    void newTransactionFrames()
    {
        QFETCH(QJsonObject, transaction);
        QFETCH(QList<qint64>, ids);
        QFETCH(int, plays);
        f->served = {kitchenTransactionJson("TRX-1", {kitchenOrderJson(1, "TRX-1")})};
        startAs(QStringLiteral("kitchen"));
        f->send({{"type", "new_transaction"}, {"transaction", transaction}});
        // A marker frame after it: once the marker is in, the transaction was handled.
        f->send({{"type", "update_order"}, {"order", kitchenOrderJson(1, "TRX-1", "ready")}});
        QTRY_COMPARE(f->orders().last().kitchenStatus(), QStringLiteral("ready"));
        QCOMPARE(idsOf(f->orders()), ids);
        QCOMPARE(f->plays(), plays);
    }

    // Every page of the day, newest first; a food court asks for every tenant.
    void loadsEveryPageOfTheDay()
    {
        for (int i = 45; i >= 1; --i) {
            const QString at = QDateTime(QDate(2026, 5, 1), QTime(1, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate);
            f->served.append(kitchenTransactionJson(QStringLiteral("T%1").arg(i), {kitchenOrderJson(i, QStringLiteral("T%1").arg(i), "pending", 3, "paid", at)}, at));
        }
        startAs(QStringLiteral("cashier"), QStringLiteral("food_court"));
        QCOMPARE(f->orders().size(), 45);
        QCOMPARE(f->orders().first().id(), 45);
        QCOMPARE(f->orders().last().id(), 1);
        const auto pages = f->server->requestsTo("GET", "/api/orders");
        QVERIFY(pages.size() >= 3);
        QCOMPARE(pages.at(2).queryValue("page"), QStringLiteral("3"));
        QVERIFY(!pages.first().query.hasQueryItem(QStringLiteral("branch_id")));
        QCOMPARE(f->container->read(kitchenOrderCountProvider), 45);
    }

    // The socket drops; an order is taken meanwhile; the reconnection reloads the day.
    void reloadsAfterEveryReconnection()
    {
        f->served = {kitchenTransactionJson("TRX-1", {kitchenOrderJson(1, "TRX-1")})};
        startAs(QStringLiteral("kitchen"));
        auto socket = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
        f->server->closeAllSockets();
        QTRY_VERIFY(!socket->isConnected());
        f->served.prepend(kitchenTransactionJson("TRX-2", {kitchenOrderJson(2, "TRX-2")}));
        f->send({{"type", "new_order"}, {"order", kitchenOrderJson(2, "TRX-2")}});
        f->clock->advance(5000);
        QTRY_VERIFY(socket->isOpen());
        QTRY_COMPARE(idsOf(f->orders()), (QList<qint64>{2, 1}));
        QCOMPARE(f->plays(), 0);
    }

    // A failed load (server and local copies both unreadable) shows its error, then is tried
    // again after a delay that grows.
    void retriesAFailedLoad()
    {
        int calls = 0;
        bool failing = true;
        f->server->on("GET", "/api/orders", [&calls, &failing](const RecordedRequest&) {
            ++calls;
            if (failing)
                return StandInAnswer::error(500, QStringLiteral("Database busy"));
            return StandInAnswer{200, QJsonArray{kitchenTransactionJson("TRX-1", {kitchenOrderJson(1, "TRX-1")})}};
        });
        // A folder where the database file should be: every local read fails.
        const QString unreadable = f->dataDir.path();
        f->make({databaseProvider.overrideWith([unreadable](Ref&) { return std::make_shared<AppDatabase>(unreadable); })});
        f->signIn(testUser(QStringLiteral("kitchen")));
        f->feed();
        auto socket = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
        QTRY_VERIFY(socket->isOpen());
        QTRY_VERIFY(f->state().hasError() && !f->feed().isLoading());
        QCOMPARE(f->state().error(), QStringLiteral("Database busy"));
        const int before = calls;
        const int delay = f->feed().retryDelayMs();
        QVERIFY(delay >= 5000);
        f->clock->advance(delay - 1);
        QCOMPARE(calls, before);
        f->clock->advance(1);
        QTRY_COMPARE(calls, before + 1);
        QTRY_VERIFY(!f->feed().isLoading());
        QCOMPARE(f->feed().retryDelayMs(), std::min(delay * 2, 60000));
        failing = false;
        f->clock->advance(f->feed().retryDelayMs());
        QTRY_VERIFY(f->state().hasValue());
        QCOMPARE(idsOf(f->orders()), QList<qint64>{1});
    }

    // Frames that arrive while the day is loading are applied after it, in arrival order.
    void framesDuringTheLoadAreKept()
    {
        f->server->on("GET", "/api/orders", [this](const RecordedRequest&) {
            return StandInAnswer::held(StandInAnswer{200, f->served});
        });
        f->make();
        f->signIn(testUser(QStringLiteral("kitchen")));
        f->feed();
        auto socket = f->container->read(webSocketServiceProvider(QStringLiteral("/ws/kitchen")));
        QTRY_VERIFY(socket->isOpen());
        f->send({{"type", "new_order"}, {"order", kitchenOrderJson(50, "TRX-50")}});
        f->send({{"type", "update_order"}, {"order", kitchenOrderJson(50, "TRX-50", "cooking")}});
        QTRY_COMPARE(f->plays(), 1);
        QVERIFY(f->state().isLoading());
        f->served = {kitchenTransactionJson("TRX-50", {kitchenOrderJson(50, "TRX-50", "cooking")})};
        QTRY_VERIFY(f->server->heldCount() >= 1);
        f->server->releaseHeld();
        QTRY_VERIFY(f->state().hasValue());
        QCOMPARE(idsOf(f->orders()), QList<qint64>{50});
        QCOMPARE(f->orders().first().kitchenStatus(), QStringLiteral("cooking"));
        QTRY_VERIFY(f->server->heldCount() >= 1 || !f->feed().isLoading());
        f->server->releaseHeld();
        QTRY_VERIFY(!f->feed().isLoading());
        QCOMPARE(idsOf(f->orders()), QList<qint64>{50});
    }

    // The status goes to the server; the list waits for the echo.
    void statusChangeWaitsForTheEcho()
    {
        f->served = {kitchenTransactionJson("TRX-5", {kitchenOrderJson(5, "TRX-5")})};
        startAs(QStringLiteral("kitchen"));
        QCoro::waitFor(f->feed().updateStatus(5, QStringLiteral("cooking")));
        const auto puts = f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().path, QStringLiteral("/api/orders/5/kitchen-status"));
        QCOMPARE(puts.first().jsonObject(), (QJsonObject{{"status", "cooking"}}));
        QCOMPARE(f->orders().first().kitchenStatus(), QStringLiteral("pending"));
    }

    // A till's unsent sale keeps a feed identity of its own and is never sent to the server.
    void unsentLocalSalesAreShownButNeverAdvanced()
    {
        OrderFields o;
        o.id = 5;
        o.branchId = 3;
        o.transactionId = QStringLiteral("5");
        o.createdAt = QDateTime::currentDateTime();
        TransactionFields t;
        t.transactionId = QStringLiteral("5");
        t.subOrders = {OrderModel(o)};
        t.isLocalCopy = true;
        const QList<OrderModel> feed = kitchenOrdersFromTransactions({TransactionModel(t)});
        QCOMPARE(feed.size(), 1);
        QVERIFY(isLocalKitchenOrder(feed.first()));
        QCOMPARE(kitchenTransactionKey(feed.first()), QStringLiteral("LOCAL-5"));

        f->served = {kitchenTransactionJson("TRX-5", {kitchenOrderJson(5, "TRX-5")})};
        startAs(QStringLiteral("kitchen"));
        QCoro::waitFor(f->feed().updateStatus(feed.first().id(), QStringLiteral("cooking")));
        QCOMPARE(f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").size(), 0);
    }

    // The list could not be had from the server, so the day comes from this till's rows. A copy of
    // a sale the back office took keeps its transaction id, but its row number is no server
    // order's id: no status change goes out for it, and the server's order that has that number
    // is listed beside it.
    void fallbackCopiesNeverNameAnotherServerOrder_data()
    {
        QTest::addColumn<StandInAnswer>("listAnswer");
        QTest::newRow("server error") << StandInAnswer::error(500, QStringLiteral("Database busy"));
        QTest::newRow("empty 2xx") << StandInAnswer{200};
    }
    void fallbackCopiesNeverNameAnotherServerOrder()
    {
        QFETCH(StandInAnswer, listAnswer);
        f->server->on("GET", "/api/orders", listAnswer);
        f->make();
        TestUserOptions o;
        o.kitchenDisplay = true;
        f->signIn(testUser(QStringLiteral("kitchen"), o));
        const auto db = f->container->read(databaseProvider);
        const qint64 soldAt = QDateTime(QDate(2026, 5, 1), QTime(9, 15)).toSecsSinceEpoch();
        // Row 7 was sold online (the back office's TRX-A); row 8 is still waiting for its upload.
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, "
                                                          "synced_at, server_transaction_id) VALUES "
                                                          "(7, 3, 5000, 'paid', ?, ?, 'TRX-A'), "
                                                          "(8, 3, 6000, 'pending_sync', ?, NULL, NULL)"),
                                           {soldAt, soldAt, soldAt + 60})));
        f->startFeed();
        QCOMPARE(f->orders().size(), 2);
        QHash<QString, OrderModel> byKey;
        for (const OrderModel& order : f->orders())
            byKey.insert(kitchenTransactionKey(order), order);
        QVERIFY(byKey.contains(QStringLiteral("TRX-A")));
        QVERIFY(byKey.contains(QStringLiteral("LOCAL-8")));
        for (const OrderModel& copy : std::as_const(byKey))
            QCoro::waitFor(f->feed().updateStatus(copy.id(), QStringLiteral("cooking")));
        QCOMPARE(f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status").size(), 0);
        for (const OrderModel& copy : std::as_const(byKey))
            QVERIFY(isLocalKitchenOrder(copy));  // the board greys its button out

        // The socket is up: the server's order 7 (another sale) arrives and changes.
        f->send({{"type", "new_order"}, {"order", kitchenOrderJson(7, "TRX-7")}});
        f->send({{"type", "update_order"}, {"order", kitchenOrderJson(7, "TRX-7", "cooking")}});
        QTRY_COMPARE(f->plays(), 1);
        QTRY_COMPARE(f->orders().size(), 3);
        QTRY_COMPARE(f->orders().first().kitchenStatus(), QStringLiteral("cooking"));
        QCOMPARE(f->orders().first().id(), 7);
        QCOMPARE(kitchenTransactionKey(f->orders().first()), QStringLiteral("TRX-7"));
        for (const OrderModel& order : f->orders().mid(1))
            QCOMPARE(order.kitchenStatus(), QStringLiteral("pending"));
        QCoro::waitFor(f->feed().updateStatus(7, QStringLiteral("ready")));
        const auto puts = f->server->requestsTo("PUT", "/api/orders/{id}/kitchen-status");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().path, QStringLiteral("/api/orders/7/kitchen-status"));
    }

    // Without the server's list, every page of this till's copies of the day is read, whether
    // the copies are of sales the back office took or not.
    void fallbackReadsEveryLocalPage()
    {
        f->server->on("GET", "/api/orders", StandInAnswer::error(503, QStringLiteral("Maintenance")));
        f->make();
        TestUserOptions o;
        o.kitchenDisplay = true;
        f->signIn(testUser(QStringLiteral("kitchen"), o));
        const auto db = f->container->read(databaseProvider);
        const qint64 first = QDateTime(QDate(2026, 5, 1), QTime(8, 0)).toSecsSinceEpoch();
        for (int id = 1; id <= 24; ++id) {
            const bool online = id % 2 == 1;
            QVERIFY(QCoro::waitFor(db->execute(
                QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, created_at, synced_at, "
                               "server_transaction_id) VALUES (?, 3, 5000, ?, ?, ?, ?)"),
                {qint64(id), online ? QStringLiteral("paid") : QStringLiteral("pending_sync"), first + id * 60,
                 online ? database::SqlValue(first + id * 60) : database::SqlValue(),
                 online ? database::SqlValue(QStringLiteral("TRX-S%1").arg(id)) : database::SqlValue()})));
        }
        f->startFeed();
        QCOMPARE(f->orders().size(), 24);
        QCOMPARE(kitchenTransactionKey(f->orders().first()), QStringLiteral("LOCAL-24"));
        QCOMPARE(kitchenTransactionKey(f->orders().last()), QStringLiteral("TRX-S1"));
    }

    // A till's offline sale is listed as its local copy; once the push has taken it up, the
    // back office's order of that sale replaces the copy instead of standing beside it (whether
    // the server announces it before or after the local rows go).
    void uploadedLocalSaleGivesWayToTheServersOrder_data()
    {
        QTest::addColumn<bool>("announcedFirst");
        QTest::newRow("announced, then uploaded rows removed") << true;
        QTest::newRow("uploaded rows removed, then announced") << false;
    }
    void uploadedLocalSaleGivesWayToTheServersOrder()
    {
        QFETCH(bool, announcedFirst);
        f->make();
        TestUserOptions o;
        o.kitchenDisplay = true;
        f->signIn(testUser(QStringLiteral("cashier"), o));
        const auto db = f->container->read(databaseProvider);
        const qint64 soldAt = QDateTime(QDate(2026, 5, 1), QTime(9, 15)).toSecsSinceEpoch();
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral("INSERT INTO orders (id, branch_id, total_amount, status, "
                                                          "created_at) VALUES (7, 3, 5000, 'pending_sync', ?)"),
                                           {soldAt})));
        f->startFeed();
        QCOMPARE(idsOf(f->orders()), QList<qint64>{-7});

        // The push: the back office now holds the sale as its order 70, the local rows go.
        f->served = {kitchenTransactionJson("TRX-70", {kitchenOrderJson(70, "TRX-70")})};
        const auto announce = [&] { f->send({{"type", "new_order"}, {"order", kitchenOrderJson(70, "TRX-70")}}); };
        if (announcedFirst) {
            announce();
            QTRY_COMPARE(f->plays(), 1);
        }
        QVERIFY(QCoro::waitFor(db->execute(QStringLiteral("DELETE FROM orders WHERE id = 7"))));
        if (!announcedFirst)
            announce();
        QTRY_COMPARE(f->plays(), 1);
        QTRY_COMPARE(idsOf(f->orders()), QList<qint64>{70});
        QTRY_VERIFY(!f->feed().isLoading());
        QCOMPARE(idsOf(f->orders()), QList<qint64>{70});
        QCOMPARE(f->feed().model()->rowCount(), 1);
    }

    void ownSaleIsListedAsItIsStored_data()
    {
        QTest::addColumn<StandInAnswer>("orderAnswer");
        QTest::addColumn<bool>("listedAsUnsent");
        QTest::newRow("offline: kept unsent") << StandInAnswer::error(503, QStringLiteral("Service Unavailable")) << true;
        QTest::newRow("taken by the back office") << StandInAnswer{201, QJsonObject{{"transaction_id", "TRX-80"}}} << false;
    }
    // A sale rung up at this till while its kitchen tab is open: stored unsent (the back office
    // out of reach), it is on the tab and in the badge at once, without a load of the day; taken
    // by the back office, it is left to the back office's own message (no second copy).
    void ownSaleIsListedAsItIsStored()
    {
        QFETCH(StandInAnswer, orderAnswer);
        QFETCH(bool, listedAsUnsent);
        f->served = {kitchenTransactionJson("TRX-1", {kitchenOrderJson(1, "TRX-1")})};
        f->make();
        TestUserOptions o;
        o.kitchenDisplay = true;
        f->signIn(testUser(QStringLiteral("cashier"), o));
        f->startFeed();
        QCOMPARE(f->container->read(kitchenOrderCountProvider), 1);
        const qsizetype loads = f->server->requestsTo("GET", "/api/orders").size();
        f->server->on("POST", "/api/orders", orderAnswer);

        product::ProductFields p;
        p.id = 1;
        p.name = QStringLiteral("Nasi Goreng");
        p.price = 25000;
        CreateOrderOptions options;
        options.payments = QList<order::OrderPayment>{};
        const Result<CreatedOrder> placed = QCoro::waitFor(f->container->read(orderRepositoryProvider)->placeOrder(
            QStringLiteral("token-1"), {CartItem(product::Product(p), 2)}, QStringLiteral("take_away"), std::nullopt, options));
        QVERIFY(placed);
        QCOMPARE(placed->offline, listedAsUnsent);
        if (listedAsUnsent) {
            QTRY_COMPARE(f->orders().size(), 2);
            QVERIFY(isLocalKitchenOrder(f->orders().first()));
            QCOMPARE(f->orders().first().id(), -*placed->localOrderId);
            QCOMPARE(f->feed().model()->rowCount(), 2);
            QCOMPARE(f->container->read(kitchenOrderCountProvider), 2);
        } else {
            f->send({{"type", "new_order"}, {"order", kitchenOrderJson(80, "TRX-80")}});
            QTRY_COMPARE(f->orders().size(), 2);
            QCoreApplication::processEvents();
            QCOMPARE(idsOf(f->orders()), (QList<qint64>{80, 1}));
        }
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").size(), loads);
    }

    // Another user gets a feed of their own; nothing of the first user's stays.
    void anotherUserGetsANewFeed()
    {
        f->served = {kitchenTransactionJson("TRX-5", {kitchenOrderJson(5, "TRX-5")})};
        startAs(QStringLiteral("kitchen"));
        const QPointer<KitchenNotifier> first = &f->feed();
        TestUserOptions other;
        other.username = QStringLiteral("dapur2");
        f->served = {};
        f->signIn(testUser(QStringLiteral("kitchen"), other));
        QTRY_VERIFY(f->state().hasValue() && !f->feed().isLoading());
        QVERIFY(isANewFeed(first));
        QVERIFY(f->orders().isEmpty());
    }

    // A food court that becomes a retail store: the cashier's feed is built again for the branch
    // alone, so another branch's orders leave the board and the badge.
    void aFoodCourtTurnedRetailGetsABranchFeed()
    {
        f->server->on("GET", "/api/orders", [this](const RecordedRequest& request) {
            const QString branch = request.queryValue("branch_id");
            QJsonArray kept;
            for (const QJsonValue& t : std::as_const(f->served))
                if (branch.isEmpty() || t.toObject().value("sub_orders").toArray().first().toObject().value("branch_id").toInt() == branch.toInt())
                    kept.append(t);
            return StandInAnswer{200, kept};
        });
        f->served = {kitchenTransactionJson("T3", {kitchenOrderJson(1, "T3", "pending", 3)}),
                     kitchenTransactionJson("T4", {kitchenOrderJson(2, "T4", "pending", 4)})};
        startAs(QStringLiteral("cashier"), QStringLiteral("food_court"));
        QCOMPARE(idsOf(f->orders()), (QList<qint64>{1, 2}));
        QCOMPARE(f->container->read(kitchenOrderCountProvider), 2);
        const QPointer<KitchenNotifier> first = &f->feed();
        TestUserOptions o;
        o.kitchenDisplay = true;
        setState(*f->container, currentUserProvider, std::optional<User>(testUser(QStringLiteral("cashier"), o)));
        QTRY_VERIFY(isANewFeed(first));
        QTRY_VERIFY(f->state().hasValue() && !f->feed().isLoading());
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").last().queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(idsOf(f->orders()), QList<qint64>{1});
        QCOMPARE(f->container->read(kitchenOrderCountProvider), 1);
    }

    void withoutUserOrTokenNothingLoads()
    {
        f->make();
        f->signIn(std::nullopt, QString());
        setState(*f->container, authTokenProvider, std::optional<QString>());
        QVERIFY(f->state().hasValue());
        QVERIFY(f->orders().isEmpty());
        f->container->invalidate(kitchenProvider);
        setState(*f->container, currentUserProvider, std::optional<User>(testUser(QStringLiteral("kitchen"))));
        QTRY_VERIFY(f->state().hasError());
        QCOMPARE(f->state().error(), QStringLiteral("No Auth Token"));
        QCOMPARE(f->server->requestsTo("GET", "/api/orders").size(), 0);
    }
};

QTEST_MAIN(TestKitchenFeed)
#include "tst_kitchen_feed.moc"
