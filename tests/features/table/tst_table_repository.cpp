// Floor-plan data: the local copy of tables and floors, the request bodies, and the map's
// arithmetic (snapping, clamping, the guards against sizes the maths cannot use, the export crop).

#include "features/table/table_fixture.h"

#include <cmath>
#include <limits>

#include "features/table/data/table_repository.h"
#include "features/table/presentation/floor_map_geometry.h"

// Runs the table and floor repositories from a provider container against a scripted HTTP server,
// and calls the floor_map functions directly. A repository test sets answers with server->on(),
// awaits a call and then looks at the returned result, the recorded requests or the rows in the
// local database. useServer(false) takes the server away, so the same call has to go by the local
// rows or fail. The fixture in f is the state the tests share; it is built anew by init() and
// dropped by cleanup(), which lets tests insert rows under fixed ids.
class TestTableRepository : public QObject {
    Q_OBJECT
    std::unique_ptr<TableFixture> f;

    // Looked up through f on each call because init() replaces the fixture; a reference kept in a
    // member would belong to an earlier test's container.
    TableRepository& tables() { return *f->container->read(tableRepositoryProvider); }
    FloorRepository& floors() { return *f->container->read(floorRepositoryProvider); }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each row of a data-driven one. If the
    // check fails, the test body is skipped.
    void init()
    {
        f = std::make_unique<TableFixture>();
        QVERIFY(f->start());
    }
    void cleanup()
    {
        // Stopped while the fixture still exists, then destroyed. Qt Test calls cleanup() even
        // after a check has left the test early, so the tests need no tidying of their own.
        f->stop();
        f.reset();
    }

    void bareObjectTakesDefaultsAndWrongKindsFail()
    {
        // The three keys given here are enough for a table; whatever else is missing is filled in
        // by defaults.
        const auto bare = TableModel::fromJson(QJsonObject{{"id", 7}, {"branch_id", 3}, {"name", "T7"}});
        QVERIFY_OK(bare);
        // The whole struct is compared with one that sets just three members, so a default in
        // fromJson() that differs from the one in TableFields fails here.
        QCOMPARE(bare->fields(), (TableFields{.id = 7, .branchId = 3, .name = "T7"}));
        // The comparison above would still pass if both sides changed together, so width and shape
        // are also held to literal values.
        QCOMPARE(bare->fields().width, 60.0);
        QCOMPARE(bare->shape(), QStringLiteral("rectangle"));

        // A whole JSON number is accepted where a double is kept: 100 becomes 100.0.
        QCOMPARE(TableModel::fromJson(QJsonObject{{"id", 1}, {"branch_id", 3}, {"name", "A"}, {"pos_x", 100}})->posX(), 100.0);
        // A value of the wrong JSON kind fails the whole record instead of turning into a default:
        // 1 is not a bool, and below the text "10" is not a number.
        QVERIFY(!TableModel::fromJson(QJsonObject{{"id", 1}, {"branch_id", 3}, {"name", "A"}, {"is_available", 1}}));
        QVERIFY(!TableModel::fromJson(QJsonObject{{"id", 1}, {"branch_id", 3}, {"name", "A"}, {"pos_x", "10"}}));
        // The id has no default; without it the object is refused.
        QVERIFY(!TableModel::fromJson(QJsonObject{{"branch_id", 3}, {"name", "A"}}));
        QCOMPARE(FloorModel::fromJson(QJsonObject{{"id", 2}, {"branch_id", 3}, {"name", "Lantai 2"}})->level(), 0);
    }

    // The list is mirrored; offline the same list comes back; an item the server stopped listing
    // is gone from the copy, while another branch's rows stay.
    void listIsMirroredAndServedOffline()
    {
        // Three items of differing shape: one with a section and a position, one bare, and a wall.
        f->server->on("GET", "/api/branches/3/tables",
                      StandInAnswer{200, QJsonArray{itemJson(1, "Meja 1", 40, 20, "Indoor"), itemJson(2, "Meja 2"),
                                                    itemJson(3, "Dinding", 0, 0, QJsonValue(), "wall")}});
        // A row of branch 4, put in before the mirroring. It has to outlive both reads of branch
        // 3, which shows that the clean-up of the copy is limited to the branch that was read.
        QVERIFY(f->exec_ok(QStringLiteral("INSERT INTO restaurant_tables (id, branch_id, name) VALUES (50, 4, 'Lain')")));
        const auto online = await(tables().getTables("tok", 3));
        QVERIFY_OK(online);
        QCOMPARE(online->size(), 3);
        QCOMPARE(f->server->requestsTo("GET", "/api/branches/3/tables").first().header("Authorization"), QStringLiteral("Bearer tok"));
        // shell() gives columns split by "|" and rows by line breaks; a missing section shows as
        // nothing between two bars.
        QCOMPARE(f->shell("SELECT id, name, section, pos_x, type FROM restaurant_tables WHERE branch_id = 3 ORDER BY id"),
                 QStringLiteral("1|Meja 1|Indoor|40.0|table\n2|Meja 2||0.0|table\n3|Dinding||0.0|wall"));

        // Meja 2 deleted on the server (by this device or another): the next list drops it locally.
        f->server->on("GET", "/api/branches/3/tables",
                      StandInAnswer{200, QJsonArray{itemJson(1, "Meja 1", 40, 20, "Indoor"), itemJson(3, "Dinding", 0, 0, QJsonValue(), "wall")}});
        QVERIFY_OK(await(tables().getTables("tok", 3)));

        // From here the answer can come only from the rows the second read left behind.
        f->useServer(false);
        const auto offline = await(tables().getTables("tok", 3));
        QVERIFY_OK(offline);
        QCOMPARE(offline->size(), 2);
        // Compared as a whole model, so each field not named here must come back from the database
        // equal to its TableFields default.
        QCOMPARE(offline->at(0), (TableModel(TableFields{.id = 1, .branchId = 3, .name = "Meja 1", .section = "Indoor",
                                                         .posX = 40, .posY = 20})));
        QCOMPARE(offline->at(1).type(), QStringLiteral("wall"));
        QCOMPARE(f->shell("SELECT count(*) FROM restaurant_tables WHERE branch_id = 4"), QStringLiteral("1"));
    }

    void unreadableAnswerFallsBackToTheCopy_data()
    {
        QTest::addColumn<StandInAnswer>("answer");
        // A 200 whose body is not an array is treated like a failed request; the status alone does
        // not make an answer usable.
        QTest::newRow("object instead of list") << StandInAnswer{200, QJsonObject{{"data", QJsonArray()}}};
        QTest::newRow("server error") << StandInAnswer::error(500, "boom");
    }
    void unreadableAnswerFallsBackToTheCopy()
    {
        QFETCH(StandInAnswer, answer);
        // A good read fills the copy first. Registering the same method and path again then
        // replaces the answer, so the second read meets the bad one.
        f->server->on("GET", "/api/branches/3/tables", StandInAnswer{200, QJsonArray{itemJson(9, "Lama")}});
        QVERIFY_OK(await(tables().getTables("tok", 3)));
        f->server->on("GET", "/api/branches/3/tables", answer);
        const auto result = await(tables().getTables("tok", 3));
        QVERIFY_OK(result);
        QCOMPARE(result->size(), 1);
        QCOMPARE(result->first().name(), QStringLiteral("Lama"));
        // An empty copy is an empty list, not an error.
        const auto other = await(tables().getTables("tok", 8));
        // Branch 8 has no scripted answer and no stored rows, so this result has nothing to draw
        // on.
        QVERIFY_OK(other);
        QVERIFY(other->isEmpty());
    }

    // An item or floor that does not read is named and the others are served; its local copy
    // stays (the list that named it removes nothing), so it is still there offline.
    void unreadableRecordKeepsItsLocalCopy()
    {
        const QJsonObject floorOne{{"id", 1}, {"branch_id", 3}, {"name", "Dasar"}, {"level", 0}};
        const QJsonObject floorTwo{{"id", 2}, {"branch_id", 3}, {"name", "Atap"}, {"level", 1}};
        f->server->on("GET", "/api/branches/3/tables", StandInAnswer{200, QJsonArray{itemJson(9, "Lama"), itemJson(10, "Baru")}});
        f->server->on("GET", "/api/branches/3/floors", StandInAnswer{200, QJsonArray{floorOne, floorTwo}});
        QVERIFY_OK(await(tables().getTables("tok", 3)));
        QVERIFY_OK(await(floors().getFloors("tok", 3)));

        // One field of the wrong kind is enough: capacity as text here, level as a word for the
        // floor below.
        QJsonObject badItem = itemJson(9, "Lama");
        badItem.insert("capacity", "4");
        QJsonObject badFloor = floorTwo;
        badFloor.insert("level", "atas");
        // The bad item comes last and the bad floor first, so the messages checked below prove a
        // zero-based position: "item 1 (id 9" for the second item, "item 0 (id 2" for the first
        // floor.
        f->server->on("GET", "/api/branches/3/tables", StandInAnswer{200, QJsonArray{itemJson(10, "Baru"), badItem}});
        f->server->on("GET", "/api/branches/3/floors", StandInAnswer{200, QJsonArray{badFloor, floorOne}});
        const auto items = await(tables().getTables("tok", 3));
        QVERIFY_OK(items);
        // The call still succeeds: readable records are in the list itself, descriptions of the
        // others in its unreadable member.
        QCOMPARE(items->size(), 1);
        QCOMPARE(items->first().name(), QStringLiteral("Baru"));
        QCOMPARE(items->unreadable.size(), 1);
        QVERIFY2(items->unreadable.first().startsWith("item 1 (id 9") && items->unreadable.first().contains("capacity"),
                 qPrintable(items->unreadable.first()));
        const auto levels = await(floors().getFloors("tok", 3));
        QVERIFY_OK(levels);
        QCOMPARE(levels->size(), 1);
        QVERIFY2(levels->unreadable.size() == 1 && levels->unreadable.first().startsWith("item 0 (id 2"), qPrintable(levels->unreadable.join("; ")));
        QCOMPARE(f->shell("SELECT id, name FROM restaurant_tables WHERE branch_id = 3 ORDER BY id"), QStringLiteral("9|Lama\n10|Baru"));
        QCOMPARE(f->shell("SELECT id, name FROM floors WHERE branch_id = 3 ORDER BY id"), QStringLiteral("1|Dasar\n2|Atap"));

        // Read whole again, the list is mirrored as before: what it no longer names goes.
        f->server->on("GET", "/api/branches/3/tables", StandInAnswer{200, QJsonArray{itemJson(10, "Baru")}});
        QVERIFY_OK(await(tables().getTables("tok", 3)));
        QCOMPARE(f->shell("SELECT id FROM restaurant_tables WHERE branch_id = 3"), QStringLiteral("10"));
    }

    void createStartsAtOriginAndUpdateKeepsTheFloor()
    {
        // Answers with the posted body plus the ids, so what the repository sent is also what it
        // gets back as the stored record.
        f->server->on("POST", "/api/branches/3/tables", [](const RecordedRequest& r) {
            QJsonObject o = r.jsonObject();
            o.insert("id", 11);
            o.insert("branch_id", 3);
            return StandInAnswer{201, o};
        });
        f->server->on("PUT", "/api/tables/11", [](const RecordedRequest& r) {
            QJsonObject o = r.jsonObject();
            o.insert("id", 11);
            o.insert("branch_id", 3);
            o.insert("floor_id", 5);
            return StandInAnswer{200, o};
        });
        // The position is deliberately not 0/0: the create has to drop it and the update has to
        // send it.
        TableInput input{.name = "Meja 11", .capacity = 2, .section = "", .posX = 300, .posY = 400, .width = 80};
        const auto created = await(tables().createTable("tok", 3, input, std::nullopt));
        QVERIFY_OK(created);
        const QJsonObject posted = f->server->requestsTo("POST", "/api/branches/3/tables").first().jsonObject();
        QCOMPARE(posted.value("pos_x"), QJsonValue(0.0));
        QCOMPARE(posted.value("pos_y"), QJsonValue(0.0));
        // A create without a floor sends floor_id as an explicit null. An update without a
        // FloorChange leaves the key out, which is checked further down.
        QVERIFY(posted.contains("floor_id") && posted.value("floor_id").isNull());
        QVERIFY(!posted.contains("is_available"));
        // The row holds the width and capacity of the answered record, here an echo of the input:
        // 80 and 2.
        QCOMPARE(f->shell("SELECT id, width, capacity FROM restaurant_tables"), QStringLiteral("11|80.0|2"));

        QVERIFY_OK(await(tables().updateTable("tok", 11, input)));
        const QJsonObject put = f->server->requestsTo("PUT", "/api/tables/11").first().jsonObject();
        // Without a FloorChange the key must be absent rather than null, because a null would ask
        // the server to take the table off its floor.
        QVERIFY(!put.contains("floor_id"));
        QCOMPARE(put.value("pos_x"), QJsonValue(300.0));
        QVERIFY_OK(await(tables().updateTable("tok", 11, input, FloorChange::to(5))));
        // Both updates went to this path, so the newer one is the last recorded.
        QCOMPARE(f->server->requestsTo("PUT", "/api/tables/11").last().jsonObject().value("floor_id"), QJsonValue(5));
        QCOMPARE(f->shell("SELECT floor_id FROM restaurant_tables WHERE id = 11"), QStringLiteral("5"));
    }

    void writesFailWithTheirTextAndWriteNothing_data()
    {
        // The two columns pair an operation with the start of its message. Table messages begin
        // with "Offline", floor messages with "Failed to".
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("create table") << "createTable" << "Offline creation not supported: ";
        QTest::newRow("update table") << "updateTable" << "Offline update not supported: ";
        QTest::newRow("delete table") << "deleteTable" << "Offline delete not supported: ";
        QTest::newRow("create floor") << "createFloor" << "Failed to create floor: ";
        QTest::newRow("update floor") << "updateFloor" << "Failed to update floor: ";
        QTest::newRow("delete floor") << "deleteFloor" << "Failed to delete floor: ";
    }
    void writesFailWithTheirTextAndWriteNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, prefix);
        // One row in each table, serving as the target of the updates and deletes and as the
        // witness that nothing was written.
        QVERIFY(f->exec_ok(QStringLiteral("INSERT INTO restaurant_tables (id, branch_id, name) VALUES (1, 3, 'A')")));
        QVERIFY(f->exec_ok(QStringLiteral("INSERT INTO floors (id, branch_id, name) VALUES (1, 3, 'F')")));
        f->useServer(false);
        QString error;
        // The operation travels as text because a data column cannot hold the calls, whose
        // parameters and results differ. What they share is error(), so just that is carried out
        // of the branches.
        if (operation == "createTable")
            error = await(tables().createTable("tok", 3, TableInput{.name = "B"}, std::nullopt)).error();
        else if (operation == "updateTable")
            error = await(tables().updateTable("tok", 1, TableInput{.name = "B"})).error();
        else if (operation == "deleteTable")
            error = await(tables().deleteTable("tok", 1)).error();
        else if (operation == "createFloor")
            error = await(floors().createFloor("tok", 3, "G", 0)).error();
        else if (operation == "updateFloor")
            error = await(floors().updateFloor("tok", 1, "G", 0)).error();
        else
            error = await(floors().deleteFloor("tok", 1)).error();
        // Only the start is fixed; what follows is the text of the underlying failure.
        QVERIFY2(error.startsWith(prefix), qPrintable(error));
        // One query covers every outcome: a stored create would give "A,B", an update "B", and a
        // delete would turn the whole expression into NULL, as group_concat over no rows is NULL.
        QCOMPARE(f->shell("SELECT (SELECT group_concat(name) FROM restaurant_tables) || '/' || (SELECT group_concat(name) FROM floors)"),
                 QStringLiteral("A/F"));
    }

    // The server did the write; a failure shown here would have the owner save it a second time.
    void writesAnsweredWithoutABodySucceed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("expectedId");  // a new record's id is not known yet
        // The expected id is 0 for a create, since an empty answer cannot tell it, and the id
        // passed in for an update.
        QTest::newRow("create table, 201") << "createTable" << 201 << qint64(0);
        QTest::newRow("update table, 204") << "updateTable" << 204 << qint64(1);
        QTest::newRow("create floor, 201") << "createFloor" << 201 << qint64(0);
        QTest::newRow("update floor, 200") << "updateFloor" << 200 << qint64(1);
    }
    void writesAnsweredWithoutABodySucceed()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(qint64, expectedId);
        QVERIFY(f->exec_ok(QStringLiteral("INSERT INTO restaurant_tables (id, branch_id, name) VALUES (1, 3, 'A')")));
        QVERIFY(f->exec_ok(QStringLiteral("INSERT INTO floors (id, branch_id, name) VALUES (1, 3, 'F')")));
        // Both methods are set on all four paths, so one loop serves every data row; the
        // combinations a row does not use are simply never asked for.
        for (const char* method : {"POST", "PUT"})
            for (const char* path : {"/api/branches/3/tables", "/api/tables/{id}", "/api/branches/3/floors", "/api/floors/{id}"})
                f->server->on(method, path, StandInAnswer{status});
        QString name;
        // Neither expected id is -1, so a branch that failed to set it would be noticed.
        qint64 id = -1;
        if (operation == "createTable") {
            // With no body to read, the returned model has to be built from what was sent: floor 7
            // is kept, while posX 40 comes back as 0 because a create starts at the origin.
            const auto made = await(tables().createTable("tok", 3, TableInput{.name = "B", .posX = 40}, 7));
            QVERIFY_OK(made);
            name = made->name();
            id = made->id();
            QCOMPARE(made->floorId(), std::optional<qint64>(7));
            QCOMPARE(made->posX(), 0.0);
        } else if (operation == "updateTable") {
            const auto made = await(tables().updateTable("tok", 1, TableInput{.name = "B"}));
            QVERIFY_OK(made);
            name = made->name();
            id = made->id();
        } else if (operation == "createFloor") {
            const auto made = await(floors().createFloor("tok", 3, "B", 1));
            QVERIFY_OK(made);
            name = made->name();
            id = made->id();
        } else {
            const auto made = await(floors().updateFloor("tok", 1, "B", 1));
            QVERIFY_OK(made);
            name = made->name();
            id = made->id();
        }
        QCOMPARE(name, QStringLiteral("B"));
        QCOMPARE(id, expectedId);
        // Nothing guessed goes into the local copy; the next list read brings the server's rows.
        QCOMPARE(f->shell("SELECT (SELECT group_concat(name) FROM restaurant_tables) || '/' || (SELECT group_concat(name) FROM floors)"),
                 QStringLiteral("A/F"));
    }

    void floorsOfflineComeSortedByLevel()
    {
        // Listed with the higher level first. Online the server's order is kept, so "Atap" (2)
        // leads; offline the rows are ordered by level, so "Dasar" (0) leads.
        f->server->on("GET", "/api/branches/3/floors",
                      StandInAnswer{200, QJsonArray{QJsonObject{{"id", 1}, {"branch_id", 3}, {"name", "Atap"}, {"level", 2}},
                                                    QJsonObject{{"id", 2}, {"branch_id", 3}, {"name", "Dasar"}, {"level", 0}}}});
        const auto online = await(floors().getFloors("tok", 3));
        QVERIFY_OK(online);
        QCOMPARE(online->first().name(), QStringLiteral("Atap"));
        f->useServer(false);
        const auto offline = await(floors().getFloors("tok", 3));
        QVERIFY_OK(offline);
        QCOMPARE(offline->size(), 2);
        QCOMPARE(offline->first().name(), QStringLiteral("Dasar"));
    }

    void dragPositionClampsThenSnaps_data()
    {
        // Each row is one axis of a drag: start plus offset, kept between 0 and area minus size,
        // then taken to the nearest grid multiple.
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("area");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("grid");
        QTest::addColumn<double>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // 0 + 5000 is cut to 2000 - 70 = 1930; 1930 / 20 = 96.5 goes up to 97, giving 1940.
        // Snapping comes last, so the result can lie up to half a grid step beyond the limit.
        QTest::newRow("far right: limit 1930 snaps up") << 0.0 << 5000.0 << 2000.0 << 70.0 << 20.0 << 1940.0;
        QTest::newRow("left of the area stops at 0") << 40.0 << -500.0 << 2000.0 << 60.0 << 20.0 << 0.0;
        // 29.9 / 20 = 1.495 goes down to 1, while 30 / 20 = 1.5 in the next row goes up to 2.
        QTest::newRow("29.9 snaps to 20") << 0.0 << 29.9 << 2000.0 << 60.0 << 20.0 << 20.0;
        QTest::newRow("30 snaps to 40") << 0.0 << 30.0 << 2000.0 << 60.0 << 20.0 << 40.0;
        // 50 / 20 = 2.5 has to become 3. Rounding halves to the even number would give 2 and so
        // 40, which the row for 30 could not reveal.
        QTest::newRow("50 snaps to 60") << 0.0 << 50.0 << 2000.0 << 60.0 << 20.0 << 60.0;
        // No movement at all, yet 33 / 20 = 1.65 becomes 2, so the item lands on 40.
        QTest::newRow("off-grid start snaps at once") << 33.0 << 0.0 << 2000.0 << 60.0 << 20.0 << 40.0;
        // A grid that is not above zero turns snapping off; the division would otherwise give
        // infinity or NaN as a position.
        QTest::newRow("grid 0 keeps the raw position") << 0.0 << 33.3 << 2000.0 << 60.0 << 0.0 << 33.3;
        QTest::newRow("negative grid keeps the raw position") << 0.0 << 33.3 << 2000.0 << 60.0 << -20.0 << 33.3;
        // NaN is false in every ordered comparison, so a guard written only as "grid <= 0" would
        // let it through.
        QTest::newRow("NaN grid keeps the raw position") << 0.0 << 33.3 << 2000.0 << 60.0 << nan << 33.3;
        // The upper limit is 2000 - 2500 = -500, below the lower one of 0. std::clamp has
        // undefined behaviour for such bounds, so this case needs its own answer.
        QTest::newRow("item larger than the map stays at 0") << 0.0 << 300.0 << 2000.0 << 2500.0 << 20.0 << 0.0;
        QTest::newRow("infinite offset keeps the start") << 120.0 << inf << 2000.0 << 60.0 << 20.0 << 120.0;
        // Gives the same 1940 as the first row, so the map used in place of area 0 measures 2000.
        QTest::newRow("area 0 uses the default map") << 0.0 << 5000.0 << 0.0 << 70.0 << 20.0 << 1940.0;
    }
    void dragPositionClampsThenSnaps()
    {
        QFETCH(double, start);
        QFETCH(double, offset);
        QFETCH(double, area);
        QFETCH(double, size);
        QFETCH(double, grid);
        QFETCH(double, expected);
        // QCOMPARE allows doubles a tiny relative difference, so 33.3 need not match to the last
        // bit.
        QCOMPARE(floor_map::dragPosition(start, offset, area, size, grid), expected);
    }

    void unusableSizesAreRefusedOrGuarded()
    {
        // An empty text means the sizes are accepted; anything else is the reason for refusing
        // them.
        QVERIFY(floor_map::refuseMapSizes(2000, 20, 60).isEmpty());
        // The edges that still pass: an area of exactly 200 and a third size equal to the area. An
        // area of 199 fails further down.
        QVERIFY(floor_map::refuseMapSizes(200, 0.5, 200).isEmpty());
        QVERIFY(!floor_map::refuseMapSizes(2000, 0, 60).isEmpty());
        QVERIFY(!floor_map::refuseMapSizes(2000, -5, 60).isEmpty());
        QVERIFY(!floor_map::refuseMapSizes(0, 20, 60).isEmpty());
        QVERIFY(!floor_map::refuseMapSizes(199, 20, 60).isEmpty());
        QVERIFY(!floor_map::refuseMapSizes(std::numeric_limits<double>::infinity(), 20, 60).isEmpty());
        // Each number is fine alone, but the third size, 800, exceeds the area of 500; in the next
        // line the grid does.
        QVERIFY(!floor_map::refuseMapSizes(500, 20, 800).isEmpty());
        QVERIFY(!floor_map::refuseMapSizes(500, 600, 60).isEmpty());
        // A grid finer than can be drawn is widened, never millions of lines.
        QCOMPARE(floor_map::drawnStep(20, 2000), std::optional<double>(20));
        // A step of 0.001 over 2000 would mean two million lines; a step of 2 leaves a thousand.
        QCOMPARE(floor_map::drawnStep(0.001, 2000), std::optional<double>(2));
        // No step at all, rather than a widened one, when the grid is zero.
        QCOMPARE(floor_map::drawnStep(0, 2000), std::nullopt);
    }

    void exportCropHasAMarginAndStaysInRange()
    {
        // Builds an item of 60 by 60 unless told otherwise; only position and size matter for the
        // crop.
        const auto at = [](double x, double y, double w = 60, double h = 60) {
            return TableModel(TableFields{.id = 1, .branchId = 3, .name = "T", .posX = x, .posY = y, .width = w, .height = h});
        };
        // Left and top are the item's 100 less a margin of 50.
        floor_map::ExportCrop c = floor_map::exportCrop({at(100, 100)}, 2000);
        QCOMPARE(c.left, 50.0);
        QCOMPARE(c.top, 50.0);
        QCOMPARE(c.width, 200.0);  // 110 raised to the minimum
        QCOMPARE(c.height, 200.0);
        // Both ends are limited: 0 less the margin stays at 0, and the second item's right edge at
        // 1900 + 300 = 2200 does not widen the crop past the area.
        c = floor_map::exportCrop({at(0, 0), at(1900, 300, 300, 60)}, 2000);
        QCOMPARE(c.left, 0.0);
        QCOMPARE(c.width, 2000.0);  // cut at the area size
        c = floor_map::exportCrop({at(10, 10)}, 150);  // a map below 200 no longer fails
        // The minimum of 200 wins over the smaller area of 150.
        QCOMPARE(c.width, 200.0);
    }
};

QTEST_GUILESS_MAIN(TestTableRepository)
#include "tst_table_repository.moc"
