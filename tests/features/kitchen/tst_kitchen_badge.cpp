#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>

#include "features/kitchen/kitchen_fixture.h"
#include "features/kitchen/providers/kitchen_providers.h"

namespace {

// Fields not passed in keep their OrderFields defaults, so a row shows everything that sets it
// apart from the others.
OrderModel subOrder(qint64 id, qint64 branchId, const QString& transactionId, const QString& status,
                    const QString& kitchenStatus)
{
    OrderFields f;
    f.id = id;
    f.branchId = branchId;
    f.transactionId = transactionId;
    f.status = status;
    f.kitchenStatus = kitchenStatus;
    return OrderModel(f);
}

} // namespace

class TestKitchenBadge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsOpenPaidCheckouts_data()
    {
        // Column names and types must match the QFETCH calls in the test of the same name, which
        // runs once per row.
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("expected");
        // Branch 3 is the user's: checkout T1 has two open sub-orders (counted once), T2 is ready,
        // T3 is unpaid, order 9 has no transaction id, T4 is another tenant's.
        QTest::newRow("cashier counts every branch") << "cashier" << 3;
        // T1 and order 9 make 2; the cashier's 3 adds T4 from branch 4.
        QTest::newRow("kitchen counts its branch") << "kitchen" << 2;
        QTest::newRow("manager counts its branch") << "manager" << 2;
    }
    void countsOpenPaidCheckouts()
    {
        QFETCH(QString, role);
        QFETCH(int, expected);
        const QList<OrderModel> orders{subOrder(1, 3, "T1", "paid", "pending"),   subOrder(2, 3, "T1", "paid", "cooking"),
                                       subOrder(3, 3, "T2", "paid", "ready"),     subOrder(4, 3, "T3", "pending", "pending"),
                                       subOrder(9, 3, "", "paid", "cooking"),     subOrder(5, 4, "T4", "paid", "pending")};
        QCOMPARE(countOpenKitchenCheckouts(orders, testUser(role)), expected);
    }

    // Food-court transactions carry their tenants' sub-orders; a lone order is its own sub-order.
    void readsSubOrdersOfTransactions()
    {
        const QJsonArray answer{
            QJsonObject{{"transaction_id", "T1"},
                        {"created_at", "2026-05-01T03:00:00Z"},
                        {"sub_orders", QJsonArray{QJsonObject{{"id", 1}, {"branch_id", 3}, {"transaction_id", "T1"},
                                                              {"status", "paid"}, {"kitchen_status", "cooking"},
                                                              {"created_at", "2026-05-01T03:00:00Z"}},
                                                  QJsonObject{{"id", 2}, {"branch_id", 4}, {"transaction_id", "T1"},
                                                              {"status", "paid"}, {"created_at", "2026-05-01T03:00:00Z"}}}}},
            QJsonObject{{"id", 7}, {"branch_id", 3}, {"status", "paid"}, {"items", QJsonArray()},
                        {"created_at", "2026-05-01T03:00:00Z"}},
            QJsonObject{{"transaction_id", "T9"}, {"created_at", "2026-05-01T03:00:00Z"}},
        };
        QList<TransactionModel> transactions;
        for (const QJsonValue& t : answer) {
            auto parsed = TransactionModel::fromJson(t.toObject());
            // The conditional keeps error() from being called on a good result, since QVERIFY2 may
            // evaluate its message even when the check passes.
            QVERIFY2(parsed, qPrintable(parsed ? QString() : parsed.error()));
            transactions.append(*parsed);
        }
        const auto orders = kitchenOrdersFromTransactions(transactions);
        // T1 gives two orders and order 7 gives itself; T9 parses but has neither sub-orders nor
        // items, so it adds none.
        QCOMPARE(orders.size(), 3);
        // Sub-order 2 came without a kitchen_status, which reads as pending.
        QCOMPARE(orders.at(1).kitchenStatus(), QStringLiteral("pending"));
        // Without a transaction id the key falls back to the order's own id, so such orders are
        // not lumped together under one empty key.
        QCOMPARE(kitchenTransactionKey(orders.at(2)), QStringLiteral("7"));
    }

    void badgeRequestAsksForTodayOfTheBranch()
    {
        KitchenFixture f;
        // Set before the feed is built, because the requested day is derived from this clock:
        // 10:30 becomes 00:00:00 to 23:59:59 of the same date.
        f.clock->setNow(QDateTime(QDate(2026, 5, 1), QTime(10, 30)));
        f.make();
        TestUserOptions o;
        o.kitchenDisplay = true;
        f.signIn(testUser(QStringLiteral("kitchen"), o));
        QCOMPARE(f.container->read(kitchenOrderCountProvider), 0);
        QTRY_VERIFY(f.state().hasValue());
        const auto sent = f.server->requestsTo("GET", "/api/orders").first();
        QCOMPARE(sent.queryValue("start_date"), QStringLiteral("2026-05-01T00:00:00.000"));
        QCOMPARE(sent.queryValue("end_date"), QStringLiteral("2026-05-01T23:59:59.000"));
        QCOMPARE(sent.queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(f.container->read(kitchenOrderCountProvider), 0);
    }

    // Two tenant sub-orders of one paid checkout and an unpaid kiosk order count once; the badge
    // follows the live feed.
    void badgeFollowsTheLiveFeed()
    {
        KitchenFixture f;
        // The trailing "pending" is the payment status, not the kitchen status; it alone keeps
        // KIOSK-1 out of the count.
        f.served = {kitchenTransactionJson("TRX-A", {kitchenOrderJson(1, "TRX-A", "pending", 3),
                                                     kitchenOrderJson(2, "TRX-A", "cooking", 4)}),
                    kitchenTransactionJson("KIOSK-1", {kitchenOrderJson(3, "KIOSK-1", "pending", 3, "pending")})};
        f.make();
        TestUserOptions o;
        o.kitchenDisplay = true;
        o.systemType = QStringLiteral("food_court");
        f.signIn(testUser(QStringLiteral("cashier"), o));
        f.startFeed();
        QCOMPARE(f.container->read(kitchenOrderCountProvider), 1);
        f.send({{"type", "new_order"}, {"order", kitchenOrderJson(8, "TRX-B", "pending", 3)}});
        // Frames arrive through the event loop, so the count has to be polled here, unlike the
        // loaded value above.
        QTRY_COMPARE(f.container->read(kitchenOrderCountProvider), 2);
        // Same id 8, so the listed order is replaced; being ready, it drops out and the count goes
        // from 2 back to 1.
        f.send({{"type", "update_order"}, {"order", kitchenOrderJson(8, "TRX-B", "ready", 3)}});
        QTRY_COMPARE(f.container->read(kitchenOrderCountProvider), 1);
    }
};

QTEST_MAIN(TestKitchenBadge)
#include "tst_kitchen_badge.moc"
