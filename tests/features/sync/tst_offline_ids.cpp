#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <limits>

#include "core/database/local_ids.h"
#include "features/product/data/product_repository.h"
#include "features/sync/data/sync_repository.h"
#include "support/sync_test_fixture.h"

// Records created on this device carry negative ids until the server has them: the move to the
// server's id takes every local reference along, and sales never reach the server under such an id.
class TestOfflineIds : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    SyncRepository& sync() { return *f->container->read(syncRepositoryProvider); }
    ProductRepository& products() { return *f->container->read(productRepositoryProvider); }

    // A product made offline, sold offline, with stock and a tracking row under its temporary id.
    void offlineProductAndSale()
    {
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced) "
                "VALUES (-7, 1, 'Kopi Offline', 'K-7', 8000, 0, 0)");
        f->exec("INSERT INTO orders (id, branch_id, total_amount, status) VALUES (1, 3, 8000, 'pending_sync')");
        f->exec("INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (1, -7, 1, 8000)");
        f->exec("INSERT INTO inventory (id, branch_id, product_id, quantity) VALUES (4, 3, -7, 5)");
        f->exec("INSERT INTO serial_batch_tracking (id, product_id, branch_id, serial_number) VALUES (6, -7, 3, 'S1')");
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
    }

    void answerProductPostWith(const QJsonValue& id)
    {
        f->server->on("POST", "/api/products",
                      StandInAnswer{201, QJsonObject{{"id", id}, {"store_id", 1}, {"name", "Kopi Offline"},
                                                     {"sku", "K-7"}, {"price", 8000}, {"category_id", 0}}});
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn();
    }
    void cleanup() { f->stop(); }

    void aSaleFollowsItsProductToTheServerId()
    {
        offlineProductAndSale();
        // Not uploaded yet: the sale waits.
        QVERIFY_OK(await(sync().pushData()));
        QVERIFY(f->server->requestsTo("POST", "/api/sync").isEmpty());
        QCOMPARE(sync().heldBackSales().size(), 1);

        answerProductPostWith(501);
        QCoro::waitFor(products().syncPendingProducts());
        QCOMPARE(f->shell("SELECT product_id FROM order_items; SELECT product_id FROM inventory; "
                          "SELECT product_id FROM serial_batch_tracking; SELECT count(*) FROM products WHERE id < 0"),
                 QStringLiteral("501\n501\n501\n0"));

        QVERIFY_OK(await(sync().pushData()));
        QVERIFY(sync().heldBackSales().isEmpty());
        const auto posts = f->server->requestsTo("POST", "/api/sync");
        QCOMPARE(posts.size(), 1);
        const QJsonObject line =
            posts[0].jsonObject().value("orders").toArray()[0].toObject().value("items").toArray()[0].toObject();
        QCOMPARE(line.value("product_id").toInteger(), 501);
    }

    // An answer whose id is unusable (missing, or beyond the 64-bit range) moves nothing.
    void anUnusableServerIdLeavesTheProductLocal_data()
    {
        QTest::addColumn<QJsonValue>("id");
        QTest::newRow("1e19") << QJsonValue(1e19);
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
    }
    void anUnusableServerIdLeavesTheProductLocal()
    {
        QFETCH(QJsonValue, id);
        offlineProductAndSale();
        answerProductPostWith(id);
        QCoro::waitFor(products().syncPendingProducts());
        QCOMPARE(f->shell("SELECT id, is_synced FROM products; SELECT product_id FROM order_items"),
                 QStringLiteral("-7|0\n-7"));
    }

    // Next to the lowest 64-bit id, a temporary id is still negative, still free, never an overflow.
    void temporaryIdsNeverTurnPositive()
    {
        const qint64 lowest = std::numeric_limits<qint64>::min();
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (?, 1, 'Low', 'L', 1, 0)",
                {lowest});
        const QStringList columns{"products.id", "product_units.product_id"};
        auto pick = [&](qint64 candidate) {
            return await(f->db->run<qint64>([columns, candidate](database::Transaction& tx) {
                return database::unusedNegativeId(tx, candidate, columns);
            }));
        };
        auto first = pick(-5);
        QVERIFY_OK(first);
        QCOMPARE(*first, -1);
        f->exec("INSERT INTO product_units (product_id, unit_name, conversion_factor) VALUES (-1, 'box', 1)");
        auto second = pick(-5);
        QVERIFY_OK(second);
        QCOMPARE(*second, -2);
        // Below every id in use, the candidate itself.
        f->exec("DELETE FROM products");
        auto third = pick(-5);
        QVERIFY_OK(third);
        QCOMPARE(*third, -5);
    }
};

QTEST_GUILESS_MAIN(TestOfflineIds)
#include "tst_offline_ids.moc"
