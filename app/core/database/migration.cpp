#include "core/database/migration.h"

#include "core/database/app_database.g.h"
#include "core/database/connection.h"
#include "core/database/query.h"

#include <vector>

namespace database {

namespace {

QString quotedIdentifier(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString zeroValue(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Real: return QStringLiteral("0.0");
    case ColumnKind::Text: return QStringLiteral("''");
    default: return QStringLiteral("0");
    }
}

// SQLite's ADD COLUMN refuses keys, NOT NULL without default and non-constant defaults.
bool canAddColumn(const ColumnInfo& c)
{
    return c.role != ColumnRole::Key && (c.nullable || c.hasDefault()) && c.defaultSql[0] != '(';
}

} // namespace

VoidResult SchemaChanger::execute(const QString& sql, const SqlParams& params)
{
    auto r = Transaction(m_conn).execute(sql, params);
    if (!r)
        return Err(r.error());
    return {};
}

Result<QStringList> SchemaChanger::existingColumns(const QString& table)
{
    auto rows = Transaction(m_conn).select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    if (!rows)
        return Err(rows.error());
    QStringList names;
    for (const QueryRow& r : *rows)
        names << r.value(0).toText();
    return names;
}

VoidResult SchemaChanger::createTable(const TableInfo& table)
{
    return execute(table.createSql());
}

VoidResult SchemaChanger::addColumn(const TableInfo& table, const char* column)
{
    const int i = table.indexOf(QString::fromLatin1(column));
    if (i < 0)
        return Err(QStringLiteral("The table %1 declares no column %2").arg(table.name(), QLatin1String(column)));
    return execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quotedIdentifier(table.name()), table.columns[i].definitionSql()));
}

VoidResult SchemaChanger::replaceTable(const TableInfo& table)
{
    const QString name = table.name();
    auto old = existingColumns(name);
    if (!old)
        return Err(old.error());
    if (old->isEmpty())
        return createTable(table);

    const QString fresh = name + QStringLiteral("__new");
    if (auto r = execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quotedIdentifier(fresh))); !r)
        return r;
    if (auto r = execute(table.createSql(fresh)); !r)
        return r;

    // Every row comes along: same-named columns are copied, booleans normalised to 0/1, a NULL in
    // a NOT NULL column becomes its default (0 or '' when it has none).
    QStringList targets;
    QStringList sources;
    for (const ColumnInfo& c : table) {
        const QString column = QString::fromLatin1(c.sqlName);
        const QString fallback = c.hasDefault() ? QString::fromLatin1(c.defaultSql) : zeroValue(c.kind);
        QString source;
        if (old->contains(column)) {
            source = quotedIdentifier(column);
            if (c.kind == ColumnKind::Bool)
                source = QStringLiteral("CASE WHEN %1 IS NULL THEN NULL WHEN %1 = 0 THEN 0 ELSE 1 END").arg(source);
            if (!c.nullable && c.role != ColumnRole::Key)
                source = QStringLiteral("COALESCE(%1, %2)").arg(source, fallback);
        } else if (c.isRequired()) {
            source = fallback;
        } else {
            continue; // takes its default
        }
        targets << quotedIdentifier(column);
        sources << source;
    }
    if (auto r = execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
                             .arg(quotedIdentifier(fresh), targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")),
                                  quotedIdentifier(name)));
        !r)
        return r;

    // Ids handed out before must not be handed out again.
    std::optional<qint64> sequence;
    auto seq = Transaction(m_conn).select(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {name});
    if (seq && !seq->isEmpty())
        sequence = seq->first().value(0).toInt();

    if (auto r = execute(QStringLiteral("DROP TABLE %1").arg(quotedIdentifier(name))); !r)
        return r;
    if (auto r = execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quotedIdentifier(fresh), quotedIdentifier(name))); !r)
        return r;
    // Dropping the old table took its indexes and triggers along.
    if (auto r = createIndexes(name); !r)
        return r;
    if (name == QLatin1String("products")) {
        auto search = Transaction(m_conn).select(
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'products_search'"));
        if (!search)
            return Err(search.error());
        if (search->first().value(0).toInt() > 0) {
            if (auto r = createProductSearch(); !r)
                return r;
        }
    }
    if (sequence) {
        auto updated = Transaction(m_conn).execute(
            QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"), {*sequence, name});
        if (!updated)
            return Err(updated.error());
        if (*updated == 0) {
            if (auto r = execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), {name, *sequence});
                !r)
                return r;
        }
    }
    return {};
}

const QList<IndexInfo>& SchemaChanger::indexes()
{
    // Children are found by their parent's id: the pull replaces a product's units and tiers, the
    // push reads and deletes each order's lines and payments.
    static const QList<IndexInfo> list = {
        {"idx_product_units_product_id", "product_units", "product_id"},
        {"idx_wholesale_prices_product_id", "wholesale_prices", "product_id"},
        {"idx_order_items_order_id", "order_items", "order_id"},
        {"idx_order_payments_order_id", "order_payments", "order_id"},
        // A scan looks the product up by its code while the cashier waits.
        {"idx_products_sku", "products", "sku"},
        // The history pages read orders newest first (a range on created_at, offline), and its
        // first page puts the sales still to upload (synced_at null) in front.
        {"idx_orders_created_at", "orders", "created_at"},
        {"idx_orders_synced_at", "orders", "synced_at"},
    };
    return list;
}

VoidResult SchemaChanger::createIndexes(const QString& onlyTable)
{
    for (const IndexInfo& index : indexes()) {
        const QString table = QString::fromLatin1(index.table);
        if (!onlyTable.isEmpty() && table != onlyTable)
            continue;
        // A table an older file does not have yet gets its index when it is created.
        auto columns = existingColumns(table);
        if (!columns)
            return Err(columns.error());
        if (!columns->contains(QString::fromLatin1(index.column)))
            continue;
        if (auto r = execute(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                 .arg(quotedIdentifier(QString::fromLatin1(index.name)), quotedIdentifier(table),
                                      quotedIdentifier(QString::fromLatin1(index.column))));
            !r)
            return r;
    }
    return {};
}

namespace {

const char* const kProductSearchTriggers[] = {"products_search_insert", "products_search_delete", "products_search_update",
                                              "products_text_insert",   "products_text_delete",   "products_text_update"};

VoidResult run(Transaction& tx, const QString& sql)
{
    auto r = tx.execute(sql);
    if (!r)
        return Err(r.error());
    return {};
}

// One search structure kept in step with products by triggers: what it is made of, and how it
// is filled again from products.
struct SearchStructure {
    std::vector<const char*> names;
    std::vector<const char*> create;
    std::vector<const char*> refill;
};

VoidResult createStructure(Transaction& tx, const SearchStructure& structure)
{
    for (const char* sql : structure.create) {
        if (auto r = run(tx, QString::fromLatin1(sql)); !r)
            return r;
    }
    return {};
}

// Creates what is missing of the structure; fills it again when anything was (or when asked).
VoidResult ensureStructure(Transaction& tx, const SearchStructure& structure, bool refill)
{
    QStringList quoted;
    for (const char* name : structure.names)
        quoted << QStringLiteral("'%1'").arg(QLatin1String(name));
    auto before = tx.select(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (%1)")
                                .arg(quoted.join(QStringLiteral(", "))));
    if (!before)
        return Err(before.error());
    if (before->first().value(0).toInt() == qsizetype(structure.names.size()) && !refill)
        return {};
    if (auto r = createStructure(tx, structure); !r)
        return r;
    // Rows written while a trigger was missing are not in it: read it all again.
    for (const char* sql : structure.refill) {
        if (auto r = run(tx, QString::fromLatin1(sql)); !r)
            return r;
    }
    return {};
}

#define QV_PRODUCT_TEXT(row)                                                                                           \
    "lower(coalesce(" row ".\"name\", '')) || char(10) || lower(coalesce(" row ".\"sku\", '')) || char(10) || "          \
    "lower(coalesce(" row ".\"description\", ''))"

// External content: the text stays in products alone; the index holds the trigrams. Only
// name, SKU and description, the columns the catalogue search looks in.
const SearchStructure kTrigrams{
    {"products_search", "products_search_insert", "products_search_delete", "products_search_update"},
    {
        "CREATE VIRTUAL TABLE IF NOT EXISTS \"products_search\" USING fts5(\"name\", \"sku\", \"description\", "
        "content='products', content_rowid='id', tokenize='trigram')",
        "CREATE TRIGGER IF NOT EXISTS \"products_search_insert\" AFTER INSERT ON \"products\" BEGIN "
        "INSERT INTO \"products_search\" (\"rowid\", \"name\", \"sku\", \"description\") "
        "VALUES (new.\"id\", new.\"name\", new.\"sku\", new.\"description\"); END",
        "CREATE TRIGGER IF NOT EXISTS \"products_search_delete\" AFTER DELETE ON \"products\" BEGIN "
        "INSERT INTO \"products_search\" (\"products_search\", \"rowid\", \"name\", \"sku\", \"description\") "
        "VALUES ('delete', old.\"id\", old.\"name\", old.\"sku\", old.\"description\"); END",
        // The pull writes every product it receives again; a row whose texts did not change
        // leaves the index alone.
        "CREATE TRIGGER IF NOT EXISTS \"products_search_update\" AFTER UPDATE OF \"id\", \"name\", \"sku\", \"description\" "
        "ON \"products\" WHEN old.\"id\" IS NOT new.\"id\" OR old.\"name\" IS NOT new.\"name\" "
        "OR old.\"sku\" IS NOT new.\"sku\" OR old.\"description\" IS NOT new.\"description\" BEGIN "
        "INSERT INTO \"products_search\" (\"products_search\", \"rowid\", \"name\", \"sku\", \"description\") "
        "VALUES ('delete', old.\"id\", old.\"name\", old.\"sku\", old.\"description\"); "
        "INSERT INTO \"products_search\" (\"rowid\", \"name\", \"sku\", \"description\") "
        "VALUES (new.\"id\", new.\"name\", new.\"sku\", new.\"description\"); END",
    },
    {"INSERT INTO \"products_search\" (\"products_search\") VALUES ('rebuild')"},
};
// A search of one or two characters has no trigram: it reads every product until its page is
// full, and this narrow copy of the three texts (ASCII letters in lower case, as LIKE compares
// them) is read several times faster than products.
const SearchStructure kShortTexts{
    {"products_text", "products_text_insert", "products_text_delete", "products_text_update"},
    {
        "CREATE TABLE IF NOT EXISTS \"products_text\" (\"id\" INTEGER PRIMARY KEY, \"text\" TEXT NOT NULL)",
        "CREATE TRIGGER IF NOT EXISTS \"products_text_insert\" AFTER INSERT ON \"products\" BEGIN "
        "INSERT OR REPLACE INTO \"products_text\" (\"id\", \"text\") VALUES (new.\"id\", " QV_PRODUCT_TEXT("new") "); END",
        "CREATE TRIGGER IF NOT EXISTS \"products_text_delete\" AFTER DELETE ON \"products\" BEGIN "
        "DELETE FROM \"products_text\" WHERE \"id\" = old.\"id\"; END",
        "CREATE TRIGGER IF NOT EXISTS \"products_text_update\" AFTER UPDATE OF \"id\", \"name\", \"sku\", \"description\" "
        "ON \"products\" WHEN old.\"id\" IS NOT new.\"id\" OR old.\"name\" IS NOT new.\"name\" "
        "OR old.\"sku\" IS NOT new.\"sku\" OR old.\"description\" IS NOT new.\"description\" BEGIN "
        "DELETE FROM \"products_text\" WHERE \"id\" = old.\"id\"; "
        "INSERT OR REPLACE INTO \"products_text\" (\"id\", \"text\") VALUES (new.\"id\", " QV_PRODUCT_TEXT("new") "); END",
    },
    {"DELETE FROM \"products_text\"",
     "INSERT INTO \"products_text\" (\"id\", \"text\") SELECT \"id\", " QV_PRODUCT_TEXT("\"products\"") " FROM \"products\""},
};

VoidResult ensureProductSearch(Transaction& tx, bool refill)
{
    if (auto r = ensureStructure(tx, kTrigrams, refill); !r)
        return r;
    return ensureStructure(tx, kShortTexts, refill);
}

// While the index is filled in short jobs, these keep the products already filled (id up to
// the fill mark) in step; the rest are read by the jobs still to come. Temporary, on the one
// connection that writes: a till stopped in between has neither these nor the lasting
// triggers, and opening the file fills the index again.
#define QV_FILLED(id) id " <= (SELECT \"upto\" FROM \"products_search_fill\")"
const char* const kFillTriggers[] = {
    "CREATE TEMP TRIGGER \"products_search_fill_insert\" AFTER INSERT ON main.\"products\" "
    "WHEN " QV_FILLED("new.\"id\"") " BEGIN "
    "INSERT INTO \"products_search\" (\"rowid\", \"name\", \"sku\", \"description\") "
    "VALUES (new.\"id\", new.\"name\", new.\"sku\", new.\"description\"); "
    "INSERT OR REPLACE INTO \"products_text\" (\"id\", \"text\") VALUES (new.\"id\", " QV_PRODUCT_TEXT("new") "); END",
    "CREATE TEMP TRIGGER \"products_search_fill_delete\" AFTER DELETE ON main.\"products\" "
    "WHEN " QV_FILLED("old.\"id\"") " BEGIN "
    "INSERT INTO \"products_search\" (\"products_search\", \"rowid\", \"name\", \"sku\", \"description\") "
    "VALUES ('delete', old.\"id\", old.\"name\", old.\"sku\", old.\"description\"); "
    "DELETE FROM \"products_text\" WHERE \"id\" = old.\"id\"; END",
    "CREATE TEMP TRIGGER \"products_search_fill_update\" AFTER UPDATE OF \"id\", \"name\", \"sku\", \"description\" "
    "ON main.\"products\" WHEN old.\"id\" IS NOT new.\"id\" OR old.\"name\" IS NOT new.\"name\" "
    "OR old.\"sku\" IS NOT new.\"sku\" OR old.\"description\" IS NOT new.\"description\" BEGIN "
    "INSERT INTO \"products_search\" (\"products_search\", \"rowid\", \"name\", \"sku\", \"description\") "
    "SELECT 'delete', old.\"id\", old.\"name\", old.\"sku\", old.\"description\" WHERE " QV_FILLED("old.\"id\"") "; "
    "DELETE FROM \"products_text\" WHERE \"id\" = old.\"id\" AND " QV_FILLED("old.\"id\"") "; "
    "INSERT INTO \"products_search\" (\"rowid\", \"name\", \"sku\", \"description\") "
    "SELECT new.\"id\", new.\"name\", new.\"sku\", new.\"description\" WHERE " QV_FILLED("new.\"id\"") "; "
    "INSERT OR REPLACE INTO \"products_text\" (\"id\", \"text\") "
    "SELECT new.\"id\", " QV_PRODUCT_TEXT("new") " WHERE " QV_FILLED("new.\"id\"") "; END",
};
#undef QV_FILLED

// The products after the fill mark, %1: all of them before the first job, else those past ?1. Two
// forms, not "?1 IS NULL OR id > ?1": with the OR, SQLite reads products from the first row in
// every job, so the jobs together read the table over and over.
const char* const kFillRows[] = {
    "INSERT INTO \"products_search\" (\"rowid\", \"name\", \"sku\", \"description\") "
    "SELECT \"id\", \"name\", \"sku\", \"description\" FROM \"products\" WHERE %1 AND \"id\" <= ?2 ORDER BY \"id\"",
    "INSERT INTO \"products_text\" (\"id\", \"text\") SELECT \"id\", " QV_PRODUCT_TEXT("\"products\"") " "
    "FROM \"products\" WHERE %1 AND \"id\" <= ?2",
};

VoidResult dropFill(Transaction& tx)
{
    for (const char* name : {"products_search_fill_insert", "products_search_fill_delete", "products_search_fill_update"}) {
        if (auto r = run(tx, QStringLiteral("DROP TRIGGER IF EXISTS temp.\"%1\"").arg(QLatin1String(name))); !r)
            return r;
    }
    return run(tx, QStringLiteral("DROP TABLE IF EXISTS temp.\"products_search_fill\""));
}

#undef QV_PRODUCT_TEXT

} // namespace

VoidResult SchemaChanger::createProductSearch()
{
    Transaction tx(m_conn);
    return ensureProductSearch(tx, false);
}

VoidResult dropProductSearchTriggers(Transaction& tx)
{
    for (const char* name : kProductSearchTriggers) {
        if (auto r = run(tx, QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(QLatin1String(name))); !r)
            return r;
    }
    return {};
}

VoidResult restoreProductSearch(Transaction& tx)
{
    return ensureProductSearch(tx, true);
}

VoidResult beginProductSearchFill(Transaction& tx)
{
    if (auto r = dropProductSearchTriggers(tx); !r)
        return r;
    if (auto r = dropFill(tx); !r)
        return r;
    for (const char* sql : {"INSERT INTO \"products_search\" (\"products_search\") VALUES ('delete-all')",
                            "DELETE FROM \"products_text\"",
                            "CREATE TEMP TABLE \"products_search_fill\" (\"upto\" INTEGER)",
                            "INSERT INTO temp.\"products_search_fill\" (\"upto\") VALUES (NULL)"}) {
        if (auto r = run(tx, QString::fromLatin1(sql)); !r)
            return r;
    }
    for (const char* sql : kFillTriggers) {
        if (auto r = run(tx, QString::fromLatin1(sql)); !r)
            return r;
    }
    return {};
}

Result<bool> fillProductSearch(Transaction& tx, qsizetype rows)
{
    auto mark = tx.select(QStringLiteral("SELECT \"upto\" FROM temp.\"products_search_fill\""));
    if (!mark)
        return Err(mark.error());
    if (mark->size() != 1)
        return Err(QStringLiteral("The search index is not being filled"));
    const SqlValue upto = mark->first().value(0);
    const QString afterMark = upto.isNull() ? QStringLiteral("?1 IS NULL") : QStringLiteral("\"id\" > ?1");
    // The id that ends this job's rows: the rows-th after the mark, or the last one.
    auto end = tx.select(QStringLiteral("SELECT coalesce((SELECT \"id\" FROM \"products\" WHERE %1"
                                        " ORDER BY \"id\" LIMIT 1 OFFSET ?2), "
                                        "(SELECT \"id\" FROM \"products\" WHERE %1 ORDER BY \"id\" DESC LIMIT 1)), "
                                        "EXISTS (SELECT 1 FROM \"products\" WHERE %1"
                                        " ORDER BY \"id\" LIMIT 1 OFFSET ?2 + 1)")
                             .arg(afterMark),
                         {upto, qint64(std::max<qsizetype>(rows, 1) - 1)});
    if (!end)
        return Err(end.error());
    const SqlValue last = end->first().value(0);
    const bool more = end->first().value(1).toBool();
    if (!last.isNull()) {
        for (const char* sql : kFillRows) {
            if (auto r = tx.execute(QString::fromLatin1(sql).arg(afterMark), {upto, last}); !r)
                return Err(r.error());
        }
        if (auto r = tx.execute(QStringLiteral("UPDATE temp.\"products_search_fill\" SET \"upto\" = ?1"), {last}); !r)
            return Err(r.error());
    }
    if (more)
        return false;
    // Every product is in: the lasting triggers take over, in the same job.
    if (auto r = dropFill(tx); !r)
        return Err(r.error());
    if (auto r = createStructure(tx, kTrigrams); !r)
        return Err(r.error());
    if (auto r = createStructure(tx, kShortTexts); !r)
        return Err(r.error());
    return true;
}

VoidResult abandonProductSearchFill(Transaction& tx)
{
    return dropFill(tx);
}

VoidResult SchemaChanger::completeTable(const TableInfo& table)
{
    auto existing = existingColumns(table.name());
    if (!existing)
        return Err(existing.error());
    if (existing->isEmpty())
        return createTable(table);
    QList<const ColumnInfo*> missing;
    bool addable = true;
    for (const ColumnInfo& c : table) {
        if (!existing->contains(QString::fromLatin1(c.sqlName))) {
            missing << &c;
            addable = addable && canAddColumn(c);
        }
    }
    if (missing.isEmpty())
        return {};
    if (!addable)
        return replaceTable(table);
    for (const ColumnInfo* c : missing) {
        if (auto r = addColumn(table, c->sqlName); !r)
            return r;
    }
    return {};
}

VoidResult SchemaChanger::guarded(const std::function<VoidResult()>& action)
{
    const QString savepoint = QStringLiteral("qv_guard_%1").arg(++m_savepoints);
    if (auto r = execute(QStringLiteral("SAVEPOINT ") + savepoint); !r)
        return r;
    VoidResult result = action();
    if (result)
        return execute(QStringLiteral("RELEASE ") + savepoint);
    // Some failures (disk full, I/O) end the whole transaction; then there is nothing to undo here.
    if (m_conn.inTransaction()) {
        (void)execute(QStringLiteral("ROLLBACK TO ") + savepoint);
        (void)execute(QStringLiteral("RELEASE ") + savepoint);
    }
    return result;
}

// ---- The app's steps

namespace {

enum class OnFail {
    Stop,     // ends the upgrade
    Ignore,   // swallowed, the next action runs
    SkipRest, // swallowed, the step's remaining SkipRest actions are not tried
};

struct Action {
    enum Kind { Add, Create, Replace, Indexes, ProductSearch } kind;
    const TableInfo& (*table)();
    const char* column;
    OnFail onFail;
};

struct Step {
    int version;
    QList<Action> actions;
};

Action add(const TableInfo& (*table)(), const char* column, OnFail f = OnFail::Stop)
{
    return {Action::Add, table, column, f};
}
Action create(const TableInfo& (*table)(), OnFail f = OnFail::Stop)
{
    return {Action::Create, table, nullptr, f};
}
Action replace(const TableInfo& (*table)())
{
    return {Action::Replace, table, nullptr, OnFail::Stop};
}
Action indexes()
{
    return {Action::Indexes, nullptr, nullptr, OnFail::Stop};
}
Action productSearch()
{
    return {Action::ProductSearch, nullptr, nullptr, OnFail::Stop};
}

const QList<Step>& upgradeSteps()
{
    const auto stores = &StoresTable::tableInfo;
    const auto branches = &BranchesTable::tableInfo;
    const auto categories = &CategoriesTable::tableInfo;
    const auto products = &ProductsTable::tableInfo;
    const auto inventory = &InventoryTable::tableInfo;
    const auto orders = &OrdersTable::tableInfo;
    const auto productUnits = &ProductUnitsTable::tableInfo;
    const auto orderItems = &OrderItemsTable::tableInfo;
    const auto orderPayments = &OrderPaymentsTable::tableInfo;
    const auto floors = &FloorsTable::tableInfo;
    const auto tables = &RestaurantTablesTable::tableInfo;
    const auto shifts = &ShiftsTable::tableInfo;
    const auto tracking = &SerialBatchTrackingTable::tableInfo;
    const auto wholesale = &WholesalePricesTable::tableInfo;
    const auto reservations = &ReservationsTable::tableInfo;
    const auto commissionTiers = &CommissionTiersTable::tableInfo;
    const auto promotions = &PromotionsTable::tableInfo;
    const auto promotionRules = &PromotionRulesTable::tableInfo;
    const auto I = OnFail::Ignore;
    const auto S = OnFail::SkipRest;

    static const QList<Step> steps = {
        {2, {add(products, "image_url")}},
        {3, {add(categories, "is_synced"), add(products, "is_synced")}},
        {4, {add(categories, "branch_id"), add(products, "branch_id")}},
        {5,
         {add(branches, "tax_ppn"), add(branches, "is_ppn_enabled"), add(branches, "tax_pb1"),
          add(branches, "is_pb1_enabled"), add(branches, "service_fee"), add(branches, "is_service_fee_enabled")}},
        {6, {add(branches, "is_table_management_enabled")}},
        {7, {create(tables)}},
        {8, {create(shifts)}},
        {9, {add(branches, "is_shift_enabled")}},
        {10, {add(products, "track_stock"), add(products, "stock_quantity")}},
        {11, {create(orderPayments)}},
        {12, {add(orders, "order_type"), add(orders, "table_id")}},
        {13, {add(stores, "commission_rate"), add(stores, "is_commission_enabled")}},
        {14, {add(branches, "is_kitchen_display_enabled"), add(orders, "kitchen_status")}},
        {15, {add(branches, "is_commission_override"), add(branches, "commission_rate")}},
        {16, {add(branches, "email"), add(branches, "is_email_verified")}},
        {18, {add(products, "product_type", I)}},
        {19, {replace(products), replace(inventory)}},
        {20, {add(products, "has_serial_number", I), add(products, "has_batch_number", I)}},
        {21, {add(products, "has_serial_number", I), add(products, "has_batch_number", I)}},
        {22, {create(tracking)}},
        {24, {create(productUnits), create(wholesale), create(reservations), create(commissionTiers)}},
        {25, {add(orderItems, "product_unit_id", I)}},
        {26, {add(orderItems, "serial_number", I), add(orderItems, "batch_number", I)}},
        {27,
         {add(tables, "pos_x", I), add(tables, "pos_y", I), add(tables, "width", I), add(tables, "height", I),
          add(tables, "shape", I), add(tables, "rotation", I)}},
        {28, {add(branches, "map_area_size"), add(branches, "map_grid_size")}},
        {29, {add(tables, "type", I)}},
        {30, {create(floors), add(tables, "floor_id", I)}},
        {31, {add(branches, "latitude", S), add(branches, "longitude", S), add(branches, "attendance_radius", S)}},
        {32, {add(orders, "service_fee")}},
        {33, {replace(orderItems), replace(wholesale)}},
        {34, {add(orderItems, "note", I)}},
        {35, {add(orders, "promotion_id", S), add(orders, "promotion_discount", S)}},
        {36, {create(promotions), create(promotionRules)}},
        {37, {add(promotions, "max_applications", I)}},
        {38, {add(products, "is_weighable", I)}},
        {39, {add(orders, "rounding_adjustment", I)}},
        // Guarded: a file from before step 19 already has products.upload_error from the rebuild.
        {40, {add(categories, "parent_id", I), add(categories, "upload_error", I), add(products, "upload_error", I)}},
        {41, {indexes()}},
        {42, {productSearch()}},
        {43, {indexes()}},
        {44, {indexes()}},
        // The back office's transaction id of a sale it took, so a void reaches the local copy.
        {45, {add(orders, "server_transaction_id", I)}},
        {46, {add(categories, "client_id", I), add(products, "client_id", I)}},
        // A reservation's own client id and a count of its local changes.
        {47, {add(reservations, "client_id", I), add(reservations, "change_count", I)}},
        // What a sale carries to its upload: the deposit part, who made it, each payment's method.
        {48,
         {add(orders, "use_balance", I), add(orders, "balance_amount", I), add(orders, "user_id", I),
          add(orders, "store_id", I), add(orderPayments, "payment_method", I)}},
        // Who made a reservation here, as for a sale: it is uploaded under that user only.
        {51, {add(reservations, "user_id", I), add(reservations, "store_id", I)}},
        // What an offline category edit began from, so its upload sends only what it changed.
        {52, {add(categories, "base_values", I)}},
        // The customer of a sale by name, for this till's own history.
        {53, {add(orders, "customer_name", I)}},
        // When the back office's copies were taken and when it booked a sale, and why an upload
        // was turned down.
        {54,
         {add(orders, "booked_mark", I), add(orders, "upload_error", I), add(inventory, "copy_mark", I),
          add(tracking, "copy_mark", I), add(promotions, "copy_mark", I)}},
        // What an offline reservation edit began from, so its upload sends only what it changed.
        {55, {add(reservations, "base_values", I)}},
    };
    return steps;
}

VoidResult runAction(SchemaChanger& changer, const Action& a)
{
    switch (a.kind) {
    case Action::Add: return changer.addColumn(a.table(), a.column);
    case Action::Create: return changer.createTable(a.table());
    case Action::Replace: return changer.replaceTable(a.table());
    case Action::Indexes: return changer.createIndexes();
    case Action::ProductSearch: return changer.createProductSearch();
    }
    return {};
}

VoidResult upgrade(SchemaChanger& changer, int from)
{
    for (const Step& step : upgradeSteps()) {
        if (from >= step.version)
            continue;
        bool skipRest = false;
        for (const Action& action : step.actions) {
            if (action.onFail == OnFail::Stop) {
                if (auto r = runAction(changer, action); !r)
                    return r;
                continue;
            }
            if (skipRest && action.onFail == OnFail::SkipRest)
                continue;
            if (auto r = changer.guarded([&] { return runAction(changer, action); }); !r) {
                if (!changer.inTransaction())
                    return r;
                skipRest = action.onFail == OnFail::SkipRest;
            }
        }
    }
    // No step adds some columns a new file has (the orders amounts of offline sales among them):
    // whatever a table still lacks is added now, so an upgraded file holds what a new one does.
    for (const TableInfo* table : allTableInfos()) {
        if (auto r = changer.completeTable(*table); !r)
            return r;
    }
    // A table created or rebuilt above gets its indexes too.
    if (auto r = changer.createIndexes(); !r)
        return r;
    return changer.createProductSearch();
}

} // namespace

bool SchemaChanger::inTransaction() const
{
    return m_conn.inTransaction();
}

MigrationStrategy appMigrationStrategy()
{
    MigrationStrategy strategy;
    strategy.onCreate = [](SchemaChanger& changer) -> VoidResult {
        for (const TableInfo* table : allTableInfos()) {
            if (auto r = changer.createTable(*table); !r)
                return r;
        }
        if (auto r = changer.createIndexes(); !r)
            return r;
        return changer.createProductSearch();
    };
    strategy.onUpgrade = [](SchemaChanger& changer, int from, int) { return upgrade(changer, from); };
    // A large first pull fills the search index after its write, in a transaction of its own; a
    // till stopped between the two finds the index incomplete here and refills it.
    strategy.onOpen = [](SchemaChanger& changer) -> VoidResult {
        auto columns = changer.existingColumns(QStringLiteral("products"));
        if (!columns)
            return Err(columns.error());
        return columns->isEmpty() ? VoidResult() : changer.createProductSearch();
    };
    return strategy;
}

} // namespace database
