#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>

#include "core/network/http_error_text.h"
#include "core/network/json_text.h"
#include "features/sync/data/sync_repository.h"
#include "support/hostile_socket_peer.h"
#include "support/pool_held.h"
#include "support/sync_test_fixture.h"

namespace {

// Text that does not parse gives an empty object instead of a failure, so a typing mistake in a
// test's literal looks like an answer without lists; the comparison of rows afterwards is what
// would show it.
QJsonObject parse(const char* json)
{
    // The literal is read up to its first null character, since QByteArray takes its length from
    // the C string.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A sale stored while the pull runs; notes when it is saved.
QCoro::Task<> storeSale(std::shared_ptr<AppDatabase> db, QStringList* events)
{
    // A QCoro task runs on the call up to its first suspension, so the insert is issued at once
    // and the caller need not await this task for the sale to be under way. The shared pointer is
    // held by value, which keeps the database alive while the coroutine is suspended; events is a
    // bare pointer and must outlive the task.
    auto insert = db->execute(QStringLiteral("INSERT INTO orders (branch_id, total_amount, status) VALUES (3, 5000, 'pending_sync')"));
    const auto stored = co_await std::move(insert);
    // A failed insert is noted with its error text, so the comparison of the event list fails and
    // prints the reason instead of merely missing a "sale".
    events->append(stored ? QStringLiteral("sale") : QStringLiteral("sale failed: ") + stored.error());
}

// Notes the end of a pull in the same list in which storeSale notes its sales, so their order can
// be compared: "sale", "pull" means the sale was saved first. The repository and the list are
// passed as pointers and have to outlive the task.
QCoro::Task<Result<QString>> pullNoted(SyncRepository* repo, QDateTime since, QStringList* events)
{
    auto pulling = repo->pullData(since);
    auto pulled = co_await std::move(pulling);
    // Noted for a failed pull too, before the result is looked at;
    // aFailingStatementEndsThePullAndTheNextWritesItAll relies on that to see its sale come before
    // the failure.
    events->append(QStringLiteral("pull"));
    co_return pulled;
}

// Products of `count` elements, one `bad` element (by index) written as given.
QByteArray longList(int count, int bad = -1, const QByteArray& badElement = {})
{
    // Written as text rather than through QJsonArray, because a broken element could not be held
    // in a JSON value and the tests need the exact bytes. Product and unit share a number: index 0
    // gives product 1 with unit 1.
    QByteArray out = "{\"products\": [";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ",\n";
        // The default of -1 matches no index and leaves the list whole. With count 12000 and bad
        // 11000, the elements 0 to 10999 are well formed, badElement stands where product 11001
        // would be, and 999 good elements follow it.
        out += i == bad ? badElement
                        : "{\"id\": " + QByteArray::number(i + 1) + ", \"name\": \"P" + QByteArray::number(i + 1)
                              + "\", \"units\": [{\"id\": " + QByteArray::number(i + 1) + ", \"unit_name\": \"pcs\"}]}";
    }
    return out + "]}";
}

// The products and units of an answer as Qt's parser reads the whole text, in the rows the shell
// gives below.
QString rowsAsParsed(const QByteArray& body)
{
    // Builds the expected rows from the parser's view of the same bytes, so the data rows need no
    // hand-written result and cases such as a repeated key follow whatever the parser makes of
    // them. The format has to stay in step with the SELECT in
    // answersWrittenAnyValidWayReadAsTheParserReadsThem: same columns, same order, two decimals
    // for the price.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    // Maps keyed by id give the rows in ascending order, as ORDER BY id does in the shell, and a
    // later element with the same id replaces the earlier one.
    QMap<qint64, QString> products;
    QMap<qint64, QString> units;
    for (const QJsonValue& p : answer.value(QStringLiteral("products")).toArray()) {
        const QJsonObject o = p.toObject();
        const qint64 id = qint64(o.value(QStringLiteral("id")).toDouble());
        // A missing or non-text description becomes the word NULL, matching ifnull(description,
        // 'NULL') in the query; a missing name or sku becomes empty text and a missing price 0.00.
        // The elements of longList have neither sku nor price, so the stored row has to show those
        // same defaults.
        const QJsonValue description = o.value(QStringLiteral("description"));
        products.insert(id, QStringLiteral("%1|%2|%3|%4|%5")
                                .arg(id)
                                .arg(o.value(QStringLiteral("name")).toString(), o.value(QStringLiteral("sku")).toString(),
                                     description.isString() ? description.toString() : QStringLiteral("NULL"))
                                .arg(o.value(QStringLiteral("price")).toDouble(), 0, 'f', 2));
        for (const QJsonValue& u : o.value(QStringLiteral("units")).toArray()) {
            // Units are keyed by their own id over the whole answer, not per product, because
            // product_units is read back as one list ordered by unit id with the product id as its
            // second column.
            const qint64 unitId = qint64(u.toObject().value(QStringLiteral("id")).toDouble());
            units.insert(unitId, QStringLiteral("%1|%2|%3").arg(unitId).arg(id).arg(u.toObject().value(QStringLiteral("unit_name")).toString()));
        }
    }
    // The "--" row stands between the two lists even when both are empty, as the shell's middle
    // SELECT '--' prints it regardless of the tables. Without it a product row could pass for a
    // unit row.
    return (QStringList(products.values()) << QStringLiteral("--") << QStringList(units.values())).join(u'\n');
}

} // namespace

// Holds one test per rule of the pull, with the data-driven ones paired as name_data() and name().
// The fixture f is the state they share: its server gives the answers, its container the
// repository, its clock the time, and shell() and db two ways to the stored rows.
class TestSyncPull : public QObject {
    Q_OBJECT

    std::unique_ptr<SyncFixture> f;

    // Reads the repository from the container on each call. Tests set a hook through one call and
    // start the pull through another, so they depend on getting the same object both times. The
    // reference is good while the container lives; a test that resets the container must not call
    // this afterwards.
    SyncRepository& repo() { return *f->container->read(syncRepositoryProvider); }
    // Registering again replaces the earlier answer, which tests with two pulls use. The body
    // passes through QJsonObject, so repeated keys, whitespace and the order of keys are lost;
    // tests about the exact bytes register StandInAnswer::raw instead.
    void answer(const QJsonObject& body) { f->server->on("GET", "/api/sync", StandInAnswer{200, body}); }
    Result<QString> pull() { return await(repo().pullData(f->clock->now().addSecs(-86400))); }

    // Starts a pull of one product that stops on the planning thread, with its answer, before it
    // reads it; the event loop runs until it is there. It goes on once `release` is released.
    QCoro::Task<Result<QString>> pullHeldBeforeReading(QSemaphore& release, bool* held)
    {
        answer(parse(R"({"products": [{"id": 1, "name": "Tea", "units": [{"id": 3, "unit_name": "box"}]}]})"));
        // Shared between this function and the hook, as the hook may still be held by the pull
        // after this function has returned. The caller's semaphore is taken by reference instead
        // and has to live until the planning thread is past acquire().
        auto planning = std::make_shared<QSemaphore>();
        // Two semaphores make the handshake: the planning thread first reports that it has
        // arrived, then blocks on the caller's. A caller that returns early without releasing
        // would leave that thread blocked, which is why both callers hold a scope guard that
        // releases.
        repo().setPlanningHook([planning, &release] {
            planning->release();
            release.acquire();
        });
        // No co_await or co_return appears in this function, so it is an ordinary one that runs to
        // its end and hands over the pull's own task. The wait below has to keep the event loop
        // turning, since the request and its answer are delivered there; after five seconds
        // without arrival held stays false and the caller fails on it.
        auto pulling = repo().pullData(f->clock->now().addSecs(-86400));
        *held = QTest::qWaitFor([&] { return planning->available() > 0; }, 5000);
        // Taken off once the pull has been caught, so that another pull on the same repository
        // would not block in it.
        repo().setPlanningHook({});
        return pulling;
    }

private Q_SLOTS:
    void init()
    {
        // QTest calls init before each test function and again for each data row, so rows,
        // registered answers and hooks of one case do not reach the next.
        f = std::make_unique<SyncFixture>();
        QVERIFY(f->start());
        f->signIn();
    }
    // Also runs after a test that returned early from a failed check, and after the one that has
    // already reset the container.
    void cleanup() { f->stop(); }

    void emptyAnswersCommitNothingAndSucceed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty object") << QByteArray("{}");
        // Each known list may be null, which counts as not given, and the unknown key "other" with
        // a number in it is passed over rather than refused as a wrong type.
        QTest::newRow("five nulls") << QByteArray(R"({"categories":null,"products":null,"inventory":null,)"
                                                  R"("reservations":null,"serial_batch_trackings":null,"other":5})");
    }
    void emptyAnswersCommitNothingAndSucceed()
    {
        QFETCH(QByteArray, body);
        answer(QJsonDocument::fromJson(body).object());
        const auto r = pull();
        QVERIFY_OK(r);
        QCOMPARE(*r, QStringLiteral("Sync Pull Successful"));
        QCOMPARE(f->shell("SELECT count(*) FROM categories; SELECT count(*) FROM products;"), QStringLiteral("0\n0"));
    }

    void sinceIsSentAsTheSameInstantInUtcWithTheBearer()
    {
        answer({});
        // Nine o'clock at seven hours east of UTC is 02:00 UTC on the same day, so a time sent
        // without conversion, or with its offset dropped, would show 09:00 in the query.
        const QDateTime since(QDate(2025, 3, 1), QTime(9, 0), QTimeZone(7 * 3600));
        QVERIFY_OK(await(repo().pullData(since)));
        const auto requests = f->server->requestsTo("GET", "/api/sync");
        QCOMPARE(requests.size(), 1);
        // The milliseconds and the Z are part of the expected text: the instant is compared as it
        // is written on the wire, not as a parsed date.
        QCOMPARE(requests[0].queryValue("last_sync_time"), QStringLiteral("2025-03-01T02:00:00.000Z"));
        QCOMPARE(requests[0].header("Authorization"), QStringLiteral("Bearer tok"));
    }

    void everyEntityIsStoredByItsMapping()
    {
        // Mixes complete and sparse elements, so one pull shows both the mapping and the defaults.
        // Category 2 has unreadable dates, product 10 has both kinds of child rows, one unit has a
        // null price, and one product has no id at all.
        answer(parse(R"({
          "categories": [{"id": 1, "store_id": 9, "name": "Drinks", "created_at": "2025-01-02T03:04:05Z",
                          "updated_at": "2025-01-03T00:00:00Z"},
                         {"id": 2, "store_id": 9, "branch_id": 3, "parent_id": 1, "name": "Food", "description": "hot",
                          "created_at": "not a date", "updated_at": "not a date"}],
          "products": [{"id": 10, "store_id": 9, "branch_id": 3, "name": "Tea", "sku": "T1", "price": 5000,
                        "category_id": 1, "track_stock": false, "product_type": "service",
                        "has_serial_number": true,
                        "units": [{"id": 100, "unit_name": "box", "conversion_factor": 12, "price": 15000},
                                  {"id": 101, "unit_name": "pack", "conversion_factor": 6, "price": null,
                                   "barcode": "899"}],
                        "wholesale_prices": [{"id": 200, "min_quantity": 10, "price": 4500}]},
                       {"name": "No id", "price": 1.5}],
          "inventory": [{"id": 40, "branch_id": 3, "product_id": 10, "quantity": 7.5}],
          "reservations": [{"id": 50, "branch_id": 3, "customer_name": "Ani", "pax": 4,
                            "reservation_time": "2025-05-01T12:00:00Z", "status": "confirmed",
                            "deleted_at": "2025-05-02T00:00:00Z"}],
          "serial_batch_trackings": [{"id": 60, "product_id": 10, "branch_id": 3, "serial_number": "SN1",
                                      "expiry_date": "2026-01-01T00:00:00Z", "quantity": 1}]
        })"));
        const auto r = pull();
        QVERIFY_OK(r);
        // The time the pull is expected to store for a row whose created_at cannot be read. It can
        // be worked out after the pull because it comes from the fixture's clock and not the
        // system's.
        const QString pullTime = QString::number(f->clock->now().toSecsSinceEpoch());

        // Dates are stored as seconds since 1970: 2025-01-02T03:04:05Z becomes 1735787045. For
        // category 2, "not a date" gives the pull's time as created_at, which must have a value,
        // but NULL as updated_at. ifnull makes a NULL visible, which would otherwise print like
        // empty text.
        QCOMPARE(f->shell("SELECT id, store_id, ifnull(branch_id, 'NULL'), name, ifnull(description, 'NULL'), "
                          "is_synced, created_at, ifnull(updated_at, 'NULL'), ifnull(parent_id, 'NULL') "
                          "FROM categories ORDER BY id"),
                 QStringLiteral("1|9|NULL|Drinks|NULL|1|1735787045|1735862400|NULL\n2|9|3|Food|hot|1|%1|NULL|1").arg(pullTime));
        // The element without an id is stored under id 0, with an empty sku, track_stock 1 and
        // product_type finished_good. Product 10 carries no stock figure of its own in the answer;
        // its 7.5 comes from the inventory row for branch 3 in the same answer, so the figure has
        // to be worked out after the inventory is stored.
        QCOMPARE(f->shell("SELECT id, branch_id, name, sku, price, category_id, is_synced, track_stock, product_type, "
                          "has_serial_number, has_batch_number, is_weighable, ifnull(stock_quantity, 'NULL') "
                          "FROM products ORDER BY id"),
                 QStringLiteral("0||No id||1.5|0|1|1|finished_good|0|0|0|NULL\n"
                                "10|3|Tea|T1|5000.0|1|1|0|service|1|0|0|7.5"));
        // A null price stays NULL, which keeps "no price of its own" apart from a price of 0; the
        // unit without a barcode likewise holds NULL rather than empty text.
        QCOMPARE(f->shell("SELECT id, product_id, unit_name, conversion_factor, ifnull(price, 'NULL'), "
                          "ifnull(barcode, 'NULL') FROM product_units ORDER BY id"),
                 QStringLiteral("100|10|box|12.0|15000.0|NULL\n101|10|pack|6.0|NULL|899"));
        QCOMPARE(f->shell("SELECT id, product_id, min_quantity, price FROM wholesale_prices"),
                 QStringLiteral("200|10|10.0|4500.0"));
        QCOMPARE(f->shell("SELECT id, branch_id, product_id, quantity, ifnull(updated_at, 'NULL') FROM inventory"),
                 QStringLiteral("40|3|10|7.5|NULL"));
        // A reservation is stored even when the server marks it deleted; a new row counts as synced.
        QCOMPARE(f->shell("SELECT id, customer_name, pax, reservation_time, status, is_synced FROM reservations"),
                 QStringLiteral("50|Ani|4|1746100800|confirmed|1"));
        QCOMPARE(f->shell("SELECT id, serial_number, ifnull(batch_number, 'NULL'), expiry_date, quantity, is_synced "
                          "FROM serial_batch_tracking"),
                 QStringLiteral("60|SN1|NULL|1767225600|1.0|1"));
    }

    void deletedElementsAreRemovedWithTheirUnitsAndTiers()
    {
        // Stores one row in each of the six tables checked at the end, tied together by product 2,
        // so that a table the deletion misses shows as a 1 in the joined figure.
        f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 9, 'Old')");
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (2, 9, 'P', 'S', 1, 1)");
        f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (7, 2, 'box', 6)");
        f->exec("INSERT INTO wholesale_prices (id, product_id, min_quantity, price) VALUES (8, 2, 5, 1)");
        f->exec("INSERT INTO inventory (id, branch_id, product_id) VALUES (4, 3, 2)");
        f->exec("INSERT INTO serial_batch_tracking (id, product_id, branch_id) VALUES (5, 2, 3)");
        // The presence of deleted_at decides, not its value: an empty string and the number 5
        // count as deletions here as a date does. Category 99 is not stored, so its deletion must
        // pass quietly and not insert a row. Product 2 lists a new unit 9 beside its deletion, and
        // that unit must not be stored either.
        answer(parse(R"({
          "categories": [{"id": 1, "deleted_at": ""}, {"id": 99, "deleted_at": 5}],
          "products": [{"id": 2, "name": "P", "deleted_at": "2025-01-01T00:00:00Z",
                        "units": [{"id": 9, "unit_name": "x", "conversion_factor": 1}]}],
          "inventory": [{"id": 4, "deleted_at": "2025-01-01T00:00:00Z"}],
          "serial_batch_trackings": [{"id": 5, "deleted_at": "2025-01-01T00:00:00Z"}]
        })"));
        QVERIFY_OK(pull());
        // Joins six counts into one text, a digit for each table, so "000000" means that the
        // product's unit and tier went with it although the answer did not name them.
        QCOMPARE(f->shell("SELECT (SELECT count(*) FROM categories) || (SELECT count(*) FROM products) || "
                          "(SELECT count(*) FROM product_units) || (SELECT count(*) FROM wholesale_prices) || "
                          "(SELECT count(*) FROM inventory) || (SELECT count(*) FROM serial_batch_tracking)"),
                 QStringLiteral("000000"));
    }

    void unitsAreKeptWithoutTheKeyAndReplacedByAList()
    {
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, is_weighable, stock_quantity) "
                "VALUES (2, 9, 'P', 'S', 1, 1, 1, 12)");
        f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (7, 2, 'box', 6)");
        // No "units" key in this element: that says nothing about the units, so the stored one
        // stays. The empty list in the second answer says there are none, and removes it.
        answer(parse(R"({"products": [{"id": 2, "name": "Renamed", "sku": "S", "price": 2}]})"));
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT count(*) FROM product_units"), QStringLiteral("1"));
        // Columns the pull does not write keep their values; the stock shown follows the till's stock
        // rows, and this branch holds none of this product (not known: no figure).
        QCOMPARE(f->shell("SELECT name, is_weighable, ifnull(stock_quantity, 'none') FROM products"),
                 QStringLiteral("Renamed|1|none"));

        answer(parse(R"({"products": [{"id": 2, "name": "Renamed", "units": []}]})"));
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT count(*) FROM product_units"), QStringLiteral("0"));
    }

    // A reservation changed here and not uploaded yet keeps its values until the push has sent
    // them; a synced one takes the server's.
    void anUnsyncedReservationKeepsItsLocalChange()
    {
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (12, 3, 'Local', 0, 2, 0)");
        f->exec("INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
                "VALUES (13, 3, 'Stored', 0, 2, 1)");
        // Both elements carry the same server values, so the difference in the result comes from
        // is_synced alone. The status was given neither by the inserts nor by the answer and shows
        // the default, pending, in both rows.
        answer(parse(R"({"reservations": [{"id": 12, "branch_id": 3, "customer_name": "Server", "pax": 6,
                                           "reservation_time": "2025-05-01T12:00:00Z"},
                                          {"id": 13, "branch_id": 3, "customer_name": "Server", "pax": 6,
                                           "reservation_time": "2025-05-01T12:00:00Z"}]})"));
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT id, customer_name, pax, status, is_synced FROM reservations ORDER BY id"),
                 QStringLiteral("12|Local|2|pending|0\n13|Server|6|pending|1"));
    }

    // A product or category changed here and not uploaded yet (its upload failed this run) keeps
    // its values, units and tiers until the upload has sent them; synced ones take the server's,
    // and a deletion by the server still applies.
    void anUnsyncedProductOrCategoryKeepsItsLocalChange()
    {
        // Category 4 and products 12 and 14 are unsynced, category 5 and product 13 synced. The
        // negative ids of unit -2 and tier -3 keep them apart from the positive ids in the
        // server's lists.
        f->exec("INSERT INTO categories (id, store_id, name, is_synced) VALUES (4, 1, 'Local', 0), (5, 1, 'Stored', 1)");
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id, is_synced) "
                "VALUES (12, 1, 'Local', 'L', 4500, 4, 0), (13, 1, 'Stored', 'S', 1000, 5, 1), (14, 1, 'Gone', 'G', 1, 4, 0)");
        f->exec("INSERT INTO product_units (id, product_id, unit_name, conversion_factor) VALUES (-2, 12, 'Pak', 6)");
        f->exec("INSERT INTO wholesale_prices (id, product_id, min_quantity, price) VALUES (-3, 12, 10, 4000)");
        // Product 12 comes with a new unit and an empty tier list, which for a synced product
        // would replace its stored ones; both have to be skipped along with the product's own
        // columns. Product 14 is unsynced too, yet its deletion goes through.
        answer(parse(R"({"categories": [{"id": 4, "name": "Server"}, {"id": 5, "name": "Server"}],
                         "products": [{"id": 12, "name": "Server", "sku": "L", "price": 5000, "category_id": 4,
                                       "units": [{"id": 30, "unit_name": "Dus", "conversion_factor": 24}],
                                       "wholesale_prices": []},
                                      {"id": 13, "name": "Server", "sku": "S", "price": 2000, "category_id": 5,
                                       "units": [{"id": 31, "unit_name": "Dus", "conversion_factor": 12}]},
                                      {"id": 14, "deleted_at": "2025-05-01T12:00:00Z"}]})"));
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT id, name, is_synced FROM categories ORDER BY id"), QStringLiteral("4|Local|0\n5|Server|1"));
        QCOMPARE(f->shell("SELECT id, name, price, is_synced FROM products ORDER BY id"),
                 QStringLiteral("12|Local|4500.0|0\n13|Server|2000.0|1"));
        // Unit 30 of the server is absent because its product was skipped: the children follow the
        // decision made for their product. Unit 31 is there since product 13 took the server's
        // values.
        QCOMPARE(f->shell("SELECT id, product_id, unit_name FROM product_units ORDER BY id"),
                 QStringLiteral("-2|12|Pak\n31|13|Dus"));
        QCOMPARE(f->shell("SELECT id, product_id FROM wholesale_prices"), QStringLiteral("-3|12"));
    }

    // One wrong value anywhere stores nothing of the answer, also not the entities before it.
    void aWronglyTypedAnswerStoresNothing_data()
    {
        // Each tail is the rest of an answer that begins with a good category, so the wrong value
        // comes after something that could already have been stored. The second column is the path
        // the error has to name, with positions counted from 0.
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("mentions");
        // Numbers are not taken for booleans, nor below is text taken for a number, even where the
        // meaning seems plain; the answer is refused and the field named.
        QTest::newRow("track_stock as 1") << QByteArray(R"("products": [{"id": 1, "track_stock": 1}])")
                                          << QStringLiteral("products[0].track_stock");
        QTest::newRow("price as text") << QByteArray(R"("products": [{"id": 1, "price": "5000"}])")
                                       << QStringLiteral("products[0].price");
        QTest::newRow("id as text") << QByteArray(R"("inventory": [{"id": "4"}])") << QStringLiteral("inventory[0].id");
        QTest::newRow("unit name as number")
            << QByteArray(R"("products": [{"id": 1, "units": [{"id": 1, "unit_name": 5}]}])")
            << QStringLiteral("products[0].units[0].unit_name");
        QTest::newRow("list is an object") << QByteArray(R"("reservations": {"id": 1})")
                                           << QStringLiteral("reservations");
        QTest::newRow("element is a number") << QByteArray(R"("serial_batch_trackings": [3])")
                                             << QStringLiteral("serial_batch_trackings[0]");
        // Ids outside the 64-bit range are refused, not clamped onto one row.
        QTest::newRow("id 1e19") << QByteArray(R"("products": [{"id": 1e19}])")
                                 << QStringLiteral("products[0].id must be a number within the 64-bit integer range");
        // The position in the path is that of the bad element: the good id 5 is inventory[0], so
        // the error has to say inventory[1].
        QTest::newRow("id -1e19") << QByteArray(R"("inventory": [{"id": 5}, {"id": -1e19}])")
                                  << QStringLiteral("inventory[1].id must be a number within the 64-bit integer range");
        QTest::newRow("unit id 1e300")
            << QByteArray(R"("products": [{"id": 1, "units": [{"id": 2}, {"id": 1e300}]}])")
            << QStringLiteral("products[0].units[1].id must be a number within the 64-bit integer range");
        // A 64-bit integer ends near 9.22e18, so 9.3e18 is just beyond it. The range applies to
        // ids that refer to another row as well as to a row's own.
        QTest::newRow("tier product 9.3e18 as category id")
            << QByteArray(R"("products": [{"id": 1, "category_id": 9.3e18}])")
            << QStringLiteral("products[0].category_id");
    }
    void aWronglyTypedAnswerStoresNothing()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, mentions);
        // Puts the good category and the wrong tail together into one object. The tail has to be
        // valid JSON, because a text that does not parse would become an empty answer here, and
        // the pull would succeed.
        answer(QJsonDocument::fromJson(R"({"categories": [{"id": 1, "name": "Kept?"}], )" + tail + "}").object());
        const auto r = pull();
        QVERIFY(!r);
        QVERIFY2(r.error().contains(mentions), qPrintable(r.error()));
        // The category before the wrong value must be absent, which requires the whole answer to
        // be checked before the first row is written.
        QCOMPARE(f->shell("SELECT count(*) FROM categories"), QStringLiteral("0"));
    }

    void theLowestAndHighestWholeIdsAreKept()
    {
        // The low id is exactly -2^63. The high one is 2^63 - 1024, the greatest double below
        // 2^63, as doubles of that size lie 1024 apart. Together they mark the edges of what the
        // range check has to let through without rounding.
        answer(parse(R"({"products": [{"id": -9223372036854775808, "name": "Low"},
                                      {"id": 9223372036854774784, "name": "High"}]})"));
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT id, name FROM products ORDER BY id"),
                 QStringLiteral("-9223372036854775808|Low\n9223372036854774784|High"));
    }

    // A body that is no JSON object says what is wrong with it.
    void unreadableAnswersSayWhy_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("the answer is empty");
        QTest::newRow("blank") << QByteArray(" \n") << QStringLiteral("the answer is empty");
        // The byte count in the message is the length of what came: 14 bytes up to and including
        // the opening bracket, 9 for the first element, 2 for the comma and space and 5 for the
        // cut one, 30 together.
        QTest::newRow("cut in a list") << QByteArray(R"({"products": [{"id": 1}, {"id")")
                                       << QStringLiteral("the answer ends early, after 30 bytes (truncated)");
        QTest::newRow("cut in a literal") << QByteArray(R"({"products": nu)") << QStringLiteral("(truncated)");
        QTest::newRow("cut in a number") << QByteArray(R"({"products": [{"id": 12)") << QStringLiteral("(truncated)");
        // The byte e9 is the Latin-1 form of é. In UTF-8 it would begin a sequence of three bytes,
        // and the quote that follows cannot continue it.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"products\": [{\"name\": \"caf\xe9\"}]}")
                                       << QStringLiteral("not valid UTF-8 (at byte");
        QTest::newRow("number beyond a double") << QByteArray(R"({"products": [{"price": 1e400}]})")
                                                << QStringLiteral("a number too large for a double");
        // Two thousand lists inside one another, properly closed, so the depth is the sole fault
        // of this text.
        QTest::newRow("nested too deeply") << QByteArray("{\"a\":" + QByteArray(2000, '[') + QByteArray(2000, ']') + "}")
                                           << QStringLiteral("nested deeper than the parser allows");
        QTest::newRow("garbage after it") << QByteArray(R"({"products": []} trailing)")
                                          << QStringLiteral("not valid JSON: garbage at the end of the document");
        QTest::newRow("a list") << QByteArray("[1, 2]") << QStringLiteral("the answer is not a JSON object");
        // Read element by element, a fault anywhere still names the whole text's first fault.
        QTest::newRow("cut inside an element") << QByteArray("{\"products\": [{\"id\": 1}, {\"id\": 2, \"name\": \"a\\\"}")
                                               << QStringLiteral("(truncated)");
        // Index 11000 of 12000 lies far into a list long enough to be shared between threads. The
        // fault must be reported as the parser reports it for the whole text, whichever part of
        // the list it falls in.
        QTest::newRow("bad element deep in a long list")
            << longList(12000, 11000, "{\"id\": 11001, \"name\": @}") << QStringLiteral("not valid JSON: illegal number");
        // The first element is valid JSON with a wrongly typed id, the second is broken JSON. The
        // broken text has precedence: the error has to speak of the JSON and not of
        // products[0].id.
        QTest::newRow("bad element after a wrong value")
            << QByteArray("{\"products\": [{\"id\": \"one\"}, {\"id\": 2,}]}") << QStringLiteral("not valid JSON");
        // Bytes do follow the open object here, yet the expected words are still "(truncated)",
        // because the parser reports an object that was not closed. The garbage after the last
        // element below gets the same words for a list.
        QTest::newRow("element not closed before the list")
            << QByteArray("{\"products\": [{\"id\": 1]}") << QStringLiteral("(truncated)");
        QTest::newRow("garbage after the last element")
            << QByteArray("{\"products\": [{\"id\": 1}] x}") << QStringLiteral("(truncated)");
        QTest::newRow("garbage after the answer")
            << QByteArray("{\"products\": [{\"id\": 1}]}}") << QStringLiteral("garbage at the end of the document");
        QTest::newRow("bad value outside the lists")
            << QByteArray("{\"other\": tru, \"products\": [{\"id\": 1}]}") << QStringLiteral("not valid JSON");
        // The second list is fine and would replace the first one. The fault in the replaced list
        // still has to fail the pull, so a list cannot be dropped before it has been read.
        QTest::newRow("bad element in a list given twice")
            << QByteArray("{\"products\": [{\"id\": 1,}], \"products\": [{\"id\": 2}]}")
            << QStringLiteral("not valid JSON");
    }
    void unreadableAnswersSayWhy()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, says);
        // Sent as raw bytes, since most of these bodies could not be held in a JSON value. Status
        // and content type are those of a good answer, which leaves the body as the cause of the
        // failure.
        f->server->on("GET", "/api/sync", StandInAnswer::raw(200, body, "application/json"));
        const auto r = pull();
        QVERIFY(!r);
        QVERIFY2(r.error().startsWith(QStringLiteral("Invalid sync data: ")) && r.error().contains(says), qPrintable(r.error()));
        // Word for word what the parser says of the whole text.
        QJsonParseError error;
        // Reads the same bytes in one piece and asks for the identical message, position included,
        // so reading by element cannot drift from reading the whole. The row "a list" parses
        // without error and is left out here; its text is checked by the lines above.
        const QJsonDocument whole = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            QCOMPARE(r.error(), QStringLiteral("Invalid sync data: ") + describeJsonProblem(body, error));
        QCOMPARE(f->shell("SELECT count(*) FROM products"), QStringLiteral("0"));
    }

    // Any valid way of writing an answer stores what the parser reads of the whole text.
    void answersWrittenAnyValidWayReadAsTheParserReadsThem_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Brackets, braces and quotes inside strings must not be counted as structure when the
        // elements are told apart. The name a}b]c{d[ holds all four, and the description, a lone
        // escaped backslash, ends in a quote that does close its string.
        QTest::newRow("braces, brackets and quotes in strings")
            << QByteArray("{\"products\": [{\"id\": 1, \"name\": \"a}b]c{d[\", \"sku\": \"q\\\"}\\\"\", "
                          "\"description\": \"\\\\\", \"price\": 1},"
                          " {\"id\": 2, \"name\": \"],[\", \"sku\": \"\\\\\\\"\", \"price\": 2}]}");
        QTest::newRow("unicode escapes")
            << QByteArray("{\"products\": [{\"id\": 3, \"name\": \"caf\\u00e9 \\ud83d\\ude00\", \"sku\": \"\\u007b\\u005d\", "
                          "\"description\": \"tab\\there\\/\", \"price\": 0}]}");
        QTest::newRow("odd whitespace")
            << QByteArray("\r\n\t {\t\"products\"\n:\r[ {\"id\"\t:\n4 ,\"name\" : \"W\" , \"sku\":\"w\",\"price\":3 }\n,\n"
                          "{ \"id\":5,\"name\":\"V\",\"sku\":\"v\",\"price\":4,\"units\" : [ { \"id\" : 9 , \"unit_name\" : \"box\" } ] }"
                          "\t]\n,\"inventory\" :[ ]\r\n}\n\n");
        // The lists called "units" and "more" sit deeper inside an element, and "meta" holds a
        // list at a level where it is no entity. Only brackets at the right depth may end an
        // element or a list.
        QTest::newRow("nested objects in elements")
            << QByteArray("{\"products\": [{\"id\": 6, \"extra\": {\"a\": [1, {\"b\": [[], {}]}], \"c\": \"}\"}, "
                          "\"name\": \"N\", \"sku\": \"n\", \"price\": 5, \"units\": [{\"id\": 7, \"unit_name\": \"u\", "
                          "\"more\": {\"x\": null}}]}], \"meta\": {\"page\": [1, 2, {\"q\": \"]\"}]}}");
        QTest::newRow("empty and null lists")
            << QByteArray("{\"categories\": [], \"products\": [], \"inventory\": null, \"reservations\":[ ]}");
        // Ids may be written with an exponent as long as they are whole: 1e1 is product 10 and
        // 110E-1 is product 11. The prices come out as 1250.00 and -0.50.
        QTest::newRow("numbers with exponents")
            << QByteArray("{\"products\": [{\"id\": 1e1, \"name\": \"E\", \"sku\": \"e\", \"price\": 1.25E+3}, "
                          "{\"id\": 110E-1, \"name\": \"F\", \"sku\": \"f\", \"price\": -0.5e-0}]}");
        QTest::newRow("an escape the parser lets through")
            << QByteArray("{\"products\": [{\"id\": 15, \"name\": \"a\\qb\", \"sku\": \"s\", \"price\": 1}]}");
        QTest::newRow("a key given twice in an element")
            << QByteArray("{\"products\": [{\"id\": 12, \"name\": \"first\", \"name\": \"second\", \"sku\": \"s\", \"price\": 1}]}");
        // The answer is an object, so one of the two lists has to give way. Which one is not
        // written here: rowsAsParsed takes it from the parser, and the pull has to agree.
        QTest::newRow("a list given twice")
            << QByteArray("{\"products\": [{\"id\": 13, \"name\": \"one\", \"sku\": \"o\", \"price\": 1}], "
                          "\"products\": [{\"id\": 14, \"name\": \"two\", \"sku\": \"t\", \"price\": 2}]}");
        // Here the order and completeness of the joined parts are what counts: 12000 products and
        // 12000 units have to come out as if read in one go.
        QTest::newRow("a long list over several threads") << longList(12000);
    }
    void answersWrittenAnyValidWayReadAsTheParserReadsThem()
    {
        QFETCH(QByteArray, body);
        QJsonParseError error;
        // Makes sure the data row is what it claims to be. With a body the parser refuses,
        // rowsAsParsed would give no rows, and the comparison would say nothing about valid
        // answers.
        QJsonDocument::fromJson(body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        f->server->on("GET", "/api/sync", StandInAnswer::raw(200, body, "application/json"));
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT id, name, sku, ifnull(description, 'NULL'), printf('%.2f', price) FROM products ORDER BY id; "
                          "SELECT '--'; SELECT id, product_id, unit_name FROM product_units ORDER BY id"),
                 rowsAsParsed(body));
    }

    // Reading and planning a large answer happen off the database's worker: a sale stored while
    // the answer is still being read is saved at once, and the pull's writes come after it.
    void aSaleIsSavedWhileTheAnswerIsBeingRead()
    {
        QSemaphore release;
        // If a check fails, the function returns early; the guard then lets the planning thread
        // out of the hook. On the normal path it is dismissed before the explicit release, so the
        // semaphore is released once.
        auto unblock = qScopeGuard([&] { release.release(); });
        bool held = false;
        auto pulling = pullHeldBeforeReading(release, &held);
        QVERIFY(held);

        // The planning thread is still blocked in the hook at this point. This insert finishing,
        // and the count of 1 order beside 0 products, shows that the reading does not occupy the
        // worker that serves the database.
        f->exec("INSERT INTO orders (branch_id, total_amount, status) VALUES (3, 5000, 'pending_sync')");
        QCOMPARE(f->shell("SELECT count(*) FROM orders; SELECT count(*) FROM products"), QStringLiteral("1\n0"));

        unblock.dismiss();
        release.release();
        const auto r = await(std::move(pulling));
        QVERIFY_OK(r);
        QCOMPARE(f->shell("SELECT count(*) FROM orders; SELECT name FROM products; SELECT product_id FROM product_units"),
                 QStringLiteral("1\nTea\n1"));
    }

    // The app closing while a pull reads its answer: the pull stops there and then, with nothing
    // written, rather than waiting for a turn of the event loop that may never come.
    void aPullReadingItsAnswerStopsWhenTheAppCloses()
    {
        QSemaphore release;
        auto unblock = qScopeGuard([&] { release.release(); });
        bool held = false;
        auto pulling = pullHeldBeforeReading(release, &held);
        QVERIFY(held);

        // The planning thread is let go before the container is torn down, so it is not left
        // blocked in the hook while the objects around it are destroyed.
        unblock.dismiss();
        release.release();
        f->container.reset();
        // Checked straight after the reset, with no turn of the event loop in between. A pull that
        // needed one more event to finish would still be pending here.
        QVERIFY(pulling.isReady());
        const auto r = await(std::move(pulling));
        QVERIFY(!r);
        QCOMPARE(r.error(), QStringLiteral("Cancelled"));
        QCOMPARE(f->shell("SELECT count(*) FROM products"), QStringLiteral("0"));
    }

    // The write is staged, compared and written in short jobs: a sale issued while a large pull is
    // being staged, or while it is being written, is saved before the pull ends; until the first
    // write the file holds the old rows; a product edited here between two writes keeps its edit
    // and its units and tiers, as one edited before the pull would.
    void aSaleIssuedDuringTheWriteIsSavedBeforeThePullEnds()
    {
        // Two of the thirty products are stored beforehand. Their names do not match LIKE 'P%', so
        // the count in the hook grows only through rows the pull has written.
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (1, 9, 'Old', 'S', 1, 0)");
        f->exec("INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (25, 9, 'Old25', 'S25', 1, 0)");
        QJsonArray products;
        for (int i = 1; i <= 30; ++i) {
            products.append(QJsonObject{{"id", i}, {"name", QStringLiteral("P%1").arg(i)},
                                        {"units", QJsonArray{QJsonObject{{"id", i * 10}, {"unit_name", "box"}}}},
                                        {"wholesale_prices", QJsonArray{QJsonObject{{"id", i}, {"min_quantity", 5}}}}});
        }
        answer(QJsonObject{{"products", products}});
        QStringList events;
        QStringList seenByAnotherReader;
        // The tasks are started inside the hook but awaited after the pull, so they are kept out
        // here; an optional lets them be empty until then and lets the test check that the hook
        // did start them.
        std::optional<QCoro::Task<>> sale;
        std::optional<QCoro::Task<>> saleWhileWriting;
        std::optional<QCoro::Task<Result<qint64>>> edit;
        repo().setStagingSlice(10);
        // Called after each job of ten rows, numbered from 0 through all phases: 0 to 14 staging,
        // 15 to 23 comparing, 24 to 38 writing. The captures are references to the locals above,
        // so the hook must be gone before they are.
        repo().setStagingHook([&](int slice) {
            seenByAnotherReader << f->shell("SELECT count(*) FROM products WHERE name LIKE 'P%'");
            if (slice == 0)
                sale.emplace(storeSale(f->db, &events));
            // After the first write (products 1 to 10).
            if (slice == 24) {
                saleWhileWriting.emplace(storeSale(f->db, &events));
                // Product 25 belongs to the third write job, slice 26 with products 21 to 30.
                // Issued after slice 24, the edit lands before its row is written, and since it
                // also sets is_synced to 0, that job has to notice the change and leave the row
                // alone.
                edit.emplace(f->db->execute(QStringLiteral("UPDATE products SET name = 'Edited', is_synced = 0 WHERE id = 25")));
            }
        });
        // Declared after the locals the hook refers to, and therefore run before they are
        // destroyed, also when a check returns early.
        auto unhook = qScopeGuard([&] {
            repo().setStagingHook({});
            repo().setStagingSlice(10000);
        });
        const auto r = await(pullNoted(&repo(), f->clock->now().addSecs(-86400), &events));
        QVERIFY_OK(r);
        QVERIFY(sale && saleWhileWriting && edit);
        await(std::move(*sale));
        await(std::move(*saleWhileWriting));
        QVERIFY_OK(await(std::move(*edit)));
        QCOMPARE(events, (QStringList{"sale", "sale", "pull"}));
        // 30 products, 30 unit lists, 30 units, 30 tier lists, 30 tiers: 15 slices; then 30
        // products, 30 units and 30 tiers compared with the stored rows: 9 more; then written:
        // 30 products, 30 unit lists, 30 units, 30 tier lists, 30 tiers: 15 more.
        QCOMPARE(seenByAnotherReader.size(), 39);
        // Slice 23 is the last comparison, so up to there another reader sees none of the new
        // names. Slice 24 is the first write, and its ten products are visible at once, since each
        // job is committed by itself.
        QCOMPARE(seenByAnotherReader.at(23), QStringLiteral("0"));
        QCOMPARE(seenByAnotherReader.at(24), QStringLiteral("10"));
        // Thirty products remain, but 29 units and 29 tiers: product 25 kept its edit and, having
        // had no units or tiers before, is not given the server's.
        QCOMPARE(f->shell("SELECT count(*) FROM orders; SELECT count(*) FROM products; SELECT count(*) FROM product_units; "
                          "SELECT count(*) FROM wholesale_prices; SELECT name FROM products WHERE id = 1; "
                          "SELECT name, is_synced FROM products WHERE id = 25; "
                          "SELECT count(*) FROM product_units WHERE product_id = 25"),
                 QStringLiteral("2\n30\n29\n29\nP1\nEdited|0\n0"));
        // Temporary tables are seen only by the connection that made them, so this goes through db
        // and not the shell. A count of 0 means that the staging was dropped at the end.
        const auto temp = await(f->db->select(QStringLiteral("SELECT count(*) FROM sqlite_temp_master")));
        QVERIFY_OK(temp);
        QCOMPARE(temp->first().value(0).toInt(), 0);
    }

    // What the answer's elements do one after the other is what the staged write leaves.
    void theStagedWriteLeavesWhatTheElementsDoInTurn_data()
    {
        // Rows to store first, the answer, a query and its expected output. The query picks the
        // columns that tell a row updated in place from one deleted and inserted again, such as a
        // created_at of 7 that survives or not.
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a product listed twice keeps its second list")
            << QStringList{} << QByteArray(R"({"products": [{"id": 1, "units": [{"id": 10}, {"id": 11}]},
                                                            {"id": 1, "units": [{"id": 12}]}]})")
            << "SELECT id, product_id FROM product_units" << "12|1";
        // Product 2 takes over unit 10, then product 1 lists no units. Removing the units of
        // product 1 must not touch unit 10, which by then belongs to product 2. The created_at of
        // 7 shows that the row was moved and not made anew.
        QTest::newRow("a unit moved to another product stays with it")
            << QStringList{"INSERT INTO product_units (id, product_id, unit_name, conversion_factor, created_at) "
                           "VALUES (10, 1, 'old', 1, 7)"}
            << QByteArray(R"({"products": [{"id": 2, "units": [{"id": 10, "unit_name": "moved"}]},
                                           {"id": 1, "units": []}]})")
            << "SELECT id, product_id, unit_name, created_at FROM product_units" << "10|2|moved|7";
        QTest::newRow("a unit of a listed product starts afresh")
            << QStringList{"INSERT INTO product_units (id, product_id, unit_name, conversion_factor, created_at) "
                           "VALUES (10, 1, 'old', 1, 7)"}
            << QByteArray(R"({"products": [{"id": 1, "units": [{"id": 10, "unit_name": "new"}]}]})")
            << "SELECT id, product_id, unit_name, created_at > 7 FROM product_units" << "10|1|new|1";
        // Unit 10 equals the stored row in the compared columns and keeps its created_at of 7,
        // shown as 0. Unit 11 differs just in updated_at, which is stored as 8 and missing from
        // the answer; that is enough for it to be replaced, so it gets a new created_at and loses
        // the 8.
        QTest::newRow("a unit the list repeats exactly keeps its row")
            << QStringList{"INSERT INTO product_units (id, product_id, unit_name, conversion_factor, barcode, created_at) "
                           "VALUES (10, 1, 'box', 12, '899', 7)",
                           "INSERT INTO product_units (id, product_id, unit_name, conversion_factor, created_at, updated_at) "
                           "VALUES (11, 1, 'pack', 6, 7, 8)"}
            << QByteArray(R"({"products": [{"id": 1, "units": [{"id": 10, "unit_name": "box", "conversion_factor": 12,
                                                                 "barcode": "899"},
                                                                {"id": 11, "unit_name": "pack", "conversion_factor": 6}]}]})")
            << "SELECT id, created_at > 7, ifnull(updated_at, '-') FROM product_units ORDER BY id" << "10|0|-\n11|1|-";
        QTest::newRow("units and tiers of a product deleted later in the answer go")
            << QStringList{"INSERT INTO wholesale_prices (id, product_id, min_quantity, price) VALUES (5, 1, 1, 1)"}
            << QByteArray(R"({"products": [{"id": 1, "units": [{"id": 10}], "wholesale_prices": [{"id": 6}]},
                                           {"id": 1, "deleted_at": "2025-01-01T00:00:00Z"}]})")
            << "SELECT (SELECT count(*) FROM products) || (SELECT count(*) FROM product_units) || "
               "(SELECT count(*) FROM wholesale_prices)" << "000";
        QTest::newRow("a category deleted and listed again starts afresh")
            << QStringList{"INSERT INTO categories (id, store_id, name, description, parent_id) VALUES (5, 1, 'Old', 'd', 3)"}
            << QByteArray(R"({"categories": [{"id": 5, "deleted_at": 1}, {"id": 5, "name": "New"}]})")
            << "SELECT id, name, ifnull(description, '-'), ifnull(parent_id, '-') FROM categories" << "5|New|-|-";
        // The element's own values equal the stored ones, so a comparison limited to the columns
        // it carries would find nothing to write. The deletion before it must still count:
        // description and parent_id have to be emptied.
        QTest::newRow("a category deleted and listed again unchanged still starts afresh")
            << QStringList{"INSERT INTO categories (id, store_id, name, description, parent_id) VALUES (5, 1, 'Old', 'd', 3)"}
            << QByteArray(R"({"categories": [{"id": 5, "deleted_at": 1}, {"id": 5, "store_id": 1, "name": "Old"}]})")
            << "SELECT id, name, ifnull(description, '-'), ifnull(parent_id, '-') FROM categories" << "5|Old|-|-";
        // The second element has no parent_id, so the 3 written by the first remains. Staging may
        // merge elements of one id, but must keep track of which columns were given.
        QTest::newRow("later elements write only what they carry")
            << QStringList{"INSERT INTO categories (id, store_id, name, parent_id) VALUES (6, 1, 'Old', 2)"}
            << QByteArray(R"({"categories": [{"id": 6, "name": "A", "parent_id": 3}, {"id": 6, "name": "B"}]})")
            << "SELECT id, name, parent_id FROM categories" << "6|B|3";
        // Contrast with a plain update, which leaves is_weighable alone: after a deletion the row
        // is new, so the stored 1 gives way to the column's default of 0.
        QTest::newRow("a product listed after its deletion is stored")
            << QStringList{"INSERT INTO products (id, store_id, name, sku, price, category_id, is_weighable) "
                           "VALUES (1, 9, 'Old', 'S', 1, 0, 1)"}
            << QByteArray(R"({"products": [{"id": 1, "deleted_at": 1}, {"id": 1, "name": "Back"}]})")
            << "SELECT name, is_weighable FROM products" << "Back|0";
    }
    void theStagedWriteLeavesWhatTheElementsDoInTurn()
    {
        QFETCH(QStringList, stored);
        QFETCH(QByteArray, body);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        // Stored in the order given, before the pull; an empty list leaves the tables as the
        // fixture made them.
        for (const QString& sql : stored)
            f->exec(sql);
        answer(QJsonDocument::fromJson(body).object());
        QVERIFY_OK(pull());
        QCOMPARE(f->shell(query), expected);
    }

    // A write that fails part-way says why, keeps a sale stored meanwhile and drops its staging;
    // what it wrote before the failure is the server's own rows, and the next pull writes them all.
    void aFailingStatementEndsThePullAndTheNextWritesItAll()
    {
        f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 9, 'Old')");
        // The trigger makes the insert into serial_batch_tracking fail. The category and the
        // product come in other tables, which the trigger does not touch, so the failure arises
        // inside the pull's own write and not in reading the answer.
        f->exec("CREATE TRIGGER refuse BEFORE INSERT ON serial_batch_tracking BEGIN SELECT RAISE(ABORT, 'refused'); END");
        answer(parse(R"({"categories": [{"id": 1, "name": "A"}], "products": [{"id": 2, "name": "B"}],
                         "serial_batch_trackings": [{"id": 3, "product_id": 2, "branch_id": 1}]})"));
        QStringList events;
        std::optional<QCoro::Task<>> sale;
        // One row to a job, which gives the sale issued after the first job the most places to get
        // in before the failing one.
        repo().setStagingSlice(1);
        repo().setStagingHook([&](int slice) {
            if (slice == 0)
                sale.emplace(storeSale(f->db, &events));
        });
        auto unhook = qScopeGuard([&] {
            repo().setStagingHook({});
            repo().setStagingSlice(10000);
        });
        const auto r = await(pullNoted(&repo(), f->clock->now().addSecs(-86400), &events));
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QStringLiteral("refused")), qPrintable(r.error()));
        QVERIFY(sale);
        await(std::move(*sale));
        QCOMPARE(events, (QStringList{"sale", "pull"}));
        QCOMPARE(f->shell("SELECT count(*) FROM serial_batch_tracking; SELECT count(*) FROM orders"), QStringLiteral("0\n1"));
        // The staging has to go after a failure too. Left behind on the connection, it would still
        // be there when the next pull starts.
        const auto temp = await(f->db->select(QStringLiteral("SELECT count(*) FROM sqlite_temp_master")));
        QVERIFY_OK(temp);
        QCOMPARE(temp->first().value(0).toInt(), 0);

        f->exec("DROP TRIGGER refuse");
        // The same answer is pulled again once the trigger is gone. Category 1 goes from Old to A
        // and the tracked row appears, so rows that the failed pull may have written already do
        // not stand in the way.
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT name FROM categories; SELECT name FROM products; SELECT product_id FROM serial_batch_tracking"),
                 QStringLiteral("A\nB\n2"));
    }

    void aFirstPullOfManyProductsFillsTheSearchIndexAndKeepsItsTriggers()
    {
        // Three triggers keep products_search in step with products. The pull may take them away
        // while it fills a large index, so their count is checked after each pull of 1500.
        const QString triggers = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'products_search_%'");
        QJsonArray products;
        for (int i = 1; i <= 1500; ++i)
            products.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Produk %1").arg(i)}, {"sku", QStringLiteral("P-%1").arg(i)}});
        // A pull that fails after its products are written still leaves the index whole and its
        // triggers in place.
        f->exec("CREATE TRIGGER refuse BEFORE INSERT ON serial_batch_tracking BEGIN SELECT RAISE(ABORT, 'refused'); END");
        answer(QJsonObject{{"products", products},
                           {"serial_batch_trackings", QJsonArray{QJsonObject{{"id", 3}, {"product_id", 2}, {"branch_id", 1}}}}});
        QVERIFY(!pull());
        QCOMPARE(f->shell(triggers), QStringLiteral("3"));
        QCOMPARE(f->shell("SELECT count(*) FROM products"), QStringLiteral("1500"));
        QCOMPARE(f->shell("SELECT count(*) FROM products_search WHERE products_search MATCH '\"produk\"'"), QStringLiteral("1500"));
        // Empties the table by plain SQL, outside the pull. That the index follows to 0 shows that
        // the triggers work, not merely that they exist, and it leaves an empty table for the
        // second large pull.
        f->exec("DELETE FROM products");
        QCOMPARE(f->shell("SELECT count(*) FROM products_search WHERE products_search MATCH '\"produk\"'"), QStringLiteral("0"));

        f->exec("DROP TRIGGER refuse");
        answer(QJsonObject{{"products", products}});
        QVERIFY_OK(pull());
        QCOMPARE(f->shell(triggers), QStringLiteral("3"));
        // One exact phrase near the end of the list: it has to lead to rowid 1499, which shows
        // that the entries are tied to the right products and not just that their number fits.
        QCOMPARE(f->shell("SELECT group_concat(rowid) FROM products_search WHERE products_search MATCH '\"produk 1499\"'"),
                 QStringLiteral("1499"));
        QCOMPARE(f->shell("SELECT count(*) FROM products_search WHERE products_search MATCH '\"produk\"'"), QStringLiteral("1500"));
        // A later, small pull goes through the triggers.
        answer(parse(R"({"products": [{"id": 7, "name": "Kopi Tubruk", "sku": "P-7"}]})"));
        QVERIFY_OK(pull());
        QCOMPARE(f->shell("SELECT group_concat(rowid) FROM products_search WHERE products_search MATCH 'tubruk'"), QStringLiteral("7"));
        // The old words must no longer lead to product 7. An index that added the new text without
        // removing the old one would find it by both names.
        QCOMPARE(f->shell("SELECT count(*) FROM products_search WHERE products_search MATCH '\"produk 7\"' AND rowid = 7"), QStringLiteral("0"));
    }

    // After a large first pull the index is filled in jobs between which a sale and edits of
    // products write: filled rows edited, unfilled ones edited, ids moved across the jobs' mark
    // both ways, rows added and deleted on both sides. The index then holds what a rebuild from
    // the products gives. Meanwhile the file has no lasting triggers, so a till stopped then
    // fills the index again when it opens.
    void writesBetweenTheIndexJobsEndUpInTheIndex()
    {
        QJsonArray products;
        for (int i = 1; i <= 1500; ++i)
            products.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Produk %1").arg(i)}, {"sku", QStringLiteral("P-%1").arg(i)}});
        answer(QJsonObject{{"products", products}});
        QStringList events;
        std::optional<QCoro::Task<>> sale;
        std::vector<QCoro::Task<Result<qint64>>> edits;
        QStringList triggersMeanwhile;
        QList<int> chunks;
        repo().setStagingSlice(500);
        // The hook runs between the indexing jobs. It notes the job's number and the count of
        // lasting triggers at every call, but issues its writes only after job 0, when products 1
        // to 125 are in the index and the rest are not.
        repo().setIndexingHook([&](int chunk) {
            chunks << chunk;
            triggersMeanwhile << f->shell("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'");
            if (chunk != 0)
                return;
            sale.emplace(storeSale(f->db, &events));
            // With the mark at 125, product 7 is edited on the filled side and 1200 on the other;
            // 8 moves up to 1600 and 1300 down to -3; -5 and 2000 are added, one on each side; 3
            // and 1400 are deleted likewise. The statements are queued here and awaited after the
            // pull, as the hook itself cannot wait.
            for (const char* sql : {"UPDATE products SET name = 'Kopi Tubruk' WHERE id = 7",
                                    "UPDATE products SET name = 'Teh Tarik' WHERE id = 1200",
                                    "UPDATE products SET id = 1600, name = 'Es Jeruk' WHERE id = 8",
                                    "UPDATE products SET id = -3 WHERE id = 1300",
                                    "INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (-5, 9, 'Roti Bakar', 'RB', 1, 0)",
                                    "INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (2000, 9, 'Susu Segar', 'SS', 1, 0)",
                                    "DELETE FROM products WHERE id IN (3, 1400)"})
                edits.push_back(f->db->execute(QString::fromLatin1(sql)));
        });
        auto unhook = qScopeGuard([&] {
            repo().setIndexingHook({});
            repo().setStagingSlice(10000);
        });
        QVERIFY_OK(await(pullNoted(&repo(), f->clock->now().addSecs(-86400), &events)));
        QVERIFY(sale);
        await(std::move(*sale));
        for (auto& edit : edits)
            QVERIFY_OK(await(std::move(edit)));
        QCOMPARE(events, (QStringList{"sale", "pull"}));
        // Jobs of 125 products: 1..125 | 126..250 | ... | the last ones (up to 2000) and the
        // triggers back.
        QCOMPARE(chunks, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        // Eleven calls, none of which saw a trigger in the file. Once the pull has ended, six are
        // there again, those of the other tables included.
        QCOMPARE(triggersMeanwhile, QStringList(11, QStringLiteral("0")));
        QCOMPARE(f->shell("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), QStringLiteral("6"));
        const auto temp = await(f->db->select(QStringLiteral("SELECT count(*) FROM sqlite_temp_master")));
        QVERIFY_OK(temp);
        QCOMPARE(temp->first().value(0).toInt(), 0);

        // The integrity check makes the statement fail if the index does not fit its content. The
        // next query gives the hits for "produk", the rowids of the changed products and the
        // number of old entries left behind. The last two show the stored search texts, with line
        // breaks turned into slashes, and count those equal to a text worked out from the product.
        const QString found = QStringLiteral(
            "INSERT INTO products_search (products_search) VALUES ('integrity-check'); "
            "SELECT (SELECT count(*) FROM products_search WHERE products_search MATCH '\"produk\"') || ' ' || "
            "(SELECT group_concat(rowid) FROM products_search WHERE products_search MATCH "
            "'tubruk OR tarik OR jeruk OR roti OR susu OR \"produk 1300\" OR \"produk 1400\" OR \"produk 1499\"') || ' ' || "
            "(SELECT count(*) FROM products_search WHERE products_search MATCH '\"produk\"' AND rowid IN (3, 7, 8, 1200, 1300, 1400)); "
            "SELECT count(*), group_concat(replace(text, char(10), '/')) FROM (SELECT text FROM products_text WHERE id IN (-5, -3, 7, 1200, 1600, 2000) ORDER BY id); "
            "SELECT count(*) FROM products_text t JOIN products p USING (id) WHERE t.text = lower(p.name) || char(10) || "
            "lower(p.sku) || char(10) || lower(coalesce(p.description, ''));");
        const QString filled = f->shell(found);
        // Of 1500 products named "Produk", 7, 8 and 1200 were renamed and 3 and 1400 deleted,
        // which leaves 1495; product -3 still has its old name and counts. Two added and two
        // deleted keep the total at 1500.
        QCOMPARE(filled, QStringLiteral("1495 -5,-3,7,1200,1499,1600,2000 0\n"
                                        "6|roti bakar/rb/,produk 1300/p-1300/,kopi tubruk/p-7/,teh tarik/p-1200/,"
                                        "es jeruk/p-8/,susu segar/ss/\n1500"));
        QCOMPARE(f->shell("SELECT count(*) FROM products; SELECT count(*) FROM products_text"), QStringLiteral("1500\n1500"));
        // What a rebuild from the products gives.
        f->shell("INSERT INTO products_search (products_search) VALUES ('rebuild')");
        QCOMPARE(f->shell(found), filled);
    }

    // Each index job reads its own products only: the last job of a first pull costs what the
    // second does, not the whole table again. Counted in the connection's own VM steps.
    void anIndexJobReadsOnlyItsOwnProducts()
    {
        // sqlite_stmt lists the prepared statements of a connection with the steps they have run
        // so far. The first condition picks the statements that read products, the second leaves
        // out this query, whose own text contains the same words.
        const QString steps = QStringLiteral("SELECT coalesce(sum(nstep), 0) FROM sqlite_stmt "
                                             "WHERE sql LIKE '%FROM \"products\" WHERE%' AND sql NOT LIKE '%sqlite_stmt%'");
        // The table exists only in SQLite builds with that option, so the failing select skips the
        // test instead of failing it.
        if (!await(f->db->select(steps)))
            QSKIP("This SQLite has no sqlite_stmt table");
        QJsonArray products;
        for (int i = 1; i <= 1500; ++i)
            products.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Produk %1").arg(i)}, {"sku", QStringLiteral("P-%1").arg(i)}});
        answer(QJsonObject{{"products", products}});
        std::vector<QCoro::Task<Result<QList<database::QueryRow>>>> counts;
        repo().setStagingSlice(500);
        // The readings are running totals, so a job's cost is the difference between two
        // neighbours. They go through db because the table covers only the connection that asks.
        repo().setIndexingHook([&](int) { counts.push_back(f->db->select(steps)); });
        auto unhook = qScopeGuard([&] {
            repo().setIndexingHook({});
            repo().setStagingSlice(10000);
        });
        QVERIFY_OK(pull());
        QList<qint64> after;
        for (auto& count : counts) {
            const auto rows = await(std::move(count));
            QVERIFY_OK(rows);
            after << rows->first().value(0).toInt();
        }
        // Jobs of 125 products; the steps of the second job and of the last one counted.
        QCOMPARE(after.size(), 11);
        // The second job serves as the yardstick. A job that walked the table from its start would
        // need more steps the further it got, while one that begins at its own first product stays
        // near the same figure; half as much again is allowed for, so 1000 steps would permit up
        // to 1499.
        const qint64 second = after.at(1) - after.at(0);
        const qint64 last = after.at(10) - after.at(9);
        QVERIFY2(second > 0 && last < second * 3 / 2, qPrintable(QStringLiteral("%1 then %2 steps").arg(second).arg(last)));
    }

    // A back office (or a proxy before it) whose answer never ends fails the pull once the answer
    // passes the pull's bound, with a text that says so; its memory is given back, and the next
    // pull runs as usual.
    void anAnswerThatNeverEndsFailsThePull()
    {
        StandInAnswer flood{200};
        flood.endlessBody = R"({"id": 1, "name": "Kopi susu", "sku": "KS-1", "price": 15000, "units": []},)";
        f->server->on("GET", "/api/sync", flood);
        QElapsedTimer elapsed;
        elapsed.start();
        // The peak is reset first, so that the growth measured is that of this pull and not of
        // whatever ran earlier in the process.
        resetPeakResidentMemory();
        const qint64 before = peakResidentMemory();
        LongestTurn turns;
        const auto r = pull();
        const qint64 growth = peakResidentMemory() - before;
        qInfo("endless pull: ended after %lld ms, peak memory grew %lld MB, longest turn %lld ms", elapsed.elapsed(),
              growth >> 20, turns.ms());
        QVERIFY(!r);
        // The expected text is taken from the same function that words the error, so the test
        // checks the kind of failure and does not break when the wording changes.
        HttpError tooLarge;
        tooLarge.kind = HttpError::Kind::AnswerTooLarge;
        QCOMPARE(r.error(), http_error_text::reason(tooLarge));
        // The allowance is tied to the client's bound for bulk answers, so it moves along when
        // that bound is changed. The time and the longest turn are printed above for information
        // and are not checked.
        QVERIFY2(growth < 3 * HttpClient::kBulkAnswerBytes + freedMemoryHeldBack(), qPrintable(QString::number(growth)));

        answer(parse(R"({"products": [{"id": 1, "name": "Kopi susu"}]})"));
        QVERIFY(pull());
        QCOMPARE(f->shell("SELECT name FROM products"), QStringLiteral("Kopi susu"));
    }

    // A large error page is decoded on a worker, not on the UI thread: with every worker busy the
    // pull waits for it; then it fails with the page's own words.
    void aLargeErrorPageIsDecodedOffTheUiThread()
    {
        // The page is half a megabyte of filler next to a short "error" text: large enough to be
        // handed to a worker, and with a text that can be found only by decoding it.
        f->server->on("GET", "/api/sync",
                      StandInAnswer{502, QJsonObject{{"error", "Gateway down"}, {"page", QString(512 * 1024, 'x')}}});
        // Takes up the pool's workers before the pull starts. If one were left free, the page
        // could be decoded at once and the check below would fail for the wrong reason.
        PoolHeld pool;
        QVERIFY(pool.held());
        auto pulling = repo().pullData(f->clock->now().addSecs(-86400));
        // The reply exists from the call on; it goes once its answer is in.
        const auto wires = f->container->read(dioProvider)->findChildren<QNetworkReply*>();
        QCOMPARE(wires.size(), 1);
        // The spy has to be attached before the event loop runs again, or the reply could finish
        // unseen; its count can still be read once the reply is gone.
        QSignalSpy finished(wires.first(), &QNetworkReply::finished);
        QTRY_COMPARE(finished.count(), 1);
        // The answer is in by now. A few turns of the event loop give a pull that decodes on this
        // thread the chance to finish; that it is still pending shows that it waits for a worker.
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(!pulling.isReady());
        pool.release();
        const auto r = await(std::move(pulling));
        QVERIFY(!r);
        QCOMPARE(r.error(), QStringLiteral("Gateway down"));
    }

    void aFailedRequestOrAnswerThatIsNoObjectIsAnError_data()
    {
        QTest::addColumn<StandInAnswer>("reply");
        // One failure by status and one by content: the list comes with status 200 and is valid
        // JSON, so what fails it is that the answer is no object.
        QTest::newRow("500") << StandInAnswer::error(500, QStringLiteral("down"));
        QTest::newRow("list") << StandInAnswer{200, QJsonArray{1, 2}};
    }
    void aFailedRequestOrAnswerThatIsNoObjectIsAnError()
    {
        QFETCH(StandInAnswer, reply);
        f->server->on("GET", "/api/sync", reply);
        const auto r = pull();
        QVERIFY(!r);
        // The exact words are checked elsewhere for unreadable bodies; here it is enough that the
        // failure does not reach the caller without a text.
        QVERIFY(!r.error().isEmpty());
    }
};

// Runs the slots under a QCoreApplication, which gives the event loop that network replies and
// awaited tasks need without requiring a display. The class is declared in a .cpp file, so its moc
// output has to be included after it.
QTEST_GUILESS_MAIN(TestSyncPull)
#include "tst_sync_pull.moc"
