#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/database/database_test_support.h"
#include "core/database/app_database.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/utils/clock.h"
#include "features/branch/data/branch_repository.h"
#include "support/stand_in_server.h"

namespace {

// A branch as the server lists it. It carries no created_at or updated_at, so the local copy has
// to supply both. The phone is a JSON null: the load test expects SQL NULL in the table, and the
// conversion test expects an empty QString.
QJsonObject branchJson(int id, const QString& name)
{
    return QJsonObject{{"id", id},
                       {"store_id", 1},
                       {"name", name},
                       {"address", "Jl. Braga 5"},
                       {"phone", QJsonValue()},
                       {"email", "cabang@contoh.test"},
                       {"tax_ppn", 11.5},
                       {"is_ppn_enabled", true},
                       {"tax_pb1", 10},
                       {"is_pb1_enabled", false},
                       {"service_fee", 2000},
                       {"is_service_fee_enabled", true},
                       {"is_table_management_enabled", true},
                       {"is_shift_enabled", false},
                       {"is_kitchen_display_enabled", true},
                       {"is_commission_override", false},
                       {"commission_rate", 0},
                       {"is_email_verified", true},
                       {"map_area_size", 3000},
                       {"map_grid_size", 25},
                       {"latitude", -6.2},
                       {"longitude", 106.8},
                       {"attendance_radius", 100}};
}

// The exact key set of a create body: the 23 keys of branchJson() less id, store_id and
// is_email_verified. A field added to or dropped from the request needs the same change here.
const QStringList kBodyKeys = {"name",
                               "address",
                               "phone",
                               "email",
                               "tax_ppn",
                               "is_ppn_enabled",
                               "tax_pb1",
                               "is_pb1_enabled",
                               "service_fee",
                               "is_service_fee_enabled",
                               "is_table_management_enabled",
                               "is_shift_enabled",
                               "is_kitchen_display_enabled",
                               "is_commission_override",
                               "commission_rate",
                               "map_area_size",
                               "map_grid_size",
                               "latitude",
                               "longitude",
                               "attendance_radius"};

// Fields not named here keep the defaults of BranchInput. The 3000 by 25 map differs from the 2000
// by 20 that a create sends, which lets the tests tell a replaced map from a passed one.
BranchInput sampleInput()
{
    return BranchInput{.name = "Cabang Dago",
                       .address = "",
                       .phone = "0812",
                       .email = "dago@contoh.test",
                       .taxPpn = 11,
                       .isPpnEnabled = true,
                       .serviceFee = 1500,
                       .isShiftEnabled = true,
                       .mapAreaSize = 3000,
                       .mapGridSize = 25,
                       .latitude = -6.2,
                       .longitude = 106.9,
                       .attendanceRadius = 50};
}

} // namespace

// Qt Test calls init() and cleanup() around each test slot, and again for each data row, so no
// state carries over. A slot ending in _data fills the table for the slot of the same name. The
// helpers above the slots section are plain methods and are not run as tests.
class TestBranchRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<StandInServer> server;
    std::unique_ptr<ProviderContainer> container;
    // Shared with the app through setAppClock(). Expected timestamps are read from it after the
    // call under test, so they match only while nothing advances it in between.
    std::shared_ptr<FakeClock> clock;
    // Kept outside the container so that goOffline() can reopen the same file and sql() can read
    // it without going through the repository.
    QString dbPath;

    void makeContainer(const QString& baseUrl, const QString& databasePath)
    {
        // The old container is destroyed first. A plain assignment would build the new one while
        // the old one still existed, with both set up for the same database file.
        container.reset();
        // The lambdas capture the URL and path by value because the parameters are references, and
        // a provider may be created after this method has returned.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            dioProvider.overrideWith(
                [baseUrl](Ref&) { return std::make_shared<HttpClient>(HttpClient::jsonOptions(baseUrl)); }),
            databaseProvider.overrideWith(
                [databasePath](Ref&) { return std::make_shared<AppDatabase>(databasePath); }),
        });
    }
    // Looked up on every call, so after a swap the caller gets the new container's repository. Do
    // not hold the reference across makeContainer() or goOffline().
    BranchRepository& repo() { return *container->read(branchRepositoryProvider); }
    AppDatabase& db() { return *container->read(databaseProvider); }
    // Nothing is expected to listen on port 1 of the loopback interface, so requests fail without
    // any answer. The unchanged dbPath is what keeps the seeded rows visible.
    void goOffline() { makeContainer(QStringLiteral("http://127.0.0.1:1/api"), dbPath); }
    // Columns of a row come back joined by "|", which is the form the expected strings below are
    // written in.
    QString sql(const QString& statement) { return shellValue(dbPath, statement); }

    // Two rows written by an earlier run; the second has the nullable columns an old schema left null.
    void seedTwoRows()
    {
        // created_at is not given here, so a test that checks it first sets a known value.
        QVERIFY_OK(QCoro::waitFor(db().insert(db().branches(), BranchesCompanion{.id = 4, .storeId = 1, .name = "Lama",
                                                                                   .taxPpn = 11.0, .isPpnEnabled = true})));
        QVERIFY_OK(QCoro::waitFor(db().execute(
            QStringLiteral("INSERT INTO branches (id, store_id, name, created_at, is_shift_enabled, map_area_size, "
                           "map_grid_size, latitude) VALUES (5, 1, 'Tua', 100, NULL, NULL, NULL, NULL)"))));
    }

private Q_SLOTS:
    // The order matters: the container needs the address of a started server and the path inside a
    // valid folder. If a check fails here, Qt Test does not run the test body.
    void init()
    {
        clock = std::make_shared<FakeClock>();
        setAppClock(clock);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        dbPath = dir->filePath(QStringLiteral("db.sqlite"));
        server = std::make_unique<StandInServer>();
        QVERIFY(server->start());
        makeContainer(server->apiBaseUrl(), dbPath);
    }
    void cleanup()
    {
        // Tear down in reverse order of use: the container holds the HTTP client and the database,
        // so it goes before the server it talks to and before the folder, whose destructor deletes
        // the database file.
        container.reset();
        server.reset();
        dir.reset();
        setAppClock(nullptr);
    }

    // Local rows 4 and 5 meet a server list of 4 and 9, so one load covers an updated row, a kept
    // row and an inserted row.
    void serverListIsReturnedAndCopied()
    {
        seedTwoRows();
        // A fixed, recognisable value: a refresh that rewrote created_at would no longer show 42.
        QVERIFY_OK(QCoro::waitFor(db().execute(QStringLiteral("UPDATE branches SET created_at = 42 WHERE id = 4"))));
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(4, "Baru"), branchJson(9, "Dago")}});

        const BranchListLoad load = QCoro::waitFor(repo().loadBranches());
        QVERIFY_OK(load.branches);
        QVERIFY(!load.fromLocalCopy);
        QCOMPARE(load.branches->size(), 2);
        QCOMPARE(load.branches->at(0), Branch::fromJson(branchJson(4, "Baru")));
        QCOMPARE(load.branches->at(1).name(), QStringLiteral("Dago"));
        QVERIFY(server->requestsTo("GET", "/api/branches").first().query.isEmpty());

        // Every column but created_at follows the server; a row the answer no longer lists stays.
        QCOMPARE(sql("SELECT id, name, address, phone IS NULL, email, tax_ppn, is_ppn_enabled, service_fee, "
                     "is_table_management_enabled, is_kitchen_display_enabled, is_email_verified, map_area_size, "
                     "map_grid_size, latitude, longitude, attendance_radius, created_at, updated_at "
                     "FROM branches WHERE id = 4"),
                 QStringLiteral("4|Baru|Jl. Braga 5|1|cabang@contoh.test|11.5|1|2000.0|1|1|1|3000.0|25.0|-6.2|106.8|"
                                "100.0|42|%1")
                     .arg(clock->now().toSecsSinceEpoch()));
        // The inner query sorts because group_concat promises no order of its own. Row 5 is
        // missing from the answer and stays; row 9 is new.
        QCOMPARE(sql("SELECT group_concat(id) FROM (SELECT id FROM branches ORDER BY id)"), QStringLiteral("4,5,9"));
        // A row first seen in a refresh takes the column default: the time of the insert.
        QVERIFY(sql("SELECT created_at FROM branches WHERE id = 9").toLongLong() > 0);
    }

    // An empty list is a successful answer, not a failure: the caller gets no branches rather than
    // the two local ones, yet the table is not cleared.
    void emptyServerListKeepsTheLocalRows()
    {
        seedTwoRows();
        server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{}});
        const auto branches = QCoro::waitFor(repo().getBranches());
        QVERIFY_OK(branches);
        QVERIFY(branches->isEmpty());
        QCOMPARE(sql("SELECT count(*) FROM branches"), QStringLiteral("2"));
    }

    // The flag separates two kinds of fallback. A server that answers with an error or with the
    // wrong shape still counts as reached; only the row without a server expects
    // serverUnreachable.
    void failedLoadsHandOutTheLocalCopy_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("server error 500") << "500" << false;
        QTest::newRow("an object, not a list") << "object" << false;
        QTest::newRow("a list holding a number") << "number" << false;
        QTest::newRow("no server") << "offline" << true;
    }
    void failedLoadsHandOutTheLocalCopy()
    {
        QFETCH(QString, answer);
        QFETCH(bool, unreachable);
        // Seeding comes before goOffline(), so the rows are written through the first container
        // and read back through the second.
        seedTwoRows();
        if (answer == "500")
            server->on("GET", "/api/branches", StandInAnswer::error(500, "boom"));
        else if (answer == "object")
            server->on("GET", "/api/branches", StandInAnswer{200, QJsonObject{{"data", QJsonArray{branchJson(9, "X")}}}});
        else if (answer == "number")
            server->on("GET", "/api/branches", StandInAnswer{200, QJsonArray{branchJson(9, "X"), 3}});
        else
            goOffline();

        const BranchListLoad load = QCoro::waitFor(repo().loadBranches());
        QVERIFY_OK(load.branches);
        QVERIFY(load.fromLocalCopy);
        QCOMPARE(load.serverUnreachable, unreachable);
        QCOMPARE(load.branches->size(), 2);
        // Row 5 is searched for by id, so the test does not depend on the order of the local list.
        // The pointer refers into load.branches and is valid as long as load is.
        const Branch* old = nullptr;
        for (const Branch& b : *load.branches)
            if (b.id() == 5)
                old = &b;
        QVERIFY(old);
        // Nulls of the nullable columns read as the model's defaults.
        QCOMPARE(old->fields(), (BranchFields{.id = 5, .storeId = 1, .name = "Tua"}));
        // Branch 9 is present in both malformed answers. In the list case it precedes the bad
        // element 3, so storing entries one by one while parsing would leave it behind; the list
        // has to be accepted or refused as a whole.
        QCOMPARE(sql("SELECT count(*) FROM branches WHERE id = 9"), QStringLiteral("0"));
    }

    // With no server and no rows the load still succeeds. An empty local table is not an error,
    // unlike a local copy that cannot be opened.
    void offlineWithAnEmptyTableIsAnEmptyList()
    {
        goOffline();
        const auto branches = QCoro::waitFor(repo().getBranches());
        QVERIFY_OK(branches);
        QVERIFY(branches->isEmpty());
    }

    // Both sources fail here, so the result is an error, and its prefix names the local read as
    // the step that ended the load.
    void unreadableLocalCopyIsReported()
    {
        // A folder where the database file should be: the fallback read cannot open it.
        makeContainer(QStringLiteral("http://127.0.0.1:1/api"), dir->path());
        const auto branches = QCoro::waitFor(repo().getBranches());
        QVERIFY(!branches);
        QVERIFY2(branches.error().startsWith(QStringLiteral("Offline load failed: ")), qPrintable(branches.error()));
    }

    void createSendsTheBodyAndStoresTheAnswer()
    {
        QJsonObject created = branchJson(12, "Cabang Dago");
        created.insert("map_area_size", 2000);
        server->on("POST", "/api/branches", StandInAnswer{201, created});
        const auto branch = QCoro::waitFor(repo().createBranch(sampleInput()));
        QVERIFY_OK(branch);
        QCOMPARE(*branch, Branch::fromJson(created));

        const QJsonObject body = server->requestsTo("POST", "/api/branches").first().jsonObject();
        // Equal counts plus the containment check below mean equal sets, so an unexpected extra
        // key fails the test too.
        QCOMPARE(QStringList(body.keys()).size(), kBodyKeys.size());
        for (const QString& key : kBodyKeys)
            QVERIFY2(body.contains(key), qPrintable(key));
        // An address left blank travels as an empty string, not as null and not as a missing key.
        QCOMPARE(body.value("address"), QJsonValue(""));
        QCOMPARE(body.value("map_area_size").toDouble(), 2000.0); // a new map always starts at 2000 by 20
        QCOMPARE(body.value("map_grid_size").toDouble(), 20.0);
        QCOMPARE(body.value("is_ppn_enabled"), QJsonValue(true));
        QCOMPARE(body.value("attendance_radius").toDouble(), 50.0);

        // A created branch takes both timestamps from the app clock, whereas a row first inserted
        // by a refresh gets created_at from the column default.
        const QString now = QString::number(clock->now().toSecsSinceEpoch());
        QCOMPARE(sql("SELECT id, name, created_at, updated_at FROM branches"),
                 QStringLiteral("12|Cabang Dago|%1|%1").arg(now));
    }

    // The prefix depends on the operation alone: a create refused with 422 and a create without a
    // server give the same text, and only the cause after it differs.
    void refusedWritesLeaveTheLocalCopy_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("offline");
        QTest::newRow("create refused") << "create" << "Offline creation not supported for Branches yet: " << false;
        QTest::newRow("create offline") << "create" << "Offline creation not supported for Branches yet: " << true;
        QTest::newRow("update refused") << "update" << "Offline update not supported: " << false;
        QTest::newRow("delete offline") << "delete" << "Offline delete not supported: " << true;
        QTest::newRow("delete refused") << "delete" << "Offline delete not supported: " << false;
        QTest::newRow("verify refused") << "verify" << "Verification failed: " << false;
    }
    void refusedWritesLeaveTheLocalCopy()
    {
        QFETCH(QString, operation);
        QFETCH(QString, prefix);
        QFETCH(bool, offline);
        seedTwoRows();
        // A snapshot of whole rows, so a change to any column shows, not just a missing or added
        // row.
        const QString before = sql("SELECT * FROM branches ORDER BY id");
        server->on("POST", "/api/branches", StandInAnswer::error(422, "Name is required"));
        server->on("PUT", "/api/branches/{id}", StandInAnswer::error(422, "Name is required"));
        server->on("DELETE", "/api/branches/{id}", StandInAnswer::error(403, "Forbidden"));
        server->on("POST", "/api/branches/verify-email", StandInAnswer::error(400, "Invalid code"));
        // This has to precede the call below: it replaces the container, and repo() then picks up
        // the unreachable client.
        if (offline)
            goOffline();

        QString error;
        if (operation == "create")
            error = QCoro::waitFor(repo().createBranch(sampleInput())).error();
        else if (operation == "update")
            error = QCoro::waitFor(repo().updateBranch(4, sampleInput())).error();
        else if (operation == "delete")
            error = QCoro::waitFor(repo().deleteBranch(4)).error();
        else
            error = QCoro::waitFor(repo().verifyEmail("999")).error();
        QVERIFY2(error.startsWith(prefix), qPrintable(error));
        QVERIFY2(error.size() > prefix.size(), "the cause follows the prefix");
        QCOMPARE(sql("SELECT * FROM branches ORDER BY id"), before);
    }

    // A 2xx that names no branch: the server took the write, so it is no failure (a failure would
    // be saved again, a second branch), and no made-up branch 0 with zero taxes enters the copy.
    void acceptedWritesWithoutABranchInTheAnswer_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Two shapes are covered for each operation: a body with no JSON at all, and a valid
        // object that has no id.
        QTest::newRow("create, 201 empty") << "create" << 201 << QByteArray();
        QTest::newRow("create, 201 message only") << "create" << 201 << QByteArray(R"({"message":"created"})");
        QTest::newRow("update, 200 empty") << "update" << 200 << QByteArray();
        QTest::newRow("update, 200 without id") << "update" << 200 << QByteArray(R"({"ok":true})");
    }
    void acceptedWritesWithoutABranchInTheAnswer()
    {
        QFETCH(QString, operation);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        seedTwoRows();
        const QString before = sql("SELECT * FROM branches ORDER BY id");
        server->on("POST", "/api/branches", StandInAnswer::raw(status, body, "application/json"));
        server->on("PUT", "/api/branches/{id}", StandInAnswer::raw(status, body, "application/json"));
        const Result<Branch> saved = operation == "create" ? QCoro::waitFor(repo().createBranch(sampleInput()))
                                                           : QCoro::waitFor(repo().updateBranch(4, sampleInput()));
        QVERIFY_OK(saved);
        // A create has no id to fall back on and returns 0; an update returns the 4 it was called
        // with. The name and tax rate checked next come from the input, as the answer holds
        // neither.
        QCOMPARE(saved->id(), operation == "create" ? 0 : 4);
        QCOMPARE(saved->name(), QStringLiteral("Cabang Dago"));
        QCOMPARE(saved->taxPpn(), 11.0);
        // Even the accepted update leaves the table alone: row 4 is still named "Lama" although
        // the returned branch says "Cabang Dago".
        QCOMPARE(sql("SELECT * FROM branches ORDER BY id"), before);
    }

    void updateSendsTheGivenMapAndKeepsCreatedAt()
    {
        seedTwoRows();
        QVERIFY_OK(QCoro::waitFor(db().execute(QStringLiteral("UPDATE branches SET created_at = 42 WHERE id = 4"))));
        server->on("PUT", "/api/branches/{id}", StandInAnswer{200, branchJson(4, "Cabang Dago")});
        const auto branch = QCoro::waitFor(repo().updateBranch(4, sampleInput()));
        QVERIFY_OK(branch);
        const RecordedRequest put = server->requestsTo("PUT", "/api/branches/{id}").first();
        // The id travels in the path only; the body is checked below for not repeating it.
        QCOMPARE(put.path, QStringLiteral("/api/branches/4"));
        const QJsonObject body = put.jsonObject();
        QCOMPARE(body.value("map_area_size").toDouble(), 3000.0);
        QCOMPARE(body.value("map_grid_size").toDouble(), 25.0);
        QCOMPARE(body.value("latitude").toDouble(), -6.2);
        QVERIFY(!body.contains("id") && !body.contains("store_id") && !body.contains("is_email_verified"));
        // The answer has no created_at, so 42 must survive the write, while updated_at moves to
        // the app clock's time.
        QCOMPARE(sql("SELECT name, created_at, updated_at FROM branches WHERE id = 4"),
                 QStringLiteral("Cabang Dago|42|%1").arg(clock->now().toSecsSinceEpoch()));
    }

    // A pure conversion, with no request and no database access. The PB1 rate of 10 is carried
    // over although that tax is switched off. QString() compares equal to an empty string, so the
    // phone check accepts either.
    void fromBranchPassesEveryPresentValueBack()
    {
        const Branch b = Branch::fromJson(branchJson(4, "Dago"));
        const BranchInput input = BranchInput::fromBranch(b);
        QCOMPARE(input.mapAreaSize, 3000.0);
        QCOMPARE(input.latitude, -6.2);
        QCOMPARE(input.phone, QString());
        QCOMPARE(input.taxPb1, 10.0);
        QVERIFY(input.isTableManagementEnabled);
    }

    void deleteRemovesTheLocalRow()
    {
        seedTwoRows();
        // The body is a JSON null, so the true result cannot come from anything in the answer.
        server->on("DELETE", "/api/branches/{id}", StandInAnswer{200, QJsonValue()});
        const auto deleted = QCoro::waitFor(repo().deleteBranch(5));
        QVERIFY_OK(deleted);
        QVERIFY(*deleted);
        QCOMPARE(server->requestsTo("DELETE", "/api/branches/5").size(), 1);
        QCOMPARE(sql("SELECT group_concat(id) FROM branches"), QStringLiteral("4"));
    }

    // The code goes out under the key "token" with its spaces untouched. Comparing the whole
    // object also rules out extra keys.
    void verifyEmailSendsOnlyTheCode()
    {
        seedTwoRows();
        const QString before = sql("SELECT * FROM branches ORDER BY id");
        server->on("POST", "/api/branches/verify-email", StandInAnswer{200, QJsonObject{{"message", "ok"}}});
        const auto verified = QCoro::waitFor(repo().verifyEmail(" 12 34 "));
        QVERIFY_OK(verified);
        QCOMPARE(server->requestsTo("POST", "/api/branches/verify-email").first().jsonObject(),
                 (QJsonObject{{"token", " 12 34 "}}));
        // A successful verification does not write to the local table, so is_email_verified there
        // stays as it was.
        QCOMPARE(sql("SELECT * FROM branches ORDER BY id"), before);
    }
};

// Network replies and QCoro::waitFor need an event loop, which this macro provides through a
// QCoreApplication without any GUI. The moc include below is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestBranchRepository)
#include "tst_branch_repository.moc"
