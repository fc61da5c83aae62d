// The local product store: reads from the local tables, local-first writes and the upload of
// pending products.

#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include "catalogue_fixture.h"

Q_DECLARE_METATYPE(ProductFilter)

using product::Product;

namespace {

// The answer carries store 9 while products created locally get store 1, so a test can tell the
// server's copy from the local row. Price 5000, stock 4 and the category name stay fixed whatever
// the caller passes.
QJsonObject serverProduct(qint64 id, const QString& name, const QString& sku, qint64 categoryId = 1)
{
    return QJsonObject{{"id", id},         {"store_id", 9},       {"branch_id", QJsonValue::Null},
                       {"name", name},     {"sku", sku},          {"price", 5000},
                       {"category_id", categoryId}, {"category", QJsonObject{{"name", "Minuman"}}},
                       {"stock_quantity", 4}};
}

// Answers POST /products with a product under the next id from 100, echoing the body's names.
StandInServer::Handler creatingServer(int* nextId)
{
    // The handler keeps the raw pointer, so the counter must live as long as requests can arrive.
    // An id is used up by each post it answers, so a product posted twice would show up as 101
    // after 100.
    return [nextId](const RecordedRequest& request) {
        const QJsonObject body = request.jsonObject();
        return StandInAnswer{201, serverProduct((*nextId)++, body.value("name").toString(), body.value("sku").toString(),
                                                body.value("category_id").toInteger())};
    };
}

// What a failing task threw, as the synchronisation run sees it.
QCoro::Task<QString> failureOf(QCoro::Task<> task)
{
    // The exception leaves the task at co_await and is turned into text here. Anything not derived
    // from std::exception still passes through to the caller.
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    // A task that ends normally gives an empty text, so a caller looking for a word in the message
    // fails instead of passing by accident.
    co_return QString();
}

} // namespace

// Qt Test finds the tests as private slots through the meta-object. init() and cleanup() run
// around each test function and, where there is a data table, around each of its rows.
class TestProductStore : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogueFixture> f;

private Q_SLOTS:
    // Every run gets a new fixture, so rows, routes, recorded requests and the clock never carry
    // over from one data row to the next.
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
    }
    // This also runs after a failed check, because QVERIFY and QCOMPARE merely return from the
    // test function. The fixture is stopped before it is destroyed.
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // ---- Reads

    void getProductsFilters_data()
    {
        // The column names and types must match the QFETCH calls in the test function.
        // ProductFilter can be a column because it is declared as a metatype above.
        QTest::addColumn<ProductFilter>("filter");
        QTest::addColumn<QStringList>("skus");
        // The expected lists are alphabetical and not in id order: the same list is compared with
        // the whole read and with the paged read, which runs by id.
        const QStringList all{"ALL", "B3", "B4", "OPEN", "PCT", "TIER", "UNDER", "UNIT", "UNSYNCED"};
        QTest::newRow("no filter: everything, unsynced included") << ProductFilter{} << all;
        // Only B4 drops out, as it belongs to branch 4. Products without a branch are sold in all
        // branches and stay.
        QTest::newRow("branch 3: its own and branch-less")
            << ProductFilter{.branchId = 3} << QStringList{"ALL", "B3", "OPEN", "PCT", "TIER", "UNDER", "UNIT", "UNSYNCED"};
        // OPEN is left out for its product type, UNIT for its row in product_units and TIER for
        // its row in wholesale_prices.
        QTest::newRow("self order: no open price, no units, no tiers")
            << ProductFilter{.selfOrderOnly = true} << QStringList{"ALL", "B3", "B4", "PCT", "UNDER", "UNSYNCED"};
        // False must not turn into the opposite condition, which would return just the three
        // products that self order leaves out.
        QTest::newRow("self order false adds nothing") << ProductFilter{.selfOrderOnly = false} << all;
        QTest::newRow("category") << ProductFilter{.categoryId = 2} << QStringList{"B4"};
        QTest::newRow("type") << ProductFilter{.productType = QStringLiteral("open_price")} << QStringList{"OPEN"};
        // The optional is set but holds an empty string, which must count the same as no search at
        // all.
        QTest::newRow("empty search is no filter") << ProductFilter{.search = QString()} << all;
        // ALL and B3 match by name; TIER is named "Gula" and matches by its description "untuk
        // kopi" alone.
        QTest::newRow("search ignores ASCII case, reads name, SKU, description")
            << ProductFilter{.search = QStringLiteral("kopi")} << QStringList{"ALL", "B3", "TIER"};
        // In an SQL LIKE pattern a bare underscore stands for any one character and would match
        // all nine products, so it has to be escaped. Just "Es_Teh" contains a real one.
        QTest::newRow("underscore matches itself only") << ProductFilter{.search = QStringLiteral("_")} << QStringList{"UNDER"};
        QTest::newRow("percent matches itself only") << ProductFilter{.search = QStringLiteral("50%")} << QStringList{"PCT"};
        // The text must reach the database as a value. It matches nothing, and the row count after
        // the read shows that the table is still there.
        QTest::newRow("quote and statement text are only text")
            << ProductFilter{.search = QStringLiteral("'; DROP TABLE products; --")} << QStringList{};
        // Both bounds are inclusive: B3 costs exactly 2000 and B4 exactly 3000.
        QTest::newRow("price range") << ProductFilter{.minPrice = 2000, .maxPrice = 3000} << QStringList{"B3", "B4"};
        // Reversed bounds are not swapped; no price satisfies both, so the result is empty and not
        // an error.
        QTest::newRow("minimum above maximum") << ProductFilter{.minPrice = 5000, .maxPrice = 10} << QStringList{};
        // The conditions are joined with AND. "KOPI" leaves ALL, B3 and TIER, branch 3 keeps all
        // three, and the price range then drops TIER at 5000.
        QTest::newRow("all together")
            << ProductFilter{.branchId = 3, .search = QStringLiteral("KOPI"), .minPrice = 1000, .maxPrice = 2500}
            << QStringList{"ALL", "B3"};
    }
    void getProductsFilters()
    {
        QFETCH(ProductFilter, filter);
        QFETCH(QStringList, skus);
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name) VALUES (3, 1, 'Pusat')"));
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Minuman')"));
        // The arguments run id, name, SKU, price, branch, category, type, synced, description. The
        // prices rise in steps of 1000 so that the price rows of the table can pick products
        // exactly.
        QVERIFY(f->addProduct(1, "Kopi Hitam", "ALL", 1000));
        QVERIFY(f->addProduct(2, "Kopi Susu", "B3", 2000, 3));
        // Neither branch 4 nor category 2 has a row of its own here. The product is still
        // expected, so looking up the names must not drop products whose branch or category is
        // missing.
        QVERIFY(f->addProduct(3, "Teh", "B4", 3000, 4, 2));
        QVERIFY(f->addProduct(4, "Harga Bebas", "OPEN", 0, std::nullopt, 1, "open_price"));
        QVERIFY(f->addProduct(5, "Air Dus", "UNIT", 4000));
        QVERIFY(f->addProduct(6, "Gula", "TIER", 5000, std::nullopt, 1, "finished_good", true, QStringLiteral("untuk kopi")));
        QVERIFY(f->addProduct(7, "Es_Teh", "UNDER", 6000));
        QVERIFY(f->addProduct(8, "Diskon 50% Roti", "PCT", 7000));
        // An unsynced product with a negative id belongs in every unfiltered read, and it comes
        // first when paging by id.
        QVERIFY(f->addProduct(-9, "Baru", "UNSYNCED", 8000, std::nullopt, 1, "finished_good", false));
        QVERIFY(f->exec("INSERT INTO product_units (product_id, unit_name, conversion_factor) VALUES (5, 'Dus', 24), (5, 'Pak', 6)"));
        QVERIFY(f->exec("INSERT INTO wholesale_prices (product_id, min_quantity, price) VALUES (6, 10, 4500)"));

        const auto products = await(f->products().getProducts(filter));
        QVERIFY_OK(products);
        QCOMPARE(skusOf(*products), skus);
        // Nine rows before and after: reading, even with statement text as the search, changes
        // nothing.
        QCOMPARE(f->shell("SELECT count(*) FROM products"), QStringLiteral("9"));

        // The same products two at a time, in id order, each once.
        QList<Product> paged;
        // No value means the first page; starting from 0 instead would skip the product with id
        // -9.
        std::optional<qint64> after;
        // Nine products in pages of two need five rounds. The limit of ten ends the loop if the
        // position ever stopped moving, and the checks below would then fail on the repeated rows.
        for (int guard = 0; guard < 10; ++guard) {
            const auto page = await(f->products().getProductsPage(filter, after, 2));
            QVERIFY_OK(page);
            QVERIFY(page->products.size() <= 2);
            paged.append(page->products);
            if (page->complete)
                break;
            // An unfinished read must hand over at least one product, since the next position is
            // taken from the last one and last() needs a non-empty list.
            QVERIFY(!page->products.isEmpty());
            // The position is exclusive: the next page starts above this id. Including it would
            // return the product twice.
            after = page->products.last().id();
        }
        // The strict comparison catches both a wrong order and a product returned by two pages.
        for (int i = 1; i < paged.size(); ++i)
            QVERIFY(paged[i - 1].id() < paged[i].id());
        QCOMPARE(skusOf(paged), skus);
    }

    void getProductsJoinsNamesAndNeverStock()
    {
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name) VALUES (3, 1, 'Pusat')"));
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Minuman')"));
        QVERIFY(f->addProduct(1, "Kopi", "K1", 1000, 3, 1));
        // Neither a branch nor a stored category: the product must still be returned, with both
        // names absent.
        QVERIFY(f->addProduct(2, "Teh", "T1", 1000, std::nullopt, 77));  // its category is not stored here
        // Both rows get a real stock figure, so a missing stockQuantity() below can only mean that
        // the read leaves it out.
        QVERIFY(f->exec("UPDATE products SET stock_quantity = 12"));

        const auto products = await(f->products().getProducts());
        QVERIFY_OK(products);
        QCOMPARE(products->size(), 2);
        // The two are picked by SKU because the order of the whole read is not part of what is
        // checked.
        const Product& kopi = products->at(0).sku() == "K1" ? products->at(0) : products->at(1);
        const Product& teh = products->at(0).sku() == "T1" ? products->at(0) : products->at(1);
        QCOMPARE(kopi.branchName(), std::optional<QString>("Pusat"));
        QCOMPARE(kopi.categoryName(), std::optional<QString>("Minuman"));
        QCOMPARE(teh.branchName(), std::nullopt);
        QCOMPARE(teh.categoryName(), std::nullopt);
        // The category id survives even though no name can be found for it.
        QCOMPARE(teh.categoryId(), 77);
        QVERIFY(!kopi.stockQuantity() && !teh.stockQuantity());
    }

    // The whole read keeps texts that repeat across rows once: every product must still come out
    // exactly as a page read (one object per row) gives it.
    void getProductsMatchesThePageRead()
    {
        // Accented letters and an emoji check that shared texts keep their encoding. Branch 3 has
        // an empty name, which must stay different from having no name.
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name) VALUES (1, 1, 'Pusat'), (2, 1, 'Cabang Ké-2'), (3, 1, '')"));
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Minuman'), (2, 1, 'Makanan 🍜')"));
        const QStringList types = {"finished_good", "raw_material", "open_price", "semi_finished"};
        for (int i = 1; i <= 40; ++i) {
            // Branches 1 to 3, none, and one not stored here; categories 1, 2 and one not stored.
            const std::optional<qint64> branch = i % 5 == 0 ? std::nullopt : std::optional<qint64>(i % 5 == 4 ? 9 : i % 5);
            // Every third product has no description at all. Together with the empty ones set
            // below, this covers null, empty and filled texts in one read.
            const std::optional<QString> description =
                i % 3 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("Rasa ñ %1").arg(i));
            // For i = 7 this gives branch 2, category 2, type "semi_finished", price 3503.5 and an
            // unsynced row, since 7 % 7 is 0. Category 3, which i = 2 gets, is the one that is not
            // stored.
            QVERIFY(f->addProduct(i, QStringLiteral("Produk %1 ü").arg(i), QStringLiteral("SKU-%1").arg(i), 500.5 * i, branch,
                                  1 + i % 3, types.at(i % types.size()), i % 7 != 0, description));
        }
        // Ids 1, 4, 7 and so on get an empty description, while multiples of 3 keep their null.
        QVERIFY(f->exec("UPDATE products SET description = '' WHERE id % 3 = 1"));
        // Ids 7, 14, 21, 28 and 35 fill the columns that are seldom set. Over these five each flag
        // takes both values: id 21 has a serial number and id 28 does not, id 28 has a batch
        // number and id 21 does not.
        QVERIFY(f->exec("UPDATE products SET image_url = 'https://img/' || id, upload_error = 'SKU already exists', "
                        "client_id = 'c-' || id, track_stock = id % 2, has_serial_number = id % 3 = 0, "
                        "has_batch_number = id % 4 = 0, is_weighable = id % 5 = 0 WHERE id % 7 = 0"));

        const auto whole = await(f->products().getProducts());
        QVERIFY_OK(whole);
        // The limit of 100 is above the 40 rows, so a single page holds them all.
        const auto page = await(f->products().getProductsPage(ProductFilter{}, std::nullopt, 100));
        QVERIFY_OK(page);
        QCOMPARE(page->products.size(), 40);
        // Keying by id makes the comparison independent of order. The size check that follows then
        // rules out missing products.
        QMap<qint64, Product> read;
        for (const Product& p : *whole)
            read.insert(p.id(), p);
        QCOMPARE(read.size(), 40);
        // fields() is compared as a whole, so a field that differs between the two reads fails
        // here without being named in the test. An id that is missing gives a default Product,
        // which differs too.
        for (const Product& expected : page->products)
            QCOMPARE(read.value(expected.id()).fields(), expected.fields());
        // Spot checks that the page read itself is what was stored.
        QCOMPARE(read.value(4).branchName(), std::nullopt);
        // Product 3 is in branch 3, whose stored name is empty: the value is present but empty.
        // Product 4, in the unknown branch 9, has none.
        QCOMPARE(read.value(3).branchName(), std::optional<QString>(QString()));
        QCOMPARE(read.value(2).branchName(), std::optional<QString>("Cabang Ké-2"));
        // Product 1 was given an empty description by the update, whereas product 3 below was
        // stored with null.
        QCOMPARE(read.value(1).description(), std::optional<QString>(QString()));
        QCOMPARE(read.value(3).description(), std::nullopt);
        QCOMPARE(read.value(7).uploadError(), std::optional<QString>("SKU already exists"));
    }

    void getProductBySku_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<qint64>("id");  // 0: nothing found
        QTest::newRow("unique") << "K1" << qint64(1);
        // The SKU must match exactly: neither case nor a trailing space is forgiven.
        QTest::newRow("other case") << "k1" << qint64(0);
        QTest::newRow("trailing space") << "K1 " << qint64(0);
        // With two products under one SKU there is no right choice, so nothing is returned instead
        // of whichever comes first.
        QTest::newRow("duplicate") << "DUP" << qint64(0);
        // This text exists as the barcode of a unit of product 1, which this lookup must not
        // search.
        QTest::newRow("unit barcode is not a SKU") << "899123" << qint64(0);
    }
    void getProductBySku()
    {
        QFETCH(QString, sku);
        QFETCH(qint64, id);
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Minuman')"));
        QVERIFY(f->addProduct(1, "Kopi", "K1"));
        QVERIFY(f->addProduct(2, "Teh A", "DUP"));
        QVERIFY(f->addProduct(3, "Teh B", "DUP"));
        QVERIFY(f->exec("INSERT INTO product_units (product_id, unit_name, conversion_factor, barcode) VALUES (1, 'Dus', 12, '899123')"));
        const auto found = await(f->products().getProductBySku(sku));
        // An id of 0 stands for "nothing found" in the table, so one comparison covers both
        // outcomes.
        QCOMPARE(found ? found->id() : 0, id);
        // Category 1 is stored with a name, so its absence shows that this lookup returns the
        // product without it.
        if (found)
            QCOMPARE(found->categoryName(), std::nullopt);  // no join here
    }

    void wholesalePricesAscendByMinimumQuantity()
    {
        // The tiers go in as 10, 5, 20, so the ascending result cannot come from insertion order.
        // The tier of product 2 must not appear.
        QVERIFY(f->exec("INSERT INTO wholesale_prices (product_id, min_quantity, price) VALUES (1, 10, 900), (1, 5, 950), (1, 20, 800), (2, 1, 1)"));
        const auto tiers = await(f->products().getWholesalePrices(1));
        QVERIFY_OK(tiers);
        QList<double> minimums;
        for (const auto& t : *tiers)
            minimums << t.minQuantity();
        QCOMPARE(minimums, (QList<double>{5, 10, 20}));
    }

    // Units and tiers of several products in one read each: grouped by product, tiers ascending,
    // products without any absent, an empty list asks nothing.
    void unitsAndTiersOfSeveralProductsInOneRead()
    {
        // The units of product 1 are stored apart from each other, with product 2 between them, so
        // grouping cannot rely on neighbouring rows. Product 9 has a unit but is not asked for.
        QVERIFY(f->exec("INSERT INTO product_units (product_id, unit_name, conversion_factor) VALUES "
                        "(1, 'Dus', 24), (2, 'Pak', 6), (1, 'Pak', 6), (9, 'Krat', 12)"));
        QVERIFY(f->exec("INSERT INTO wholesale_prices (product_id, min_quantity, price) VALUES "
                        "(2, 10, 900), (2, 2.5, 950), (3, 1, 1), (9, 5, 5)"));
        const auto units = await(f->products().getProductUnitsFor({1, 2, 3}));
        QVERIFY_OK(units);
        // Product 3 was asked for but has no units, so it gets no key. Callers must allow for a
        // missing key and not expect an empty list.
        QCOMPARE(units->keys().size(), 2);
        QStringList names;
        for (const auto& u : units->value(1))
            names << u.unitName();
        // No order is promised for units, so the names are sorted before comparing. The tiers
        // below are compared as they come.
        names.sort();
        QCOMPARE(names, (QStringList{"Dus", "Pak"}));
        QCOMPARE(units->value(2).size(), 1);
        QVERIFY(!units->contains(3) && !units->contains(9));

        const auto tiers = await(f->products().getWholesalePricesFor({2, 3, 4}));
        QVERIFY_OK(tiers);
        QList<double> minimums;
        for (const auto& t : tiers->value(2))
            minimums << t.minQuantity();
        // 2.5 comes before 10 although it was stored after it; compared as text, "10" would come
        // first.
        QCOMPARE(minimums, (QList<double>{2.5, 10}));
        QCOMPARE(tiers->value(3).size(), 1);
        // Product 4 has no tiers, and product 9 has one but was not requested. Both are absent
        // from the result.
        QVERIFY(!tiers->contains(4) && !tiers->contains(9));

        const auto none = await(f->products().getProductUnitsFor({}));
        QVERIFY_OK(none);
        QVERIFY(none->isEmpty());
    }

    // ---- Writes

    void createOfflineKeepsALocalProductThatTheNextRunUploads()
    {
        // With the server away the product has to be stored locally, which is a success for the
        // caller and not an error.
        f->useServer(false);
        CreateProductOptions options;
        options.isWeighable = true;
        // The second unit has no price of its own, so the optional price must survive storing and
        // uploading as well.
        options.units = QList<ProductUnitInput>{{.unitName = "Dus", .conversionFactor = 24, .price = 90000.0},
                                                {.unitName = "Pak", .conversionFactor = 6}};
        options.wholesalePrices = QList<WholesalePriceInput>{{.minQuantity = 10, .price = 3500}};
        const auto created = await(f->products().createProduct("Air", "A1", 1, std::nullopt, std::nullopt, 4000, options));
        QVERIFY_OK(created);
        const qint64 tempId = created->id();
        // A negative id marks a product that has not yet received one from the server, and it
        // cannot clash with the server's positive ids.
        QVERIFY(tempId < 0);
        QCOMPARE(created->storeId(), 1);
        QVERIFY(!created->branchName() && !created->categoryName() && !created->stockQuantity());
        // The row waits for upload with is_synced 0, and the option set above was stored with it.
        QCOMPARE(f->shell(QStringLiteral("SELECT is_synced, is_weighable FROM products WHERE id = %1").arg(tempId)), "0|1");
        QCOMPARE(f->shell(QStringLiteral("SELECT count(*) FROM product_units WHERE product_id = %1").arg(tempId)), "2");

        // The server is back: the synchronisation run posts it and everything moves to its id.
        f->useServer(true);
        int nextId = 100;
        f->server->on("POST", "/api/products", creatingServer(&nextId));
        // The run returns no result to check, so its effect is read from the requests and the
        // tables.
        await(f->products().syncPendingProducts());

        const auto posts = f->server->requestsTo("POST", "/api/products");
        QCOMPARE(posts.size(), 1);
        const QJsonObject body = posts.first().jsonObject();
        QCOMPARE(body.value("is_weighable").toBool(), true);
        QCOMPARE(body.value("units").toArray().size(), 2);
        // The unit row has a local id, which means nothing to the server and must not be sent.
        QVERIFY(!body.value("units").toArray().first().toObject().contains("id"));
        QCOMPARE(body.value("wholesale_prices").toArray().first().toObject().value("min_quantity").toDouble(), 10.0);
        // The server's answer replaces the local values: id 100 in place of the temporary one, and
        // store 9 in place of 1.
        QCOMPARE(f->shell("SELECT id, store_id, is_synced FROM products"), "100|9|1");
        QCOMPARE(f->shell("SELECT DISTINCT product_id FROM product_units"), "100");
        QCOMPARE(f->shell("SELECT product_id FROM wholesale_prices"), "100");
        // The two counts are added so that one query shows that neither table has rows left under
        // the temporary id. arg() fills both places of %1.
        QCOMPARE(f->shell(QStringLiteral("SELECT (SELECT count(*) FROM products WHERE id = %1) + "
                                         "(SELECT count(*) FROM product_units WHERE product_id = %1)")
                              .arg(tempId)),
                 "0");
    }

    void createOnlineSendsTheBodyAndReturnsTheServersProduct()
    {
        int nextId = 100;
        f->server->on("POST", "/api/products", creatingServer(&nextId));
        const auto created = await(f->products().createProduct("Teh", "T1", 4, "http://img/t.png", "manis", 5000));
        QVERIFY_OK(created);
        QCOMPARE(created->id(), 100);
        QCOMPARE(created->categoryName(), std::optional<QString>("Minuman"));
        // The stock figure comes straight from the server's answer. Products read from the local
        // tables have none.
        QCOMPARE(created->stockQuantity(), std::optional<double>(4));
        const QJsonObject body = f->server->requestsTo("POST", "/api/products").first().jsonObject();
        QStringList keys = body.keys();
        keys.sort();
        // The Part's 14 keys and the client id the back office drops a repeated create by.
        QCOMPARE(keys, (QStringList{"branch_id", "category_id", "client_product_id", "description", "has_batch_number",
                                    "has_serial_number", "image_url", "is_weighable", "name", "price", "product_type", "sku",
                                    "track_stock", "units", "wholesale_prices"}));
        // These keys are sent with an explicit null. A key left out would give an undefined value,
        // for which isNull() is false.
        QVERIFY(body.value("units").isNull() && body.value("wholesale_prices").isNull() && body.value("branch_id").isNull());
        QCOMPARE(body.value("track_stock").toBool(), true);
        QCOMPARE(body.value("product_type").toString(), QStringLiteral("finished_good"));
        QCOMPARE(f->shell("SELECT id, is_synced FROM products"), "100|1");
    }

    void createAnsweredByTheServer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        // A 422 or 400 means the server has judged the data and would refuse it again. A 500 or
        // 401 says nothing about the product, so it is kept and sent later.
        QTest::newRow("refused (422): the error, nothing kept") << 422 << false;
        QTest::newRow("refused (400)") << 400 << false;
        QTest::newRow("server error (500): kept for upload") << 500 << true;
        QTest::newRow("session expired (401): kept for upload") << 401 << true;
    }
    void createAnsweredByTheServer()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        f->server->on("POST", "/api/products", StandInAnswer::error(status, "SKU already exists"));
        CreateProductOptions options;
        // The unit is there so that the refused case also shows that no unit row stays behind
        // without its product.
        options.units = QList<ProductUnitInput>{{.unitName = "Dus", .conversionFactor = 24}};
        const auto created = await(f->products().createProduct("Teh", "T1", 1, std::nullopt, std::nullopt, 5000, options));
        if (kept) {
            QVERIFY_OK(created);
            QVERIFY(created->id() < 0);
            QCOMPARE(f->shell("SELECT count(*) FROM products WHERE is_synced = 0"), "1");
        } else {
            QVERIFY(!created);
            QCOMPARE(created.error(), QStringLiteral("SKU already exists"));
            // A refused create must undo both the product and its unit, so the sum is 0.
            QCOMPARE(f->shell("SELECT (SELECT count(*) FROM products) + (SELECT count(*) FROM product_units)"), "0");
        }
    }

    // A unit of no base units (or fewer) would sell at Rp 0: refused before anything is stored or sent.
    void aUnitWithoutBaseUnitsIsRefused_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("create");
        QTest::newRow("create, 0") << 0.0 << true;
        QTest::newRow("create, -12") << -12.0 << true;
        QTest::newRow("update, 0") << 0.0 << false;
        QTest::newRow("update, -0.5") << -0.5 << false;
    }
    void aUnitWithoutBaseUnitsIsRefused()
    {
        QFETCH(double, factor);
        QFETCH(bool, create);
        // The update needs a product to work on. It is stored for the create rows too, so the
        // expected counts are the same for both.
        QVERIFY(f->addProduct(5, "Air", "A1"));
        // The valid unit comes first: the check must look at the whole list, and must not store
        // "Pak" before it finds the fault in "Dus".
        const QList<ProductUnitInput> units{{.unitName = "Pak", .conversionFactor = 6}, {.unitName = "Dus", .conversionFactor = factor}};
        Result<Product> result = Err(QString());
        if (create) {
            CreateProductOptions options;
            options.units = units;
            result = await(f->products().createProduct("Teh", "T1", 1, std::nullopt, std::nullopt, 5000, options));
        } else {
            UpdateProductOptions options;
            options.units = units;
            result = await(f->products().updateProduct(5, "Air", "A1", 1, std::nullopt, 1000, std::nullopt, std::nullopt,
                                                        true, options));
        }
        QVERIFY(!result);
        QCOMPARE(result.error(), QStringLiteral("Unit Dus: the conversion factor must be above 0"));
        // Product 5 is the one product left and no unit was written, not even the valid one.
        QCOMPARE(f->shell("SELECT (SELECT count(*) FROM products) || '|' || (SELECT count(*) FROM product_units)"),
                 QStringLiteral("1|0"));
        // The server is reachable in this test, so an empty list shows that the check comes before
        // any request.
        QVERIFY(f->server->requests().isEmpty());
    }

    void temporaryIdsStayUniqueAndNegative()
    {
        f->useServer(false);
        // The clock stands still: every product gets the same candidate id.
        const qint64 candidate = -(f->clock->now().toMSecsSinceEpoch() & 0x7FFFFFFF);
        // The candidate is the clock in milliseconds cut to its low 31 bits and negated. For
        // example, 1700000000000 leaves 1340434432 and gives the id -1340434432.
        QSet<qint64> ids;
        for (int i = 0; i < 3; ++i) {
            const auto p = await(f->products().createProduct(QStringLiteral("P%1").arg(i), QString(), 1, std::nullopt,
                                                             std::nullopt, 1000));
            QVERIFY_OK(p);
            QVERIFY(p->id() < 0);
            ids.insert(p->id());
        }
        QCOMPARE(ids.size(), 3);
        // One of the three has the plain candidate. The others had to move away from it, since the
        // clock did not change.
        QVERIFY(ids.contains(candidate));

        // Units left under a negative id are not inherited by a new product.
        QVERIFY(f->exec("INSERT INTO product_units (product_id, unit_name, conversion_factor) VALUES (-5000000000, 'Lama', 1)"));
        const auto p = await(f->products().createProduct("Q", "", 1, std::nullopt, std::nullopt, 1));
        QVERIFY_OK(p);
        // The leftover unit belongs to no product, yet the new id goes below it. Choosing the id
        // must therefore look at the units as well as at the products, or "Q" would risk taking
        // over old rows.
        QVERIFY(p->id() < -5000000000LL);
        const auto units = await(f->products().getProductUnits(p->id()));
        QVERIFY_OK(units);
        QVERIFY(units->isEmpty());
    }

    void updateOfALocalOnlyProductPostsItOn404()
    {
        // The product is created offline, so the server has never heard of its id.
        f->useServer(false);
        const auto created = await(f->products().createProduct("Teh", "T1", 1, std::nullopt, std::nullopt, 5000));
        QVERIFY_OK(created);
        f->useServer(true);
        // The 404 on the change is the signal to create the product instead, within the same
        // updateProduct() call.
        f->server->on("PUT", "/api/products/{id}", StandInAnswer::error(404, "Product not found"));
        int nextId = 300;
        f->server->on("POST", "/api/products", creatingServer(&nextId));
        UpdateProductOptions options;
        options.units = QList<ProductUnitInput>{{.id = 77, .unitName = "Dus", .conversionFactor = 12}};
        const auto updated = await(f->products().updateProduct(created->id(), "Teh Manis", "T1", 1, std::nullopt, 6000,
                                                               std::nullopt, std::nullopt, true, options));
        QVERIFY_OK(updated);
        QCOMPARE(updated->id(), 300);
        // The change is tried first under the temporary id, so the path carries a negative number.
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/{id}").first().path,
                 QStringLiteral("/api/products/%1").arg(created->id()));
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/{id}").first().jsonObject().value("units").toArray().first().toObject().value("id").toInt(), 77);
        // The id 77 goes with the PUT but is dropped from the POST, because a product new to the
        // server has no units there to refer to.
        QVERIFY(!f->server->requestsTo("POST", "/api/products").first().jsonObject().value("units").toArray().first().toObject().contains("id"));
        QCOMPARE(f->shell("SELECT id, is_synced FROM products"), "300|1");
        // The server's answer lists no units, so the local one is kept with its id and moved to
        // product 300.
        QCOMPARE(f->shell("SELECT id, product_id FROM product_units"), "77|300");
    }

    void updateUnitsNullKeepsThemAnEmptyListClearsThem()
    {
        QVERIFY(f->addProduct(5, "Air", "A1"));
        QVERIFY(f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor, barcode) VALUES (11, 5, 'Dus', 24, '899')"));
        f->serveRecordOf(5);
        // The answer holds no product, so the values checked below come from the edit itself.
        f->server->on("PUT", "/api/products/{id}", StandInAnswer{200, QJsonObject{}});

        // Without options the units are unset, which means "leave them alone". It is sent as null
        // and the stored row stays as it is.
        auto updated = await(f->products().updateProduct(5, "Air", "A1", 1, std::nullopt, 4000, std::nullopt,
                                                         std::nullopt, true));
        QVERIFY_OK(updated);
        QVERIFY(f->server->requests().last().jsonObject().value("units").isNull());
        QCOMPARE(f->shell("SELECT id, barcode FROM product_units"), "11|899");

        // The unit that keeps its id keeps its barcode.
        UpdateProductOptions keep;
        // The input says nothing about the barcode. The row is matched by id 11, and its barcode
        // is carried over to the changed unit.
        keep.units = QList<ProductUnitInput>{{.id = 11, .unitName = "Dus besar", .conversionFactor = 48}};
        updated = await(f->products().updateProduct(5, "Air", "A1", 1, std::nullopt, 4000, std::nullopt, std::nullopt,
                                                    true, keep));
        QVERIFY_OK(updated);
        QCOMPARE(f->shell("SELECT id, unit_name, barcode FROM product_units"), "11|Dus besar|899");

        UpdateProductOptions clear;
        // The optional is set and holds an empty list, which means "remove all units", unlike an
        // unset one.
        clear.units = QList<ProductUnitInput>{};
        updated = await(f->products().updateProduct(5, "Air", "A1", 1, std::nullopt, 4000, std::nullopt, std::nullopt,
                                                    true, clear));
        QVERIFY_OK(updated);
        QCOMPARE(f->server->requests().last().jsonObject().value("units").toArray().size(), 0);
        // toArray() also gives an empty array for null, so the size alone would not tell "clear"
        // from "leave alone" in the body.
        QVERIFY(f->server->requests().last().jsonObject().value("units").isArray());
        QCOMPARE(f->shell("SELECT count(*) FROM product_units"), "0");
        QCOMPARE(f->shell("SELECT is_synced FROM products"), "1");
    }

    void updateOfAnUnknownIdSendsThePutAndFails()
    {
        // The server says yes, but there is no local row 42 to change, so the call must still
        // report an error.
        f->server->on("PUT", "/api/products/{id}", StandInAnswer{200, QJsonObject{}});
        UpdateProductOptions options;
        options.units = QList<ProductUnitInput>{{.unitName = "Dus", .conversionFactor = 24}};
        const auto updated = await(f->products().updateProduct(42, "X", "X", 1, std::nullopt, 1, std::nullopt,
                                                               std::nullopt, true, options));
        QVERIFY(!updated);
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/42").size(), 1);
        // The unit in the options must not be stored either, as it would belong to a product that
        // does not exist here.
        QCOMPARE(f->shell("SELECT (SELECT count(*) FROM products) + (SELECT count(*) FROM product_units)"), "0");
    }

    void updateOfflineStaysPendingARefusalPutsTheOldCopyBack()
    {
        QVERIFY(f->addProduct(5, "Air", "A1", 4000));
        QVERIFY(f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (11, 5, 'Dus', 24)"));
        UpdateProductOptions options;
        // The edit also removes the units, so the refusal below has to restore the unit table as
        // well as the product row.
        options.units = QList<ProductUnitInput>{};

        f->serveRecordOf(5);
        f->server->on("PUT", "/api/products/{id}", StandInAnswer::error(422, "Price must be positive"));
        const auto refused = await(f->products().updateProduct(5, "Air Baru", "A1", 1, std::nullopt, -1, std::nullopt,
                                                               std::nullopt, true, options));
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("Price must be positive"));
        // Name, price and the synced mark are all back: a refused change must not stay pending and
        // be sent again.
        QCOMPARE(f->shell("SELECT name, price, is_synced FROM products"), "Air|4000.0|1");
        // The unit returns under its own id 11 and not as a new row.
        QCOMPARE(f->shell("SELECT id, product_id FROM product_units"), "11|5");

        f->useServer(false);
        // The same kind of edit succeeds with the server away. It is visible locally at once and
        // waits with is_synced 0.
        const auto offline = await(f->products().updateProduct(5, "Air Baru", "A1", 1, std::nullopt, 4500, std::nullopt,
                                                               std::nullopt, true, options));
        QVERIFY_OK(offline);
        QCOMPARE(offline->name(), QStringLiteral("Air Baru"));
        QCOMPARE(f->shell("SELECT name, price, is_synced FROM products"), "Air Baru|4500.0|0");
    }

    void deleteNeedsTheServerExceptForLocalOnlyProducts()
    {
        QVERIFY(f->addProduct(5, "Air", "A1"));
        QVERIFY(f->exec("INSERT INTO product_units (product_id, unit_name, conversion_factor) VALUES (5, 'Dus', 24)"));
        f->useServer(false);
        // The server knows this product, so it cannot be removed offline: the call fails and the
        // row stays.
        QVERIFY(!await(f->products().deleteProduct(5)));
        QCOMPARE(f->shell("SELECT count(*) FROM products"), "1");

        const auto local = await(f->products().createProduct("Baru", "", 1, std::nullopt, std::nullopt, 1));
        QVERIFY_OK(local);
        // This product was never sent, so it can be removed with the server still away.
        QVERIFY_OK(await(f->products().deleteProduct(local->id())));
        QCOMPARE(f->shell("SELECT id FROM products"), "5");

        f->useServer(true);
        f->server->on("DELETE", "/api/products/{id}", StandInAnswer{200, QJsonObject{{"message", "deleted"}}});
        QVERIFY_OK(await(f->products().deleteProduct(5)));
        // The units of the product go with it.
        QCOMPARE(f->shell("SELECT (SELECT count(*) FROM products) + (SELECT count(*) FROM product_units)"), "0");

        // Already gone from the server (the first delete's answer was lost): gone here too. Any
        // other refusal keeps the product.
        QVERIFY(f->addProduct(6, "Teh", "T1"));
        QVERIFY(f->addProduct(7, "Kopi", "K1"));
        // These two answers are for exact paths and take the place of the general {id} answer
        // registered above.
        f->server->on("DELETE", "/api/products/6", StandInAnswer::error(404, "Product not found"));
        f->server->on("DELETE", "/api/products/7", StandInAnswer::error(409, "Product has transactions"));
        // A 404 means that the wanted state is already reached, so the caller sees a success and
        // the local row is removed.
        QVERIFY_OK(await(f->products().deleteProduct(6)));
        const auto refused = await(f->products().deleteProduct(7));
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("Product has transactions"));
        QCOMPARE(f->shell("SELECT group_concat(id) FROM products"), "7");
    }

    // ---- Upload of pending products

    void aRefusedUploadDoesNotStopTheOthersNorRepeat()
    {
        f->useServer(false);
        for (const char* name : {"Satu", "Dua", "Tiga"}) {
            QVERIFY_OK(await(f->products().createProduct(name, name, 1, std::nullopt, std::nullopt, 1000)));
            // The clock moves on between the creates, so here the three products do not compete
            // for one temporary id.
            f->clock->advance(5);
        }
        // A positive id with an unsynced row is a change to a product the server already has, so
        // it must go out as a PUT and not as a POST.
        QVERIFY(f->addProduct(7, "Empat", "Empat", 1000, std::nullopt, 1, "finished_good", false));

        f->useServer(true);
        int nextId = 100;
        auto created = creatingServer(&nextId);
        // The answer depends on the name and not on the order of arrival, so the test holds in
        // whatever order the run sends the products.
        f->server->on("POST", "/api/products", [created](const RecordedRequest& request) {
            if (request.jsonObject().value("name").toString() == "Dua")
                return StandInAnswer::error(422, "SKU already exists");
            return created(request);
        });
        f->server->on("PUT", "/api/products/{id}", StandInAnswer{200, QJsonObject{}});
        // The spy must exist before the run starts, since it records just the signals sent after
        // it was made.
        QSignalSpy refused(&f->products(), &ProductRepository::uploadRefused);

        await(f->products().syncPendingProducts());
        QCOMPARE(f->shell("SELECT name FROM products WHERE is_synced = 1 ORDER BY name"), "Empat\nSatu\nTiga");
        QCOMPARE(f->shell("SELECT name FROM products WHERE is_synced = 0 AND id < 0"), "Dua");
        QCOMPARE(f->server->requestsTo("PUT", "/api/products/7").size(), 1);
        QCOMPARE(refused.size(), 1);
        // The third argument of the signal is the server's message, the same text that is stored
        // in upload_error below.
        QCOMPARE(refused.first().at(2).toString(), QStringLiteral("SKU already exists"));
        QCOMPARE(f->shell("SELECT name, upload_error FROM products WHERE upload_error IS NOT NULL"),
                 "Dua|SKU already exists");

        // The next run does not send the refused product again until it has been edited.
        f->server->clearRequests();
        // "Dua" is still unsynced, so what holds it back is the stored refusal and not the synced
        // mark.
        await(f->products().syncPendingProducts());
        QVERIFY(f->server->requestsTo("POST", "/api/products").isEmpty());
    }

    // Units and tiers take the ids of the server's answer; one added later has none until the
    // server has seen it, so an edit never names a local row as if it were the server's.
    void unitsAndTiersCarryTheServersIdsOnly()
    {
        f->server->on("POST", "/api/products", [](const RecordedRequest&) {
            QJsonObject p = serverProduct(100, "Air", "A1");
            // Unlike serverProduct() alone, this answer lists a unit and a tier with the server's
            // ids and a barcode that the request did not contain.
            p.insert("units", QJsonArray{QJsonObject{{"id", 9000}, {"unit_name", "Dus"}, {"conversion_factor", 24},
                                                     {"price", 90000}, {"barcode", "899"}}});
            p.insert("wholesale_prices", QJsonArray{QJsonObject{{"id", 7000}, {"min_quantity", 10}, {"price", 3500}}});
            return StandInAnswer{201, p};
        });
        CreateProductOptions options;
        options.units = QList<ProductUnitInput>{{.unitName = "Dus", .conversionFactor = 24, .price = 90000.0}};
        options.wholesalePrices = QList<WholesalePriceInput>{{.minQuantity = 10, .price = 3500}};
        const auto created = await(f->products().createProduct("Air", "A1", 1, std::nullopt, std::nullopt, 4000, options));
        QVERIFY_OK(created);
        QCOMPARE(created->id(), 100);
        // The row has taken both the id 9000 and the barcode from the answer, so local rows are
        // replaced by what the server returned.
        QCOMPARE(f->shell("SELECT id, product_id, unit_name, barcode FROM product_units"), "9000|100|Dus|899");
        QCOMPARE(f->shell("SELECT id, product_id FROM wholesale_prices"), "7000|100");
        f->serveRecordOf(100);

        // Offline, the editor sends back the stored unit and tier with their ids and adds one of each.
        f->useServer(false);
        const auto units = await(f->products().getProductUnits(100));
        const auto tiers = await(f->products().getWholesalePrices(100));
        QVERIFY_OK(units);
        QVERIFY_OK(tiers);
        UpdateProductOptions edit;
        // The optional must be given a list before append() is called through it.
        edit.units = QList<ProductUnitInput>{};
        for (const auto& u : *units)
            edit.units->append({.id = u.id(), .unitName = u.unitName(), .conversionFactor = u.conversionFactor(), .price = u.price()});
        // Without an id the unit is marked as new, in contrast to "Dus", which goes back with
        // 9000.
        edit.units->append({.unitName = "Pak", .conversionFactor = 6});
        edit.wholesalePrices = QList<WholesalePriceInput>{};
        for (const auto& t : *tiers)
            edit.wholesalePrices->append({.id = t.id(), .minQuantity = t.minQuantity(), .price = t.price()});
        edit.wholesalePrices->append({.minQuantity = 50, .price = 3000});
        QVERIFY_OK(await(f->products().updateProduct(100, "Air", "A1", 1, std::nullopt, 4000, std::nullopt,
                                                     std::nullopt, true, edit)));
        // The new unit has an id that is not positive, which keeps it apart from ids given by the
        // server.
        QCOMPARE(f->shell("SELECT id > 0, unit_name FROM product_units ORDER BY unit_name"), "1|Dus\n0|Pak");

        // The synchronisation run's PUT names the server's unit and tier, and the new ones go without ids.
        f->useServer(true);
        f->server->on("PUT", "/api/products/{id}", StandInAnswer{200, QJsonObject{}});
        await(f->products().syncPendingProducts());
        const auto puts = f->server->requestsTo("PUT", "/api/products/100");
        QCOMPARE(puts.size(), 1);
        // "name: id" of each sent unit or tier, "-" without an id.
        auto ids = [](const QJsonArray& list, const char* key) {
            QStringList out;
            for (const QJsonValue& v : list) {
                const QJsonObject o = v.toObject();
                // toVariant() allows one helper for both keys: the unit name is a text, and the
                // number 10 becomes "10".
                out << o.value(key).toVariant().toString() + ": "
                           + (o.contains("id") ? QString::number(o.value("id").toInteger()) : QStringLiteral("-"));
            }
            // Sorting removes any dependence on the order in which the rows were read and sent.
            out.sort();
            return out.join(", ");
        };
        const QJsonObject body = puts.first().jsonObject();
        QCOMPARE(ids(body.value("units").toArray(), "unit_name"), "Dus: 9000, Pak: -");
        QCOMPARE(ids(body.value("wholesale_prices").toArray(), "min_quantity"), "10: 7000, 50: -");
        QCOMPARE(f->shell("SELECT is_synced FROM products"), "1");
    }

    // An edit made while a request for the same product is under way (the run's upload or an
    // earlier save) and not taken by the server itself is not marked as sent by that request's
    // answer, nor replaced by the server's copy of the first values: the next run uploads it.
    void anEditDuringAnUploadIsUploadedNext_data()
    {
        // Three requests can be under way when the edit comes: the run's PUT, the run's POST of a
        // new product, or the PUT of an earlier save.
        QTest::addColumn<QString>("inFlight");
        QTest::newRow("the run's change") << "run PUT";
        QTest::newRow("the run's creation") << "run POST";
        QTest::newRow("an earlier save") << "save PUT";
    }
    void anEditDuringAnUploadIsUploadedNext()
    {
        QFETCH(QString, inFlight);
        enum Mode { Yes, HoldYes, Busy };
        // The handlers share ownership of the mode and the counter, so both live as long as the
        // server keeps the handlers, even if a check ends the test early.
        auto mode = std::make_shared<Mode>(Yes);
        auto nextId = std::make_shared<int>(100);
        // The answer is passed as a function and built only when it is given, so a post met with
        // "Busy" uses up no product id.
        auto answer = [mode](std::function<StandInAnswer()> yes) {
            if (*mode == Busy)
                return StandInAnswer::error(503, "Busy");
            if (*mode == Yes)
                return yes();
            *mode = Busy;  // the held answer says yes; the edit meanwhile meets a busy server
            // The body is built now but delivered on release. One request is held, and those after
            // it get 503 until the mode changes.
            return StandInAnswer::held(yes());
        };
        f->server->on("PUT", "/api/products/{id}", [answer](const RecordedRequest&) {
            return answer([] { return StandInAnswer{200, QJsonObject{}}; });
        });
        f->server->on("POST", "/api/products", [answer, nextId](const RecordedRequest& request) {
            return answer([&request, nextId] { return creatingServer(nextId.get())(request); });
        });
        f->server->on("GET", "/api/products", StandInAnswer{200, QJsonArray{}});

        qint64 id = 7;
        // A product made offline has a temporary id, which the edit below uses even though the
        // held answer is about to replace it.
        if (inFlight == "run POST") {
            f->useServer(false);
            const auto made = await(f->products().createProduct("Air", "A1", 1, std::nullopt, std::nullopt, 4000));
            QVERIFY_OK(made);
            id = made->id();
            f->useServer(true);
        } else {
            // For the run's PUT the row starts out unsynced, so there is something to upload. For
            // the earlier save it starts synced, and the save itself makes the request.
            QVERIFY(f->addProduct(7, "Air", "A1", 4000, std::nullopt, 1, "finished_good", inFlight == "save PUT"));
        }

        *mode = HoldYes;
        // The call is started but not awaited yet. One of the two is filled, as a run and a save
        // return different types.
        std::optional<QCoro::Task<>> running;
        std::optional<QCoro::Task<Result<Product>>> saving;
        if (inFlight == "save PUT")
            saving.emplace(f->products().updateProduct(7, "Air Satu", "A1", 1, std::nullopt, 4200, std::nullopt,
                                                       std::nullopt, true));
        else
            running.emplace(f->products().syncPendingProducts());
        // Waiting until the server holds the first request is essential: an edit sent earlier
        // could be the one that is held.
        QTRY_COMPARE_WITH_TIMEOUT(f->server->heldCount(), 1, 20000);
        // This edit gets 503, so it is stored for upload and reported as a success, with the first
        // request still open.
        QVERIFY_OK(await(f->products().updateProduct(id, "Air Dua", "A1", 1, std::nullopt, 4500, std::nullopt,
                                                     std::nullopt, true)));
        *mode = Yes;
        // The first request now gets its yes, for values that are already out of date in the local
        // row.
        f->server->releaseHeld();
        if (saving)
            QVERIFY_OK(await(std::move(*saving)));
        else
            await(std::move(*running));
        // The newer name and price stand and the row is still unsynced. A product that was being
        // created has taken its server id all the same.
        QCOMPARE(f->shell("SELECT id > 0, name, price, is_synced FROM products"), "1|Air Dua|4500.0|0");

        f->server->clearRequests();
        await(f->products().syncPendingProducts());
        // The second upload is a PUT in all three cases, since even the product created by the
        // held POST is now known to the server.
        const auto puts = f->server->requestsTo("PUT", "/api/products/{id}");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject().value("name").toString(), QStringLiteral("Air Dua"));
        QCOMPARE(f->shell("SELECT id > 0, name, price, is_synced FROM products"), "1|Air Dua|4500.0|1");
        // Moving from the temporary id to the server's must not leave a second row behind.
        QCOMPARE(f->shell("SELECT count(*) FROM products"), "1");
    }

    // A synchronisation run that starts while a new product's first post waits for its answer
    // leaves that product to it: one post, one product on the server.
    void aRunDuringACreateDoesNotPostTheProductAgain()
    {
        auto nextId = std::make_shared<int>(100);
        auto first = std::make_shared<bool>(true);
        // exchange() returns the old value and clears the flag, so the first post is held and a
        // further one would be answered at once with the next id, 101.
        f->server->on("POST", "/api/products", [nextId, first](const RecordedRequest& request) {
            const StandInAnswer yes = creatingServer(nextId.get())(request);
            return std::exchange(*first, false) ? StandInAnswer::held(yes) : yes;
        });
        f->server->on("GET", "/api/products", StandInAnswer{200, QJsonArray{}});
        // The task runs up to its first wait without being awaited, which lets the test act while
        // the post is open.
        auto creating = f->products().createProduct("Kerupuk", "KRP-1", 1, std::nullopt, std::nullopt, 13337.5);
        QTRY_COMPARE_WITH_TIMEOUT(f->server->heldCount(), 1, 20000);
        // The row is still unsynced at this point, so the run has to know that its post is already
        // under way. The run also has to finish without waiting for that answer.
        await(f->products().syncPendingProducts());
        QCOMPARE(f->server->requestsTo("POST", "/api/products").size(), 1);
        f->server->releaseHeld();
        const auto made = await(std::move(creating));
        QVERIFY_OK(made);
        QCOMPARE(made->id(), 100);
        QCOMPARE(f->shell("SELECT id, is_synced FROM products"), "100|1");
    }

    void aRefusedEditLeavesALaterEditStanding()
    {
        // The first change is refused after the second was made; the second is kept for upload.
        auto first = std::make_shared<bool>(true);
        // The first PUT is held with a refusal and the later ones get 503. The second edit is thus
        // stored before the first one's refusal arrives.
        f->server->on("PUT", "/api/products/{id}", [first](const RecordedRequest&) {
            if (std::exchange(*first, false))
                return StandInAnswer::held(StandInAnswer::error(422, "SKU sudah dipakai"));
            return StandInAnswer::error(503, "Busy");
        });
        QVERIFY(f->addProduct(7, "Air", "A1", 4000, std::nullopt, 1, "finished_good", true));
        f->serveRecordOf(7);
        auto refused = f->products().updateProduct(7, "Air Satu", "A1", 1, std::nullopt, 4200, std::nullopt, std::nullopt, true);
        QTRY_COMPARE_WITH_TIMEOUT(f->server->heldCount(), 1, 20000);
        QVERIFY_OK(await(f->products().updateProduct(7, "Air Dua", "A1", 1, std::nullopt, 4550.5, std::nullopt,
                                                     std::nullopt, true)));
        f->server->releaseHeld();
        const auto refusal = await(std::move(refused));
        QVERIFY(!refusal);
        QCOMPARE(refusal.error(), QStringLiteral("SKU sudah dipakai"));
        // Undoing the first edit would bring back "Air" at 4000 and lose the second edit. It
        // stays, and still waits for upload.
        QCOMPARE(f->shell("SELECT name, price, is_synced FROM products"), "Air Dua|4550.5|0");

        // Alone, a refused edit still puts the product back as it was.
        f->server->on("PUT", "/api/products/{id}", StandInAnswer::error(422, "SKU sudah dipakai"));
        // The state put back is the one just before this edit, pending mark included: "Air Dua"
        // keeps is_synced 0 and is not taken for uploaded.
        QVERIFY(!await(f->products().updateProduct(7, "Air Tiga", "A1", 1, std::nullopt, 1, std::nullopt, std::nullopt, true)));
        QCOMPARE(f->shell("SELECT name, price, is_synced FROM products"), "Air Dua|4550.5|0");
    }

    void aFailedReadOfPendingRowsReachesTheCaller()
    {
        // Without the table the read of pending rows must fail.
        QVERIFY(f->exec("DROP TABLE products"));
        // The failure has to come out of the run as an exception. Swallowing it would look like a
        // run with nothing to upload.
        const QString error = await(failureOf(f->products().syncPendingProducts()));
        QVERIFY2(error.contains("products"), qPrintable(error));
    }
};

// A core application without a GUI is enough, but it is needed: the coroutines, the network and
// the timed waits rely on its event loop. The .moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProductStore)
#include "tst_product_store.moc"
