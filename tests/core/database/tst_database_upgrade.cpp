/*
 * Builds SQLite files as devices on older schema versions would hold them, opens them with
 * AppDatabase and checks that the upgrade reaches the current schema and keeps the rows. The two
 * version maps are the history: schemaAt() filters today's table declarations by them, rowsAt()
 * adds rows that fit the result, and fixture() runs both through the sqlite shell and stamps the
 * version. The tests await a first query, so that the upgrade has run, before they inspect the
 * file through the shell. Further cases plant a column ahead of the step that adds it, where the
 * run either carries on or fails as a whole.
 */
#include <QHash>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <algorithm>

#include "core/database/app_database.h"
#include "database_test_support.h"

using namespace database;

namespace {

// Runs the event loop until the task has finished and hands back its result, so the tests can read
// as straight-line code.
template <class T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// The history of the schema as the upgrade steps tell it: the version from which a table or a
// column exists. Columns no step adds (the orders amounts of offline sales) are missing on every
// older device.
const QHash<QString, int>& tableSince()
{
    static const QHash<QString, int> since = {
        {"restaurant_tables", 7}, {"shifts", 8},        {"order_payments", 11},   {"serial_batch_tracking", 22},
        {"product_units", 24},    {"wholesale_prices", 24}, {"reservations", 24}, {"commission_tiers", 24},
        {"floors", 30},           {"promotions", 36},   {"promotion_rules", 36},
    };
    return since;
}

// A column with no entry counts as present since version 1. A newly declared column therefore
// needs an entry here, otherwise the fixtures already contain it and no test notices when its
// upgrade step is missing.
const QHash<QString, int>& columnSince()
{
    // Keys are "table.column". The value 1000 lies above every fixture's version, so those four
    // orders columns are absent from each old file and have to be supplied by the upgrade.
    static const QHash<QString, int> since = {
        {"products.image_url", 2},
        {"categories.is_synced", 3},
        {"products.is_synced", 3},
        {"categories.branch_id", 4},
        {"products.branch_id", 4},
        {"branches.tax_ppn", 5},
        {"branches.is_ppn_enabled", 5},
        {"branches.tax_pb1", 5},
        {"branches.is_pb1_enabled", 5},
        {"branches.service_fee", 5},
        {"branches.is_service_fee_enabled", 5},
        {"branches.is_table_management_enabled", 6},
        {"branches.is_shift_enabled", 9},
        {"products.track_stock", 10},
        {"products.stock_quantity", 10},
        {"orders.order_type", 12},
        {"orders.table_id", 12},
        {"stores.commission_rate", 13},
        {"stores.is_commission_enabled", 13},
        {"branches.is_kitchen_display_enabled", 14},
        {"orders.kitchen_status", 14},
        {"branches.is_commission_override", 15},
        {"branches.commission_rate", 15},
        {"branches.email", 16},
        {"branches.is_email_verified", 16},
        {"products.product_type", 18},
        {"products.has_serial_number", 20},
        {"products.has_batch_number", 20},
        {"order_items.product_unit_id", 25},
        {"order_items.serial_number", 26},
        {"order_items.batch_number", 26},
        {"restaurant_tables.pos_x", 27},
        {"restaurant_tables.pos_y", 27},
        {"restaurant_tables.width", 27},
        {"restaurant_tables.height", 27},
        {"restaurant_tables.shape", 27},
        {"restaurant_tables.rotation", 27},
        {"branches.map_area_size", 28},
        {"branches.map_grid_size", 28},
        {"restaurant_tables.type", 29},
        {"restaurant_tables.floor_id", 30},
        {"branches.latitude", 31},
        {"branches.longitude", 31},
        {"branches.attendance_radius", 31},
        {"orders.service_fee", 32},
        {"order_items.note", 34},
        {"orders.promotion_id", 35},
        {"orders.promotion_discount", 35},
        {"promotions.max_applications", 37},
        {"products.is_weighable", 38},
        {"orders.rounding_adjustment", 39},
        {"orders.server_transaction_id", 45},
        {"categories.parent_id", 40},
        {"categories.upload_error", 40},
        {"products.upload_error", 40},
        {"categories.client_id", 46},
        {"products.client_id", 46},
        {"reservations.client_id", 47},
        {"reservations.change_count", 47},
        {"orders.use_balance", 48},
        {"orders.balance_amount", 48},
        {"orders.user_id", 48},
        {"orders.store_id", 48},
        {"order_payments.payment_method", 48},
        {"products.create_sent", 50},
        {"products.base_values", 50},
        {"products.refused_values", 50},
        {"reservations.user_id", 51},
        {"reservations.store_id", 51},
        {"categories.base_values", 52},
        {"orders.customer_name", 53},
        {"reservations.base_values", 55},
        {"orders.customer_id", 1000},
        {"orders.membership_discount", 1000},
        {"orders.tax_ppn", 1000},
        {"orders.tax_pb1", 1000},
    };
    return since;
}

// Tables without an entry count as present since version 1. For example, reservations has 24, so a
// version 16 file lacks it and a version 30 file has it.
bool hasTable(int version, const QString& table)
{
    return tableSince().value(table, 1) <= version;
}

// The tables that steps 19 and 33 replace had other definitions before: here plain typed columns
// without constraints or defaults (so their rows can hold NULLs and odd booleans).
bool looseBefore(int version, const QString& table)
{
    // The bounds are exclusive, since the replacing step itself brings the new definition:
    // products is loose at 18 and strict at 19. For wholesale_prices the loose range is 24 to 32,
    // because the table does not exist earlier.
    return (version < 19 && (table == QLatin1String("products") || table == QLatin1String("inventory")))
        || (version < 33 && (table == QLatin1String("order_items") || table == QLatin1String("wholesale_prices")));
}

// Derives the old schema from the current declarations, leaving out what came later, so columns
// appear in today's order and with today's types.
QString schemaAt(int version)
{
    QStringList sql;
    for (const TableInfo* t : allTableInfos()) {
        const QString name = t->name();
        if (!hasTable(version, name))
            continue;
        QStringList defs;
        for (const ColumnInfo& c : *t) {
            // The name is looked up as "table.column". At version 38, products.is_weighable (38)
            // stays in, while orders.rounding_adjustment (39) is skipped.
            if (columnSince().value(name + QLatin1Char('.') + QLatin1String(c.sqlName), 1) > version)
                continue;
            // The key keeps its full definition even in a loose table, because rowsAt() inserts an
            // order line without an id and relies on the key to number it. Other loose columns get
            // just a name and a type.
            if (looseBefore(version, name) && c.role != ColumnRole::Key)
                defs << QStringLiteral("\"%1\" %2").arg(QLatin1String(c.sqlName), c.sqlType());
            else
                defs << c.definitionSql();
        }
        sql << QStringLiteral("CREATE TABLE \"%1\" (%2);").arg(name, defs.join(QStringLiteral(", ")));
    }
    return sql.join(QLatin1Char('\n'));
}

// The statements name only columns that exist from version 1, or from the version that brought
// their table, so the same text works for every fixture. Columns left out take their default, or
// NULL in a loose table.
QString rowsAt(int version)
{
    QStringList sql = {
        "INSERT INTO branches (id, store_id, name, address) VALUES (1, 1, 'Pusat', 'Jl. Merdeka 1');",
        "INSERT INTO categories (id, store_id, name) VALUES (3, 1, 'Minuman');",
        "INSERT INTO products (id, store_id, name, sku, price, category_id) VALUES (10, 1, 'Teh', 'T-1', 5000, 3), "
        "(-1733, 1, 'Kopi offline', 'K-1', 8000, 0);",
        "INSERT INTO orders (id, branch_id, total_amount, status) VALUES (1, 1, 25000, 'pending_sync');",
        "INSERT INTO order_items (id, order_id, product_id, quantity, price) VALUES (1, 1, 10, 2, 12500), (50, 1, 10, 1, 1);",
        "DELETE FROM order_items WHERE id = 50;",
    };
    if (hasTable(version, QStringLiteral("order_payments")))
        sql << "INSERT INTO order_payments (order_id, payment_method_id, amount, cash_received) VALUES (1, 2, 25000, 30000);";
    if (hasTable(version, QStringLiteral("reservations")))
        sql << "INSERT INTO reservations (id, branch_id, customer_name, reservation_time, pax, is_synced) "
               "VALUES (-4, 1, 'Ana', 1767225600, 2, 0);";
    // A NULL quantity is possible only while order_items is loose. It gives the step that replaces
    // the table a row that does not fit a column declared as required.
    if (looseBefore(version, QStringLiteral("order_items")))
        sql << "INSERT INTO order_items (order_id, product_id, quantity, price) VALUES (1, 10, NULL, 1);";
    return sql.join(QLatin1Char('\n'));
}

// Sorted, because a column added by ALTER TABLE lands at the end of its table whatever its place
// in the declaration. A table that does not exist yields an empty list, which then fails the
// comparison.
QStringList columnsInFile(const QString& path, const QString& table)
{
    QStringList names = shellValue(path, QStringLiteral("SELECT name FROM pragma_table_info('%1');").arg(table))
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QStringList declaredColumns(const TableInfo& table)
{
    QStringList names;
    for (const ColumnInfo& c : table)
        names << QString::fromLatin1(c.sqlName);
    names.sort();
    return names;
}

// Turns the declaration's SQL into the form SQLite keeps in sqlite_master, which has neither IF
// NOT EXISTS nor the closing semicolon, so that the two texts can be compared exactly.
QString storedDefinition(const TableInfo& table)
{
    QString sql = table.createSql();
    sql.replace(QStringLiteral("CREATE TABLE IF NOT EXISTS "), QStringLiteral("CREATE TABLE "));
    sql.chop(1); // ';'
    return sql;
}

} // namespace

class TestDatabaseUpgrade : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates a filled database file of the given version and returns its path, or an empty string
    // after logging the shell's error, which callers must check. The extra SQL runs after the rows
    // are in, so it can alter filled tables and update their rows.
    QString fixture(int version, const QString& extra = {})
    {
        // The counter keeps file names apart when one version is used more than once, as the two
        // cases from 16 are. Otherwise the second would run its CREATE TABLE statements against
        // the first one's file.
        static int n = 0;
        const QString path = m_dir.filePath(QStringLiteral("v%1-%2.sqlite").arg(version).arg(++n));
        const ShellResult made = sqliteShell(path, schemaAt(version) + QLatin1Char('\n') + rowsAt(version) + QLatin1Char('\n')
                                                       + extra + QStringLiteral("\nPRAGMA user_version = %1;").arg(version));
        if (made.exitCode != 0)
            qWarning() << made.err;
        return made.exitCode == 0 ? path : QString();
    }

private Q_SLOTS:
    // Several starting points sit just below a change: 18 is the last version before products and
    // inventory are replaced, 39 the last before categories get a parent, and 45 the last before
    // client ids. Starting from 1 runs through the whole history.
    void olderFilesReachTheCurrentSchemaWithTheirRows_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("extra");
        QTest::newRow("from 1") << 1 << QString();
        QTest::newRow("from 5") << 5 << QString();
        QTest::newRow("from 16") << 16 << QString();
        // Step 18 is the one that brings product_type, so this file already has the column when
        // that step is reached. Unlike the order_type case further down, the upgrade is expected
        // to succeed.
        QTest::newRow("from 16, product_type already there")
            << 16 << QStringLiteral("ALTER TABLE products ADD COLUMN product_type TEXT;");
        QTest::newRow("from 18") << 18 << QString();
        QTest::newRow("from 30") << 30 << QString();
        QTest::newRow("from 38") << 38 << QString();
        QTest::newRow("from 39") << 39 << QString();
        QTest::newRow("from 41") << 41 << QString();
        QTest::newRow("from 45") << 45 << QString();
        QTest::newRow("from 52") << 52 << QString();
    }
    void olderFilesReachTheCurrentSchemaWithTheirRows()
    {
        QFETCH(int, version);
        QFETCH(QString, extra);
        const QString path = fixture(version, extra);
        QVERIFY(!path.isEmpty());

        AppDatabase db(path);
        // The file is inspected only after this first query has returned, as the upgrade is
        // complete by then. The shell opens the file separately, so it sees only what the upgrade
        // has committed.
        auto orders = wait(db.select(db.orders()).get());
        QVERIFY_OK(orders);
        QCOMPARE(shellValue(path, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));

        // Every table has every column a new file has.
        for (const TableInfo* t : allTableInfos())
            QCOMPARE(columnsInFile(path, t->name()), declaredColumns(*t));
        // Replaced tables carry exactly their current definition.
        if (version < 19) {
            // Stricter than the column check above: comparing the stored text also covers types,
            // constraints, defaults and column order, which a table extended by ALTER TABLE need
            // not share with a new one.
            QCOMPARE(shellValue(path, "SELECT sql FROM sqlite_master WHERE name = 'products';"), storedDefinition(ProductsTable::tableInfo()));
            QCOMPARE(shellValue(path, "SELECT sql FROM sqlite_master WHERE name = 'inventory';"), storedDefinition(InventoryTable::tableInfo()));
        }
        if (version < 33)
            QCOMPARE(shellValue(path, "SELECT sql FROM sqlite_master WHERE name = 'order_items';"), storedDefinition(OrderItemsTable::tableInfo()));
        // No interim table may be left behind by a step that replaces one. In LIKE each underscore
        // matches any single character, so this covers more names than the literal suffix.
        QCOMPARE(shellValue(path, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%__new';"), QStringLiteral("0"));
        // The lookups by parent id have their indexes, also on tables that a step rebuilt.
        QCOMPARE(shellValue(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                                  "AND name LIKE 'idx_%' ORDER BY name);"),
                 QStringLiteral("idx_order_items_order_id idx_order_payments_order_id idx_orders_created_at "
                                "idx_orders_synced_at idx_product_units_product_id idx_products_sku "
                                "idx_wholesale_prices_product_id"));
        // The catalogue search's trigram index holds the products the file had, and its triggers
        // follow the writes to come.
        QCOMPARE(shellValue(path, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                  "AND tbl_name = 'products' ORDER BY name);"),
                 QStringLiteral("products_search_delete products_search_insert products_search_update "
                                "products_text_delete products_text_insert products_text_update"));
        // The product was in the file before the upgrade, so a hit shows that the index was filled
        // from existing rows. The capitals show that the search ignores case, and the single id
        // shows that nothing else matches.
        QCOMPARE(shellValue(path, "SELECT group_concat(rowid) FROM products_search WHERE products_search MATCH '\"OFFLINE\"';"),
                 QStringLiteral("-1733"));
        // So does the narrow copy of the texts the short searches read.
        QCOMPARE(shellValue(path, "SELECT group_concat(id) FROM products_text WHERE instr(text, 'offline') > 0;"),
                 QStringLiteral("-1733"));
        // The write goes through the open database and names only products, so both search tables
        // can change only through the update triggers.
        QVERIFY_OK(wait(db.execute(QStringLiteral("UPDATE products SET name = 'Kopi Tarik' WHERE id = -1733"))));
        QCOMPARE(shellValue(path, "SELECT group_concat(rowid) FROM products_search WHERE products_search MATCH 'tarik';"),
                 QStringLiteral("-1733"));
        // instr() is case-sensitive, so finding "kopi tarik" after storing "Kopi Tarik" means the
        // copied text is kept in lower case.
        QCOMPARE(shellValue(path, "SELECT group_concat(id) FROM products_text WHERE instr(text, 'kopi tarik') > 0;"),
                 QStringLiteral("-1733"));

        // The rows are still there and readable.
        QCOMPARE(orders->size(), 1);
        const Order& sale = orders->first();
        QCOMPARE(sale.status(), QStringLiteral("pending_sync"));
        QCOMPARE(sale.totalAmount(), 25000.0);
        // The fixture never sets an order type. Files from version 12 on took the default at
        // insertion, older ones get it when the column is added, and both must read the same.
        QCOMPARE(sale.orderType(), QStringLiteral("take_away"));
        // An unknown customer stays absent, whereas the missing amounts below read as 0.0 so that
        // sums still work.
        QCOMPARE(sale.customerId(), std::nullopt);
        QCOMPARE(sale.taxPpn(), 0.0);
        QCOMPARE(sale.roundingAdjustment(), 0.0);

        // Ordering by id puts the offline product first, as -1733 sorts before 10.
        auto products = wait(db.select(db.products()).orderBy(db.products().id.asc()).get());
        QVERIFY_OK(products);
        QCOMPARE(products->size(), 2);
        QCOMPARE(products->at(0).id(), -1733);
        QCOMPARE(products->at(1).name(), QStringLiteral("Teh"));
        QCOMPARE(products->at(1).categoryId(), 3);
        QCOMPARE(products->at(1).isWeighable(), false);

        auto items = wait(db.select(db.orderItems()).where(db.orderItems().orderId.eq(1)).orderBy(db.orderItems().id.asc()).get());
        QVERIFY_OK(items);
        QVERIFY(items->size() >= 1);
        QCOMPARE(items->first().price(), 12500.0);
        QCOMPARE(items->first().quantity(), 2.0);

        auto branch = wait(db.select(db.branches()).getSingle());
        QVERIFY_OK(branch);
        QCOMPARE(branch->address(), std::optional<QString>(QStringLiteral("Jl. Merdeka 1")));

        // A category from before the parent was kept has none known; nothing was refused yet.
        QCOMPARE(shellValue(path, "SELECT name, parent_id IS NULL, upload_error IS NULL FROM categories;"),
                 QStringLiteral("Minuman|1|1"));
        QCOMPARE(shellValue(path, "SELECT count(*) FROM products WHERE upload_error IS NOT NULL;"), QStringLiteral("0"));

        // In older files the upgrade creates this table empty, so there is no row to read back.
        if (hasTable(version, QStringLiteral("reservations"))) {
            auto reservation = wait(db.select(db.reservations()).getSingle());
            QVERIFY_OK(reservation);
            QCOMPARE(reservation->isSynced(), false);
        }

        // An offline sale with its customer and taxes can now be stored, and line ids go on
        // above every id used before.
        auto stored = wait(db.transaction([&db](Transaction& tx) -> Result<qint64> {
            // Customer, membership discount and both taxes are the columns that every fixture
            // lacks, so this insert works only if the upgrade added them.
            auto id = tx.insert(db.orders(), OrdersCompanion{.branchId = 1, .totalAmount = 11100.0,
                                                             .status = "pending_sync", .customerId = 8,
                                                             .membershipDiscount = 500.0, .taxPpn = 1100.0,
                                                             .taxPb1 = 0.0, .serviceFee = 0.0});
            if (!id)
                return id;
            return tx.insert(db.orderItems(), OrderItemsCompanion{.orderId = *id, .productId = 10, .quantity = 1.0, .price = 10500.0});
        }));
        QVERIFY_OK(stored);
        QVERIFY2(*stored > 50, qPrintable(QString::number(*stored)));
    }

    // Version 30 lacks all three location columns, and the extra SQL adds just latitude, with a
    // value. The upgrade must still succeed, keep -6.2 and supply the other two columns as 0.0
    // instead of NULL.
    void step31StopsAtItsFirstFailureAndTheRestIsCompletedAfterwards()
    {
        const QString path = fixture(30, QStringLiteral("ALTER TABLE branches ADD COLUMN latitude REAL; UPDATE branches SET latitude = -6.2;"));
        QVERIFY(!path.isEmpty());
        AppDatabase db(path);
        auto branch = wait(db.select(db.branches()).getSingle());
        QVERIFY_OK(branch);
        QCOMPARE(branch->latitude(), std::optional<double>(-6.2));
        QCOMPARE(branch->longitude(), std::optional<double>(0.0));
        QCOMPARE(branch->attendanceRadius(), std::optional<double>(0.0));
        QCOMPARE(shellValue(path, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));
    }

    void failedUpgradeLeavesTheFileAsItWasAndFailsTheWholeRun()
    {
        // order_type is already there, so step 12 fails, after steps 5 to 11 have run.
        const QString path = fixture(4, QStringLiteral("ALTER TABLE orders ADD COLUMN order_type TEXT;"));
        QVERIFY(!path.isEmpty());
        // Added columns and new tables both change this text, so comparing it later reveals
        // anything that steps 5 to 11 left behind.
        const QString tablesBefore = shellValue(path, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master;"));
        {
            // The inner block closes this database before the shell alters the file and a second
            // AppDatabase opens it.
            AppDatabase db(path);
            auto first = wait(db.select(db.branches()).get());
            // Construction itself reports nothing; the failed upgrade surfaces in the result of
            // the first query.
            QVERIFY(!first);
            QVERIFY2(first.error().contains(QStringLiteral("duplicate column name: order_type")), qPrintable(first.error()));
            // This statement needs no table and would succeed on any file, so its failure shows
            // that the database refuses all work after a failed upgrade and repeats the first
            // error.
            auto second = wait(db.execute(QStringLiteral("SELECT 1")));
            QVERIFY(!second);
            QCOMPARE(second.error(), first.error());
            // The body does nothing but succeed, so the error can come only from the upgrade.
            auto third = wait(db.transaction([](Transaction&) -> VoidResult { return {}; }));
            QCOMPARE(third.error(), first.error());
        }
        // Version, definitions and rows are all back at the starting state, which means the steps
        // that had succeeded were undone along with the one that failed.
        QCOMPARE(shellValue(path, QStringLiteral("PRAGMA user_version;")), QStringLiteral("4"));
        QCOMPARE(shellValue(path, QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master;")), tablesBefore);
        QCOMPARE(shellValue(path, QStringLiteral("SELECT count(*) FROM orders;")), QStringLiteral("1"));

        // Once the cause is gone, the next start upgrades the same file: nothing half-done is in the way.
        QCOMPARE(sqliteShell(path, QStringLiteral("ALTER TABLE orders DROP COLUMN order_type;")).exitCode, 0);
        AppDatabase again(path);
        auto branches = wait(again.select(again.branches()).get());
        QVERIFY_OK(branches);
        QCOMPARE(branches->size(), 1);
        // tax_ppn comes from step 5, which had been undone in the failed run, so reading 0.0 shows
        // that the step ran again.
        QCOMPARE(branches->first().taxPpn(), 0.0);
        QCOMPARE(shellValue(path, QStringLiteral("PRAGMA user_version;")), QString::number(AppDatabase::schemaVersion));
    }
};

// The tests need an event loop for wait() but no windows, so a core application is enough and no
// display is required.
QTEST_GUILESS_MAIN(TestDatabaseUpgrade)
#include "tst_database_upgrade.moc"
