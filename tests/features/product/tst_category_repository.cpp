// Categories: server first with a local fallback, refusals reported, offline categories uploaded
// before the products that use them.

#include <QSignalSpy>
#include <QtTest>

#include "catalogue_fixture.h"

using product::Category;

namespace {

// Sorting makes the comparison independent of the order the repository returns. Duplicates are
// kept, so a category listed twice still makes a comparison fail.
QStringList namesOf(const QList<Category>& categories)
{
    QStringList names;
    for (const auto& c : categories)
        names << c.name();
    names.sort();
    return names;
}

} // namespace

// Each test sets up rows with SQL and scripts the server's answers per route, then checks up to
// three things: the value the repository returns, the rows left in the database, and the requests
// the server recorded. Text from shell() has one line per row with columns joined by "|", and a
// NULL shows as nothing between two bars.
class TestCategoryRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<CatalogueFixture> f;

private Q_SLOTS:
    // Qt Test runs this before each data row as well as before each plain test, so no rows, routes
    // or recorded requests carry over from one case to the next.
    void init()
    {
        f = std::make_unique<CatalogueFixture>();
        QVERIFY(f->start());
    }
    // Runs even when a check has failed and returned early from the test, so the tests need no
    // clean-up of their own.
    void cleanup()
    {
        f->stop();
        f.reset();
    }

    void listFromTheServerIsMirroredLocally()
    {
        // Row 1 is also in the server's answer and row 9 is not. Neither sets updated_at, so its
        // being filled afterwards tells a mirrored row from an untouched one: row 1 ends with 1 in
        // the last column below, row 9 with 0.
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, created_at) VALUES (1, 1, 'Lama', 1000), (9, 1, 'Hanya lokal', 1000)"));
        f->server->on("GET", "/api/categories", StandInAnswer{200, jsonOf(R"([)"
            R"({"id":1,"store_id":1,"branch_id":null,"name":"Makanan","description":null,"parent":{"id":7,"name":"Induk"}},)"
            R"({"id":2,"store_id":1,"branch_id":5,"name":"Minuman","description":"Dingin","branch":{"id":5,"name":"Tenant A"}}])")});
        const auto list = await(f->categories().getCategories(5));
        QVERIFY_OK(list);
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(0).parent()->name(), QStringLiteral("Induk"));
        QCOMPARE(list->at(1).branch()->name(), QStringLiteral("Tenant A"));
        // The branch filter has to reach the server as a query parameter; the scripted answer
        // would be the same without it, so only the recorded request can show it.
        QCOMPARE(f->server->requests().first().queryValue("branch_id"), QStringLiteral("5"));
        // Server rows mirrored (creation time kept), rows the answer lacks left in place.
        QCOMPARE(f->shell("SELECT id, name, branch_id, is_synced, updated_at IS NOT NULL FROM categories ORDER BY id"),
                 "1|Makanan||1|1\n2|Minuman|5|1|1\n9|Hanya lokal||1|0");
        // The answer carries no creation time, so 1000 can only survive if mirroring updates the
        // existing row's fields and leaves this one alone.
        QCOMPARE(f->shell("SELECT created_at FROM categories WHERE id = 1"), "1000");
    }

    void unusableAnswersFallBackToTheLocalTable_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        // The status is 200 and the object even holds an empty list, but it must not be read as
        // "no categories": that would return an empty result instead of the local row.
        QTest::newRow("an object instead of a list") << StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}};
        QTest::newRow("server error") << StandInAnswer::error(500, "boom");
    }
    void unusableAnswersFallBackToTheLocalTable()
    {
        QFETCH(StandInAnswer, answer);
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (1, 1, 'Makanan')"));
        f->server->on("GET", "/api/categories", answer);
        const auto list = await(f->categories().getCategories());
        QVERIFY_OK(list);
        QCOMPARE(namesOf(*list), QStringList{"Makanan"});
        // Falling back only reads: the unusable answer neither removes the local row nor adds one.
        QCOMPARE(f->shell("SELECT count(*) FROM categories"), "1");
    }

    // A category that does not read is named and the others are listed; its local row stays, so
    // offline it is there as it was.
    void unreadableCategoryIsNamedAndKeptLocally()
    {
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, is_synced) VALUES (1, 1, 'Makanan', 1), (3, 1, 'Minuman', 1)"));
        // The second entry is the one that cannot be read: its children hold a bare number. The
        // first is well formed and must still be listed.
        f->server->on("GET", "/api/categories",
                      StandInAnswer{200, jsonOf(R"([{"id":1,"store_id":1,"name":"Makanan"},{"id":3,"name":"Minuman","children":[1]}])")});
        const auto list = await(f->categories().getCategories());
        QVERIFY_OK(list);
        QCOMPARE(namesOf(*list), QStringList{"Makanan"});
        QCOMPARE(list->unreadable.size(), 1);
        // Positions count from zero, so the second entry is "item 1". The message also gives the
        // id and name, and says which field was at fault.
        QVERIFY2(list->unreadable.first().startsWith("item 1 (id 3, Minuman)") && list->unreadable.first().contains("children"),
                 qPrintable(list->unreadable.first()));
        f->useServer(false);
        const auto offline = await(f->categories().getCategories());
        QVERIFY_OK(offline);
        // The extra parentheses are needed because the macro would otherwise take the comma inside
        // the braces as separating its own arguments.
        QCOMPARE(namesOf(*offline), (QStringList{"Makanan", "Minuman"}));
    }

    void offlineListOfABranchJoinsItsBranch()
    {
        QVERIFY(f->exec("INSERT INTO branches (id, store_id, name, address, phone, tax_ppn) VALUES (5, 1, 'Tenant A', 'Jl. 1', '021', 11)"));
        // One row for each case of the filter on branch 5: no branch (listed for every branch),
        // branch 5 itself (listed), and branch 6 (left out).
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, branch_id, name) VALUES (1, 1, NULL, 'Semua'), (2, 1, 5, 'Tenant'), (3, 1, 6, 'Lain')"));
        f->useServer(false);
        const auto list = await(f->categories().getCategories(5));
        QVERIFY_OK(list);
        QCOMPARE(namesOf(*list), (QStringList{"Semua", "Tenant"}));
        for (const auto& c : *list) {
            QVERIFY(!c.parentId() && !c.parent());
            if (c.name() == "Tenant") {
                QVERIFY(c.branch());
                QCOMPARE(c.branch()->phone(), std::optional<QString>("021"));
                QCOMPARE(c.branch()->taxPpn(), 0.0);  // only id, store, name, address and phone come from the row
                // Nothing in the inserted row supplies this, so 2000 is what a branch holds when
                // the field is not set. The tax rate above likewise reads 0 although the row
                // stores 11.
                QCOMPARE(c.branch()->mapAreaSize(), 2000.0);
            } else {
                QVERIFY(!c.branch());
            }
        }
    }

    void createOfflineIsLocalAndNotInLaterServerLists()
    {
        f->useServer(false);
        const auto created = await(f->categories().createCategory("Snack", "Ringan", 5, 1));
        QVERIFY_OK(created);
        // An offline category gets the negated clock time in milliseconds as its id; being
        // negative, it stays apart from the positive ids the server gives out. The comparison can
        // read the clock after the call because the fixture's clock moves only when a test
        // advances it.
        QCOMPARE(created->id(), -f->clock->now().toMSecsSinceEpoch());
        QCOMPARE(created->storeId(), 0);
        QCOMPARE(created->parentId(), std::optional<qint64>(1));
        // Two in the same millisecond do not overwrite each other.
        const auto second = await(f->categories().createCategory("Kue", std::nullopt));
        QVERIFY_OK(second);
        // The clock has not moved, so the time alone would give both the same id. The second must
        // differ and still be negative, since the sign marks it as local.
        QVERIFY(second->id() < 0 && second->id() != created->id());
        // Ordering by name gives a fixed order whichever id the second one received. Both rows
        // have is_synced 0, which is what the later upload looks for.
        QCOMPARE(f->shell("SELECT name, store_id, branch_id, is_synced FROM categories ORDER BY name"),
                 "Kue|0||0\nSnack|0|5|0");

        f->useServer(true);
        f->server->on("GET", "/api/categories", StandInAnswer{200, jsonOf(R"([{"id":1,"store_id":1,"name":"Makanan"}])")});
        const auto list = await(f->categories().getCategories());
        QVERIFY_OK(list);
        // With a usable answer the result is the server's list alone: Snack and Kue, still waiting
        // here, are not mixed into it.
        QCOMPARE(namesOf(*list), QStringList{"Makanan"});
    }

    void refusalsAreReported_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("create") << "create";
        QTest::newRow("update") << "update";
        QTest::newRow("delete") << "delete";
    }
    void refusalsAreReported()
    {
        QFETCH(QString, operation);
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name) VALUES (4, 1, 'Minuman')"));
        // A refusal is an answer, unlike a server that cannot be reached, so the operation must
        // fail rather than be stored locally for a later upload.
        const StandInAnswer refusal = StandInAnswer::error(422, "Category name already exists");
        f->server->on("POST", "/api/categories", refusal);
        f->server->on("PUT", "/api/categories/{id}", refusal);
        // All three routes are set for each data row; the operation under test calls only its own.
        f->server->on("DELETE", "/api/categories/{id}", refusal);
        QString error;
        if (operation == "create") {
            const auto r = await(f->categories().createCategory("Minuman", std::nullopt));
            QVERIFY(!r);
            error = r.error();
        } else if (operation == "update") {
            const auto r = await(f->categories().updateCategory(4, "Makanan", std::nullopt));
            QVERIFY(!r);
            error = r.error();
        } else {
            const auto r = await(f->categories().deleteCategory(4));
            QVERIFY(!r);
            error = r.error();
        }
        // Only the end is compared because the text in front of the colon may differ by operation,
        // while the server's own words must reach the caller unchanged.
        QVERIFY2(error.endsWith(": Category name already exists"), qPrintable(error));
        // One check covers all three cases: a refused create adds no row, a refused update leaves
        // the name, and a refused delete leaves the row. With is_synced still 1, nothing is queued
        // for upload either.
        QCOMPARE(f->shell("SELECT id, name, is_synced FROM categories"), "4|Minuman|1");
    }

    void offlineUpdateAndDelete()
    {
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, created_at) VALUES (4, 1, 'Minuman', 1000)"));
        f->useServer(false);
        // Updating an id that has no local row succeeds offline but must not create a row, hence
        // the count of 1 below.
        const auto missing = await(f->categories().updateCategory(77, "X", std::nullopt));
        QVERIFY_OK(missing);
        QCOMPARE(f->shell("SELECT count(*) FROM categories"), "1");

        const auto updated = await(f->categories().updateCategory(4, "Minuman Dingin", "Es", 5, 9));
        QVERIFY_OK(updated);
        // The returned object has store 0, yet the stored row keeps store 1, as the next check
        // shows. Do not write the returned store id back over the row.
        QCOMPARE(updated->storeId(), 0);
        QCOMPARE(f->shell("SELECT id, store_id, name, description, branch_id, is_synced, created_at FROM categories"),
                 "4|1|Minuman Dingin|Es|5|0|1000");

        // A delete the server did not confirm fails and keeps the row: removed only here, the
        // category would be listed again by the next server list. One the server no longer
        // holds goes.
        const auto offline = await(f->categories().deleteCategory(4));
        QVERIFY(!offline);
        QVERIFY(offline.error().startsWith(QStringLiteral("Delete failed: ")));
        f->useServer(true);
        // Both statuses leave it open whether the server deleted the category, so each attempt
        // must fail and keep the row for the next one.
        for (const int status : {500, 504}) {
            f->server->on("DELETE", "/api/categories/{id}", StandInAnswer::error(status, "boom"));
            QVERIFY(!await(f->categories().deleteCategory(4)));
            QCOMPARE(f->shell("SELECT count(*) FROM categories"), "1");
        }
        f->server->on("DELETE", "/api/categories/{id}", StandInAnswer::error(404, "Category not found"));
        // A 404 counts as success: the category is already gone from the server, which is what the
        // delete was meant to achieve.
        const auto removed = await(f->categories().deleteCategory(4));
        QVERIFY_OK(removed);
        QCOMPARE(f->shell("SELECT count(*) FROM categories"), "0");
    }

    void aServerListDoesNotOverwriteAnEditWaitingForUpload()
    {
        // is_synced 0 on a positive id means a category the server knows with an edit it has not
        // received. The list below has the older name for the same id.
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, is_synced) VALUES (4, 1, 'Diubah di sini', 0)"));
        f->server->on("GET", "/api/categories", StandInAnswer{200, jsonOf(R"([{"id":4,"store_id":1,"name":"Minuman"}])")});
        QVERIFY_OK(await(f->categories().getCategories()));
        QCOMPARE(f->shell("SELECT name, is_synced FROM categories"), "Diubah di sini|0");
    }

    // An edit made while the category's upload is under way is not marked sent with it, nor
    // overwritten by the server's copy of the values sent: the next run sends it.
    void anEditDuringAnUploadIsUploadedNext_data()
    {
        // The two cases take different routes: a change is sent with PUT under id 4, while a
        // creation is sent with POST under a local id that the answer replaces with 40.
        QTest::addColumn<bool>("creating");
        QTest::newRow("a change") << false;
        QTest::newRow("a creation") << true;
    }
    void anEditDuringAnUploadIsUploadedNext()
    {
        QFETCH(bool, creating);
        // A shared pointer, because each route handler holds its own copy of the lambda and the
        // test resets the flag later; all of them must see the same value.
        auto busy = std::make_shared<bool>(false);
        auto reply = [busy](const QJsonObject& category) {
            if (*busy)
                return StandInAnswer::error(503, "Busy");
            *busy = true;  // the held answer says yes; the edit meanwhile meets a busy server
            // The answer is fixed now but not delivered until releaseHeld(), which leaves the
            // upload waiting. It echoes the name that was sent, so it carries the old name when it
            // finally arrives.
            return StandInAnswer::held(StandInAnswer{200, category});
        };
        f->server->on("GET", "/api/categories", StandInAnswer{200, QJsonArray{}});
        f->server->on("PUT", "/api/categories/{id}", [reply](const RecordedRequest& r) {
            return reply(QJsonObject{{"id", 4}, {"store_id", 1}, {"name", r.jsonObject().value("name")}});
        });
        f->server->on("POST", "/api/categories", [reply](const RecordedRequest& r) {
            return reply(QJsonObject{{"id", 40}, {"store_id", 1}, {"name", r.jsonObject().value("name")}});
        });
        qint64 id = 4;
        // The creation is made offline so that it gets a local negative id and waits for upload;
        // the change starts from a row already marked as waiting.
        if (creating) {
            f->useServer(false);
            const auto made = await(f->categories().createCategory("Minuman", std::nullopt));
            QVERIFY_OK(made);
            id = made->id();
            f->useServer(true);
        } else {
            QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, is_synced) VALUES (4, 1, 'Minuman', 0)"));
        }
        // The task is started but not awaited, so the upload goes on in the event loop while the
        // test makes its edit.
        QCoro::Task<VoidResult> running = f->categories().syncPendingCategories();
        // Waits until the server really has the first request. An edit made earlier could be
        // included in that request, and the overlap would not be tested.
        QTRY_COMPARE(f->server->heldCount(), 1);
        // In the creation case this still uses the negative id, since the answer bringing id 40 is
        // being held. The edit must succeed locally although the server is busy.
        QVERIFY_OK(await(f->categories().updateCategory(id, "Minuman Dua", std::nullopt)));
        f->server->releaseHeld();
        QVERIFY_OK(await(std::move(running)));
        // The held answer does two things at once for a creation: it moves the row to id 40 and
        // must leave the newer name waiting, giving "40|Minuman Dua|0".
        const QString serverId = creating ? QStringLiteral("40") : QStringLiteral("4");
        QCOMPARE(f->shell("SELECT id, name, is_synced FROM categories"), serverId + "|Minuman Dua|0");

        *busy = false;
        // Replaces the holding route with one that answers at once, taking the id from the end of
        // the path: "/api/categories/40" gives 40.
        f->server->on("PUT", "/api/categories/{id}", [](const RecordedRequest& r) {
            return StandInAnswer{200, QJsonObject{{"id", r.path.section('/', -1).toInt()}, {"store_id", 1},
                                                  {"name", r.jsonObject().value("name")}}};
        });
        // Clears the first run's requests so that the counts below cover the second run only.
        f->server->clearRequests();
        QVERIFY_OK(await(f->categories().syncPendingCategories()));
        const auto puts = f->server->requestsTo("PUT", "/api/categories/{id}");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts.first().path, "/api/categories/" + serverId);
        QCOMPARE(puts.first().jsonObject().value("name").toString(), QStringLiteral("Minuman Dua"));
        QCOMPARE(f->shell("SELECT id, name, is_synced FROM categories"), serverId + "|Minuman Dua|1");
        // By now the creation has its server id, so the edit must go as a PUT. Another POST would
        // create the category a second time.
        QVERIFY(f->server->requestsTo("POST", "/api/categories").isEmpty());
    }

    // The synchronisation run uploads offline categories before the products that use them.
    void offlineCategoriesAreUploadedBeforeTheirProducts()
    {
        f->useServer(false);
        const auto category = await(f->categories().createCategory("Snack", std::nullopt));
        QVERIFY_OK(category);
        // The product is stored with the category's negative id, which the server does not know.
        // It can only be sent once the upload has replaced that id.
        const auto productInIt = await(f->products().createProduct("Keripik", "K1", category->id(), std::nullopt,
                                                                   std::nullopt, 8000));
        QVERIFY_OK(productInIt);
        // Uploaded in the order they were made: this one after Snack.
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, is_synced, created_at) VALUES (4, 1, 'Minuman baru', 0, 2000000000)"));
        // Promotion rules and child categories that name the offline category follow its move.
        QVERIFY(f->exec("INSERT INTO promotions (id, store_id, name, type, start_date, end_date) VALUES (7, 1, 'Hemat', 'percentage', 0, 0)"));
        // Rule 70 names the offline category and must follow it to its new id; rule 71 names
        // category 4, whose id does not change, and must stay as it is.
        QVERIFY(f->exec(QStringLiteral("INSERT INTO promotion_rules (id, promotion_id, category_id) VALUES (70, 7, %1), (71, 7, 4)")
                            .arg(category->id())));
        // The child is not itself waiting for upload. Its parent_id has to be rewritten locally,
        // without a request for category 9 appearing in the order below.
        QVERIFY(f->exec(QStringLiteral("INSERT INTO categories (id, store_id, name, parent_id, created_at) VALUES (9, 1, 'Kripik', %1, 0)")
                            .arg(category->id())));

        f->useServer(true);
        f->server->on("POST", "/api/categories", StandInAnswer{201, jsonOf(R"({"id":40,"store_id":1,"name":"Snack"})")});
        f->server->on("PUT", "/api/categories/{id}", StandInAnswer{200, jsonOf(R"({"id":4,"store_id":1,"name":"Minuman baru"})")});
        // Echoes the category_id it receives, so the product row checked below shows what was
        // actually sent.
        f->server->on("POST", "/api/products", [](const RecordedRequest& request) {
            return StandInAnswer{201, QJsonObject{{"id", 500}, {"store_id", 1}, {"name", "Keripik"}, {"sku", "K1"},
                                                  {"price", 8000}, {"category_id", request.jsonObject().value("category_id")}}};
        });
        // Only the product synchronisation is called; it uploads the waiting categories itself
        // before it turns to the products.
        await(f->products().syncPendingProducts());

        const auto requests = f->server->requests();
        QStringList order;
        for (const auto& r : requests)
            order << r.method + ' ' + r.path;
        // Each create is preceded by its look-up (an earlier create may have arrived unanswered).
        QCOMPARE(order, (QStringList{"GET /api/categories", "POST /api/categories", "PUT /api/categories/4",
                                     "GET /api/products", "POST /api/products"}));
        // The last request is the product's POST. It must name 40, the id the server gave Snack
        // moments earlier in the same run.
        QCOMPARE(requests.last().jsonObject().value("category_id").toInt(), 40);
        QCOMPARE(f->shell("SELECT id, name, is_synced FROM categories ORDER BY id"), "4|Minuman baru|1\n9|Kripik|1\n40|Snack|1");
        QCOMPARE(f->shell("SELECT id, category_id, is_synced FROM products"), "500|40|1");
        QCOMPARE(f->shell("SELECT id, category_id FROM promotion_rules ORDER BY id"), "70|40\n71|4");
        QCOMPARE(f->shell("SELECT parent_id FROM categories WHERE id = 9"), "40");
    }

    // Offline changes keep their parent and the upload sends it; a parent not known here is left
    // out of the request rather than sent as null, so the server keeps the one it has.
    void parentsAreKeptUploadedAndNeverClearedUnknown()
    {
        QVERIFY(f->exec("INSERT INTO categories (id, store_id, name, created_at) VALUES (4, 1, 'Snack', 1000), "
                        "(5, 1, 'Teh', 1001)"));
        // Category 2 has no row here: a stored parent id must be kept and sent even when the
        // parent itself is not known locally.
        QVERIFY(f->exec("UPDATE categories SET parent_id = 2 WHERE id = 5"));
        f->useServer(false);
        const auto drinks = await(f->categories().createCategory("Minuman", std::nullopt));
        QVERIFY_OK(drinks);
        // Puts the child's creation after its parent's. Minuman has to be uploaded first, or
        // Kopi's request would have no server id to name as parent.
        f->clock->advance(5);
        const auto coffee = await(f->categories().createCategory("Kopi", std::nullopt, std::nullopt, drinks->id()));
        QVERIFY_OK(coffee);
        QCOMPARE(coffee->parentId(), std::optional<qint64>(drinks->id()));
        QVERIFY_OK(await(f->categories().updateCategory(4, "Snack Baru", std::nullopt)));      // parent unknown
        QVERIFY_OK(await(f->categories().updateCategory(5, "Teh Tarik", std::nullopt, std::nullopt, 2)));
        // Read offline, the tree is there.
        const auto offline = await(f->categories().getCategories());
        QVERIFY_OK(offline);
        for (const auto& c : *offline)
            if (c.name() == "Kopi")
                QCOMPARE(c.parentId(), std::optional<qint64>(drinks->id()));

        f->useServer(true);
        // Echoes the request with an id added, so a parent_id left out of the request is missing
        // from the answer too and the upload has to cope with that.
        f->server->on("POST", "/api/categories", [](const RecordedRequest& request) {
            QJsonObject answer = request.jsonObject();
            answer.insert("id", answer.value("name").toString() == "Minuman" ? 40 : 41);
            answer.insert("store_id", 1);
            return StandInAnswer{201, answer};
        });
        f->server->on("PUT", "/api/categories/{id}", [](const RecordedRequest& request) {
            QJsonObject answer = request.jsonObject();
            answer.insert("id", request.path.section('/', -1).toInt());
            answer.insert("store_id", 1);
            return StandInAnswer{200, answer};
        });
        // The edits go over head office's records, read first; its record of Snack names no parent.
        f->server->on("GET", "/api/categories",
                      StandInAnswer{200, jsonOf(R"([{"id":4,"store_id":1,"name":"Snack"},)"
                                                R"( {"id":5,"store_id":1,"name":"Teh","parent_id":2}])")});
        await(f->products().syncPendingProducts());

        // Finds the first request with this method and category name, or gives an empty object
        // when there is none.
        auto bodyOf = [this](const QString& method, const QString& name) {
            for (const auto& r : f->server->requests())
                if (r.method == method && r.jsonObject().value("name").toString() == name)
                    return r.jsonObject();
            return QJsonObject();
        };
        QVERIFY(!bodyOf("POST", "Minuman").contains("parent_id"));
        // Kopi was stored with Minuman's negative id; by the time it is sent that reference must
        // read 40. toInteger() gives 64 bits, enough for a local id in milliseconds should one
        // slip through.
        QCOMPARE(bodyOf("POST", "Kopi").value("parent_id").toInteger(), 40);
        QVERIFY(!bodyOf("PUT", "Snack Baru").contains("parent_id"));
        QCOMPARE(bodyOf("PUT", "Teh Tarik").value("parent_id").toInteger(), 2);
        // ifnull prints "-" for a missing parent so that it stands out in the expected text.
        QCOMPARE(f->shell("SELECT id, name, ifnull(parent_id, '-'), is_synced FROM categories ORDER BY id"),
                 "4|Snack Baru|-|1\n5|Teh Tarik|2|1\n40|Minuman|-|1\n41|Kopi|40|1");

        // A list that leaves the parent out keeps the stored one; one that names it replaces it.
        f->server->on("GET", "/api/categories",
                      StandInAnswer{200, jsonOf(R"([{"id":41,"store_id":1,"name":"Kopi"},)"
                                                R"( {"id":5,"store_id":1,"name":"Teh Tarik","parent_id":null},)"
                                                R"( {"id":4,"store_id":1,"name":"Snack Baru","parent_id":41}])")});
        QVERIFY_OK(await(f->categories().getCategories()));
        // Category 41 keeps parent 40 because its entry has no parent_id, 5 loses parent 2 because
        // its entry says null, and 4 gains parent 41. Category 40 is not in the list at all and
        // stays unchanged.
        QCOMPARE(f->shell("SELECT id, ifnull(parent_id, '-') FROM categories ORDER BY id"), "4|41\n5|-\n40|-\n41|40");
    }

    void aProductWaitsWhileItsCategoryCannotBeUploaded()
    {
        f->useServer(false);
        const auto category = await(f->categories().createCategory("Snack", std::nullopt));
        QVERIFY_OK(category);
        QVERIFY_OK(await(f->products().createProduct("Keripik", "K1", category->id(), std::nullopt, std::nullopt, 8000)));
        f->useServer(true);
        f->server->on("POST", "/api/categories", StandInAnswer::error(422, "Category name already exists"));
        // The spy has to be in place before the run starts, because it records only signals sent
        // after it is made.
        QSignalSpy refused(&f->categories(), &CategoryRepository::uploadRefused);
        await(f->products().syncPendingProducts());
        QCOMPARE(refused.size(), 1);
        // Sending the product would name a category id that exists only on this device, so the
        // refusal has to hold it back.
        QVERIFY(f->server->requestsTo("POST", "/api/products").isEmpty());
        // Still marked as waiting, so the product is not lost and a later run can send it once its
        // category is through.
        QCOMPARE(f->shell("SELECT count(*) FROM products WHERE is_synced = 0"), "1");
    }
};

// No widgets are used here, so the test needs no graphical application; it still gets the event
// loop that the network calls and awaited tasks depend on.
QTEST_GUILESS_MAIN(TestCategoryRepository)
#include "tst_category_repository.moc"
