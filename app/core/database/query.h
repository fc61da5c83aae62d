#pragma once

// Select statements and the synchronous statement API that runs on the database's worker thread
// (inside AppDatabase::transaction bodies, and behind every asynchronous AppDatabase call).

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/database/app_database.g.h"
#include "core/database/expressions.h"
#include "core/database/sql_types.h"
#include "core/utils/result.h"

class AppDatabase;
class QObject;
struct sqlite3_stmt;

namespace database {

namespace detail {
class Connection;
}
class QueryWatch;

enum class InsertMode { Insert, InsertOrReplace, InsertOrIgnore };

template <class T>
concept TableClass = std::derived_from<T, TableBase>;
template <class T>
concept WritableTable = TableClass<T> && !std::is_void_v<typename T::Companion>;

// One row of a joined select: each table's columns under "<statement name>.<column>".
class JoinedRow {
public:
    explicit JoinedRow(QueryRow row) : m_row(std::move(row)) {}
    // The table's row, or none when an outer join matched nothing (all its columns null).
    template <TableClass T>
    Result<std::optional<typename T::Row>> read(const T& table) const
    {
        if (!table.hasAnyValue(m_row, table.statementName()))
            return std::optional<typename T::Row>();
        auto row = T::mapRow(m_row, table.statementName());
        if (!row)
            return Err(row.error());
        return std::optional<typename T::Row>(std::move(*row));
    }
    const QueryRow& raw() const { return m_row; }

private:
    QueryRow m_row;
};

// The untyped part of a select: builds the SQL text and its bound parameters.
class SelectBase {
public:
    explicit SelectBase(const TableBase& main);

    QString sql() const;
    SqlParams params() const;
    // The SQL names of every table the statement reads (what a watch listens to).
    QStringList tableNames() const;
    bool hasJoins() const { return !m_joins.isEmpty(); }
    const QString& mainStatementName() const { return m_mainName; }

protected:
    void addWhere(const Expr& e) { m_where = m_where && e; }
    void addOrder(OrderTerm t) { m_order.append(std::move(t)); }
    void setLimit(int limit, int offset)
    {
        m_limit = limit;
        m_offset = offset;
    }
    void addJoin(const TableBase& table, const Expr& on);

private:
    struct Source {
        const TableInfo* info;
        QString name; // statement name
        Expr on;
    };
    QString selectList() const;
    static QString fromItem(const Source& s);

    const TableInfo* m_mainInfo;
    QString m_mainName;
    QList<Source> m_joins;
    Expr m_where;
    QList<OrderTerm> m_order;
    int m_limit = -1;
    int m_offset = 0;
};

// A select on one table (plus optional left outer joins). Build it with AppDatabase::select or
// Transaction::select, then run it: asynchronously from the UI thread (get, getSingle,
// getSingleOrNull, getJoined, watch) or synchronously inside a transaction (tx.get(statement)).
template <TableClass T>
class SelectStatement : public SelectBase {
public:
    using Row = typename T::Row;

    explicit SelectStatement(const T& table, AppDatabase* db = nullptr) : SelectBase(table), m_db(db) {}

    // Conditions given in several calls are joined with AND.
    SelectStatement& where(const Expr& e)
    {
        addWhere(e);
        return *this;
    }
    SelectStatement& orderBy(OrderTerm term)
    {
        addOrder(std::move(term));
        return *this;
    }
    SelectStatement& orderBy(std::initializer_list<OrderTerm> terms)
    {
        for (const OrderTerm& t : terms)
            addOrder(t);
        return *this;
    }
    SelectStatement& limit(int limit, int offset = 0)
    {
        setLimit(limit, offset);
        return *this;
    }
    template <TableClass J>
    SelectStatement& leftOuterJoin(const J& table, const Expr& on)
    {
        addJoin(table, on);
        return *this;
    }

    // Rows of the main table (read under their prefix when the statement joins).
    Result<QList<Row>> mapRows(const QList<QueryRow>& rows) const
    {
        QList<Row> out;
        out.reserve(rows.size());
        const QString prefix = hasJoins() ? mainStatementName() : QString();
        for (const QueryRow& r : rows) {
            auto row = T::mapRow(r, prefix);
            if (!row)
                return Err(row.error());
            out.append(std::move(*row));
        }
        return out;
    }

    // Asynchronous forms; defined in app_database.h.
    QCoro::Task<Result<QList<Row>>> get() const;
    QCoro::Task<Result<Row>> getSingle() const;
    QCoro::Task<Result<std::optional<Row>>> getSingleOrNull() const;
    QCoro::Task<Result<QList<JoinedRow>>> getJoined() const;
    // Runs now and again whenever a table it reads changes; results go to onResult until context
    // is destroyed. The returned watch is a child of context.
    QueryWatch* watch(QObject* context, std::function<void(const Result<QList<Row>>&)> onResult) const;

    AppDatabase* database() const { return m_db; }

private:
    AppDatabase* m_db;
};

namespace detail {
QString singleRowError(qsizetype count);
}

// A statement prepared once and run many times inside one job, for bulk writes: bind every
// parameter in order, then run(). Texts are bound as UTF-8 without a copy and must stay alive
// until run() returns. The caller answers for the write check (see Transaction::upsertSql).
class BulkStatement {
public:
    void bindNull();
    void bindInt(qint64 v);
    void bindDouble(double v);
    void bindText(const char* utf8, qsizetype size);
    // Steps the statement to its end and makes it ready for the next row: the rows changed.
    Result<qint64> run();

private:
    friend class Transaction;
    detail::Connection* m_conn = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    const QStringList* m_writes = nullptr;
    std::shared_ptr<const void> m_hold; // keeps the statement alive while the cache moves on
    int m_index = 1;
    int m_rc = 0;
};

// One result row while its statement steps, read by column position without a copy into
// SqlValues: for reads of many rows that build their own objects. Valid only inside the callback.
class RowView {
public:
    int size() const;
    bool isNull(int column) const;
    qint64 toInt(int column) const;     // NULL is 0
    double toDouble(int column) const;  // NULL is 0
    QString toText(int column) const;   // NULL is an empty text
    std::optional<QString> optionalText(int column) const;
    // The text's UTF-8 bytes as SQLite holds them (NULL: none), valid until the next row.
    std::optional<QByteArrayView> utf8(int column) const;

private:
    friend class Transaction;
    explicit RowView(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    sqlite3_stmt* m_stmt;
};

// Statements on the worker's connection, run one after the other. Inside AppDatabase::transaction
// they share one BEGIN/COMMIT; a failed body rolls all of them back.
class Transaction {
public:
    explicit Transaction(detail::Connection& connection) : m_conn(connection) {}

    // Inserts the present columns (absent ones take their defaults); gives the row's id (the
    // companion's id, or 0 without one, when InsertOrIgnore skipped the row).
    template <WritableTable T>
    Result<qint64> insert(const T&, const typename T::Companion& values, InsertMode mode = InsertMode::Insert)
    {
        return writeInsert(CompanionRef::of(values), mode, false, nullptr);
    }
    template <WritableTable T>
    Result<typename T::Row> insertReturning(const T&, const typename T::Companion& values,
                                            InsertMode mode = InsertMode::Insert)
    {
        QueryRow stored;
        auto r = writeInsert(CompanionRef::of(values), mode, false, &stored);
        if (!r)
            return Err(r.error());
        return T::mapRow(stored);
    }
    // Inserts, or on a conflict on id updates only the present columns of the stored row.
    template <WritableTable T>
    Result<qint64> insertOnConflictUpdate(const T&, const typename T::Companion& values)
    {
        return writeInsert(CompanionRef::of(values), InsertMode::Insert, true, nullptr);
    }
    // Writes the present columns into every row matching where; gives the number of rows changed.
    template <WritableTable T>
    Result<qint64> update(const T&, const typename T::Companion& values, const Expr& where)
    {
        return writeUpdate(CompanionRef::of(values), where);
    }
    // Replaces the whole row with values' id: absent columns go back to their defaults.
    template <WritableTable T>
    Result<qint64> replace(const T&, const typename T::Companion& values)
    {
        return writeReplace(CompanionRef::of(values));
    }
    template <TableClass T>
    Result<qint64> deleteWhere(const T& table, const Expr& where)
    {
        return writeDelete(table.info(), where);
    }
    template <TableClass T>
    Result<qint64> deleteAll(const T& table)
    {
        return writeDelete(table.info(), Expr());
    }

    template <TableClass T>
    SelectStatement<T> select(const T& table) const
    {
        return SelectStatement<T>(table);
    }
    template <TableClass T>
    Result<QList<typename T::Row>> get(const SelectStatement<T>& statement)
    {
        auto rows = query(statement);
        if (!rows)
            return Err(rows.error());
        return statement.mapRows(*rows);
    }
    template <TableClass T>
    Result<typename T::Row> getSingle(const SelectStatement<T>& statement)
    {
        auto rows = get(statement);
        if (!rows)
            return Err(rows.error());
        if (rows->size() != 1)
            return Err(detail::singleRowError(rows->size()));
        return rows->first();
    }
    template <TableClass T>
    Result<std::optional<typename T::Row>> getSingleOrNull(const SelectStatement<T>& statement)
    {
        auto rows = get(statement);
        if (!rows)
            return Err(rows.error());
        if (rows->size() > 1)
            return Err(detail::singleRowError(rows->size()));
        if (rows->isEmpty())
            return std::optional<typename T::Row>();
        return std::optional<typename T::Row>(rows->first());
    }
    template <TableClass T>
    Result<QList<JoinedRow>> getJoined(const SelectStatement<T>& statement)
    {
        auto rows = query(statement);
        if (!rows)
            return Err(rows.error());
        QList<JoinedRow> out;
        out.reserve(rows->size());
        for (QueryRow& r : *rows)
            out.append(JoinedRow(std::move(r)));
        return out;
    }

    // Raw SQL with bound parameters (one statement per call): the number of rows changed, and
    // the result rows as typed values.
    Result<qint64> execute(const QString& sql, const SqlParams& params = {});
    Result<QList<QueryRow>> select(const QString& sql, const SqlParams& params = {});
    Result<QList<QueryRow>> query(const SelectBase& statement);
    // The rows of sql one at a time, as they are stepped; `each` returns false to stop early.
    VoidResult selectEach(const QString& sql, const SqlParams& params, const std::function<bool(const RowView&)>& each);

    bool inTransaction() const;

    // Bulk writes: the statement for sql, prepared once per connection.
    Result<BulkStatement> prepareBulk(const QString& sql);
    // The text insertOnConflictUpdate runs for a companion whose present columns are mask; its
    // parameters are those columns in column order. Fails when mask leaves out a required column.
    static Result<QString> upsertSql(const TableInfo& table, quint64 mask);

private:
    Result<qint64> writeInsert(const CompanionRef& values, InsertMode mode, bool upsert, QueryRow* returning);
    Result<qint64> writeUpdate(const CompanionRef& values, const Expr& where);
    Result<qint64> writeReplace(const CompanionRef& values);
    Result<qint64> writeDelete(const TableInfo& table, const Expr& where);

    detail::Connection& m_conn;
};

} // namespace database
