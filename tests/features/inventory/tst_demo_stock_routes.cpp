// The demo back office serves stock and production the way the app reads them, so the README's
// demo run can list, change, import and export stock and make a product from its recipe.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/inventory/data/inventory_repository.h"
#include "features/inventory/data/production_repository.h"
#include "support/sync_test_fixture.h"

// Runs two journeys through the real repositories against the demo back office, checking stock by
// reading it back after each change instead of trusting the answer alone. Each test starts with a
// new fixture signed in to the demo, so the amounts that one journey changes don't reach the
// other. Within a journey the steps build on each other and can't be reordered.
class TestDemoStockRoutes : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;

    InventoryRepository& stock() { return *f->container->read(inventoryRepositoryProvider); }
    ProductionRepository& production() { return *f->container->read(productionRepositoryProvider); }
    // Fetches the whole branch list and searches it by product id. A failed fetch is turned into
    // an empty list, so it gives -999 just as a missing product does; a comparison then fails on
    // that odd number instead of passing on a plausible 0.
    double quantityOf(qint64 branch, qint64 productId)
    {
        const auto items = await(stock().getInventory(branch));
        for (const InventoryItem& item : items.value_or(RecordList<InventoryItem>{}))
            if (item.productId() == productId)
                return item.quantity();
        return -999;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(!f->startSignedInToDemo().isEmpty());
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void stockJourney()
    {
        const auto found = await(stock().getInventory(1, QStringLiteral("kopi")));
        QVERIFY_OK(found);
        QCOMPARE(found->size(), 2);
        QVERIFY_OK(await(stock().updateStock(QStringLiteral("remove"), 1, 7, 2.5)));
        // The demo stock of product 7 has to start at 12.5 for this to hold: 12.5 - 2.5 = 10.
        QCOMPARE(quantityOf(1, 7), 10.0);
        QCOMPARE(await(stock().updateStock(QStringLiteral("move"), 1, 7, 1)).error(), QStringLiteral("Invalid action or value"));
        const auto bulk = await(stock().bulkAdjustInventory(QJsonArray{
            QJsonObject{{"branch_id", 1}, {"sku", "BHN-001"}, {"action", "add"}, {"value", 5.0}, {"cost_price", 0.0}, {"note", ""}},
            QJsonObject{{"branch_id", 1}, {"sku", "NOPE"}, {"action", "add"}, {"value", 1.0}, {"cost_price", 0.0}, {"note", ""}}}));
        QVERIFY_OK(bulk);
        QCOMPARE(bulk->value("success_count").toInt(), 1);
        QCOMPARE(bulk->value("errors").toArray().size(), 1);
        // 10 + 5 = 15: the known SKU was applied although its neighbour failed, and the refused
        // "move" changed nothing.
        QCOMPARE(quantityOf(1, 7), 15.0);
    }

    // A recipe imported by name, then an order made and completed: materials out, product in.
    void productionJourney()
    {
        const auto imported = await(stock().bulkImportBOM(QJsonArray{
            QJsonObject{{"finished_product", "Es Teh Manis"}, {"component", "Gula Aren Cair"}, {"quantity_needed", 0.5}}}));
        QVERIFY_OK(imported);
        QCOMPARE(imported->value("success_count").toInt(), 1);
        const auto boms = await(production().getBOMs());
        QVERIFY_OK(boms);
        QCOMPARE(boms->size(), 2);
        QCOMPARE(boms->last().components.first().name, std::optional<QString>(QStringLiteral("Gula Aren Cair")));

        QVERIFY_OK(await(production().createProductionOrder(1, std::nullopt, 5, 4)));
        const auto orders = await(production().getProductionOrders(1));
        QVERIFY_OK(orders);
        QCOMPARE(orders->first().status, QStringLiteral("pending"));
        const qint64 id = orders->first().id;
        const double beans = quantityOf(1, 7);
        const double coffee = quantityOf(1, 5);
        QVERIFY_OK(await(production().completeProductionOrder(id)));
        // Four units use up 0.1 of product 7, which is 0.025 a unit.
        QCOMPARE(quantityOf(1, 7), beans - 0.1);
        QCOMPARE(quantityOf(1, 5), coffee + 4);
        // An order completes once; a second call is refused, so materials can't be taken twice.
        QCOMPARE(await(production().completeProductionOrder(id)).error(), QStringLiteral("Order is not pending"));
    }
};

QTEST_MAIN(TestDemoStockRoutes)
#include "tst_demo_stock_routes.moc"
