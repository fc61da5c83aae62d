// Two tills of one store on one demo back office, each with its own database file: what one till
// changes offline never overwrites what the back office holds from elsewhere. A product made
// offline never takes over a server product of the same SKU; an offline edit sends only the fields
// it changed; a change the server refuses leaves the till on the server's copy until the owner
// edits or drops it.

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "catalogue_fixture.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "features/product/providers/upload_refusal_provider.h"
#include "support/app_start.h"
#include "support/crash_trials.h"
#include "support/demo_back_office.h"
#include "support/demo_catalogue.h"

namespace {

// One till: its own database file, online against the demo or cut off.
struct Till {
    QTemporaryDir dir;
    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<ProviderContainer> container;

    void connect(const QString& base, const QString& token)
    {
        container.reset();
        if (!db)
            db = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("db.sqlite")));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            databaseProvider.overrideWithValue(db),
            preferencesProvider.overrideWithValue(std::static_pointer_cast<Preferences>(std::make_shared<MemoryPreferences>())),
            secureStorageProvider.overrideWithValue(std::static_pointer_cast<SecureStorage>(std::make_shared<MemorySecureStorage>())),
            apiClientAt(base),
        });
        setState(*container, authTokenProvider, std::optional<QString>(token));
    }
    ~Till()
    {
        container.reset();
        db.reset();
    }
    ProductRepository& products() { return *container->read(productRepositoryProvider); }
    CategoryRepository& categories() { return *container->read(categoryRepositoryProvider); }
    QString shell(const QString& sql) const { return shellValue(dir.filePath(QStringLiteral("db.sqlite")), sql); }
    // name|sku|price|description|is_synced of a product.
    QString row(qint64 id) const
    {
        return shell(QStringLiteral("SELECT name, sku, price, ifnull(description, ''), is_synced FROM products WHERE id = %1").arg(id));
    }
};

QString serverRow(DemoBackOffice& demo, qint64 id)
{
    const QJsonObject p = demo_catalogue::product(demo, id);
    return QStringLiteral("%1|%2|%3|%4|1")
        .arg(p.value("name").toString(), p.value("sku").toString(),
             QString::number(p.value("price").toDouble(), 'f', 1), p.value("description").toString());
}

// An edit of product 1 ("Nasi Goreng Spesial", MKN-001, Rp 25.000) as the editor sends it.
struct Edit {
    QString name = QStringLiteral("Nasi Goreng Spesial");
    QString sku = QStringLiteral("MKN-001");
    double price = 25000;
    std::optional<QString> description{};
};

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestCatalogueTwoTills : public QObject {
    Q_OBJECT
    std::unique_ptr<StandInServer> server;
    DemoBackOffice* demo = nullptr;
    QString token;
    std::unique_ptr<Till> a;
    std::unique_ptr<Till> b;

    void online(Till& till) { till.connect(server->apiBaseUrl(), token); }
    void offline(Till& till) { till.connect(kUnreachable, token); }

    Result<product::Product> save(Till& till, qint64 id, const Edit& e)
    {
        return await(till.products().updateProduct(id, e.name, e.sku, 1, std::nullopt, e.price, e.description,
                                                   std::nullopt, true));
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        demo = server->enableDemoData();
        token = crash_trials::signIn(server->apiBaseUrl(), QStringLiteral("owner"), QStringLiteral("owner123"));
        QVERIFY(!token.isEmpty());
        a = std::make_unique<Till>();
        b = std::make_unique<Till>();
        for (Till* till : {a.get(), b.get()}) {
            online(*till);
            QVERIFY_OK(await(till->products().refreshProducts(std::nullopt)));
        }
    }
    void cleanup()
    {
        a.reset();
        b.reset();
        server.reset();
    }

    // The seed product "Mie Ayam Bakso" (MKN-002) stays what it is when a till made a product of
    // that SKU offline; the upload is a POST, refused as online, and kept as a refused upload.
    // Online, the first send of a product is a POST with nothing looked up before it.
    void anOfflineProductNeverTakesOverAServerProduct_data()
    {
        QTest::addColumn<bool>("ignored");
        QTest::newRow("back office keeps client ids") << false;
        QTest::newRow("back office ignores client ids") << true;
    }
    void anOfflineProductNeverTakesOverAServerProduct()
    {
        QFETCH(bool, ignored);
        demo_catalogue::setClientIdsIgnored(*demo, ignored);
        offline(*b);
        QVERIFY_OK(await(b->products().createProduct("Keripik Pedas", "MKN-002", 1, std::nullopt, std::nullopt, 7000)));
        online(*b);
        QSignalSpy refused(&b->products(), &ProductRepository::uploadRefused);
        server->clearRequests();
        await(b->products().syncPendingProducts());
        QCOMPARE(serverRow(*demo, 2), QStringLiteral("Mie Ayam Bakso|MKN-002|20000.0||1"));
        QCOMPARE(demo_catalogue::productsWithSku(*demo, "MKN-002"), 1);
        // The upload is a POST: no server product is PUT over.
        QCOMPARE(server->requestsTo("POST", "/api/products").size(), 1);
        QVERIFY(server->requestsTo("PUT", "/api/products/{id}").isEmpty());
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().at(2).toString(), QStringLiteral("SKU already exists"));
        QCOMPARE(b->shell("SELECT name, upload_error FROM products WHERE id < 0"), QStringLiteral("Keripik Pedas|SKU already exists"));
        // The scan of MKN-002 finds the back office's product, not the refused one.
        const auto scanned = await(b->products().getProductBySku("MKN-002"));
        QVERIFY(scanned);
        QCOMPARE(scanned->id(), 2);
        // A second run sends nothing more.
        server->clearRequests();
        await(b->products().syncPendingProducts());
        QVERIFY(server->requestsTo("POST", "/api/products").isEmpty());
        // Dropped by the owner: the product made here goes.
        QVERIFY_OK(await(b->products().discardRefusedChange(b->shell("SELECT id FROM products WHERE id < 0").toLongLong())));
        QCOMPARE(b->shell("SELECT count(*) FROM products WHERE sku = 'MKN-002'"), QStringLiteral("1"));
        // The same create online: one POST, refused, nothing kept.
        server->clearRequests();
        const auto direct = await(b->products().createProduct("Keripik Pedas", "MKN-002", 1, std::nullopt, std::nullopt, 7000));
        QVERIFY(!direct);
        QCOMPARE(direct.error(), QStringLiteral("SKU already exists"));
        QVERIFY(server->requestsTo("GET", "/api/products").isEmpty());
        QCOMPARE(server->requestsTo("POST", "/api/products").size(), 1);
        QCOMPARE(serverRow(*demo, 2), QStringLiteral("Mie Ayam Bakso|MKN-002|20000.0||1"));
    }

    // Till B edits offline, till A online after it; B's upload keeps what A changed. The table
    // names the fields each till changed; "both" rows change one field on both tills.
    void anOfflineEditSendsOnlyTheFieldsItChanged_data()
    {
        QTest::addColumn<Edit>("onB");             // offline, first
        QTest::addColumn<Edit>("onA");             // online, after it
        QTest::addColumn<QString>("expected");     // name|sku|price|description|synced everywhere
        QTest::addColumn<QStringList>("notSent");  // B's changes that were not sent
        const Edit base;
        const Edit price{.price = 26000};
        const Edit rename{.name = "Nasi Goreng Kampung"};
        const Edit renameAndPrice{.name = "Nasi Goreng Kampung", .price = 27000};
        const Edit describe{.description = "Pedas"};
        const Edit describeAndRename{.name = "Nasi Goreng Pete", .description = "Pedas"};
        const Edit samePrice{.price = 27000};
        const Edit sku{.sku = "MKN-001B"};
        const Edit otherSku{.sku = "MKN-001A"};
        QTest::newRow("B price, A name") << price << rename << "Nasi Goreng Kampung|MKN-001|26000.0||1" << QStringList();
        QTest::newRow("B price, A name and price")
            << price << renameAndPrice << "Nasi Goreng Kampung|MKN-001|27000.0||1" << QStringList{"price"};
        QTest::newRow("B description and name, A price")
            << describeAndRename << renameAndPrice << "Nasi Goreng Kampung|MKN-001|27000.0|Pedas|1" << QStringList{"name"};
        QTest::newRow("both the same price") << samePrice << samePrice << "Nasi Goreng Spesial|MKN-001|27000.0||1" << QStringList();
        QTest::newRow("both SKU") << sku << otherSku << "Nasi Goreng Spesial|MKN-001A|25000.0||1" << QStringList{"sku"};
        QTest::newRow("B description, A nothing") << describe << base << "Nasi Goreng Spesial|MKN-001|25000.0|Pedas|1" << QStringList();
    }
    void anOfflineEditSendsOnlyTheFieldsItChanged()
    {
        QFETCH(Edit, onB);
        QFETCH(Edit, onA);
        QFETCH(QString, expected);
        QFETCH(QStringList, notSent);
        offline(*b);
        QVERIFY_OK(save(*b, 1, onB));
        QCOMPARE(b->shell("SELECT is_synced FROM products WHERE id = 1"), QStringLiteral("0"));
        QVERIFY_OK(save(*a, 1, onA));

        online(*b);
        QSignalSpy told(&b->products(), &ProductRepository::changesNotSent);
        server->clearRequests();
        await(b->products().syncPendingProducts());
        // The PUT carries the whole body, merged.
        const QList<RecordedRequest> puts = server->requestsTo("PUT", "/api/products/1");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().jsonObject().keys().size(), 14);
        QCOMPARE(serverRow(*demo, 1), expected);
        QCOMPARE(b->row(1), expected);
        QCOMPARE(told.isEmpty() ? QStringList() : told.first().at(2).toStringList(), notSent);
        if (!notSent.isEmpty())
            QVERIFY(changesNotSentMessage("Nasi Goreng", notSent).contains(QStringLiteral("diubah di kantor pusat sejak perubahan ini"))
                    || changesNotSentMessage("Nasi Goreng", notSent).contains(QStringLiteral("changed at head office")));
        // What was not sent is listed with the refused changes, naming both values.
        const auto listed = await(readUploadRefusals(b->db));
        QVERIFY_OK(listed);
        QCOMPARE(listed->size(), notSent.isEmpty() ? 0 : 1);
        if (!notSent.isEmpty())
            QVERIFY2(listed->first().error.contains(QStringLiteral("tidak dikirim: kantor pusat mengubahnya lebih baru"))
                         || listed->first().error.contains(QStringLiteral("not sent: head office changed it later")),
                     qPrintable(listed->first().error));
        QVERIFY_OK(await(a->products().refreshProducts(std::nullopt)));
        QCOMPARE(a->row(1), expected);
        // Nothing is left waiting and a second run sends nothing.
        server->clearRequests();
        await(b->products().syncPendingProducts());
        QVERIFY(server->requestsTo("PUT", "/api/products/1").isEmpty());
    }

    // B changes category 1 ("Makanan") offline, A online after it. B's upload sends only what B
    // changed: A's rename stays and B's description goes. Where both renamed, A's newer name
    // stays and B is told which change was not sent, with both values.
    void anOfflineCategoryEditSendsOnlyWhatItChanged()
    {
        const auto officeCategory = [&]() {
            const auto listed = await(a->categories().getCategories());
            for (const product::Category& c : listed ? QList<product::Category>(*listed) : QList<product::Category>())
                if (c.id() == 1)
                    return QStringLiteral("%1|%2").arg(c.name(), c.description().value_or(QString()));
            return QString();
        };
        offline(*b);
        QVERIFY_OK(await(b->categories().updateCategory(1, "Makanan", QStringLiteral("Pedas semua"))));
        QVERIFY_OK(await(a->categories().updateCategory(1, "Makanan Berat", QStringLiteral("Makanan berat dan ringan"))));
        online(*b);
        QSignalSpy told(&b->categories(), &CategoryRepository::uploadRefused);
        QVERIFY_OK(await(b->categories().syncPendingCategories()));
        QCOMPARE(officeCategory(), QStringLiteral("Makanan Berat|Pedas semua"));
        QCOMPARE(b->shell("SELECT name, description, is_synced, base_values IS NULL FROM categories WHERE id = 1"),
                 QStringLiteral("Makanan Berat|Pedas semua|1|1"));
        QVERIFY(told.isEmpty());

        offline(*b);
        QVERIFY_OK(await(b->categories().updateCategory(1, "Makanan Rumahan", QStringLiteral("Pedas semua"))));
        QVERIFY_OK(await(a->categories().updateCategory(1, "Makanan Kantor", QStringLiteral("Pedas semua"))));
        online(*b);
        QSignalSpy lost(&b->categories(), &CategoryRepository::uploadRefused);
        QVERIFY_OK(await(b->categories().syncPendingCategories()));
        QCOMPARE(officeCategory(), QStringLiteral("Makanan Kantor|Pedas semua"));
        QCOMPARE(b->shell("SELECT name, is_synced FROM categories WHERE id = 1"), QStringLiteral("Makanan Kantor|1"));
        QCOMPARE(lost.size(), 1);
        const QString said = refusalErrorText(lost.first().at(2).toString());
        QVERIFY2(said == QStringLiteral("Nama tidak dikirim: kantor pusat mengubahnya lebih baru menjadi Makanan Kantor "
                                        "(perangkat ini: Makanan Rumahan)")
                     || said == QStringLiteral("Name not sent: head office changed it later to Makanan Kantor "
                                               "(this device: Makanan Rumahan)"),
                 qPrintable(said));

        // Online, an edit made from what its dialog opened with: B's rename goes, the description
        // A gave meanwhile stays.
        const auto opened = await(b->categories().getCategories());
        QVERIFY_OK(opened);
        std::optional<product::Category> shown;
        for (const product::Category& c : *opened)
            if (c.id() == 1)
                shown = c;
        QVERIFY(shown);
        QVERIFY_OK(await(a->categories().updateCategory(1, "Makanan Kantor", QStringLiteral("Semua pedas"))));
        QVERIFY_OK(await(b->categories().updateCategory(1, "Makanan Rumahan", shown->description(), std::nullopt,
                                                        std::nullopt, shown)));
        QCOMPARE(officeCategory(), QStringLiteral("Makanan Rumahan|Semua pedas"));
    }

    // B's offline edit takes an SKU the back office already holds: refused. B then sells product
    // 1 at the server's values, the refused change is listed until dropped or edited, and
    // refreshes keep it current meanwhile.
    void aRefusedEditLeavesTheTillOnTheServersCopy()
    {
        offline(*b);
        Edit taken;
        taken.sku = "MKN-002";
        taken.price = 1000;
        QVERIFY_OK(save(*b, 1, taken));
        Edit rename;
        rename.name = "Nasi Goreng Kantor";
        QVERIFY_OK(save(*a, 1, rename));
        online(*b);
        await(b->products().syncPendingProducts());
        QCOMPARE(b->row(1), QStringLiteral("Nasi Goreng Kantor|MKN-001|25000.0||1"));
        QCOMPARE(b->shell("SELECT upload_error FROM products WHERE id = 1"), QStringLiteral("SKU already exists"));
        const QString kept = b->shell("SELECT refused_values FROM products WHERE id = 1");
        QVERIFY2(kept.contains(QStringLiteral("\"sku\":\"MKN-002\"")) && kept.contains(QStringLiteral("\"price\":1000")), qPrintable(kept));
        const auto listed = await(readUploadRefusals(b->db));
        QVERIFY_OK(listed);
        QCOMPARE(listed->size(), 1);
        QCOMPARE(listed->first().refusedValues, std::optional<QString>(kept));
        // Both scans find what the back office holds.
        for (const char* code : {"MKN-001", "MKN-002"}) {
            const auto scanned = await(b->products().getProductBySku(code));
            QVERIFY(scanned);
            QCOMPARE(scanned->name(), QString::fromLatin1(code) == "MKN-001" ? "Nasi Goreng Kantor" : "Mie Ayam Bakso");
        }
        // A later change in the back office reaches the till although the refusal is listed.
        Edit repriced = rename;
        repriced.price = 26500;
        QVERIFY_OK(save(*a, 1, repriced));
        QVERIFY_OK(await(b->products().refreshProducts(std::nullopt)));
        QCOMPARE(b->row(1), QStringLiteral("Nasi Goreng Kantor|MKN-001|26500.0||1"));
        // Dropped: nothing is listed any more.
        QVERIFY_OK(await(b->products().discardRefusedChange(1)));
        QCOMPARE(b->shell("SELECT ifnull(upload_error, '-'), ifnull(refused_values, '-') FROM products WHERE id = 1"),
                 QStringLiteral("-|-"));
        QCOMPARE(b->row(1), QStringLiteral("Nasi Goreng Kantor|MKN-001|26500.0||1"));
    }
};

QTEST_MAIN(TestCatalogueTwoTills)
#include "tst_catalogue_two_tills.moc"
