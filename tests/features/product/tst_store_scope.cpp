// One till, several stores: the local catalogue, categories and promotions keep what every store
// signed in here left behind. Each read answers for the signed-in store only, and what one store
// made offline waits for a user of that store.

#include <QTimeZone>
#include <QtTest>

#include "catalogue_fixture.h"
#include "features/branch/data/branch_repository.h"
#include "features/product/data/product_list_query.h"
#include "features/promotion/data/promotion_repository.h"

class TestStoreScope : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogueFixture> f;

    void signIn(qint64 userId, qint64 storeId)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("token-%1").arg(userId)));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = userId, .username = QStringLiteral("user%1").arg(userId),
                                           .role = QStringLiteral("owner"), .storeId = storeId})));
    }
    bool addProduct(qint64 id, qint64 storeId, const QString& sku, qint64 categoryId, bool synced = true)
    {
        return f->exec(QStringLiteral("INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced) "
                                      "VALUES (?, ?, ?, ?, 1000, ?, ?)"),
                       {id, storeId, QStringLiteral("Produk ") + sku, sku, categoryId, synced ? 1 : 0});
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Minuman'), (2, 2, 'Makanan')"));
        // Store 1: K1 and SAME; store 2: T2 and SAME (the same code in both stores).
        QVERIFY(addProduct(1, 1, "K1", 1));
        QVERIFY(addProduct(2, 2, "T2", 2));
        QVERIFY(addProduct(3, 1, "SAME", 1));
        QVERIFY(addProduct(4, 2, "SAME", 2));
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // Every road to the catalogue (the lists, the grid's pages, a product by id, a scanned code)
    // answers for the store signed in now, and follows a change of store at once.
    void catalogueReadsFollowTheSignedInStore()
    {
        struct Case {
            qint64 user, store;
            QStringList skus;
            qint64 sameId;
            qint64 foreignId;
            QString foreignSku;
        };
        const QList<Case> cases{{5, 1, {"K1", "SAME"}, 3, 2, "T2"},
                                {6, 2, {"SAME", "T2"}, 4, 1, "K1"},
                                {5, 1, {"K1", "SAME"}, 3, 2, "T2"}};
        for (const Case& c : cases) {
            signIn(c.user, c.store);
            const QByteArray where = QByteArray("store ") + QByteArray::number(c.store);
            const auto all = await(f->products().getProducts());
            QVERIFY2(all, where);
            QCOMPARE(skusOf(*all), c.skus);
            const auto page = await(f->products().getProductsPage(ProductFilter{}, std::nullopt, 10));
            QVERIFY2(page, where);
            QCOMPARE(skusOf(page->products), c.skus);

            ProductListQuery& lists = *f->container->read(productListQueryProvider);
            const auto rows = await(lists.page(ProductFilter{}, std::nullopt, 10));
            QVERIFY2(rows, where);
            QStringList listed;
            for (const ProductListRow& r : rows->rows)
                listed << r.sku;
            listed.sort();
            QCOMPARE(listed, c.skus);
            const auto foreign = await(lists.productById(c.foreignId));
            QVERIFY2(foreign && !*foreign, where);

            // The shared code is this store's product, not "two products, none found".
            const auto same = await(f->products().getProductBySku(QStringLiteral("SAME")));
            QVERIFY2(same, where);
            QCOMPARE(same->id(), c.sameId);
            QVERIFY2(!await(f->products().getProductBySku(c.foreignSku)), where);
        }
    }

    // Offline, the category and branch lists are the local copy: the store's own (and categories
    // made here before the store was recorded with them, store 0), never another store's.
    void offlineCategoriesAndBranchesAreTheSignedInStores()
    {
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, is_synced) VALUES (-7, 0, 'Lama', 0)"));
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name) VALUES (3, 1, 'Dago'), (4, 2, 'Braga')"));
        f->useServer(false);
        struct Case {
            qint64 store;
            QStringList categories;
            QStringList branches;
        };
        for (const Case& c : {Case{1, {"Lama", "Minuman"}, {"Dago"}}, Case{2, {"Lama", "Makanan"}, {"Braga"}}}) {
            signIn(c.store + 10, c.store);
            const auto categories = await(f->categories().getCategories(std::nullopt));
            QVERIFY_OK(categories);
            QStringList names;
            for (const auto& category : *categories)
                names << category.name();
            names.sort();
            QCOMPARE(names, c.categories);
            const auto branches = await(f->container->read(branchRepositoryProvider)->getBranches());
            QVERIFY_OK(branches);
            QStringList branchNames;
            for (const auto& branch : *branches)
                branchNames << branch.name();
            QCOMPARE(branchNames, c.branches);
        }
    }

    // A product and a category made offline by store 2 carry store 2; a synchronisation run of
    // store 1's user leaves them unsent, store 2's next user sends them.
    void offlineWritesWaitForTheirOwnStore()
    {
        f->useServer(false);
        signIn(6, 2);
        const auto category = await(f->categories().createCategory(QStringLiteral("Camilan"), std::nullopt, std::nullopt));
        QVERIFY_OK(category);
        QCOMPARE(category->storeId(), 2);
        const auto product = await(f->products().createProduct(QStringLiteral("Keripik"), QStringLiteral("KR"), 2,
                                                               std::nullopt, std::nullopt, 8000));
        QVERIFY_OK(product);
        QCOMPARE(f->shell("SELECT store_id, is_synced FROM categories WHERE name = 'Camilan'"), QStringLiteral("2|0"));
        QCOMPARE(f->shell("SELECT store_id, is_synced FROM products WHERE sku = 'KR'"), QStringLiteral("2|0"));

        f->useServer(true);
        int nextId = 100;
        f->server->on("POST", "/api/categories", [](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            return StandInAnswer{201, QJsonObject{{"id", 60}, {"store_id", 2}, {"name", body.value("name")}}};
        });
        f->server->on("POST", "/api/products", [&nextId](const RecordedRequest& request) {
            const QJsonObject body = request.jsonObject();
            return StandInAnswer{201, QJsonObject{{"id", nextId++}, {"store_id", 2}, {"name", body.value("name")},
                                                  {"sku", body.value("sku")}, {"price", 8000},
                                                  {"category_id", body.value("category_id")}}};
        });
        signIn(5, 1);
        await(f->products().syncPendingProducts());
        QVERIFY(f->server->requestsTo("POST", "/api/categories").isEmpty());
        QVERIFY(f->server->requestsTo("POST", "/api/products").isEmpty());
        QCOMPARE(f->shell("SELECT count(*) FROM products WHERE is_synced = 0"), QStringLiteral("1"));
        // Nor does store 1 see them meanwhile.
        QCOMPARE(skusOf(*await(f->products().getProducts())), QStringList({"K1", "SAME"}));

        signIn(7, 2);
        await(f->products().syncPendingProducts());
        QCOMPARE(f->server->requestsTo("POST", "/api/categories").size(), 1);
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 1);
        QCOMPARE(f->shell("SELECT count(*) FROM products WHERE is_synced = 0"), QStringLiteral("0"));
    }

    // The promotions copy keeps the store that filled it until the next store's list arrives:
    // offline, the till offers (and accepts the codes of) the signed-in store's promotions only.
    void offlinePromotionsAreTheSignedInStores()
    {
        const qint64 start = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
        const qint64 end = QDateTime(QDate(2030, 12, 31), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
        QVERIFY(f->exec("INSERT INTO promotions (id, store_id, name, type, code, start_date, end_date) VALUES "
                        "(1, 1, 'Satu', 'percentage', 'SATU', ?1, ?2), (2, 2, 'Dua', 'percentage', 'DUA', ?1, ?2)",
                        {start, end}));
        f->clock->setNow(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
        f->useServer(false);
        PromotionRepository& promotions = *f->container->read(promotionRepositoryProvider);
        for (const auto& [store, own, foreignCode] :
             {std::tuple<qint64, QString, QString>{1, "Satu", "DUA"}, std::tuple<qint64, QString, QString>{2, "Dua", "SATU"}}) {
            signIn(store + 10, store);
            const auto list = await(promotions.getPromotions());
            QVERIFY_OK(list);
            QCOMPARE(list->size(), 1);
            QCOMPARE(list->first().name, own);
            QVERIFY(!await(promotions.validatePromoCode(foreignCode)));
            QVERIFY_OK(await(promotions.validatePromoCode(own.toUpper())));
        }
    }
};

QTEST_GUILESS_MAIN(TestStoreScope)
#include "tst_store_scope.moc"
