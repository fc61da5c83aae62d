#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>

#include "features/dashboard/main_screen_fixture.h"
#include "features/kitchen/providers/kitchen_providers.h"

class TestKitchenBadge : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsOpenPaidCheckouts_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<int>("expected");
        // Branch 3 is the user's: checkout T1 has two open sub-orders (counted once), T2 is ready,
        // T3 is unpaid, order 9 has no transaction id, T4 is another tenant's.
        QTest::newRow("cashier counts every branch") << "cashier" << 3;
        QTest::newRow("kitchen counts its branch") << "kitchen" << 2;
        QTest::newRow("manager counts its branch") << "manager" << 2;
    }
    void countsOpenPaidCheckouts()
    {
        QFETCH(QString, role);
        QFETCH(int, expected);
        const QList<KitchenOrderSummary> orders{
            {1, 3, "T1", "paid", "pending"}, {2, 3, "T1", "paid", "cooking"}, {3, 3, "T2", "paid", "ready"},
            {4, 3, "T3", "pending", "pending"}, {9, 3, "", "paid", "cooking"}, {5, 4, "T4", "paid", "pending"}};
        QCOMPARE(countOpenKitchenCheckouts(orders, testUser(role)), expected);
    }

    // Food-court transactions carry their tenants' sub-orders; a lone order is its own sub-order.
    void readsSubOrdersOfTransactions()
    {
        const QJsonArray answer{
            QJsonObject{{"transaction_id", "T1"},
                        {"sub_orders", QJsonArray{QJsonObject{{"id", 1}, {"branch_id", 3}, {"transaction_id", "T1"},
                                                              {"status", "paid"}, {"kitchen_status", "cooking"}},
                                                  QJsonObject{{"id", 2}, {"branch_id", 4}, {"transaction_id", "T1"},
                                                              {"status", "paid"}}}}},
            QJsonObject{{"id", 7}, {"branch_id", 3}, {"status", "paid"}, {"items", QJsonArray()}},
            QJsonObject{{"transaction_id", "T9"}},
        };
        const auto orders = kitchenOrdersFromTransactions(answer);
        QCOMPARE(orders.size(), 3);
        QCOMPARE(orders.at(1).kitchenStatus, QStringLiteral("pending"));
        QCOMPARE(orders.at(2).transactionKey(), QStringLiteral("7"));
    }

    void badgeRequestAsksForTodayOfTheBranch()
    {
        MainScreenFixture f;
        f.clock->setNow(QDateTime(QDate(2026, 5, 1), QTime(10, 30)));
        f.server->on("GET", "/api/orders", StandInAnswer{200, QJsonArray{}});
        f.makeContainer();
        TestUserOptions o;
        o.kitchenDisplay = true;
        f.signIn(testUser(QStringLiteral("kitchen"), o));
        const auto value = QCoro::waitFor(readFuture(*f.container, kitchenOrdersProvider));
        QVERIFY(value.hasValue());
        const auto sent = f.server->requestsTo("GET", "/api/orders").first();
        QCOMPARE(sent.queryValue("start_date"), QStringLiteral("2026-05-01T00:00:00.000"));
        QCOMPARE(sent.queryValue("end_date"), QStringLiteral("2026-05-01T23:59:59.000"));
        QCOMPARE(sent.queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(f.container->read(kitchenOrderCountProvider), 0);
    }
};

QTEST_MAIN(TestKitchenBadge)
#include "tst_kitchen_badge.moc"
