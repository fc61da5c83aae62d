// The catalogue refresh from the server, the serial and batch lookup with its local copy, and the
// price-update listener on the kitchen WebSocket.

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "catalogue_fixture.h"
#include "core/network/http_error_text.h"
#include "core/network/network_providers.h"
#include "core/services/web_socket_service.h"
#include "features/product/providers/product_sync_provider.h"
#include "support/hostile_socket_peer.h"
#include "support/log_capture.h"
#include "support/pool_held.h"

namespace {

const QString kKitchen = QStringLiteral("/ws/kitchen");

// Product 10 carries all the nested parts; product 11 has no branch and leaves out the "units" key
// altogether, which the refresh treats differently from an empty list. The nulls are deliberate
// inputs too: a null unit price stays NULL in the table, while the null tax_pb1 of the branch is
// stored as 0.
QJsonArray catalogueAnswer()
{
    return jsonOf(R"([)"
            R"({"id":10,"store_id":1,"branch_id":3,"name":"Air","sku":"A1","price":4000,"category_id":2,"stock_quantity":9,)"
            R"("is_weighable":true,)"
            R"("category":{"id":2,"store_id":1,"branch_id":null,"name":"Minuman","description":null},)"
            R"("branch":{"id":3,"store_id":1,"name":"Pusat","address":null,"phone":"021","tax_ppn":11,"tax_pb1":null,"service_fee":5},)"
            R"("units":[{"id":50,"unit_name":"Dus","conversion_factor":24,"price":90000,"barcode":"899"},)"
            R"({"id":51,"unit_name":"Pak","conversion_factor":6,"price":null,"barcode":null}],)"
            R"("wholesale_prices":[{"id":60,"min_quantity":10,"price":3500}]},)"
            R"({"id":11,"store_id":1,"branch_id":null,"name":"Teh","sku":"T1","price":5000,"category_id":2})"
            R"(])").toArray();
}

} // namespace

// The helpers stay outside the private slots because Qt Test runs private slots as tests; init()
// and cleanup() are the exceptions it calls around them.
class TestCatalogueRefresh : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogueFixture> f;

    // Puts a token and a user into the container directly, with no login request, so the server's
    // record stays free of it. The default branch 3 is the one the price-update test expects to
    // find in the query.
    void signIn(std::optional<qint64> branchId = 3)
    {
        setState(*f->container, authTokenProvider, std::optional<QString>(QStringLiteral("tok")));
        setState(*f->container, currentUserProvider,
                 std::optional<User>(User({.id = 5, .username = "kasir", .role = "cashier", .branchId = branchId})));
    }
    // Counts from the start of the fixture's server, so a test compares running totals: 1 after
    // the first refresh, 2 after the second.
    int catalogueRequests() const { return int(f->server->requestsTo("GET", "/api/products").size()); }

private Q_SLOTS:
    // Runs before each test function and each data row, so rows, registered answers, clock and
    // session start afresh. No one is signed in here; the last test depends on that.
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
    }
    // The fixture is stopped while it is still whole, and destroyed after that.
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    // ---- fetchAndStoreProducts

    void refreshStoresProductsWithTheirCategoryBranchUnitsAndTiers()
    {
        // A branch already known keeps its switches; a product absent from the answer keeps its units.
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name, is_ppn_enabled) VALUES (3, 1, 'Lama', 1)"));
        // Synced and also in the answer, so its name must change from "Teh lama" to "Teh".
        QVERIFY(f->addProduct(11, "Teh lama", "T1"));
        // The answer gives product 11 no "units" key, so this unit has to survive, and it shows up
        // as row 70 in the units check below.
        QVERIFY(f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (70, 11, 'Renteng', 10)"));
        // The last argument marks the product as not yet uploaded. It is missing from the answer,
        // and the refresh must neither delete it nor mark it synced.
        QVERIFY(f->addProduct(-5, "Belum diunggah", "X", 1, std::nullopt, 1, "finished_good", false));
        f->server->on("GET", "/api/products", StandInAnswer{200, catalogueAnswer()});

        await(f->products().fetchAndStoreProducts(3));

        const RecordedRequest request = f->server->requestsTo("GET", "/api/products").first();
        QCOMPARE(request.query.toString(), QStringLiteral("branch_id=3"));
        // Reading the row of product 10: branch 3, synced, weighable, stock_quantity NULL,
        // updated_at set. The answer said a stock of 9 and gave no update time, so the refresh
        // does not copy the stock figure and does fill in the time. The local product -5 keeps
        // is_synced 0 and no time.
        QCOMPARE(f->shell("SELECT id, branch_id, name, is_synced, is_weighable, stock_quantity IS NULL, updated_at IS NOT NULL "
                          "FROM products ORDER BY id"),
                 "-5||Belum diunggah|0|0|1|0\n10|3|Air|1|1|1|1\n11||Teh|1|0|1|1");
        QCOMPARE(f->shell("SELECT id, store_id, name, is_synced FROM categories"), "2|1|Minuman|1");
        // The name changes from "Lama" to "Pusat" while is_ppn_enabled stays 1: the branch row is
        // updated in place, since replacing it whole would lose the switch.
        QCOMPARE(f->shell("SELECT name, phone, tax_ppn, tax_pb1, service_fee, is_ppn_enabled FROM branches"),
                 "Pusat|021|11.0|0.0|5.0|1");
        // The empty columns are NULL. A unit without a price of its own must not turn into one
        // that costs 0.
        QCOMPARE(f->shell("SELECT id, product_id, unit_name, price, barcode FROM product_units ORDER BY id"),
                 "50|10|Dus|90000.0|899\n51|10|Pak||\n70|11|Renteng||");
        QCOMPARE(f->shell("SELECT id, product_id, min_quantity, price FROM wholesale_prices"), "60|10|10.0|3500.0");

        // The branch-less product is then offered under every branch filter.
        const auto branch4 = await(f->products().getProducts({.branchId = 4}));
        QVERIFY_OK(branch4);
        // Product 10 belongs to branch 3 and is left out; 11 and -5 have no branch, which makes 2.
        QCOMPARE(branch4->size(), 2);  // Teh and the unsynced local one
    }

    void refreshQueryKeysOnlyWhenGiven()
    {
        f->server->on("GET", "/api/products", StandInAnswer{200, QJsonArray()});
        await(f->products().fetchAndStoreProducts(std::nullopt));
        // A search that is given but empty still sends its key with an empty value, unlike one not
        // given. The prices check the number format: 1000 goes out without decimals, 2500.5 with
        // its fraction.
        await(f->products().fetchAndStoreProducts(std::nullopt, {.search = QString(), .minPrice = 1000, .maxPrice = 2500.5}));
        const auto requests = f->server->requestsTo("GET", "/api/products");
        QCOMPARE(requests.at(0).query.toString(), QString());
        QVERIFY(requests.at(1).query.hasQueryItem("search"));
        QCOMPARE(requests.at(1).queryValue("search"), QString());
        QCOMPARE(requests.at(1).queryValue("min_price"), QStringLiteral("1000"));
        QCOMPARE(requests.at(1).queryValue("max_price"), QStringLiteral("2500.5"));
        QVERIFY(!requests.at(1).query.hasQueryItem("branch_id"));
    }

    void aFailedRefreshStoresNothing_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        // The second product of this row is well formed, so the row also shows that one bad
        // category holds back its good neighbours. A category needs its store_id, whereas a
        // product without one is accepted, as emptyUnitsClearMissingUnitsKeep shows.
        QTest::newRow("category without store_id")
            << StandInAnswer{200, jsonOf(R"([{"id":1,"name":"A","category":{"id":2,"name":"C"}},{"id":2,"name":"B"}])")};
        QTest::newRow("an object, not a list") << StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}};
        QTest::newRow("unit without a name") << StandInAnswer{200, jsonOf(R"([{"id":1,"name":"A","units":[{"id":5,"conversion_factor":1,"price":1}]}])")};
        QTest::newRow("track_stock as text") << StandInAnswer{200, jsonOf(R"([{"id":1,"name":"A"},{"id":2,"track_stock":"ya"}])")};
        QTest::newRow("server error") << StandInAnswer::error(500, "boom");
        // Read element by element, one fault anywhere in the text still stores nothing.
        QTest::newRow("cut inside an element")
            << StandInAnswer::raw(200, "[{\"id\":1,\"name\":\"A\"},{\"id\":2,\"name\":\"B", "application/json");
        // The comma before the last brace breaks the second object after the first has already
        // been read in full, so products must not reach the table as they are parsed.
        QTest::newRow("bad element after good ones")
            << StandInAnswer::raw(200, "[{\"id\":1,\"name\":\"A\"},{\"id\":2,\"name\":\"B\",}]", "application/json");
        QTest::newRow("garbage after the list")
            << StandInAnswer::raw(200, "[{\"id\":1,\"name\":\"A\"}] ]", "application/json");
    }
    void aFailedRefreshStoresNothing()
    {
        QFETCH(StandInAnswer, answer);
        // Shares id 1 with the products in the answers that have one. If part of an answer were
        // stored, the name "Lokal" would become "A" and the check on the table would catch it.
        QVERIFY(f->addProduct(1, "Lokal", "L1"));
        f->server->on("GET", "/api/products", answer);
        // The capture has to exist before the call, because this test learns of the failure
        // through the log; refreshProducts, used further down, hands its error back instead.
        LogCapture log("quorvel.product");
        await(f->products().fetchAndStoreProducts(std::nullopt));
        QCOMPARE(f->shell("SELECT id, name FROM products"), "1|Lokal");
        QCOMPARE(f->shell("SELECT count(*) FROM categories"), "0");
        QVERIFY2(log.text().contains("fetchAndStoreProducts Error: "), qPrintable(log.text()));
    }

    // A catalogue that never ends fails the refresh once it passes the refresh's bound, with a text
    // that says so; its memory is given back, nothing is stored, and the next refresh runs.
    void anEndlessCatalogueFailsTheRefresh()
    {
        signIn();
        StandInAnswer flood{200};
        flood.endlessBody = R"({"id": 1, "name": "Kopi susu", "sku": "KS-1", "price": 15000, "category_id": 2},)";
        f->server->on("GET", "/api/products", flood);
        QElapsedTimer elapsed;
        elapsed.start();
        // The peak is measured, not the current use, because the buffer has been given back by the
        // time the call returns. Without the reset an earlier, higher peak would hide the growth.
        resetPeakResidentMemory();
        const qint64 before = peakResidentMemory();
        LongestTurn turns;
        const VoidResult refreshed = await(f->products().refreshProducts(std::nullopt));
        const qint64 growth = peakResidentMemory() - before;
        // The shift by 20 turns bytes into megabytes: a growth of 3145728 bytes is printed as 3.
        qInfo("endless refresh: ended after %lld ms, peak memory grew %lld MB, longest turn %lld ms", elapsed.elapsed(),
              growth >> 20, turns.ms());
        QVERIFY(!refreshed);
        HttpError tooLarge;
        tooLarge.kind = HttpError::Kind::AnswerTooLarge;
        QCOMPARE(refreshed.error(), http_error_text::reason(tooLarge));
        // Room for three times the byte bound plus freed memory that is still held back. The limit
        // follows the client's constant, so raising that constant moves this check with it.
        QVERIFY2(growth < 3 * HttpClient::kBulkAnswerBytes + freedMemoryHeldBack(), qPrintable(QString::number(growth)));

        // Replaces the endless answer. The count of 2 then proves two things: the next refresh
        // works, and product 1 from the endless answer was never stored, which would have made it
        // 3.
        f->server->on("GET", "/api/products", StandInAnswer{200, catalogueAnswer()});
        QVERIFY(await(f->products().refreshProducts(std::nullopt)));
        QCOMPARE(f->shell("SELECT count(*) FROM products"), "2");
    }

    // A catalogue trickled a byte within every receive time-out fails the refresh at the refresh's
    // whole bound, not never; a large error page is decoded on a worker, not on the UI thread.
    void aTrickledCatalogueFailsAtItsWholeBound()
    {
        signIn();
        StandInAnswer trickled{200, catalogueAnswer()};
        trickled.stallAfterHeaders = true;
        f->server->on("GET", "/api/products", trickled);
        // Kept as a running task and not awaited yet, because the test has to feed bytes and move
        // the clock while the refresh is under way.
        auto refreshing = f->products().refreshProducts(std::nullopt);
        QTRY_COMPARE(f->server->heldCount(), 1);
        const auto wires = f->container->read(dioProvider)->findChildren<QNetworkReply*>();
        QCOMPARE(wires.size(), 1);
        // The spy lets the loop wait until a byte has reached the client before time moves on.
        // Moving the clock earlier would test silence on the line, not a slow trickle.
        QSignalSpy arrived(wires.first(), &QNetworkReply::readyRead);
        qint64 advanced = 0;
        // Steps of 20 seconds while a full step still ends short of the bound. With a bound of
        // 100000 ms it would run four times, to 80000, and leave 20000 for the advance after the
        // loop. The remainder is always above 0 and at most 20000, so the refresh is still running
        // when the loop ends.
        for (int step = 1; advanced + 20000 < HttpClient::kBulkExchangeMs; ++step) {
            f->server->trickleHeld(1);
            QTRY_COMPARE(arrived.count(), step);
            f->clock->advance(20000);
            advanced += 20000;
            QVERIFY(!refreshing.isReady());
        }
        // Lands exactly on the whole bound. No byte is sent before it, and the refresh now has to
        // end with the same text as a server that cannot be reached.
        f->clock->advance(HttpClient::kBulkExchangeMs - advanced);
        const VoidResult refreshed = await(std::move(refreshing));
        QVERIFY(!refreshed);
        QCOMPARE(refreshed.error(), http_error_text::offline());
    }

    void aLargeErrorPageIsDecodedOffTheUiThread()
    {
        signIn();
        // The page text is 512 * 1024 = 524288 characters long, to make the body large enough to
        // go to a worker. The message shown must still come from its "error" field.
        f->server->on("GET", "/api/products",
                      StandInAnswer{503, QJsonObject{{"error", "Maintenance"}, {"page", QString(512 * 1024, 'x')}}});
        // Taken before the request starts, so that a decoding job for the answer has to wait for
        // the pool.
        PoolHeld pool;
        QVERIFY(pool.held());
        auto refreshing = f->products().refreshProducts(std::nullopt);
        // The reply exists from the call on; it goes once its answer is in.
        const auto wires = f->container->read(dioProvider)->findChildren<QNetworkReply*>();
        QCOMPARE(wires.size(), 1);
        QSignalSpy finished(wires.first(), &QNetworkReply::finished);
        QTRY_COMPARE(finished.count(), 1);
        // The answer is in, and these turns give the UI thread the chance to finish the refresh by
        // itself. That it is still not ready shows the result is waiting for the held pool.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!refreshing.isReady());
        pool.release();
        const VoidResult refreshed = await(std::move(refreshing));
        QVERIFY(!refreshed);
        QCOMPARE(refreshed.error(), QStringLiteral("Maintenance"));
    }

    // Any valid way of writing the list stores what the parser reads of the whole text.
    void oddlyWrittenListsReadAsTheParserReadsThem_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Brackets, braces and an escaped quote inside strings would mislead a splitter that
        // merely counts brackets. The id 2e0 is the number 2, and which of the two "name" values
        // counts is left to QJsonDocument.
        QTest::newRow("escapes, braces and blanks")
            << QByteArray("\n [ {\"id\" : 1, \"name\": \"a}\\\"]{\", \"sku\": \"\\u00e9\\\\\", \"extra\": {\"x\": [{}]}}\r\n,"
                          "\t{\"id\":2e0,\"name\":\"one\",\"name\":\"two\",\"sku\":\"[\"} ]\n");
        QTest::newRow("empty list") << QByteArray(" [ ] ");
    }
    void oddlyWrittenListsReadAsTheParserReadsThem()
    {
        QFETCH(QByteArray, body);
        QStringList rows;
        // The expected rows come from parsing the same bytes as one document, so the test holds
        // the refresh to the parser's reading and not to a list written by hand. Name and SKU go
        // into one arg() call, so a percent sign in the name would not be taken for a placeholder.
        for (const QJsonValue& p : QJsonDocument::fromJson(body).array())
            rows << QStringLiteral("%1|%2|%3").arg(p[QLatin1String("id")].toInteger()).arg(p[QLatin1String("name")].toString(), p[QLatin1String("sku")].toString());
        f->server->on("GET", "/api/products", StandInAnswer::raw(200, body, "application/json"));
        await(f->products().fetchAndStoreProducts(std::nullopt));
        QCOMPARE(f->shell("SELECT id, name, sku FROM products ORDER BY id"), rows.join(u'\n'));
    }

    // A large catalogue is written in slices, each its own short write: a sale waits for one
    // slice, not for the whole refresh, and an edit saved between two slices keeps its change.
    void aRefreshIsWrittenInSlicesThatASaleAndAnEditPass()
    {
        QJsonArray answer;
        for (int id = 1; id <= 30; ++id)
            answer.append(QJsonObject{{"id", id}, {"store_id", 1}, {"name", QStringLiteral("P%1").arg(id)},
                                      {"sku", QStringLiteral("S%1").arg(id)}, {"price", 1000 + id}, {"category_id", 0}});
        // Falls into the third slice of ten (21 to 30), so there is time to edit it after the
        // first slice and before its own is written.
        QVERIFY(f->addProduct(25, "Lama", "S25"));
        f->server->on("GET", "/api/products", StandInAnswer{200, answer});
        QStringList events;
        QStringList counts;
        std::optional<QCoro::Task<>> sale;
        f->products().setRefreshSlice(10);
        // Called after a slice is written, with its index from 0. The counts are 10, 20 and then
        // 29, not 30: product 25 was edited after the first slice, and its new name does not begin
        // with P.
        f->products().setRefreshHook([&](int slice) {
            counts << f->shell("SELECT count(*) FROM products WHERE name LIKE 'P%'");
            if (slice == 0) {
                // The lambda captures nothing and takes what it needs as parameters. Those are
                // copied into the coroutine's frame, while captures would go with the temporary
                // lambda before the insert resumes it.
                sale.emplace([](std::shared_ptr<AppDatabase> db, QStringList* events) -> QCoro::Task<> {
                    auto insert = db->execute(QStringLiteral("INSERT INTO orders (branch_id, total_amount, status) VALUES (3, 5000, 'pending_sync')"));
                    const auto stored = co_await std::move(insert);
                    events->append(stored ? QStringLiteral("sale") : QStringLiteral("sale failed"));
                }(f->db, &events));
                // is_synced = 0 marks the edit as waiting for upload, and that is what makes the
                // third slice pass over the row.
                QVERIFY(f->exec("UPDATE products SET name = 'Diubah di sini', is_synced = 0 WHERE id = 25"));
            }
        });
        // The hook refers to locals of this function, and a failing check returns early. The guard
        // is declared after those locals, so it removes the hook before they go, on either way
        // out.
        auto unhook = qScopeGuard([&] {
            f->products().setRefreshHook({});
            f->products().setRefreshSlice(250);
        });
        // Notes the end of the refresh from inside a coroutine, at the moment it resumes. "sale"
        // ahead of "refresh" in the list therefore means the insert finished while the refresh was
        // still running.
        const VoidResult refreshed = await([](ProductRepository* repo, QStringList* events) -> QCoro::Task<VoidResult> {
            auto refreshing = repo->refreshProducts(std::nullopt);
            VoidResult r = co_await std::move(refreshing);
            events->append(QStringLiteral("refresh"));
            co_return r;
        }(&f->products(), &events));
        QVERIFY(refreshed);
        // An empty optional means the hook never ran for slice 0; awaiting it would then be
        // undefined.
        QVERIFY(sale);
        await(std::move(*sale));
        QCOMPARE(events, (QStringList{"sale", "refresh"}));
        QCOMPARE(counts, (QStringList{"10", "20", "29"}));
        QCOMPARE(f->shell("SELECT name, is_synced FROM products WHERE id = 25; SELECT count(*) FROM products; SELECT count(*) FROM orders"),
                 QStringLiteral("Diubah di sini|0\n30\n1"));
    }

    // A scan during a refresh: its look-ups (the product, then its units) run one after the other,
    // not a slice apart, and the lists on screen hear of the refresh once, when it is written.
    void aScanDuringARefreshIsNotHeldBehindItsSlices()
    {
        QJsonArray answer;
        for (int id = 1; id <= 30; ++id)
            answer.append(QJsonObject{{"id", id}, {"store_id", 1}, {"name", QStringLiteral("P%1").arg(id)},
                                      {"sku", QStringLiteral("S%1").arg(id)}, {"price", 1000 + id}, {"category_id", 0}});
        // Added before the signal is connected, so this insert does not count as a change heard
        // during the refresh.
        QVERIFY(f->addProduct(5, "Lama", "S5"));
        f->server->on("GET", "/api/products", StandInAnswer{200, answer});
        QStringList changes;
        const QMetaObject::Connection heard =
            connect(f->db.get(), &AppDatabase::tableChanged, this, [&](const QString& table) { changes << table; });
        int written = 0;
        QList<int> seen; // slices written when each look-up came back
        QStringList changesDuring;
        std::optional<QCoro::Task<>> scan;
        f->products().setRefreshSlice(10);
        f->products().setRefreshHook([&](int slice) {
            written = slice + 1;
            // Collects what has been heard by the end of each slice. It must stay empty through
            // the third one, so that the single "products" signal can only come after the last
            // slice.
            changesDuring += changes;
            if (slice == 0)
                scan.emplace([](ProductRepository* repo, const int* written, QList<int>* seen) -> QCoro::Task<> {
                    auto byCode = repo->getProductBySku(QStringLiteral("S5"));
                    const std::optional<product::Product> found = co_await std::move(byCode);
                    seen->append(*written);
                    // Falls back to id 0 when the product is not found, so the second look-up
                    // still runs and both entries of seen are filled.
                    auto units = repo->getProductUnits(found ? found->id() : 0);
                    co_await std::move(units);
                    seen->append(*written);
                }(&f->products(), &written, &seen));
        });
        auto unhook = qScopeGuard([&] {
            f->products().setRefreshHook({});
            f->products().setRefreshSlice(250);
            disconnect(heard);
        });
        QVERIFY(await(f->products().refreshProducts(std::nullopt)));
        QVERIFY(scan);
        await(std::move(*scan));
        QCOMPARE(written, 3);
        // Both look-ups came back with one slice written. Had each waited behind another slice,
        // the numbers would have grown, for example to 2 and 3.
        QCOMPARE(seen, (QList<int>{1, 1}));
        QCOMPARE(changesDuring, QStringList());
        QCOMPARE(changes.count(QStringLiteral("products")), 1);
        QCOMPARE(f->shell("SELECT name FROM products WHERE id = 5"), QStringLiteral("P5"));
    }

    void refreshLeavesChangesWaitingForUploadAlone()
    {
        // Not synced, and with the id of a product in the answer: the local name and the price
        // 4200 must win over "Air" at 4000, while product 11 is stored as usual.
        QVERIFY(f->addProduct(10, "Air (diubah di sini)", "A1", 4200, std::nullopt, 1, "finished_good", false));
        QVERIFY(f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (80, 10, 'Galon', 19)"));
        f->server->on("GET", "/api/products", StandInAnswer{200, catalogueAnswer()});
        await(f->products().fetchAndStoreProducts(std::nullopt));
        QCOMPARE(f->shell("SELECT id, name, price, is_synced FROM products ORDER BY id"),
                 "10|Air (diubah di sini)|4200.0|0\n11|Teh|5000.0|1");
        // The server's units 50 and 51 stay out as well: a product that waits for upload keeps its
        // whole unit list, not just its own columns.
        QCOMPARE(f->shell("SELECT id, product_id FROM product_units"), "80|10");
    }

    void aServerUnitIdHeldByAnotherProductsUnitKeepsBoth()
    {
        QVERIFY(f->addProduct(-7, "Lokal", "L1", 1, std::nullopt, 1, "finished_good", false));
        // Takes id 50, which the answer uses for the "Dus" unit of product 10.
        QVERIFY(f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (50, -7, 'Lokal', 2)"));
        f->server->on("GET", "/api/products", StandInAnswer{200, catalogueAnswer()});
        await(f->products().fetchAndStoreProducts(std::nullopt));
        QCOMPARE(f->shell("SELECT product_id, unit_name FROM product_units WHERE id = 50"), "10|Dus");
        // Looks for the local unit by product and name, because it has to give up id 50 to the
        // server's unit and lives on under another id.
        QCOMPARE(f->shell("SELECT count(*) FROM product_units WHERE product_id = -7 AND unit_name = 'Lokal'"), "1");
    }

    void emptyUnitsClearMissingUnitsKeep()
    {
        QVERIFY(f->addProduct(10, "Air", "A1"));
        QVERIFY(f->addProduct(11, "Teh", "T1"));
        QVERIFY(f->exec("INSERT INTO product_units (product_id, unit_name, conversion_factor) VALUES (10, 'Dus', 24), (11, 'Pak', 6)"));
        // An empty "units" list says the product has none, so "Dus" goes; a missing key says
        // nothing about units, so "Pak" stays.
        f->server->on("GET", "/api/products",
                      StandInAnswer{200, jsonOf(R"([{"id":10,"name":"Air","units":[]},{"id":11,"name":"Teh"}])")});
        await(f->products().fetchAndStoreProducts(std::nullopt));
        QCOMPARE(f->shell("SELECT product_id, unit_name FROM product_units"), "11|Pak");
    }

    // ---- getTrackingInfo

    void trackingLookupCachesUnderTheServersIds()
    {
        // The first row matches the product and branch asked for and must be replaced by the
        // answer. The second belongs to branch 4, and a look-up for branch 3 must leave it alone.
        QVERIFY(f->exec("INSERT INTO serial_batch_tracking (id, product_id, branch_id, serial_number, quantity) "
                        "VALUES (1, 6, 3, 'OLD', 1), (2, 6, 4, 'OTHER BRANCH', 1)"));
        // The first entry spells its key "ID" and the second "id"; both must be read as the
        // server's id. The null quantity comes out as 0.
        f->server->on("GET", "/api/inventory/tracking", StandInAnswer{200, jsonOf(R"([)"
            R"({"ID":901,"product_id":6,"branch_id":3,"serial_number":"SN-1","quantity":1},)"
            R"({"id":902,"product_id":6,"branch_id":3,"serial_number":"SN-2","expiry_date":"2026-12-31","quantity":null}])")});
        const auto online = await(f->products().getTrackingInfo(3, 6));
        QVERIFY_OK(online);
        QCOMPARE(online->size(), 2);
        QCOMPARE(online->at(0).id(), 901);
        QCOMPARE(online->at(1).quantity(), 0.0);
        const RecordedRequest request = f->server->requestsTo("GET", "/api/inventory/tracking").first();
        QCOMPARE(request.queryValue("branch_id"), QStringLiteral("3"));
        QCOMPARE(request.queryValue("product_id"), QStringLiteral("6"));
        QCOMPARE(f->shell("SELECT id, product_id, branch_id, serial_number, is_synced FROM serial_batch_tracking ORDER BY id"),
                 "2|6|4|OTHER BRANCH|0\n901|6|3|SN-1|1\n902|6|3|SN-2|1");

        // From here the server cannot be reached, so the same look-up has to be answered from the
        // rows just stored.
        f->useServer(false);
        const auto offline = await(f->products().getTrackingInfo(3, 6));
        QVERIFY_OK(offline);
        QList<qint64> ids;
        for (const auto& e : *offline)
            ids << e.id();
        // The look-up's order is not part of what is tested, so the ids are sorted before
        // comparing.
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint64>{901, 902}));

        // Nothing is stored for product 7. Offline that is an error with the network reason in
        // brackets, whereas an empty list from the server, as in the next test, is a valid result.
        const auto otherProduct = await(f->products().getTrackingInfo(3, 7));
        QVERIFY(!otherProduct);
        QVERIFY2(otherProduct.error().startsWith("Offline: No cached serials found (Cannot reach the server."),
                 qPrintable(otherProduct.error()));
        QVERIFY(otherProduct.error().endsWith(')'));
    }

    void anEmptyTrackingAnswerClearsTheCache()
    {
        // Once the server answers with an empty list, the stored serial is out of date. Keeping it
        // would offer the serial again at the next offline look-up.
        QVERIFY(f->exec("INSERT INTO serial_batch_tracking (product_id, branch_id, serial_number) VALUES (6, 3, 'SN-1')"));
        f->server->on("GET", "/api/inventory/tracking", StandInAnswer{200, QJsonArray()});
        const auto entries = await(f->products().getTrackingInfo(3, 6));
        QVERIFY_OK(entries);
        QVERIFY(entries->isEmpty());
        QCOMPARE(f->shell("SELECT count(*) FROM serial_batch_tracking"), "0");
    }

    // ---- The price-update listener

    void priceUpdatesAreCoalescedIntoOneRefreshOfTheUsersBranch()
    {
        signIn(3);
        f->server->on("GET", "/api/products", StandInAnswer{200, QJsonArray()});
        ProductSyncNotifier& notifier = f->container->read(productSyncProvider);
        QVERIFY(notifier.state());
        auto ws = f->container->read(webSocketServiceProvider(kKitchen));
        // Waits for the connection first, since a message sent before the socket is open would not
        // reach the listener.
        QTRY_VERIFY(ws->isOpen());
        QSignalSpy received(ws.get(), &WebSocketService::messageReceived);
        QSignalSpy finished(&notifier, &ProductSyncNotifier::refreshFinished);

        for (int i = 0; i < 3; ++i)
            f->server->sendToSockets(kKitchen, QJsonObject{{"type", "price_update"}});
        // All three messages must be in before the clock moves, otherwise a late one would fall
        // outside the window and ask for a second refresh. Until the window has passed, no request
        // may go out.
        QTRY_COMPARE(received.size(), 3);
        QCOMPARE(catalogueRequests(), 0);
        f->clock->advance(ProductSyncNotifier::kCoalesceMs);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!notifier.isRefreshPending());
        QCOMPARE(catalogueRequests(), 1);
        QCOMPARE(f->server->requestsTo("GET", "/api/products").first().queryValue("branch_id"), QStringLiteral("3"));

        // Other messages are not announcements.
        f->server->sendToSockets(kKitchen, QJsonObject{{"type", "new_order"}});
        QTRY_COMPARE(received.size(), 4);
        // Ten windows pass, so a refresh wrongly scheduled by "new_order" would have had ample
        // time to show itself.
        f->clock->advance(10 * ProductSyncNotifier::kCoalesceMs);
        QVERIFY(!notifier.isRefreshPending());
        QCOMPARE(catalogueRequests(), 1);

        // Reading the provider again gives the same notifier: still one refresh per burst.
        QCOMPARE(&f->container->read(productSyncProvider), &notifier);
        f->server->sendToSockets(kKitchen, QJsonObject{{"type", "price_update"}});
        QTRY_COMPARE(received.size(), 5);
        f->clock->advance(ProductSyncNotifier::kCoalesceMs);
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(catalogueRequests(), 2);
    }

    void anAnnouncementDuringARefreshGivesOneMoreAfterIt()
    {
        signIn(3);
        // The held answer keeps the first refresh open for as long as the test needs to make
        // announcements during it.
        f->server->on("GET", "/api/products", StandInAnswer::held(StandInAnswer{200, QJsonArray()}));
        ProductSyncNotifier& notifier = f->container->read(productSyncProvider);
        QSignalSpy finished(&notifier, &ProductSyncNotifier::refreshFinished);
        notifier.refreshProducts();
        f->clock->advance(ProductSyncNotifier::kCoalesceMs);
        QTRY_COMPARE(f->server->heldCount(), 1);
        // Two calls while the refresh runs must leave one follow-up, not two.
        notifier.refreshProducts();
        notifier.refreshProducts();
        // Registered before the held answer is let go, so the follow-up refresh is answered at
        // once instead of being held as well.
        f->server->on("GET", "/api/products", StandInAnswer{200, QJsonArray()});
        f->server->releaseHeld();
        QTRY_COMPARE(finished.size(), 1);
        // The follow-up is scheduled but not sent: it waits out a window of its own, so the
        // request count stays at 1 until the clock moves.
        QVERIFY(notifier.isRefreshPending());
        QCOMPARE(catalogueRequests(), 1);
        f->clock->advance(ProductSyncNotifier::kCoalesceMs);
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(catalogueRequests(), 2);
    }

    // The demo back office speaks the catalogue as the repositories read it.
    void theDemoCatalogueRoundTrips()
    {
        f->server->enableDemoData();
        f->useServer(true, true);
        const QJsonObject credentials{{"username", "owner"}, {"password", "owner123"}};
        const auto login = await(f->container->read(dioProvider)->post("/auth/login", credentials));
        QVERIFY(login);
        // The login is made straight through the HTTP client, so the token has to be put into the
        // container by hand before the repositories are used.
        setState(*f->container, authTokenProvider, std::optional<QString>(login->data.toObject().value("token").toString()));

        await(f->products().fetchAndStoreProducts(1));
        const auto local = await(f->products().getProducts({.branchId = 1, .search = QStringLiteral("kopi susu")}));
        QVERIFY_OK(local);
        QCOMPARE(local->size(), 1);
        QCOMPARE(local->first().categoryName(), std::optional<QString>("Minuman"));
        // Six to sell, three materials and the delivery service; water by the box and the bottle.
        QCOMPARE(f->shell("SELECT count(*) FROM products"), "10");
        // Units with a factor of 1 are left out, which leaves the box as the one packaged unit.
        QCOMPARE(f->shell("SELECT unit_name, barcode FROM product_units WHERE conversion_factor > 1"), "Dus (24)|8990000000024");

        const auto categories = await(f->categories().getCategories());
        QVERIFY_OK(categories);
        QCOMPARE(categories->size(), 2);

        const auto created = await(f->products().createProduct("Teh Tarik", "MNM-010", 2, std::nullopt, std::nullopt, 12000));
        QVERIFY_OK(created);
        // A positive id shows the product was stored with the back office; one made offline would
        // carry a negative id.
        QVERIFY(created->id() > 0);
        // The same SKU under another name must be refused with the server's own text, and not be
        // kept as a local product.
        const auto duplicate = await(f->products().createProduct("Teh Lagi", "MNM-010", 2, std::nullopt, std::nullopt, 1));
        QVERIFY(!duplicate);
        QCOMPARE(duplicate.error(), QStringLiteral("SKU already exists"));

        const auto serials = await(f->products().getTrackingInfo(1, 6));
        QVERIFY_OK(serials);
        QCOMPARE(serials->size(), 2);
        QCOMPARE(serials->first().serialNumber(), std::optional<QString>("PB-2026-0001"));

        QVERIFY_OK(await(f->products().updateProduct(created->id(), "Teh Tarik", "MNM-010", 2, std::nullopt, 13000,
                                                     std::nullopt, std::nullopt, true)));
        QVERIFY_OK(await(f->products().deleteProduct(created->id())));
        QCOMPARE(f->shell(QStringLiteral("SELECT count(*) FROM products WHERE id = %1").arg(created->id())), "0");
    }

    void withoutASessionNothingIsRefreshed()
    {
        ProductSyncNotifier& notifier = f->container->read(productSyncProvider);
        notifier.refreshProducts();
        // Checked before the clock moves: without a session the request is dropped at once, not
        // scheduled and then skipped when the window ends.
        QVERIFY(!notifier.isRefreshPending());
        f->clock->advance(ProductSyncNotifier::kCoalesceMs);
        QCOMPARE(catalogueRequests(), 0);
    }
};

// Runs with a QCoreApplication, so no display is needed; "UI thread" in these tests means the main
// thread.
QTEST_GUILESS_MAIN(TestCatalogueRefresh)
#include "tst_catalogue_refresh.moc"
