// Creates of products and categories whose answer was lost (the back office stored the record,
// then answered 503): sent again, they are held once, by the client id where the back office keys
// creates by it. Where it does not, a category is found again by its look-up (name, parent and
// branch); a product is adopted only when the record carries its own client id, so there the
// repeat is refused for its SKU and listed for the owner. Each record keeps the client id it was
// made with; two made in the same millisecond are two records.

#include <QSet>
#include <QUuid>
#include <QtTest>

#include "catalogue_fixture.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"

class TestCatalogueCreateRepeats : public QObject {
    Q_OBJECT
    std::unique_ptr<CatalogueFixture> f;
    DemoBackOffice* demo = nullptr;

    void connect(bool online)
    {
        f->useServer(online, true);
        HttpClient client(HttpClient::jsonOptions(f->server->apiBaseUrl()));
        const HttpResult login = await(
            client.post("/auth/login", QJsonValue(QJsonObject{{"username", "owner"}, {"password", "owner123"}})));
        QVERIFY(login);
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        demo = f->server->enableDemoData();
        QVERIFY(f->start());
        connect(true);
    }
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void aProductWhoseAnswerWasLostIsHeldOnce_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<bool>("editedMeanwhile");
        QTest::newRow("keyed by client id") << true << false;
        QTest::newRow("client id ignored: refused, listed") << false << false;
        QTest::newRow("keyed, edited before the upload") << true << true;
        QTest::newRow("ignored, edited before the upload") << false << true;
    }
    void aProductWhoseAnswerWasLostIsHeldOnce()
    {
        QFETCH(bool, keyed);
        QFETCH(bool, editedMeanwhile);
        demo_catalogue::setClientIdsIgnored(*demo, !keyed);
        demo_catalogue::setCreateFailure(*demo, QStringLiteral("stored_503"));
        const auto made = await(f->products().createProduct("Kerupuk", "KRP-1", 1, std::nullopt, std::nullopt, 12500));
        QVERIFY_OK(made);
        QVERIFY(made->id() < 0);  // the answer never came: kept for upload
        QCOMPARE(demo_catalogue::productsWithSku(*demo, "KRP-1"), 1);
        const QString clientId = f->shell("SELECT client_id FROM products");
        QVERIFY(!QUuid::fromString(clientId).isNull());
        QCOMPARE(f->server->requestsTo("POST", "/api/products").first().jsonObject().value("client_product_id").toString(),
                 clientId);
        demo_catalogue::setCreateFailure(*demo, QString());

        if (editedMeanwhile) {
            // Edited while the server is out of reach; the edit's own create then waits for the upload.
            connect(false);
            QVERIFY_OK(await(f->products().updateProduct(made->id(), "Kerupuk Udang", "KRP-1", 1, std::nullopt, 13750,
                                                          std::nullopt, std::nullopt, true)));
            connect(true);
        }
        await(f->products().syncPendingProducts());
        await(f->products().syncPendingProducts());  // a second run has nothing more to send
        QCOMPARE(demo_catalogue::productsWithSku(*demo, "KRP-1"), 1);
        if (!keyed) {
            // Such a back office cannot tell the repeat from another product of that SKU, and the
            // till adopts nothing it did not make: the repeat is refused, as online, and listed.
            QCOMPARE(f->shell("SELECT id < 0, is_synced, client_id, upload_error FROM products"),
                     QStringLiteral("1|0|%1|SKU already exists").arg(clientId));
            QVERIFY(f->server->requestsTo("PUT", "/api/products/{id}").isEmpty());
            return;
        }
        const QString held = f->shell("SELECT id, is_synced, client_id, name, price FROM products");
        const QStringList parts = held.split('|');
        QVERIFY2(parts.size() == 5 && parts.at(0).toLongLong() > 0, qPrintable(held));
        QCOMPARE(parts.at(1), QStringLiteral("1"));
        QCOMPARE(parts.at(2), clientId);  // the client id outlives the move
        QCOMPARE(parts.at(3), editedMeanwhile ? QStringLiteral("Kerupuk Udang") : QStringLiteral("Kerupuk"));
        // The server holds this device's latest values too.
        const auto listed = await(f->products().refreshProducts(std::nullopt));
        QVERIFY_OK(listed);
        QCOMPARE(f->shell("SELECT name, price FROM products WHERE sku = 'KRP-1'"),
                 editedMeanwhile ? QStringLiteral("Kerupuk Udang|13750.0") : QStringLiteral("Kerupuk|12500.0"));
        QCOMPARE(demo_catalogue::droppedRepeats(*demo) > 0 || !f->server->requestsTo("PUT", "/api/products/{id}").isEmpty(), true);
    }

    // A product made offline is uploaded by the synchronisation run while the owner still edits
    // it: the edit, holding the temporary id, goes to the server's id instead of creating the
    // product a second time. Amounts and factors that are not whole go through unchanged.
    void anEditOfAProductUploadedMeanwhileGoesToItsServerId()
    {
        connect(false);
        CreateProductOptions create;
        create.units = QList<ProductUnitInput>{{std::nullopt, "pak", 12, 160050.0}, {std::nullopt, "kg", 0.125, std::nullopt}};
        create.wholesalePrices = QList<WholesalePriceInput>{{std::nullopt, 10, 12500.5}};
        const auto made = await(f->products().createProduct("Kerupuk", "KRP-7", 1, std::nullopt, std::nullopt, 13337.5, create));
        QVERIFY_OK(made);
        QVERIFY(made->id() < 0 && made->clientId());
        connect(true);
        await(f->products().syncPendingProducts());
        const qint64 serverId = f->shell("SELECT id FROM products WHERE sku = 'KRP-7'").toLongLong();
        QVERIFY(serverId > 0);
        const QJsonObject posted = f->server->requestsTo("POST", "/api/products").last().jsonObject();
        QCOMPARE(posted.value("price").toDouble(), 13337.5);
        QSet<double> factors;
        for (const QJsonValue u : posted.value("units").toArray())
            factors.insert(u.toObject().value("conversion_factor").toDouble());
        QCOMPARE(factors, (QSet<double>{12, 0.125}));
        QCOMPARE(posted.value("wholesale_prices").toArray().at(0).toObject().value("price").toDouble(), 12500.5);

        // The editor still holds the product as it opened it, temporary id and all.
        UpdateProductOptions edit;
        edit.clientId = made->clientId();
        edit.units = QList<ProductUnitInput>{{std::nullopt, "pak", 12, 160050.0}, {std::nullopt, "kg", 0.125, 1667.5}};
        edit.wholesalePrices = QList<WholesalePriceInput>{{std::nullopt, 10, 12500.5}};
        const auto saved = await(f->products().updateProduct(made->id(), "Kerupuk Udang", "KRP-7B", 1, std::nullopt, 13337.5,
                                                             std::nullopt, std::nullopt, true, edit));
        QVERIFY_OK(saved);
        QCOMPARE(saved->id(), serverId);
        QCOMPARE(demo_catalogue::productsWithSku(*demo, "KRP-7") + demo_catalogue::productsWithSku(*demo, "KRP-7B"), 1);
        QCOMPARE(f->shell("SELECT id, name, sku, price, is_synced FROM products"),
                 QStringLiteral("%1|Kerupuk Udang|KRP-7B|13337.5|1").arg(serverId));
        QCOMPARE(f->shell(QStringLiteral("SELECT unit_name, conversion_factor, price FROM product_units WHERE product_id = %1 "
                                         "ORDER BY conversion_factor").arg(serverId)),
                 QStringLiteral("kg|0.125|1667.5\npak|12.0|160050.0"));
    }

    // Two products made in one millisecond (the clock stands still) are two products.
    void twoCreatesInOneMillisecondAreTwoProducts()
    {
        connect(false);
        const auto a = await(f->products().createProduct("Teh", "T-1", 1, std::nullopt, std::nullopt, 5000));
        const auto b = await(f->products().createProduct("Teh Tarik", "T-2", 1, std::nullopt, std::nullopt, 5000));
        QVERIFY_OK(a);
        QVERIFY_OK(b);
        QCOMPARE(f->shell("SELECT count(DISTINCT client_id) FROM products"), QStringLiteral("2"));
        connect(true);
        await(f->products().syncPendingProducts());
        QCOMPARE(demo_catalogue::productsWithSku(*demo, "T-1") + demo_catalogue::productsWithSku(*demo, "T-2"), 2);
        QCOMPARE(f->shell("SELECT count(*) FROM products WHERE id > 0 AND is_synced = 1"), QStringLiteral("2"));
    }

    // A product already on the server under the same SKU but made by another device is not adopted:
    // the upload is refused and the refusal kept.
    void anotherDevicesProductIsNotAdopted()
    {
        const auto theirs = await(f->products().createProduct("Milik Lain", "SAMA-1", 1, std::nullopt, std::nullopt, 1000));
        QVERIFY_OK(theirs);
        QVERIFY(theirs->id() > 0);
        QVERIFY(f->exec("DELETE FROM products"));
        connect(false);
        QVERIFY_OK(await(f->products().createProduct("Punya Kami", "SAMA-1", 1, std::nullopt, std::nullopt, 2000)));
        connect(true);
        await(f->products().syncPendingProducts());
        QCOMPARE(demo_catalogue::productsWithSku(*demo, "SAMA-1"), 1);
        QCOMPARE(f->shell("SELECT name, upload_error FROM products WHERE id < 0"), QStringLiteral("Punya Kami|SKU already exists"));
        QVERIFY(f->server->requestsTo("PUT", "/api/products/{id}").isEmpty());
    }

    void aCategoryWhoseAnswerWasLostIsHeldOnce_data()
    {
        QTest::addColumn<bool>("keyed");
        QTest::newRow("keyed by client id") << true;
        QTest::newRow("client id ignored: the name look-up") << false;
    }
    void aCategoryWhoseAnswerWasLostIsHeldOnce()
    {
        QFETCH(bool, keyed);
        demo_catalogue::setClientIdsIgnored(*demo, !keyed);
        demo_catalogue::setCreateFailure(*demo, QStringLiteral("stored_503"));
        const auto made = await(f->categories().createCategory("Camilan", QStringLiteral("ringan"), std::nullopt, 1));
        QVERIFY_OK(made);
        QVERIFY(made->id() < 0);
        const QString clientId = f->shell("SELECT client_id FROM categories WHERE id < 0");
        QVERIFY(!QUuid::fromString(clientId).isNull());
        QCOMPARE(f->server->requestsTo("POST", "/api/categories").first().jsonObject().value("client_category_id").toString(),
                 clientId);
        demo_catalogue::setCreateFailure(*demo, QString());
        // A product made offline in it follows it to the server's id.
        connect(false);
        QVERIFY_OK(await(f->products().createProduct("Keripik", "KRP-2", made->id(), std::nullopt, std::nullopt, 8000)));
        connect(true);
        await(f->products().syncPendingProducts());
        QCOMPARE(demo_catalogue::categoriesNamed(*demo, "Camilan"), 1);
        const QString id = f->shell("SELECT id FROM categories WHERE name = 'Camilan'");
        QVERIFY2(id.toLongLong() > 0, qPrintable(id));
        QCOMPARE(f->shell("SELECT is_synced, client_id FROM categories WHERE name = 'Camilan'"), QStringLiteral("1|") + clientId);
        QCOMPARE(f->shell("SELECT category_id, is_synced FROM products"), id + QStringLiteral("|1"));
    }

    // A category of the same name under another parent is another category.
    void aCategoryOfTheSameNameElsewhereIsNotAdopted()
    {
        demo_catalogue::setClientIdsIgnored(*demo, true);
        QVERIFY_OK(await(f->categories().createCategory("Panas", std::nullopt, std::nullopt, 2)));
        connect(false);
        QVERIFY_OK(await(f->categories().createCategory("Panas", std::nullopt, std::nullopt, 1)));
        connect(true);
        QVERIFY_OK(await(f->categories().syncPendingCategories()));
        QVERIFY(f->server->requestsTo("PUT", "/api/categories/{id}").isEmpty());
        // The demo refuses a second category of one name: the refusal is kept, not a merge.
        QCOMPARE(f->shell("SELECT upload_error FROM categories WHERE id < 0"), QStringLiteral("Category name already exists"));
    }
};

QTEST_MAIN(TestCatalogueCreateRepeats)
#include "tst_catalogue_create_repeats.moc"
