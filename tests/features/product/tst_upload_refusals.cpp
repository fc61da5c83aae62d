// Catalogue changes the server refuses during synchronisation: the refusal stays with the row
// across runs of the app, nothing is sent again until the row is edited, and the main screen's
// watcher names what was refused.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "features/product/data/category_repository.h"
#include "features/product/data/product_repository.h"
#include "features/product/providers/upload_refusal_provider.h"
#include "features/sync/services/auto_sync_service.h"
#include "support/sync_test_fixture.h"

class TestUploadRefusals : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // A new run of the app on the same database file: a new database object and container.
    void restartApp()
    {
        f->container.reset();
        f->db = std::make_shared<AppDatabase>(f->dbPath());
        f->rebuildContainer({});
        f->signIn(QStringLiteral("owner"));
    }

    bool runSync()
    {
        auto service = f->container->read(autoSyncServiceProvider);
        if (service->isSyncing()) {
            // The run the signed-in session started when the service came up.
            QSignalSpy finished(service.get(), &AutoSyncService::syncFinished);
            return finished.wait(30000) && finished.first().first().toBool();
        }
        return await(service->triggerManualSync());
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->server->on("GET", "/health", StandInAnswer{200, QJsonObject{}});
        f->server->on("GET", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->server->on("POST", "/api/sync", StandInAnswer{200, QJsonObject{}});
        f->server->on("POST", "/api/products", StandInAnswer::error(422, "SKU already exists"));
        f->server->on("PUT", "/api/categories/{id}", StandInAnswer::error(422, "Category name already exists"));
        f->signIn(QStringLiteral("owner"));
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void aRefusalOutlivesTheRunAndIsNotSentAgainUntilEdited()
    {
        // Changed while offline: a new product and an edited category.
        f->exec("INSERT INTO categories (id, store_id, name, is_synced, updated_at) VALUES (4, 1, 'Minuman', 0, 1000)");
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced, updated_at) "
                "VALUES (-77, 1, 'Kopi Susu', 'K1', 18000, 4, 0, 1000)");

        // First run of the app: both uploads are refused, the user is told, the rows keep why.
        auto watcher = f->container->read(uploadRefusalWatcherProvider);
        QList<UploadRefusal> told;
        connect(watcher.get(), &UploadRefusalWatcher::refused, this, [&told](const UploadRefusal& r) { told << r; });
        QVERIFY(runSync());
        QCOMPARE(told, (QList<UploadRefusal>{
                           {UploadRefusal::Kind::Category, 4, "Minuman", "Category name already exists"},
                           {UploadRefusal::Kind::Product, -77, "Kopi Susu", "SKU already exists"}}));
        QCOMPARE(f->shell("SELECT upload_error FROM categories WHERE id = 4"), "Category name already exists");
        QCOMPARE(f->shell("SELECT upload_error, is_synced FROM products WHERE id = -77"), "SKU already exists|0");
        // The catalogue reads carry the mark.
        const auto listed = await(f->container->read(productRepositoryProvider)->getProducts());
        QVERIFY_OK(listed);
        QCOMPARE(listed->first().uploadError(), std::optional<QString>("SKU already exists"));

        // Second run on the same file: the refusals are there at start and nothing is sent again.
        watcher.reset();
        restartApp();
        watcher = f->container->read(uploadRefusalWatcherProvider);
        const QList<UploadRefusal> stored = await(watcher->stored());
        QCOMPARE(stored.size(), 2);
        QVERIFY(uploadRefusalMessage(stored).contains(QStringLiteral("Kopi Susu\u201D: SKU already exists")));
        QVERIFY(runSync());
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 1);
        QCOMPARE(f->server->requestsTo("PUT", "/api/categories/4").size(), 1);

        // An edit clears the refusal and the edited row is tried again.
        f->server->on("POST", "/api/products", [](const RecordedRequest& request) {
            QJsonObject answer = request.jsonObject();
            answer.insert("id", 900);
            answer.insert("store_id", 1);
            return StandInAnswer{201, answer};
        });
        f->server->on("PUT", "/api/products/{id}", StandInAnswer::error(404, "Product not found"));
        const auto edited = await(f->container->read(productRepositoryProvider)->updateProduct(
            -77, "Kopi Susu", "K2", 4, std::nullopt, 18000, std::nullopt, std::nullopt, true));
        QVERIFY_OK(edited);
        QCOMPARE(edited->id(), 900);
        QCOMPARE(f->shell("SELECT id, sku, is_synced, upload_error IS NULL FROM products"), "900|K2|1|1");
        QCOMPARE(await(watcher->stored()).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUploadRefusals)
#include "tst_upload_refusals.moc"
