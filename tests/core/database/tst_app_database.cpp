/*
 * Exercises the SQLite layer from opening a file through schema, write checks, defaults, queries,
 * transactions and change signals to the row classes. init() gives each case a new path and a
 * database object that opens it on the first statement, so a case must run a statement before it
 * looks at the file from outside. Statements are coroutine tasks that wait() runs to their end;
 * cases about ordering start helper coroutines instead and steer them with semaphores or the event
 * loop. Many results are checked a second time through the sqlite3 shell, so an error made alike
 * in writing and reading would still show.
 */
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <optional>
#include <semaphore>
#include <stdexcept>

#include "core/database/app_database.h"
#include "core/platform/app_paths.h"
#include "core/providers/provider_container.h"
#include "database_test_support.h"

using namespace database;

namespace {

// Runs an event loop until the task has finished and hands back its result, which lets a plain
// test slot use the coroutine interface. It suits a statement whose end the test can simply wait
// for; where something must happen between issue and completion, the case keeps the task and waits
// later.
template <class T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// The table name is pasted in as a quoted identifier because SQL cannot bind one. A failed select
// gives -1, so a comparison with an expected 0 fails instead of passing by accident. As the first
// statement of a case, this call is also what opens the file and creates the schema.
qint64 count(AppDatabase& db, const QString& table)
{
    auto rows = wait(db.select(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)));
    return rows ? rows->first().value(0).toInt() : -1;
}

// The column definitions as the schema states them, written out independently of the layer.
const QString kKey = QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)");
// strftime('%s') yields text, so the CAST is what makes the default an integer count of seconds.
// The constants here are compared character for character with the SQL that SQLite keeps, so
// spacing and quoting count as well.
const QString kCreated =
    QStringLiteral(R"("created_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)))");
// For tables whose rows get an update time as soon as they are inserted. Tables using kUpdated
// instead leave the column null until a write sets it.
const QString kUpdatedNow =
    QStringLiteral(R"("updated_at" INTEGER NOT NULL DEFAULT (CAST(strftime('%s', CURRENT_TIMESTAMP) AS INTEGER)))");
const QString kUpdated = QStringLiteral(R"("updated_at" INTEGER NULL)");
const QString kDeleted = QStringLiteral(R"("deleted_at" INTEGER NULL)");

// Builds a 0-or-1 column. The first arg() fills %1, which occurs twice, and %2 together, and the
// second fills %3: boolean("is_synced", "NOT NULL", 1) gives "is_synced" INTEGER NOT NULL DEFAULT
// 1 CHECK ("is_synced" IN (0, 1)). With "NULL" the column also accepts null, because a CHECK that
// evaluates to null passes.
QString boolean(const char* name, const char* null, int def)
{
    return QStringLiteral(R"("%1" INTEGER %2 DEFAULT %3 CHECK ("%1" IN (0, 1)))").arg(QLatin1String(name), QLatin1String(null)).arg(def);
}

// Order matters twice. The tables stand in the order in which they must be created, which
// newFileHasEveryTableInCreationOrder() compares, and the columns stand in their order within the
// CREATE TABLE text, which tableDefinitions() joins and compares. A new column therefore has to be
// added here at the same position as in the schema.
const QList<std::pair<QString, QStringList>>& expectedSchema()
{
    static const QList<std::pair<QString, QStringList>> schema = {
        {"stores",
         {kKey, R"("name" TEXT NOT NULL)", R"("owner_id" INTEGER NOT NULL)", kCreated, kUpdated,
          R"("commission_rate" REAL NOT NULL DEFAULT 0.0)", boolean("is_commission_enabled", "NOT NULL", 0)}},
        {"branches",
         {kKey, R"("store_id" INTEGER NOT NULL REFERENCES stores (id))", R"("name" TEXT NOT NULL)",
          R"("address" TEXT NULL)", R"("phone" TEXT NULL)", R"("tax_ppn" REAL NOT NULL DEFAULT 0.0)",
          boolean("is_ppn_enabled", "NOT NULL", 0), R"("tax_pb1" REAL NOT NULL DEFAULT 0.0)",
          boolean("is_pb1_enabled", "NOT NULL", 0), R"("service_fee" REAL NOT NULL DEFAULT 0.0)",
          boolean("is_service_fee_enabled", "NOT NULL", 0), boolean("is_table_management_enabled", "NULL", 0),
          boolean("is_shift_enabled", "NULL", 0), boolean("is_kitchen_display_enabled", "NULL", 0),
          boolean("is_commission_override", "NOT NULL", 0), R"("commission_rate" REAL NOT NULL DEFAULT 0.0)",
          R"("email" TEXT NULL)", boolean("is_email_verified", "NOT NULL", 0), kCreated, kUpdated,
          R"("map_area_size" REAL NULL DEFAULT 2000.0)", R"("map_grid_size" REAL NULL DEFAULT 20.0)",
          R"("latitude" REAL NULL DEFAULT 0.0)", R"("longitude" REAL NULL DEFAULT 0.0)",
          R"("attendance_radius" REAL NULL DEFAULT 0.0)"}},
        {"categories",
         {kKey, R"("store_id" INTEGER NOT NULL REFERENCES stores (id))",
          R"("branch_id" INTEGER NULL REFERENCES branches (id))", R"("name" TEXT NOT NULL)",
          R"("description" TEXT NULL)", boolean("is_synced", "NOT NULL", 1), kCreated, kUpdated,
          R"("parent_id" INTEGER NULL REFERENCES categories (id))", R"("upload_error" TEXT NULL)",
          R"("client_id" TEXT NULL)", R"("base_values" TEXT NULL)"}},
        {"products",
         {kKey, R"("store_id" INTEGER NOT NULL REFERENCES stores (id))",
          R"("branch_id" INTEGER NULL REFERENCES branches (id))", R"("name" TEXT NOT NULL)", R"("sku" TEXT NOT NULL)",
          R"("price" REAL NOT NULL)", R"("image_url" TEXT NULL)",
          R"("category_id" INTEGER NOT NULL REFERENCES categories (id))", R"("description" TEXT NULL)",
          boolean("is_synced", "NOT NULL", 1), boolean("track_stock", "NOT NULL", 1), R"("stock_quantity" REAL NULL)",
          R"("product_type" TEXT NOT NULL DEFAULT 'finished_good')", boolean("has_serial_number", "NOT NULL", 0),
          boolean("has_batch_number", "NOT NULL", 0), boolean("is_weighable", "NOT NULL", 0), kCreated, kUpdated,
          R"("upload_error" TEXT NULL)", R"("client_id" TEXT NULL)", boolean("create_sent", "NOT NULL", 0),
          R"("base_values" TEXT NULL)", R"("refused_values" TEXT NULL)"}},
        {"inventory",
         {kKey, R"("branch_id" INTEGER NOT NULL REFERENCES branches (id))",
          R"("product_id" INTEGER NOT NULL REFERENCES products (id))", R"("quantity" REAL NOT NULL DEFAULT 0.0)",
          kCreated, kUpdated, R"("copy_mark" INTEGER NULL)"}},
        {"orders",
         {kKey, R"("branch_id" INTEGER NOT NULL REFERENCES branches (id))", R"("total_amount" REAL NOT NULL)",
          R"("status" TEXT NOT NULL DEFAULT 'pending')", R"("kitchen_status" TEXT NOT NULL DEFAULT 'pending')", kCreated,
          R"("synced_at" INTEGER NULL)", kUpdated, R"("order_type" TEXT NOT NULL DEFAULT 'take_away')",
          R"("table_id" INTEGER NULL)", R"("customer_id" INTEGER NULL)",
          R"("membership_discount" REAL NOT NULL DEFAULT 0.0)", R"("tax_ppn" REAL NOT NULL DEFAULT 0.0)",
          R"("tax_pb1" REAL NOT NULL DEFAULT 0.0)", R"("service_fee" REAL NOT NULL DEFAULT 0.0)",
          R"("promotion_id" INTEGER NULL)", R"("promotion_discount" REAL NOT NULL DEFAULT 0.0)",
          R"("rounding_adjustment" REAL NOT NULL DEFAULT 0.0)", R"("server_transaction_id" TEXT NULL)",
          R"("use_balance" INTEGER NOT NULL DEFAULT 0 CHECK ("use_balance" IN (0, 1)))",
          R"("balance_amount" REAL NOT NULL DEFAULT 0.0)", R"("user_id" INTEGER NULL)", R"("store_id" INTEGER NULL)",
          R"("customer_name" TEXT NULL)", R"("booked_mark" INTEGER NULL)", R"("upload_error" TEXT NULL)"}},
        {"product_units",
         {kKey, R"("product_id" INTEGER NOT NULL REFERENCES products (id))", R"("unit_name" TEXT NOT NULL)",
          R"("conversion_factor" REAL NOT NULL)", R"("barcode" TEXT NULL)", R"("price" REAL NULL)", kCreated,
          kUpdated}},
        {"order_items",
         {kKey, R"("order_id" INTEGER NOT NULL REFERENCES orders (id))",
          R"("product_id" INTEGER NOT NULL REFERENCES products (id))", R"("quantity" REAL NOT NULL)",
          R"("price" REAL NOT NULL)", R"("product_unit_id" INTEGER NULL REFERENCES product_units (id))",
          R"("serial_number" TEXT NULL)", R"("batch_number" TEXT NULL)", R"("note" TEXT NULL)"}},
        {"order_payments",
         {kKey, R"("order_id" INTEGER NOT NULL REFERENCES orders (id))", R"("payment_method_id" INTEGER NOT NULL)",
          R"("amount" REAL NOT NULL)", R"("cash_received" REAL NULL)", R"("change" REAL NULL)",
          R"("payment_method" TEXT NULL)"}},
        {"floors",
         {kKey, R"("branch_id" INTEGER NOT NULL)", R"("name" TEXT NOT NULL)", R"("level" INTEGER NOT NULL DEFAULT 0)",
          kCreated, kUpdatedNow, kDeleted}},
        {"restaurant_tables",
         {kKey, R"("branch_id" INTEGER NOT NULL)", R"("name" TEXT NOT NULL)", R"("section" TEXT NULL)",
          R"("capacity" INTEGER NOT NULL DEFAULT 4)", boolean("is_available", "NOT NULL", 1),
          R"("pos_x" REAL NULL DEFAULT 0.0)", R"("pos_y" REAL NULL DEFAULT 0.0)", R"("width" REAL NULL DEFAULT 60.0)",
          R"("height" REAL NULL DEFAULT 60.0)", R"("shape" TEXT NULL DEFAULT 'rectangle')",
          R"("rotation" REAL NULL DEFAULT 0.0)", R"("type" TEXT NOT NULL DEFAULT 'table')",
          R"("floor_id" INTEGER NULL REFERENCES floors (id))", kCreated, kUpdatedNow, kDeleted}},
        {"shifts",
         {kKey, R"("branch_id" INTEGER NOT NULL)", R"("user_id" INTEGER NOT NULL)", R"("start_time" INTEGER NOT NULL)",
          R"("end_time" INTEGER NULL)", R"("start_cash" REAL NOT NULL)", R"("end_cash" REAL NOT NULL DEFAULT 0.0)",
          R"("expected_cash" REAL NOT NULL DEFAULT 0.0)", R"("difference" REAL NOT NULL DEFAULT 0.0)",
          R"("status" TEXT NOT NULL DEFAULT 'open')", R"("note" TEXT NULL)", kCreated, kUpdatedNow, kDeleted}},
        {"serial_batch_tracking",
         {kKey, R"("product_id" INTEGER NOT NULL REFERENCES products (id))",
          R"("branch_id" INTEGER NOT NULL REFERENCES branches (id))", R"("serial_number" TEXT NULL)",
          R"("batch_number" TEXT NULL)", R"("expiry_date" INTEGER NULL)", R"("quantity" REAL NOT NULL DEFAULT 1.0)",
          boolean("is_synced", "NOT NULL", 0), kCreated, kUpdated, R"("copy_mark" INTEGER NULL)"}},
        {"wholesale_prices",
         {kKey, R"("product_id" INTEGER NOT NULL REFERENCES products (id))", R"("min_quantity" REAL NOT NULL)",
          R"("price" REAL NOT NULL)", kCreated, kUpdated}},
        {"reservations",
         {kKey, R"("branch_id" INTEGER NOT NULL REFERENCES branches (id))", R"("customer_name" TEXT NOT NULL)",
          R"("contact" TEXT NULL)", R"("reservation_time" INTEGER NOT NULL)", R"("pax" INTEGER NOT NULL)",
          R"("table_id" INTEGER NULL REFERENCES restaurant_tables (id))", R"("status" TEXT NOT NULL DEFAULT 'pending')",
          R"("note" TEXT NULL)", boolean("is_synced", "NOT NULL", 1), kCreated, kUpdated, R"("client_id" TEXT NULL)",
          R"("change_count" INTEGER NOT NULL DEFAULT 0)", R"("user_id" INTEGER NULL)", R"("store_id" INTEGER NULL)",
          R"("base_values" TEXT NULL)"}},
        {"commission_tiers",
         {kKey, R"("name" TEXT NOT NULL)", R"("rate" REAL NOT NULL)", R"("min_sales_goal" REAL NOT NULL DEFAULT 0.0)",
          kCreated, kUpdated}},
        {"promotions",
         {kKey, R"("store_id" INTEGER NOT NULL REFERENCES stores (id))",
          R"("branch_id" INTEGER NULL REFERENCES branches (id))", R"("name" TEXT NOT NULL)",
          R"("description" TEXT NOT NULL DEFAULT '')", R"("type" TEXT NOT NULL)", R"("value" REAL NOT NULL DEFAULT 0.0)",
          R"("min_subtotal" REAL NOT NULL DEFAULT 0.0)", R"("max_discount" REAL NOT NULL DEFAULT 0.0)",
          R"("code" TEXT NULL)", R"("usage_limit" INTEGER NOT NULL DEFAULT 0)",
          R"("usage_count" INTEGER NOT NULL DEFAULT 0)", boolean("member_only", "NOT NULL", 0),
          R"("start_date" INTEGER NOT NULL)", R"("end_date" INTEGER NOT NULL)", R"("start_time" TEXT NULL)",
          R"("end_time" TEXT NULL)", R"("days_of_week" TEXT NULL)", boolean("is_active", "NOT NULL", 1),
          R"("priority" INTEGER NOT NULL DEFAULT 0)", R"("max_applications" INTEGER NOT NULL DEFAULT 0)", kCreated,
          kUpdated, R"("copy_mark" INTEGER NULL)"}},
        {"promotion_rules",
         {kKey, R"("promotion_id" INTEGER NOT NULL REFERENCES promotions (id))",
          R"("product_id" INTEGER NULL REFERENCES products (id))",
          R"("category_id" INTEGER NULL REFERENCES categories (id))", R"("min_qty" INTEGER NOT NULL DEFAULT 1)",
          boolean("is_trigger", "NOT NULL", 1), R"("reward_type" TEXT NULL)",
          R"("reward_value" REAL NOT NULL DEFAULT 0.0)", R"("reward_product_id" INTEGER NULL REFERENCES products (id))"}},
    };
    return schema;
}

// Sets just the id and the two columns an insert insists on; the rest stay absent and take their
// defaults. Store 1 need not exist, because references are not enforced.
BranchesCompanion branch(qint64 id, const QString& name)
{
    return BranchesCompanion{.id = id, .storeId = 1, .name = name};
}

// The sku is derived from the id, so product(5, ...) carries SKU-5 and products with different ids
// have different codes. The category need not exist either; some cases pass 0 or 42 on purpose.
ProductsCompanion product(qint64 id, const QString& name, double price, qint64 categoryId = 1)
{
    return ProductsCompanion{.id = id, .storeId = 1, .name = name, .sku = QStringLiteral("SKU-%1").arg(id),
                             .price = price, .categoryId = categoryId};
}

// Holds a transaction open halfway: one floor is inserted, then the body stops until the test lets
// it go on to the second. The arguments are references kept across suspension, so the caller's
// semaphores and list must outlive the task.
QCoro::Task<> blockingTransaction(AppDatabase& d, std::binary_semaphore& started, std::binary_semaphore& release,
                                  QStringList& finished)
{
    auto r = co_await d.transaction([&](Transaction& t) -> VoidResult {
        if (auto a = t.insert(d.floors(), FloorsCompanion{.id = 1, .branchId = 1, .name = "L1"}); !a)
            return Err(a.error());
        // Tells the test that the transaction is open with its first row in place, then blocks the
        // thread running the body. Without the second semaphore the transaction could be over
        // before the test had queued anything behind it.
        started.release();
        release.acquire();
        if (auto b = t.insert(d.floors(), FloorsCompanion{.id = 2, .branchId = 1, .name = "L2"}); !b)
            return Err(b.error());
        return {};
    });
    // Reached after the transaction has ended and the coroutine has been resumed, so the position
    // in the list shows when the caller learned of it. An error is recorded as its text, which
    // makes the later comparison fail with the reason visible.
    finished << (r ? QStringLiteral("tx") : r.error());
}

// Counts the floors in a statement queued behind whatever is already running. A failed select
// stores -2, which differs from the -1 the caller starts with, so "failed" and "not finished" can
// be told apart.
QCoro::Task<> countFloors(AppDatabase& d, qint64& seen, QStringList& finished)
{
    auto rows = co_await d.select(QStringLiteral("SELECT count(*) FROM floors"));
    seen = rows ? rows->first().value(0).toInt() : -2;
    finished << QStringLiteral("select");
}

} // namespace

class TestAppDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so that a case can close the database and open the same path again, as the
    // search index case does.
    std::unique_ptr<AppDatabase> m_db;
    QString m_path;

    AppDatabase& db() { return *m_db; }

private Q_SLOTS:
    // The counter is static, so it goes up with each call, including one call per data row: the
    // third gives case3/db.sqlite. Only the path is chosen here. The case folder does not exist
    // yet, so the layer has to create it, and a case that wants something at the path beforehand
    // must make the folder itself.
    void init()
    {
        QVERIFY(m_dir.isValid());
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("case%1/db.sqlite").arg(++n));
        m_db = std::make_unique<AppDatabase>(m_path);
    }
    // Closes the file before the next case starts, and before the temporary folder is removed at
    // the end of the run.
    void cleanup() { m_db.reset(); }

    // ---- Opening

    void newFileHasEveryTableInCreationOrder()
    {
        QVERIFY(!QFile::exists(m_path)); // nothing touches the file before the first statement
        // The first statement, so it opens the file and creates the schema that the shell looks at
        // below.
        QCOMPARE(count(db(), QStringLiteral("products")), 0);
        QCOMPARE(shellValue(m_path, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));
        QStringList expected;
        for (const auto& [table, columns] : expectedSchema())
            expected << table;
        // Guards the expectation itself: a table dropped from both the schema and the list would
        // otherwise go unnoticed.
        QCOMPARE(expected.size(), 18);
        // Rows of sqlite_master ordered by rowid come out in creation order. SQLite's own tables
        // are left out, and so are the search table, the helper tables that a full-text table
        // keeps under its name, and the text copy, which are checked separately.
        const QString tables = shellValue(
            m_path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                   "AND name NOT LIKE 'products_search%' AND name <> 'products_text' ORDER BY rowid;"));
        QCOMPARE(tables.split(QLatin1Char('\n')), expected);
        // Then the catalogue search's trigram index over products and the narrow copy of its
        // texts for short searches, with their triggers.
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master "
                                                   "WHERE name IN ('products_search', 'products_text') OR type = 'trigger' ORDER BY name);")),
                 QStringLiteral("products_search products_search_delete products_search_insert products_search_update "
                                "products_text products_text_delete products_text_insert products_text_update"));
        // Children are looked up by their parent's id; SQLite must use the index for it.
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT group_concat(tbl_name || '.' || name, ' ') FROM "
                                                   "(SELECT * FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name);")),
                 QStringLiteral("order_items.idx_order_items_order_id order_payments.idx_order_payments_order_id "
                                "orders.idx_orders_created_at orders.idx_orders_synced_at "
                                "product_units.idx_product_units_product_id products.idx_products_sku "
                                "wholesale_prices.idx_wholesale_prices_product_id"));
        // EXPLAIN QUERY PLAN does not run the statement; it describes how SQLite would, and names
        // the index it would use. A plan that scanned the whole table would not contain the name.
        QVERIFY(shellValue(m_path, QStringLiteral("EXPLAIN QUERY PLAN DELETE FROM product_units WHERE product_id = 5;"))
                    .contains(QStringLiteral("idx_product_units_product_id")));
        // A scanned code is found without reading the whole catalogue.
        QVERIFY(shellValue(m_path, QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM products WHERE sku = 'SKU1';"))
                    .contains(QStringLiteral("idx_products_sku")));
    }

    // One data row per table, named after it, so a failure points to the table at once. The
    // statement is rebuilt from the list as CREATE TABLE "name" (col, col, ...), with a comma and
    // a space between columns.
    void tableDefinitions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sql");
        for (const auto& [table, columns] : expectedSchema())
            QTest::newRow(qPrintable(table)) << table
                                             << QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table, columns.join(QStringLiteral(", ")));
    }
    void tableDefinitions()
    {
        QFETCH(QString, table);
        QFETCH(QString, sql);
        // Creates the schema and shows that the table starts empty. SQLite keeps the text after
        // CREATE TABLE as it was written, which is why the next comparison can be exact.
        QCOMPARE(count(db(), table), 0);
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1';").arg(table)), sql);
    }

    // The prepared file has the current version number but none of the app's tables. After opening
    // it still holds only_one and nothing else, which shows that the version alone decides whether
    // the schema is created and that no search triggers are added to a file without products.
    void fileAtCurrentVersionOpensWithoutSchemaStatements()
    {
        // The shell does not create folders, and the layer has not run yet, so the case folder has
        // to be made first.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QCOMPARE(sqliteShell(m_path, QStringLiteral("CREATE TABLE only_one (x); INSERT INTO only_one VALUES (7); PRAGMA user_version = %1;").arg(AppDatabase::schemaVersion)).exitCode, 0);
        auto rows = wait(db().select(QStringLiteral("SELECT x FROM only_one")));
        QVERIFY_OK(rows);
        QCOMPARE(rows->first().value(QStringLiteral("x")).toInt(), 7);
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT group_concat(name) FROM sqlite_master;")), QStringLiteral("only_one"));
        QCOMPARE(shellValue(m_path, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));
    }

    // A till stopped between a large pull's write and the job that fills the search index: the
    // next opening puts the triggers back and indexes the rows written without them.
    void anIncompleteSearchIndexIsRefilledOnOpening()
    {
        QCOMPARE(count(db(), QStringLiteral("products")), 0);
        // Closing is needed so that a second opening can take place; the repair under test belongs
        // to opening, not to later statements.
        m_db.reset();
        // With both insert triggers gone, the product is stored while the search index and the
        // text copy learn nothing of it. That is the state an interrupted fill leaves behind.
        QCOMPARE(sqliteShell(m_path, QStringLiteral("DROP TRIGGER products_search_insert; DROP TRIGGER products_text_insert; "
                                                    "INSERT INTO products (id, store_id, name, sku, price, category_id) "
                                                    "VALUES (1, 1, 'Kopi Susu', 'KS1', 1, 0);"))
                     .exitCode,
                 0);
        m_db = std::make_unique<AppDatabase>(m_path);
        // A trigram index finds any run of three characters, so 'opi' matches inside "Kopi". The
        // match can only come from a refill, since no trigger was there when the row was inserted.
        auto found = wait(db().select(QStringLiteral("SELECT rowid FROM products_search WHERE products_search MATCH 'opi'")));
        QVERIFY_OK(found);
        QCOMPARE(found->size(), 1);
        // The copy holds name and sku in lower case, each followed by a line feed. With line feeds
        // shown as bars, 'Kopi Susu' and 'KS1' become "kopi susu|ks1|" after the row's id.
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT id || ':' || replace(text, char(10), '|') FROM products_text;")),
                 QStringLiteral("1:kopi susu|ks1|"));
        // Insert, update and delete triggers for each of the two search tables make six, so both
        // dropped ones are back and none is doubled.
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger';")), QStringLiteral("6"));
    }

    // Reads the provider twice to show that a container hands out one shared database, and checks
    // that reading it creates no file; the count does that.
    void providerOpensDbSqliteInTheDocumentsFolderOnFirstStatement()
    {
        QTemporaryDir docs;
        setDocumentsDirectory(docs.path());
        {
            // The inner block destroys the container, and with it this hold on the database,
            // before the folder setting is undone.
            ProviderContainer container;
            auto db = container.read(databaseProvider);
            QCOMPARE(container.read(databaseProvider), db);
            const QString file = docs.filePath(QStringLiteral("db.sqlite"));
            QVERIFY(!QFile::exists(file));
            QCOMPARE(count(*db, QStringLiteral("orders")), 0);
            QVERIFY(QFile::exists(file));
            QCOMPARE(shellValue(file, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));
        }
        // The folder setting outlives the container, so it is put back for the cases that follow.
        setDocumentsDirectory(QString());
    }

    // The file holds sales and customers: owner-only when created, and tightened when an older
    // build left it readable by others.
    void theDatabaseFileIsReadableByItsOwnerOnly_data()
    {
        // The two rows cover the two ways to the same result: a file the layer creates, and one
        // that is already there with wider permissions.
        QTest::addColumn<bool>("existedOpen");
        QTest::newRow("new file") << false;
        QTest::newRow("left open by an older build") << true;
    }
    void theDatabaseFileIsReadableByItsOwnerOnly()
    {
        QFETCH(bool, existedOpen);
        // The old file is empty, which SQLite accepts as a new database. Opening it must therefore
        // both tighten the permissions and create the schema, and the version check at the end
        // covers the latter.
        if (existedOpen) {
            QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
            QFile old(m_path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                       | QFileDevice::ReadOther));
        }
        auto first = wait(db().select(QStringLiteral("SELECT 1")));
        QVERIFY_OK(first);
        // Masks out the read and write bits of group and others; after opening, none of them may
        // be left. The owner's read bit is checked separately, so a file with no permissions at
        // all would not pass.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(m_path) & others, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(m_path) & QFileDevice::ReadOwner);
        QCOMPARE(shellValue(m_path, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));
    }

    // A failed open must not stick to the database object: the same object that reported the error
    // has to open the file once the obstacle is gone, without being built again.
    void sqliteOpenFailureIsRetriedOnTheNextStatement()
    {
        // A folder where the file should be: SQLite cannot open it.
        QVERIFY(QDir().mkpath(m_path));
        auto first = wait(db().select(QStringLiteral("SELECT 1")));
        QVERIFY(!first);
        QVERIFY2(first.error().startsWith(QStringLiteral("SQLite error")), qPrintable(first.error()));
        // Removes the folder standing in the file's place but leaves its parent, so the second
        // attempt finds the path free.
        QVERIFY(QDir(m_path).removeRecursively());
        auto second = wait(db().select(QStringLiteral("SELECT 1")));
        QVERIFY_OK(second);
        QCOMPARE(shellValue(m_path, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));
    }

    // Here the connection has no folder to work from. A select and then a transaction fail with
    // the same text, so the error is not confined to the first statement or to one kind of call.
    void missingDocumentsFolderFailsEveryStatementOfTheRun()
    {
        AppDatabase lost(LazyConnection{[] { return QString(); }});
        const QString text = QStringLiteral("Unable to get application documents directory");
        auto a = wait(lost.select(QStringLiteral("SELECT 1")));
        QVERIFY(!a);
        QCOMPARE(a.error(), text);
        auto b = wait(lost.transaction([](Transaction&) -> VoidResult { return {}; }));
        QVERIFY(!b);
        QCOMPARE(b.error(), text);
    }

    // ---- Write check

    void branchWithoutNameIsRefusedOnInsertButFineForUpdate()
    {
        QVERIFY(wait(db().insert(db().branches(), branch(1, QStringLiteral("Pusat")))));
        // One companion serves both halves of the case: it lacks the name, which an insert
        // requires and an update does not.
        const BranchesCompanion noName{.storeId = 1, .phone = QStringLiteral("0812")};
        auto refused = wait(db().insert(db().branches(), noName));
        QVERIFY(!refused);
        QVERIFY2(refused.error().contains(QStringLiteral("\n• name: This value was required, but isn't present")),
                 qPrintable(refused.error()));
        // The message lists only the columns at fault; storeId was given and must not appear. The
        // count after it confirms that the refused insert stored nothing beside the first branch.
        QVERIFY(!refused.error().contains(QStringLiteral("• storeId")));
        QCOMPARE(count(db(), QStringLiteral("branches")), 1);

        const auto& b = db().branches();
        // The update writes only the columns that are present, here storeId and phone, so the one
        // matching row keeps its name.
        auto updated = wait(db().update(b, noName, b.id.eq(1)));
        QVERIFY_OK(updated);
        QCOMPARE(*updated, 1);
        auto row = wait(db().select(b).where(b.id.eq(1)).getSingle());
        QVERIFY(row);
        QCOMPARE(row->name(), QStringLiteral("Pusat")); // absent on update: kept
        QCOMPARE(row->phone(), std::optional<QString>(QStringLiteral("0812")));
    }

    // "write" is a key that the test body turns into a companion, "table" is the table that must
    // still be empty afterwards, and "failure" is a part of the message. A new key needs a
    // matching branch in writeCheckRefusals().
    void writeCheckRefusals_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("failure");
        QTest::newRow("product without sku") << "product" << "products"
                                             << "• sku: This value was required, but isn't present";
        QTest::newRow("order line without price") << "orderItem" << "order_items"
                                                  << "• price: This value was required, but isn't present";
        QTest::newRow("promotion without start date") << "promotion" << "promotions"
                                                      << "• startDate: This value was required, but isn't present";
        QTest::newRow("rule without promotion") << "rule" << "promotion_rules"
                                                << "• promotionId: This value was required, but isn't present";
        QTest::newRow("branch without store") << "branch" << "branches"
                                              << "• storeId: This value was required, but isn't present";
        // An explicit null is a different fault from a missing value and has its own message, so
        // both are covered for the same table.
        QTest::newRow("null name on insert")
            << "nullName" << "branches"
            << "• name: This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
        QTest::newRow("null in a transaction") << "txNull" << "floors"
                                               << "• name: This column is not nullable and doesn't have a default value.";
    }
    void writeCheckRefusals()
    {
        QFETCH(QString, write);
        QFETCH(QString, table);
        QFETCH(QString, failure);
        auto& d = db();
        // Starts as an error so that a key without a branch fails on the message check below
        // instead of looking like a refusal.
        Result<qint64> r = Err(QStringLiteral("not run"));
        if (write == QLatin1String("product")) {
            r = wait(d.insert(d.products(), ProductsCompanion{.storeId = 1, .name = "Teh", .price = 5000.0, .categoryId = 1}));
        } else if (write == QLatin1String("orderItem")) {
            r = wait(d.insert(d.orderItems(), OrderItemsCompanion{.orderId = 1, .productId = 1, .quantity = 1.0}));
        } else if (write == QLatin1String("promotion")) {
            r = wait(d.insert(d.promotions(), PromotionsCompanion{.storeId = 1, .name = "Promo", .type = "percentage",
                                                                  .endDate = QDateTime::currentDateTime()}));
        } else if (write == QLatin1String("rule")) {
            r = wait(d.insert(d.promotionRules(), PromotionRulesCompanion{.productId = 3}));
        } else if (write == QLatin1String("branch")) {
            r = wait(d.insert(d.branches(), BranchesCompanion{.id = 1, .name = "Pusat"}));
        } else if (write == QLatin1String("nullName")) {
            // std::nullopt sets the name to null; leaving the member out, as the product row does
            // with sku, would make it absent.
            r = wait(d.insert(d.branches(), BranchesCompanion{.storeId = 1, .name = std::nullopt}));
        } else if (write == QLatin1String("txNull")) {
            // The first insert is valid and the update after it is refused. The body returns that
            // error, which undoes the insert too, so floors has to be empty at the end although a
            // row had been written.
            auto tx = wait(d.transaction([&d](Transaction& t) -> Result<qint64> {
                if (auto ok = t.insert(d.floors(), FloorsCompanion{.branchId = 1, .name = "Lantai 1"}); !ok)
                    return ok;
                return t.update(d.floors(), FloorsCompanion{.name = Value<QString>::null()}, d.floors().id.eq(1));
            }));
            r = tx;
        }
        QVERIFY(!r);
        QVERIFY2(r.error().contains(failure), qPrintable(r.error()));
        // The prefix shows that the layer's own check refused the write; an error raised by SQLite
        // itself would read differently.
        QVERIFY(r.error().startsWith(QStringLiteral("InvalidDataException")));
        QCOMPARE(count(d, table), 0);
    }

    // ---- Defaults, nulls, dates, references

    void insertsTakeTheDeclaredDefaults()
    {
        auto& d = db();
        // The database fills in created_at while the insert runs, so its exact value is not known
        // here. Taking whole seconds before and after gives bounds that hold even when a second
        // ticks over in between.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // insertReturning gives back the row as stored, which is how values never passed in, such
        // as the defaults, become visible.
        auto b = wait(d.insertReturning(d.branches(), branch(4, QStringLiteral("Cabang"))));
        QVERIFY_OK(b);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(b->taxPpn(), 0.0);
        QCOMPARE(b->commissionRate(), 0.0);
        QCOMPARE(b->isPpnEnabled(), false);
        // The column is nullable but has a default, so an absent value reads as a present false
        // and not as null. updatedAt on the same row has no default and stays null.
        QCOMPARE(b->isShiftEnabled(), std::optional<bool>(false));
        QCOMPARE(b->isEmailVerified(), false);
        QCOMPARE(b->mapAreaSize(), std::optional<double>(2000.0));
        QCOMPARE(b->mapGridSize(), std::optional<double>(20.0));
        QCOMPARE(b->attendanceRadius(), std::optional<double>(0.0));
        QVERIFY(b->createdAt().toSecsSinceEpoch() >= before && b->createdAt().toSecsSinceEpoch() <= after);
        QCOMPARE(b->updatedAt(), std::nullopt);

        auto p = wait(d.insertReturning(d.products(), product(9, QStringLiteral("Kopi"), 12000)));
        QVERIFY(p);
        QCOMPARE(p->productType(), QStringLiteral("finished_good"));
        QCOMPARE(p->trackStock(), true);
        QCOMPARE(p->isSynced(), true);
        QCOMPARE(p->stockQuantity(), std::nullopt);

        auto o = wait(d.insertReturning(d.orders(), OrdersCompanion{.branchId = 4, .totalAmount = 12000.0}));
        QVERIFY(o);
        QCOMPARE(o->status(), QStringLiteral("pending"));
        QCOMPARE(o->kitchenStatus(), QStringLiteral("pending"));
        QCOMPARE(o->orderType(), QStringLiteral("take_away"));
        QCOMPARE(o->roundingAdjustment(), 0.0);
        QCOMPARE(o->syncedAt(), std::nullopt);

        auto t = wait(d.insertReturning(d.restaurantTables(), RestaurantTablesCompanion{.id = 1, .branchId = 4, .name = "A1"}));
        QVERIFY(t);
        QCOMPARE(t->capacity(), 4);
        QCOMPARE(t->isAvailable(), true);
        QCOMPARE(t->width(), std::optional<double>(60.0));
        QCOMPARE(t->shape(), std::optional<QString>(QStringLiteral("rectangle")));
        QCOMPARE(t->type(), QStringLiteral("table"));
        QCOMPARE(t->floorId(), std::nullopt);
        // Both columns default to the current time, and SQLite keeps that time fixed within one
        // statement, so they are equal without any tolerance.
        QCOMPARE(t->createdAt(), t->updatedAt());

        const QDateTime start(QDate(2025, 3, 1), QTime(8, 0));
        // insert() takes the required values as arguments and the optional ones in a trailing
        // companion, here an id of 55 chosen by the caller. The stored row must keep that id
        // instead of drawing the next one.
        auto s = wait(d.insertReturning(d.shifts(), ShiftsCompanion::insert(4, 7, start, 100000.0, {.id = 55})));
        QVERIFY(s);
        QCOMPARE(s->id(), 55);
        QCOMPARE(s->status(), QStringLiteral("open"));
        QCOMPARE(s->endTime(), std::nullopt);
        QCOMPARE(s->difference(), 0.0);
        QCOMPARE(s->createdAt(), s->updatedAt());

        auto promo = wait(d.insertReturning(d.promotions(), PromotionsCompanion::insert(1, "Hemat", "percentage", start, start)));
        QVERIFY(promo);
        QCOMPARE(promo->description(), QString());
        QCOMPARE(promo->isActive(), true);

        auto r = wait(d.insertReturning(d.reservations(), ReservationsCompanion{.branchId = 4, .customerName = "Ana",
                                                                                .reservationTime = start, .pax = 2}));
        QVERIFY(r);
        QCOMPARE(r->isSynced(), true);
    }

    // SQLite applies a default only to a column the INSERT does not name. An explicit null
    // therefore has to reach the statement as a value; if the layer dropped it like an absent one,
    // these two would read false and 2000.0. isTableManagementEnabled is left absent for contrast
    // and does take its default.
    void explicitNullStaysNullWhereAColumnHasADefault()
    {
        auto& d = db();
        auto b = wait(d.insertReturning(d.branches(), BranchesCompanion{.id = 1, .storeId = 1, .name = "X",
                                                                        .isShiftEnabled = std::nullopt,
                                                                        .mapAreaSize = std::nullopt}));
        QVERIFY_OK(b);
        QCOMPARE(b->isShiftEnabled(), std::nullopt);
        QCOMPARE(b->mapAreaSize(), std::nullopt);
        QCOMPARE(b->isTableManagementEnabled(), std::optional<bool>(false));
    }

    void insertOrUpdateLeavesAbsentColumnsOfAStoredRowAlone()
    {
        auto& d = db();
        // Gives the stored row two values that the later companion does not mention, one with a
        // default and one without, so that losing either would show.
        auto p = product(5, QStringLiteral("Timbangan"), 1000);
        p.isWeighable = true;
        p.description = QStringLiteral("per kg");
        QVERIFY(wait(d.insert(d.products(), p)));

        // Id 5 exists, so this becomes an update of name, sku, price and the other present
        // columns: "Timbangan" at 1000 turns into "Beras" at 14000 while isWeighable and the
        // description stay. A delete followed by an insert would have reset both.
        auto id = wait(d.insertOnConflictUpdate(d.products(), product(5, QStringLiteral("Beras"), 14000)));
        QVERIFY_OK(id);
        QCOMPARE(*id, 5);
        // Id 6 is new, so the same call inserts it, and there the absent isWeighable takes its
        // default of false.
        QVERIFY(wait(d.insertOnConflictUpdate(d.products(), product(6, QStringLiteral("Gula"), 16000))));

        const auto& t = d.products();
        auto rows = wait(d.select(t).orderBy(t.id.asc()).get());
        QVERIFY(rows);
        QCOMPARE(rows->size(), 2);
        QCOMPARE(rows->at(0).name(), QStringLiteral("Beras"));
        QCOMPARE(rows->at(0).price(), 14000.0);
        QCOMPARE(rows->at(0).isWeighable(), true);
        QCOMPARE(rows->at(0).description(), std::optional<QString>(QStringLiteral("per kg")));
        QCOMPARE(rows->at(1).isWeighable(), false);
    }

    void dateTimesAreStoredAsWholeSecondsAndReadAsLocalTime()
    {
        auto& d = db();
        // The 750 ms must be cut off, not rounded: 10:15:30.750 is read back as 10:15:30, whereas
        // rounding would give 10:15:31.
        const QDateTime written(QDate(2025, 6, 7), QTime(10, 15, 30, 750));
        QVERIFY(wait(d.insert(d.reservations(), ReservationsCompanion{.id = 1, .branchId = 1, .customerName = "Budi",
                                                                      .reservationTime = written, .pax = 4})));
        auto row = wait(d.select(d.reservations()).getSingle());
        QVERIFY(row);
        QCOMPARE(row->reservationTime(), QDateTime(QDate(2025, 6, 7), QTime(10, 15, 30)));
        QCOMPARE(row->reservationTime().timeSpec(), Qt::LocalTime);
        // The shell shows the raw column: whole seconds since 1970, independent of the time zone.
        // Local time comes in only when a row is read.
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT reservation_time FROM reservations;")),
                 QString::number(written.toSecsSinceEpoch()));
        // typeof() is joined with the value, so "integer1" shows in one go that the flag is stored
        // as the integer 1 and not as text.
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT typeof(is_synced) || is_synced FROM reservations;")),
                 QStringLiteral("integer1"));
    }

    void referencesAreDeclaredButNotEnforced()
    {
        auto& d = db();
        auto fk = wait(d.select(QStringLiteral("PRAGMA foreign_keys")));
        QVERIFY(fk);
        QCOMPARE(fk->first().value(0).toInt(), 0);
        QVERIFY(wait(d.insert(d.categories(), CategoriesCompanion{.id = 3, .storeId = 1, .name = "Minuman"})));
        auto orphan = wait(d.insert(d.products(), product(1, QStringLiteral("Air"), 3000, 0)));
        QVERIFY_OK(orphan);
        QVERIFY(wait(d.insert(d.products(), product(2, QStringLiteral("Jus"), 9000, 3))));
        QVERIFY(wait(d.insert(d.orderPayments(), OrderPaymentsCompanion{.orderId = 77, .paymentMethodId = 999, .amount = 5.0})));
        // Product 2 refers to category 3. The deletion removes exactly the category row, and both
        // products remain, one of them now pointing at nothing.
        auto deleted = wait(d.deleteWhere(d.categories(), d.categories().id.eq(3)));
        QCOMPARE(deleted.value_or(-1), 1);
        QCOMPARE(count(d, QStringLiteral("products")), 2);
    }

    // AUTOINCREMENT remembers the highest id ever given out. With orders 1 and 2 stored and 2
    // deleted, the next order gets 3; a plain integer key would hand out 2 again, and anything
    // still holding the old id would then mean the new order.
    void idsComeFromTheSequenceAndAreNeverReused()
    {
        auto& d = db();
        auto a = wait(d.insert(d.orders(), OrdersCompanion{.branchId = 1, .totalAmount = 1.0}));
        auto b = wait(d.insert(d.orders(), OrdersCompanion{.branchId = 1, .totalAmount = 2.0}));
        QVERIFY(a && b);
        QCOMPARE(*b, *a + 1);
        QVERIFY(wait(d.deleteWhere(d.orders(), d.orders().id.eq(*b))));
        auto c = wait(d.insert(d.orders(), OrdersCompanion{.branchId = 1, .totalAmount = 3.0}));
        QCOMPARE(c.value_or(0), *b + 1);
        // An id chosen by the caller is kept as it is, even a negative one, and is returned as the
        // inserted id.
        auto negative = wait(d.insert(d.products(), product(-1733, QStringLiteral("Offline"), 1)));
        QCOMPARE(negative.value_or(0), -1733);
    }

    // ---- Statements, queries, transactions

    void selectsFilterOrderJoinAndBindTheirValues()
    {
        auto& d = db();
        // Holds a single quote, a double quote, a closing bracket and a whole statement. Pasted
        // into SQL text it would break the query or drop the table; that it is stored, found and
        // read back unchanged shows that values are bound.
        const QString tricky = QStringLiteral("O'Brien\"); DROP TABLE products; --");
        QVERIFY(wait(d.insert(d.categories(), CategoriesCompanion{.id = 1, .storeId = 1, .name = "Makanan"})));
        QVERIFY(wait(d.insert(d.products(), product(1, QStringLiteral("Nasi"), 10000, 1))));
        QVERIFY(wait(d.insert(d.products(), product(2, tricky, 20000, 1))));
        // Category 42 does not exist, which gives the outer join further down a product without a
        // partner.
        QVERIFY(wait(d.insert(d.products(), product(3, QStringLiteral("Mie"), 15000, 42))));

        const auto& p = d.products();
        const auto& c = d.categories();
        auto found = wait(d.select(p).where(p.name.eq(tricky)).getSingle());
        QVERIFY_OK(found);
        QCOMPARE(found->id(), 2);

        // By price downwards the order is 20000, 15000, 10000. A limit of 2 with an offset of 1
        // skips the first, leaving "Mie" and then "Nasi".
        auto paged = wait(d.select(p).where(p.price.ge(10000.0)).orderBy(p.price.desc()).limit(2, 1).get());
        QVERIFY(paged);
        QCOMPARE(paged->size(), 2);
        QCOMPARE(paged->at(0).name(), QStringLiteral("Mie"));
        QCOMPARE(paged->at(1).name(), QStringLiteral("Nasi"));

        // SQLite's LIKE ignores case for ASCII letters, so "n%" finds "Nasi". The condition on the
        // id leaves out product 3 as well, so one row is left.
        auto liked = wait(d.select(p).where(p.name.like(QStringLiteral("n%")) && !p.id.isIn({3})).get());
        QCOMPARE(liked ? liked->size() : -1, 1);

        // A left outer join keeps products that have no category, so all three come back, in id
        // order.
        auto joined = wait(d.select(p).leftOuterJoin(c, c.id.eqColumn(p.categoryId)).orderBy(p.id.asc()).getJoined());
        QVERIFY_OK(joined);
        QCOMPARE(joined->size(), 3);
        auto first = joined->at(0).read(c);
        QVERIFY(first && first->has_value());
        QCOMPARE((*first)->name(), QStringLiteral("Makanan"));
        // Reading gives a result that holds an optional: the result says whether the row could be
        // read, the optional whether the join found a partner. For product 3 the reading succeeds
        // and the optional is empty.
        auto noCategory = joined->at(2).read(c);
        QVERIFY(noCategory);
        QCOMPARE(*noCategory, std::nullopt);
        QCOMPARE(joined->at(2).read(p)->value().name(), QStringLiteral("Mie"));
        QVERIFY(joined->at(0).raw().contains(QStringLiteral("products.id")));
        // Reading a joined row without the prefix finds no column.
        QVERIFY(!ProductsTable::mapRow(joined->at(0).raw()));

        // Products 1 and 2 are both in category 1. getSingle() treats a second row as an error
        // instead of picking one; getSingleOrNull() below allows for no row at all.
        auto two = wait(d.select(p).where(p.categoryId.eq(1)).getSingle());
        QVERIFY(!two);
        auto none = wait(d.select(p).where(p.id.eq(404)).getSingleOrNull());
        QVERIFY(none);
        QCOMPARE(*none, std::nullopt);

        auto raw = wait(d.select(QStringLiteral("SELECT name, price FROM products WHERE id = ?"), {2}));
        QVERIFY(raw);
        QCOMPARE(raw->first().value(QStringLiteral("name")).toText(), tricky);
        QCOMPARE(raw->first().value(QStringLiteral("price")).type(), SqlValue::Type::Real);
        // One placeholder and no values: the layer has to report the mismatch, because SQLite by
        // itself treats an unbound placeholder as null and would just find nothing.
        auto wrongArity = wait(d.select(QStringLiteral("SELECT * FROM products WHERE id = ?"), {}));
        QVERIFY(!wrongArity);
        // execute() returns the number of changed rows: products 1 and 2 are in category 1,
        // product 3 is not.
        auto changed = wait(d.execute(QStringLiteral("UPDATE products SET price = price + ? WHERE category_id = ?"), {500, 1}));
        QCOMPARE(changed.value_or(-1), 2);
    }

    // Sets replace apart from update. An update leaves absent columns alone; a replace writes the
    // whole row, so each absent column returns to its default.
    void replaceResetsAbsentColumnsToTheirDefaults()
    {
        auto& d = db();
        const QDateTime start(QDate(2025, 3, 1), QTime(8, 0));
        QVERIFY(wait(d.insert(d.shifts(), ShiftsCompanion::insert(1, 7, start, 50000.0, {.id = 3}))));
        const auto& s = d.shifts();
        QVERIFY(wait(d.update(s, ShiftsCompanion{.endCash = 70000.0, .difference = -500.0, .status = "closed"}, s.id.eq(3))));
        // The row held 70000 in endCash and -500 in difference. Neither is in the new companion,
        // so both go back to 0.0 although the row keeps its id.
        auto replaced = wait(d.replace(s, ShiftsCompanion::insert(1, 7, start, 50000.0, {.id = 3, .status = "open"})));
        QCOMPARE(replaced.value_or(-1), 1);
        auto row = wait(d.select(s).getSingle());
        QVERIFY(row);
        QCOMPARE(row->endCash(), 0.0);
        QCOMPARE(row->difference(), 0.0);
        QCOMPARE(row->status(), QStringLiteral("open"));

        // Id 3 is taken, so this mode puts the new row in place of the old one and the user
        // becomes 8. InsertOrIgnore, tried next with user 9, keeps the stored row and still counts
        // as a success.
        auto orReplace = wait(d.insert(s, ShiftsCompanion::insert(1, 8, start, 1.0, {.id = 3}), InsertMode::InsertOrReplace));
        QVERIFY(orReplace);
        QCOMPARE(wait(d.select(s).getSingle())->userId(), 8);
        auto ignored = wait(d.insert(s, ShiftsCompanion::insert(1, 9, start, 1.0, {.id = 3}), InsertMode::InsertOrIgnore));
        QVERIFY(ignored);
        QCOMPARE(wait(d.select(s).getSingle())->userId(), 8);
        // A companion with nothing present leaves no column to set, and UPDATE without a SET list
        // is not valid SQL. The call has to succeed with 0 changed rows instead of failing.
        auto nothing = wait(d.update(s, ShiftsCompanion{}, s.id.eq(3)));
        QCOMPARE(nothing.value_or(-1), 0);
        QCOMPARE(wait(d.deleteAll(s)).value_or(-1), 1);
    }

    void statementsIssuedDuringATransactionWaitForIt()
    {
        auto& d = db();
        // Opens the file beforehand, so that the transaction is the only thing the worker has to
        // do.
        QCOMPARE(count(d, QStringLiteral("floors")), 0); // opened
        std::binary_semaphore started(0);
        std::binary_semaphore release(0);
        QStringList finished;
        auto tx = blockingTransaction(d, started, release, finished);
        started.acquire(); // the body is now running on the worker
        qint64 seen = -1;
        auto reader = countFloors(d, seen, finished);
        // The reader is queued, but no events have been processed since, so neither coroutine can
        // have gone on. The body is still waiting for release at this point.
        QVERIFY(finished.isEmpty());
        release.release();
        QVERIFY(processUntil([&] { return finished.size() == 2; }));
        QCOMPARE(finished, QStringList({QStringLiteral("tx"), QStringLiteral("select")}));
        // Zero would mean that the select ran ahead of the transaction, 1 that it saw the
        // half-done state between the two inserts, and -2 that it failed.
        QCOMPARE(seen, 2); // it ran after the commit
    }

    // A slice of long work (a catalogue refresh) waits while a chain of statements issued
    // elsewhere is under way: a scan's look-ups run one after the other, not a slice apart. Its
    // table changes are held for the work's own report; a caller waiting for the worker (the
    // container going) does not wait for ever behind a held slice.
    void aSliceWaitsForAStatementChainAndHoldsItsChanges_data()
    {
        QTest::addColumn<bool>("endNow");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("event loop") << false << QStringList{"first", "second", "slice"};
        // Nothing can resume the chain while its caller waits: the slice is not held then.
        QTest::newRow("work ended at once") << true << QStringList{"first", "slice", "second"};
    }
    void aSliceWaitsForAStatementChainAndHoldsItsChanges()
    {
        QFETCH(bool, endNow);
        QFETCH(QStringList, expected);
        auto& d = db();
        QCOMPARE(count(d, QStringLiteral("floors")), 0);
        QSignalSpy changed(&d, &AppDatabase::tableChanged);
        QStringList order;
        // Shared, because the slice adds the names of the tables it changed to this list and the
        // test reads it after the slice has ended.
        auto held = std::make_shared<QStringList>();
        // The chain's second statement is issued only once its first has resumed it.
        auto chain = [](AppDatabase& db, QStringList& order) -> QCoro::Task<> {
            auto first = db.select(QStringLiteral("SELECT 1"));
            co_await std::move(first);
            order << QStringLiteral("first");
            auto second = db.select(QStringLiteral("SELECT 2"));
            co_await std::move(second);
            order << QStringLiteral("second");
        }(d, order);
        // The lambda captures nothing and takes everything as arguments. Arguments are kept in the
        // coroutine's frame, whereas captures would live in the lambda object, which is gone at
        // the end of this statement while the coroutine is still suspended.
        auto slice = [](AppDatabase& db, QStringList& order, std::shared_ptr<QStringList> held) -> QCoro::Task<> {
            auto body = [](Transaction& tx) -> VoidResult {
                auto r = tx.execute(QStringLiteral("INSERT INTO floors (id, branch_id, name) VALUES (1, 1, 'L1')"));
                return r ? VoidResult() : VoidResult(Err(r.error()));
            };
            auto written = db.sliceTransaction(body, held);
            const VoidResult r = co_await std::move(written);
            order << (r ? QStringLiteral("slice") : r.error());
        }(d, order, held);
        // Blocks this thread until the worker has nothing left. The chain cannot be resumed
        // meanwhile to issue its second statement, so a slice that kept waiting for it would stop
        // both sides for good; instead it runs right after the first.
        if (endNow)
            QVERIFY(d.endWorkInFlight());
        wait(std::move(chain));
        wait(std::move(slice));
        QCOMPARE(order, expected);
        QCOMPARE(count(d, QStringLiteral("floors")), 1);
        // The row is committed, yet no signal has gone out; the table's name is in the held list
        // instead.
        QCOMPARE(changed.size(), 0);
        QCOMPARE(*held, QStringList{"floors"});
        // The list is passed twice over, so floors is named two times. One signal must come out,
        // which shows that repeated names are reported once.
        d.reportChanges(*held + *held);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("floors"));
    }

    // The sqlite3 shell, another program, holds a read of the file while we write: the write
    // waits for it to end instead of failing at once with "database is locked".
    void aWriteWaitsForAnotherProgramsRead()
    {
        auto& d = db();
        // Gets the schema created before the other program takes its lock, and gives it a floors
        // table to read.
        QCOMPARE(count(d, QStringLiteral("floors")), 0); // opened
        QProcess reader;
        reader.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), m_path});
        QVERIFY(reader.waitForStarted());
        reader.write("BEGIN; SELECT count(*) FROM floors;\n");
        QTRY_VERIFY(reader.canReadLine()); // it has read: its lock lasts until its COMMIT
        QCOMPARE(reader.readLine().trimmed(), QByteArray("0"));

        // The outer optional tells whether the write has finished at all, the inner result whether
        // it succeeded. While the reader holds its lock, the outer one is expected to stay empty.
        std::optional<Result<qint64>> written;
        auto write = [](AppDatabase& d, std::optional<Result<qint64>>& out) -> QCoro::Task<> {
            QCoro::Task<Result<qint64>> inserting =
                d.execute(QStringLiteral("INSERT INTO floors (id, branch_id, name) VALUES (1, 1, 'L1')"));
            out = co_await std::move(inserting);
        }(d, written);
        // Our write is under way once a third program cannot begin one.
        QTRY_VERIFY(written || sqliteShell(m_path, QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;"), 0).exitCode != 0);
        // Ends the read and so releases its lock. Closing the channel then gives the shell its end
        // of input, without which it would wait for more and waitForFinished() would run out of
        // time.
        reader.write("COMMIT;\n");
        reader.closeWriteChannel();
        QVERIFY(reader.waitForFinished());
        QTRY_VERIFY(written.has_value());
        // A write that gave up with a lock error would have finished as well, so the inner result
        // has to be checked too.
        QVERIFY2(written->has_value(), qPrintable(written->error()));
        QCOMPARE(shellValue(m_path, QStringLiteral("SELECT name FROM floors;")), QStringLiteral("L1"));
    }

    void failingTransactionRollsBackEverything()
    {
        auto& d = db();
        QCOMPARE(count(d, QStringLiteral("floors")), 0);
        // Set up after the first count, so it sees only what the transactions cause.
        QSignalSpy changes(&d, &AppDatabase::tableChanged);
        auto refused = wait(d.transaction([&d](Transaction& t) -> VoidResult {
            for (int i = 1; i <= 3; ++i) {
                if (auto r = t.insert(d.floors(), FloorsCompanion{.id = i, .branchId = 1, .name = "L"}); !r)
                    return Err(r.error());
            }
            // The fourth floor has no name and is refused. Returning that error from the body is
            // what rolls back the three good rows before it.
            auto bad = t.insert(d.floors(), FloorsCompanion{.id = 4, .branchId = 1});
            if (!bad)
                return Err(bad.error());
            return {};
        }));
        QVERIFY(!refused);
        QVERIFY(refused.error().contains(QStringLiteral("name: This value was required")));
        // An exception thrown in the body must not escape on the worker: it has to end the
        // transaction like a returned error, with the exception's text as the message, and floor 9
        // has to vanish with it.
        auto thrown = wait(d.transaction([&d](Transaction& t) -> Result<int> {
            (void)t.insert(d.floors(), FloorsCompanion{.id = 9, .branchId = 1, .name = "L"});
            throw std::runtime_error("printer on fire");
        }));
        QVERIFY(!thrown);
        QCOMPARE(thrown.error(), QStringLiteral("printer on fire"));
        QCOMPARE(count(d, QStringLiteral("floors")), 0);
        // Six inserts were tried and some succeeded inside their transaction, but nothing was
        // committed, so no table may be reported as changed.
        QCOMPARE(changes.count(), 0);

        auto value = wait(d.transaction([&d](Transaction& t) -> Result<qint64> {
            return t.insert(d.floors(), FloorsCompanion{.id = 5, .branchId = 1, .name = "Atas"});
        }));
        QCOMPARE(value.value_or(-1), 5);
        // The committed transaction brings the count from 0 to 1, and the value returned by its
        // body, the new id, reaches the caller.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().toString(), QStringLiteral("floors"));
    }

    // A bulk writer held across many other statements: the cache grows and starts afresh under it.
    void aBulkStatementOutlivesTheGrowthOfTheStatementCache()
    {
        auto& d = db();
        QCOMPARE(count(d, QStringLiteral("floors")), 0);
        QSignalSpy changes(&d, &AppDatabase::tableChanged);
        auto written = wait(d.transaction([](Transaction& t) -> Result<qint64> {
            // Prepared before the other statements, and it has to stay usable while they pass
            // through the cache.
            auto bulk = t.prepareBulk(QStringLiteral("INSERT INTO floors (id, branch_id, name) VALUES (?, ?, ?)"));
            if (!bulk)
                return Err(bulk.error());
            qint64 rows = 0;
            for (int id = 1; id <= 2; ++id) {
                for (int i = 0; i < 300; ++i) {
                    // The number is part of the SQL text, so each round makes 300 different
                    // statements: 1000 to 1299 for the first id, 2000 to 2299 for the second. With
                    // the same text each time, one cached statement would do and the cache would
                    // not grow.
                    if (auto r = t.execute(QStringLiteral("SELECT %1 + ?").arg(id * 1000 + i), {i}); !r)
                        return Err(r.error());
                }
                const QByteArray name = "Lantai " + QByteArray::number(id);
                // Values are bound by position, one call per placeholder: id, branch, name. The
                // text is passed as pointer and length, so name is kept in a variable that is
                // still alive when run() executes. The second round binds all three afresh.
                bulk->bindInt(id);
                bulk->bindInt(1);
                bulk->bindText(name.constData(), name.size());
                auto r = bulk->run();
                if (!r)
                    return Err(r.error());
                rows += *r;
            }
            return rows;
        }));
        QCOMPARE(written.value_or(-1), 2);
        QCOMPARE(count(d, QStringLiteral("floors")), 2);
        // Two rows were written to floors in one transaction, and that makes one signal, not one
        // per row.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().toString(), QStringLiteral("floors"));
    }

    void watchedSelectRerunsAfterCommittedWritesToItsTables()
    {
        auto& d = db();
        const auto& f = d.floors();
        QObject context;
        QList<int> sizes;
        // The callback records the number of rows on each run, or -1 for an error. It first runs
        // without any write, to deliver the present state, so the empty table shows up as 0.
        d.select(f).where(f.branchId.eq(1)).orderBy(f.level.asc()).watch(&context, [&](const Result<QList<Floor>>& rows) {
            sizes << (rows ? int(rows->size()) : -1);
        });
        QVERIFY(processUntil([&] { return sizes.size() == 1; }));
        QCOMPARE(sizes, QList<int>({0}));

        QVERIFY(wait(d.insert(f, FloorsCompanion{.id = 1, .branchId = 1, .name = "L1"})));
        QVERIFY(processUntil([&] { return sizes.size() == 2; }));
        QCOMPARE(sizes.last(), 1);

        // Writes elsewhere, refused writes and rolled-back transactions signal nothing for floors.
        QSignalSpy changes(&d, &AppDatabase::tableChanged);
        QVERIFY(wait(d.insert(d.products(), product(1, QStringLiteral("X"), 1))));
        QVERIFY(!wait(d.insert(f, FloorsCompanion{.branchId = 1})));
        // The insert succeeds inside the transaction, and the returned error then undoes it. Had
        // the signal been sent with the write instead of the commit, the count below would be
        // higher.
        QVERIFY(!wait(d.transaction([&d](Transaction& t) -> VoidResult {
            (void)t.insert(d.floors(), FloorsCompanion{.id = 2, .branchId = 1, .name = "L2"});
            return Err(QStringLiteral("no"));
        })));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.first().first().toString(), QStringLiteral("products"));
        // Two writes in a row: the watch catches up with both.
        QVERIFY(wait(d.insert(f, FloorsCompanion{.id = 3, .branchId = 1, .name = "L3", .level = 2})));
        // Floor 4 is in branch 2 and falls outside the watched query. Together with the earlier
        // floor 1, floor 3 brings the result to two rows.
        QVERIFY(wait(d.insert(f, FloorsCompanion{.id = 4, .branchId = 2, .name = "B"})));
        // Waits for the last size and not for a number of runs, because two writes close together
        // may be answered by one rerun.
        QVERIFY(processUntil([&] { return !sizes.isEmpty() && sizes.last() == 2; }));
        QVERIFY(wait(d.deleteAll(f)));
        QVERIFY(processUntil([&] { return sizes.last() == 0; }));
    }

    // ---- Row classes and companions

    void rowsCompareHashPrintAndSerialise()
    {
        const Branche a(Branche::Data{.id = 1, .storeId = 2, .name = "Pusat", .isShiftEnabled = false});
        // copyWith hands a copy of the data to a function that edits it. A field can be set to
        // null this way and still be told apart from one left as it was; false and null must count
        // as different.
        const Branche b = a.copyWith([](Branche::Data& d) { d.isShiftEnabled = std::nullopt; });
        QVERIFY(a != b);
        QCOMPARE(a, a.copyWith([](Branche::Data&) {}));
        // Rows that compare equal must hash equally, or they could not serve as keys in a QHash or
        // members of a QSet.
        QCOMPARE(qHash(a), qHash(Branche(a.data())));

        const database::Store store(database::Store::Data{.id = 3, .name = "Toko", .ownerId = 9});
        QVERIFY(store.toString().startsWith(QStringLiteral("Store(id: 3, name: Toko, ownerId: 9, createdAt: ")));
        QVERIFY(store.toString().endsWith(QStringLiteral("commissionRate: 0.0, isCommissionEnabled: false)")));

        // JSON carries milliseconds while the database column holds seconds, so 1700000000 becomes
        // 1700000000000 here.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000);
        const ProductUnit unit(ProductUnit::Data{.id = 4, .productId = 5, .unitName = "Dus", .conversionFactor = 12,
                                                 .price = std::nullopt, .createdAt = when});
        const QJsonObject json = unit.toJson();
        QCOMPARE(json.value(QStringLiteral("createdAt")).toInteger(), qint64(1700000000000));
        QVERIFY(json.value(QStringLiteral("price")).isNull());
        // The text keeps the fields in their declared order, which a QJsonObject would not do,
        // since it sorts its keys. Nulls are written out instead of left away, and the factor
        // appears as 12 without a decimal part.
        QCOMPARE(unit.toJsonText(),
                 QByteArray(R"({"id":4,"productId":5,"unitName":"Dus","conversionFactor":12,"barcode":null,"price":null,)"
                            R"("createdAt":1700000000000,"updatedAt":null})"));
        QCOMPARE(ProductUnit::fromJson(json).value(), unit);
        // An object without the required fields has to be refused, not filled up with defaults.
        QVERIFY(!ProductUnit::fromJson(QJsonObject{{"id", 1}}));

        const BranchesCompanion nameOnly{.name = "Baru"};
        // Only present values become columns, so a companion with just a name yields one.
        // toString() by contrast also lists the absent ones.
        QCOMPARE(nameOnly.toColumns().size(), 1);
        QCOMPARE(nameOnly.toColumns().first().first, QStringLiteral("name"));
        QVERIFY(nameOnly.toString().startsWith(QStringLiteral("BranchesCompanion(id: Value.absent(), storeId: Value.absent(), name: Value(Baru), ")));
        // The flag tells whether the check is for an insert. As an update a lone name is enough;
        // as an insert storeId is reported too, and it is the only error, because the other
        // required columns have a default and the id is given out by the database.
        QVERIFY(db().branches().validateIntegrity(nameOnly, false).isValid());
        const auto check = db().branches().validateIntegrity(nameOnly, true);
        QCOMPARE(check.errors().size(), 1);
        QCOMPARE(check.errors().first().first, QStringLiteral("storeId"));
        // The check also takes plain column names with values. A store needs an owner, which is
        // missing here.
        QVERIFY(!db().stores().validateIntegrity(ColumnMap{{QStringLiteral("name"), SqlValue("x")}}, true).isValid());

        const ReservationsCompanion local{.id = -5, .branchId = 1, .isSynced = false};
        // Swaps a local id for another one: only the id changes, and isSynced keeps its explicit
        // false. Called without arguments, copyWith gives an equal companion.
        const ReservationsCompanion moved = local.copyWith(88);
        QCOMPARE(moved.id.value(), std::optional<qint64>(88));
        QCOMPARE(moved.isSynced, local.isSynced);
        QCOMPARE(local.copyWith(), local);
    }
};

// Supplies a main() with a QCoreApplication, which the event loops used above need, and no window
// system. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
