// The stock client against the stand-in back office: the rows it reads and leaves out, the faults
// that fail a whole list, the requests it sends (query keys, bodies, its own Authorization header), the error
// texts, and nothing sent without a token.

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/inventory/data/inventory_item.h"
#include "features/inventory/data/inventory_repository.h"
#include "support/sync_test_fixture.h"

class TestInventoryData : public QObject {
    Q_OBJECT
    std::unique_ptr<SyncFixture> f;
    std::shared_ptr<InventoryRepository> repo() { return f->container->read(inventoryRepositoryProvider); }

private slots:
    void init()
    {
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        // The token given here is the one getInventorySendsItsQuery expects after "Bearer ".
        f->signIn(QStringLiteral("owner"), 1, QStringLiteral("tok-stock"));
    }
    void cleanup() { f->stop(); }

    // Rows for itemReading. Where ok is false the remaining columns are fillers, since the test
    // returns before it fetches them, but they still have to be streamed because a row needs a
    // value for each column.
    void itemReading_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<bool>("track");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("type");
        QTest::newRow("only id") << QJsonObject{{"product_id", 7}} << true << "" << 0.0 << true << 0.0 << "finished_good";
        // An explicit null counts as a missing key: tracking stays on and the type becomes
        // finished_good, the same result as the row with only an id.
        QTest::newRow("nulls take defaults")
            << QJsonObject{{"product_id", 7}, {"track_stock", QJsonValue()}, {"product_type", QJsonValue()},
                           {"quantity", QJsonValue()}}
            << true << "" << 0.0 << true << 0.0 << "finished_good";
        QTest::newRow("full") << QJsonObject{{"product_id", 8}, {"product_name", "Kopi"}, {"sku", "K1"}, {"quantity", 9.99},
                                             {"track_stock", false}, {"average_cost", 1500}, {"product_type", "raw_material"}}
                              << true << "Kopi" << 9.99 << false << 1500.0 << "raw_material";
        // The default type stands in for a missing or null one, not for an unfamiliar one, so
        // "service" comes through unchanged.
        QTest::newRow("other type kept") << QJsonObject{{"product_id", 8}, {"product_type", "service"}} << true << "" << 0.0
                                         << true << 0.0 << "service";
        // The id has to be a whole JSON number. Neither "7" nor 7.5 is converted or rounded,
        // because a wrong id would point at another product.
        QTest::newRow("id as text") << QJsonObject{{"product_id", "7"}} << false << "" << 0.0 << true << 0.0 << "";
        QTest::newRow("id fraction") << QJsonObject{{"product_id", 7.5}} << false << "" << 0.0 << true << 0.0 << "";
        QTest::newRow("no id") << QJsonObject{{"sku", "X"}} << false << "" << 0.0 << true << 0.0 << "";
        // Numbers in text fail the row instead of falling back to 0, which would look like real
        // empty stock.
        QTest::newRow("quantity text") << QJsonObject{{"product_id", 7}, {"quantity", "5"}} << false << "" << 0.0 << true
                                       << 0.0 << "";
        QTest::newRow("cost text") << QJsonObject{{"product_id", 7}, {"average_cost", "5"}} << false << "" << 0.0 << true
                                   << 0.0 << "";
    }
    void itemReading()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, ok);
        const Result<InventoryItem> item = InventoryItem::fromJson(json);
        QCOMPARE(bool(item), ok);
        // A failed result holds no item, so the field checks below must not be reached.
        if (!ok)
            return;
        QFETCH(QString, name);
        QFETCH(double, quantity);
        QFETCH(bool, track);
        QFETCH(double, cost);
        QFETCH(QString, type);
        QCOMPARE(item->productName(), name);
        QCOMPARE(item->quantity(), quantity);
        QCOMPARE(item->trackStock(), track);
        QCOMPARE(item->averageCost(), cost);
        QCOMPARE(item->productType(), type);
    }

    // The query: branch_id always (0 too), search only when not empty, percent-encoded so a
    // search with & and + stays one value; the client's own bearer header.
    void getInventorySendsItsQuery()
    {
        f->server->on("GET", "/api/inventory",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 1}, {"product_name", "Kopi"}}}});
        QVERIFY_OK(await(repo()->getInventory(3)));
        // An empty search has to leave the key out altogether; the exact string compared below
        // would show a trailing "search=".
        QVERIFY_OK(await(repo()->getInventory(0, QString())));
        const Result<QList<InventoryItem>> found = await(repo()->getInventory(3, QStringLiteral("kopi & susu+1")));
        QVERIFY_OK(found);
        QCOMPARE(found->size(), 1);
        const auto requests = f->server->requestsTo("GET", "/api/inventory");
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).query.toString(), QStringLiteral("branch_id=3"));
        QCOMPARE(requests.at(1).query.toString(), QStringLiteral("branch_id=0"));
        QCOMPARE(requests.at(2).queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(requests.at(2).queryValue("search"), QStringLiteral("kopi & susu+1"));
        // Two items prove the encoding: a raw & in "kopi & susu+1" would split the search and make
        // a third.
        QCOMPARE(requests.at(2).query.queryItems().size(), 2);
        QCOMPARE(requests.at(2).header("Authorization"), QStringLiteral("Bearer tok-stock"));
    }

    void getInventoryAnswers_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        QTest::addColumn<int>("rows");       // -1: failure
        QTest::addColumn<QString>("error");  // the whole text, or its beginning after "^"
        // A null body means no rows, not a failure, so the caller gets an empty list.
        QTest::newRow("null body") << StandInAnswer{200, QJsonValue(QJsonValue::Null)} << 0 << "";
        QTest::newRow("empty list") << StandInAnswer{200, QJsonArray()} << 0 << "";
        // Rows are judged one by one: id 1 is kept, id "7" is dropped, and the call still succeeds
        // with one row.
        QTest::newRow("one bad row is left out")
            << StandInAnswer{200, QJsonArray{QJsonObject{{"product_id", 1}}, QJsonObject{{"product_id", "7"}}}} << 1 << "";
        QTest::newRow("row not an object") << StandInAnswer{200, QJsonArray{1}} << 0 << "";
        // A body that is neither null nor a list fails the whole call, even with a "data" list
        // inside. Only the start of the message is compared.
        QTest::newRow("object body") << StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}} << -1 << "^Error: ";
        // The server's own error text is passed on when it sends one; the two rows after this have
        // none to read and get the fixed fallback text.
        QTest::newRow("server error text") << StandInAnswer::error(403, QStringLiteral("Akses ditolak")) << -1
                                           << "Akses ditolak";
        QTest::newRow("500 without body") << StandInAnswer{500, QJsonValue(QJsonValue::Undefined)} << -1
                                          << "Failed to fetch inventory";
        QTest::newRow("text page") << StandInAnswer::raw(502, "Bad gateway") << -1 << "Failed to fetch inventory";
    }
    void getInventoryAnswers()
    {
        QFETCH(StandInAnswer, answer);
        QFETCH(int, rows);
        QFETCH(QString, error);
        f->server->on("GET", "/api/inventory", answer);
        const Result<QList<InventoryItem>> result = await(repo()->getInventory(1));
        if (rows >= 0) {
            QVERIFY_OK(result);
            QCOMPARE(result->size(), rows);
        } else {
            QVERIFY(!result);
            // The caret marks a prefix match and is not part of the expected text, so mid(1) drops
            // it before comparing.
            if (error.startsWith(QLatin1Char('^')))
                QVERIFY2(result.error().startsWith(error.mid(1)), qPrintable(result.error()));
            else
                QCOMPARE(result.error(), error);
        }
    }

    // Four keys without a note (5 goes out as a number), five with an empty one.
    void updateStockBodies()
    {
        f->server->on("POST", "/api/inventory/update", StandInAnswer{200, QJsonObject{}});
        QVERIFY_OK(await(repo()->updateStock(QStringLiteral("remove"), 3, 42, 5)));
        QVERIFY_OK(await(repo()->updateStock(QStringLiteral("set"), 3, 42, 2.5, QString())));
        const auto posts = f->server->requestsTo("POST", "/api/inventory/update");
        QCOMPARE(posts.size(), 2);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(posts.at(0).jsonObject(),
                 (QJsonObject{{"branch_id", 3}, {"product_id", 42}, {"action", "remove"}, {"value", 5.0}}));
        // Looks at the raw bytes, so it relies on compact JSON with no space after the colon.
        QVERIFY(posts.at(0).body.contains("\"value\":5"));
        // A null QString becomes an empty JSON string here, not a JSON null, so passing one still
        // sends the note key.
        QCOMPARE(posts.at(1).jsonObject().value("note"), QJsonValue(QString()));
        QCOMPARE(posts.at(1).jsonObject().size(), 5);

        // Registering the route again replaces the 200 answer for the call that follows.
        f->server->on("POST", "/api/inventory/update", StandInAnswer{500, QJsonValue(QJsonValue::Undefined)});
        const Result<bool> failed = await(repo()->updateStock(QStringLiteral("add"), 3, 42, 1));
        QVERIFY(!failed);
        QCOMPARE(failed.error(), QStringLiteral("Failed to update stock"));
    }

    void bulkCallsSendTheirBodyAsItIs()
    {
        const QJsonObject result{{"success_count", 2}, {"error_count", 0}, {"errors", QJsonArray()}};
        f->server->on("POST", "/api/inventory/bulk", StandInAnswer{200, result});
        // An empty array carries no counts, which makes the repository work them out from the rows
        // it sent: two rows give success_count 2 and error_count 0.
        f->server->on("POST", "/api/inventory/bom/bulk", StandInAnswer{200, QJsonArray()});
        const QJsonArray rows{QJsonObject{{"sku", "A"}}, QJsonObject{{"sku", "B"}}};
        const Result<QJsonObject> bulk = await(repo()->bulkAdjustInventory(rows));
        QVERIFY_OK(bulk);
        QCOMPARE(*bulk, result);
        // The recorded body is the bare array, not an object wrapped around it.
        QCOMPARE(f->server->requestsTo("POST", "/api/inventory/bulk").at(0).json, QJsonValue(rows));
        // A 2xx answer without counts: the back office took the rows, every row sent counts.
        const Result<QJsonObject> bom = await(repo()->bulkImportBOM(rows));
        QVERIFY_OK(bom);
        QCOMPARE(bom->value("success_count").toInt(), 2);
        QCOMPARE(bom->value("error_count").toInt(), 0);
        // Neither failure has a body, so each call falls back to its own fixed text, whether the
        // status is 500 or 400.
        f->server->on("POST", "/api/inventory/bom/bulk", StandInAnswer{500, QJsonValue(QJsonValue::Undefined)});
        QCOMPARE(await(repo()->bulkImportBOM(rows)).error(), QStringLiteral("Failed to import BOM"));
        f->server->on("POST", "/api/inventory/bulk", StandInAnswer{400, QJsonValue(QJsonValue::Undefined)});
        QCOMPARE(await(repo()->bulkAdjustInventory(rows)).error(), QStringLiteral("Failed to bulk update stock"));
    }

    void nothingIsSentWithoutToken()
    {
        f->signOut();
        QCOMPARE(await(repo()->getInventory(1)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo()->updateStock(QStringLiteral("add"), 1, 1, 1)).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo()->bulkAdjustInventory({})).error(), QStringLiteral("No token found"));
        QCOMPARE(await(repo()->bulkImportBOM(QJsonArray())).error(), QStringLiteral("No token found"));
        // The error texts alone wouldn't show that the calls stopped before the network; the empty
        // request log does.
        QVERIFY(f->server->requests().isEmpty());
    }

    // All rows start from a stock of 3 and a value of 5: 3 + 5 = 8, 3 - 5 = -2, and set ignores
    // the 3. The projection isn't clamped at zero, so callers have to expect a negative number.
    void projections_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("expected");
        QTest::newRow("add") << "add" << 8.0;
        QTest::newRow("remove below zero") << "remove" << -2.0;
        QTest::newRow("set") << "set" << 5.0;
    }
    void projections()
    {
        QFETCH(QString, action);
        QFETCH(double, expected);
        QCOMPARE(stock_action::project(action, 3, 5), expected);
    }
};

QTEST_MAIN(TestInventoryData)
#include "tst_inventory_data.moc"
