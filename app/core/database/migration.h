#pragma once

// Schema creation and upgrade: the changer that the migration callbacks use, and the strategy
// AppDatabase gives the layer. Both run on the database's worker, inside the opening transaction.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/database/sql_types.h"
#include "core/utils/result.h"

namespace database {

namespace detail {
class Connection;
}

// A secondary index of the schema: a new file has it, an upgraded one gains it.
struct IndexInfo {
    const char* name;
    const char* table;
    const char* column;
};

class SchemaChanger {
public:
    static const QList<IndexInfo>& indexes();

    explicit SchemaChanger(detail::Connection& connection) : m_conn(connection) {}

    // CREATE TABLE IF NOT EXISTS with the table's current definition.
    VoidResult createTable(const TableInfo& table);
    // ALTER TABLE ADD COLUMN with the column's full current definition.
    VoidResult addColumn(const TableInfo& table, const char* column);
    // Recreates the table with its current definition and carries every row over (columns by
    // name; a missing or NULL NOT NULL value takes the column default, else 0 / '' ), keeping the
    // AUTOINCREMENT sequence.
    VoidResult replaceTable(const TableInfo& table);
    // CREATE INDEX IF NOT EXISTS for every index (or those of one table) whose table and column exist.
    VoidResult createIndexes(const QString& onlyTable = {});
    // The trigram full-text table over products' name, SKU and description, with the triggers that
    // keep it in step with products, filled from the rows already there. Does nothing when it is
    // complete; restores the triggers and refills it when products was rebuilt under it.
    VoidResult createProductSearch();
    // Gives the table every column of its current definition: creates a missing table, adds
    // missing columns, or rebuilds it when a missing column cannot be added.
    VoidResult completeTable(const TableInfo& table);
    // Runs action under a savepoint; on failure its changes are undone and its error returned.
    VoidResult guarded(const std::function<VoidResult()>& action);
    // False once a failure has ended the surrounding transaction.
    bool inTransaction() const;

    // The column names the file's table has now (empty when there is no such table).
    Result<QStringList> existingColumns(const QString& table);
    VoidResult execute(const QString& sql, const SqlParams& params = {});

private:
    detail::Connection& m_conn;
    int m_savepoints = 0;
};

class Transaction;

// A write of many new products (a new till's first pull) leaves the search index's triggers out
// and fills the index once at the end, in a transaction of its own: one index update per row costs
// several times the writes themselves.
VoidResult dropProductSearchTriggers(Transaction& tx);
// The triggers back and the index read again from products.
VoidResult restoreProductSearch(Transaction& tx);
// The same in short jobs, so a sale can write between them: begin empties the index and keeps
// the rows filled so far in step; each fill adds the next `rows` products by id and, once every
// product is in, puts the triggers back (true). Abandon drops what begin made; the index then
// stays incomplete until the file is next opened, as after a stop in between.
VoidResult beginProductSearchFill(Transaction& tx);
Result<bool> fillProductSearch(Transaction& tx, qsizetype rows);
VoidResult abandonProductSearchFill(Transaction& tx);

struct MigrationStrategy {
    std::function<VoidResult(SchemaChanger&)> onCreate;
    std::function<VoidResult(SchemaChanger&, int from, int to)> onUpgrade;
    // Run at every opening of a file already at the current version (a quick check).
    std::function<VoidResult(SchemaChanger&)> onOpen;
};

// The strategy of the app's database: every table on a new file, the numbered steps on an older one.
MigrationStrategy appMigrationStrategy();

} // namespace database
