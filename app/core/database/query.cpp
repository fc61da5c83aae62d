/*
 * Builds SQL text from table descriptions and typed selects, binds values to SQLite statements and
 * runs them on a connection. Free SQL passes through one helper that checks the parameter count
 * before anything is stepped. Writes of row values first verify their columns, then derive the
 * statement from a mask in which bit i stands for column i, and bind the values in that same
 * column order. Selects build their text and their parameters in separate passes, so both must
 * walk the joins in the same order. Bulk statements are prepared once, then bound left to right
 * and run once per row.
 */
#include "core/database/query.h"

#include <utility>

#include "core/database/connection.h"
#include "core/database/sqlite_library.h"

namespace database {

namespace {

// The quotes let a name that is also an SQL keyword, such as order, stand as an identifier.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString quoted(const char* name)
{
    return quoted(QString::fromLatin1(name));
}

// Binds a companion's values straight from its holders; texts are not copied (they outlive the step).
class StatementBinder final : public ParamBinder {
public:
    explicit StatementBinder(sqlite3_stmt* stmt, int first = 1) : m_stmt(stmt), m_index(first) {}
    void bindNull() override { note(sqlite3_bind_null(m_stmt, m_index++)); }
    void bindInt(qint64 v) override { note(sqlite3_bind_int64(m_stmt, m_index++, v)); }
    void bindDouble(double v) override { note(sqlite3_bind_double(m_stmt, m_index++, v)); }
    void bindText(const QString& v) override
    {
        // The length is in bytes, two for each UTF-16 unit: a text of 5 units passes 10.
        // SQLITE_STATIC makes SQLite keep the pointer, so the string must stay unchanged until the
        // statement has been stepped.
        note(sqlite3_bind_text16(m_stmt, m_index++, v.utf16(), int(v.size() * 2), SQLITE_STATIC));
    }
    // The index after the last value bound. A WHERE clause whose marks follow the SET list
    // continues from here.
    int next() const { return m_index; }
    int rc() const { return m_rc; }

private:
    // Keeps the first failure. Later binds still run and advance the index, but cannot hide that
    // error, so the caller needs to look at rc() just once, at the end.
    void note(int rc)
    {
        if (m_rc == SQLITE_OK)
            m_rc = rc;
    }
    sqlite3_stmt* m_stmt;
    int m_index;
    int m_rc = SQLITE_OK;
};

// Binds the values to consecutive indexes from `first` (SQLite counts from 1) and stops at the
// first error, returning its code.
int bindParams(sqlite3_stmt* stmt, const SqlParams& params, int first = 1)
{
    int index = first;
    for (const SqlValue& v : params) {
        int rc = SQLITE_OK;
        switch (v.type()) {
        case SqlValue::Type::Null: rc = sqlite3_bind_null(stmt, index); break;
        case SqlValue::Type::Integer: rc = sqlite3_bind_int64(stmt, index, v.toInt()); break;
        case SqlValue::Type::Real: rc = sqlite3_bind_double(stmt, index, v.toDouble()); break;
        case SqlValue::Type::Text: {
            const QByteArray utf8 = v.toText().toUtf8();
            // The UTF-8 copy dies at the end of this case, before the statement is stepped, so
            // SQLITE_TRANSIENT has SQLite take its own copy. The blob below needs the same.
            rc = sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case SqlValue::Type::Blob: {
            const QByteArray blob = v.toBlob();
            rc = sqlite3_bind_blob(stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            return rc;
        ++index;
    }
    return SQLITE_OK;
}

QString parameterCountError(int expected, qsizetype given)
{
    return QStringLiteral("The statement takes %1 parameters, %2 given").arg(expected).arg(given);
}

// Prepares `sql` and binds exactly its parameters.
Result<detail::Connection::Prepared> prepareBound(detail::Connection& conn, const QString& sql, const SqlParams& params)
{
    auto p = conn.prepare(sql);
    if (!p)
        return Err(p.error());
    // A reset statement keeps its old bindings; clearing them sets the parameters to NULL, so no
    // value of an earlier run can slip into this one.
    sqlite3_clear_bindings(p->stmt);
    const int expected = sqlite3_bind_parameter_count(p->stmt);
    // SQLite would treat an unbound parameter as NULL without complaint. Comparing the counts
    // turns that into an error: three marks with two values fail here, before anything runs.
    if (expected != params.size())
        return Err(parameterCountError(expected, params.size()));
    if (int rc = bindParams(p->stmt, params); rc != SQLITE_OK)
        return Err(conn.errorText(rc));
    return p;
}

// Prepares `sql`, binds exactly its parameters and runs it (rows collected when asked for).
Result<qint64> runSql(detail::Connection& conn, const QString& sql, const SqlParams& params, QList<QueryRow>* rows)
{
    auto p = prepareBound(conn, sql, params);
    if (!p)
        return Err(p.error());
    return conn.run(*p, rows);
}

// Lists just the columns whose mask bit is set, in table order. With columns id, name and price,
// mask 5 (binary 101) gives ("id", "price") VALUES (?, ?). The binding side must follow the same
// order.
QString insertSql(const TableInfo& table, quint64 mask, InsertMode mode, bool upsert, bool returning)
{
    QString verb = QStringLiteral("INSERT INTO ");
    if (mode == InsertMode::InsertOrReplace)
        verb = QStringLiteral("INSERT OR REPLACE INTO ");
    else if (mode == InsertMode::InsertOrIgnore)
        verb = QStringLiteral("INSERT OR IGNORE INTO ");
    QString sql = verb + quoted(table.sqlName);
    QStringList columns;
    QStringList marks;
    QStringList updates;
    for (int i = 0; i < table.columnCount; ++i) {
        if (!(mask & (quint64(1) << i)))
            continue;
        const QString c = quoted(table.columns[i].sqlName);
        columns << c;
        marks << QStringLiteral("?");
        updates << c + QStringLiteral(" = \"excluded\".") + c;
    }
    // SQL has no empty column list, so a row with no values set is written as DEFAULT VALUES. The
    // conflict clause is left out too, as there would be nothing to update.
    if (columns.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        sql += QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        // Only a clash on id becomes an update; a clash on another unique column still fails the
        // statement. The special table name excluded refers to the row that was about to be
        // inserted.
        if (upsert)
            sql += QStringLiteral(" ON CONFLICT(\"id\") DO UPDATE SET ") + updates.join(QStringLiteral(", "));
    }
    if (returning)
        sql += QStringLiteral(" RETURNING *");
    return sql;
}

enum StatementKind { UpdateKind = 16, ReplaceKind = 17 };

} // namespace

namespace detail {
QString singleRowError(qsizetype count)
{
    return QStringLiteral("Expected exactly one row, the query returned %1").arg(count);
}
} // namespace detail

// ---- SelectBase

SelectBase::SelectBase(const TableBase& main) : m_mainInfo(&main.info()), m_mainName(main.statementName()) {}

// Joins are written in the order of these calls, so an ON condition should refer to the main
// table, this table or one joined earlier.
void SelectBase::addJoin(const TableBase& table, const Expr& on)
{
    m_joins.append({&table.info(), table.statementName(), on});
}

QString SelectBase::fromItem(const Source& s)
{
    const QString actual = s.info->name();
    return s.name == actual ? quoted(actual) : quoted(actual) + QStringLiteral(" AS ") + quoted(s.name);
}

// With joins, two tables may both have an id, so each column gets a prefixed alias: column id of a
// source named p comes back as "p.id". A select from one table keeps its plain column names.
QString SelectBase::selectList() const
{
    if (m_joins.isEmpty())
        return quoted(m_mainName) + QStringLiteral(".*");
    QStringList items;
    auto addAll = [&items](const TableInfo& info, const QString& name) {
        for (const ColumnInfo& c : info) {
            const QString column = QString::fromLatin1(c.sqlName);
            items << quoted(name) + QLatin1Char('.') + quoted(column) + QStringLiteral(" AS ")
                    + quoted(name + QLatin1Char('.') + column);
        }
    };
    addAll(*m_mainInfo, m_mainName);
    for (const Source& j : m_joins)
        addAll(*j.info, j.name);
    return items.join(QStringLiteral(", "));
}

QString SelectBase::sql() const
{
    QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ")
        + fromItem({m_mainInfo, m_mainName, Expr()});
    for (const Source& j : m_joins)
        sql += QStringLiteral(" LEFT OUTER JOIN ") + fromItem(j) + QStringLiteral(" ON ") + j.on.sql();
    if (!m_where.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_where.sql();
    if (!m_order.isEmpty()) {
        QStringList terms;
        for (const OrderTerm& t : m_order)
            terms << t.sql;
        sql += QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    }
    // A negative limit means no limit, and the offset is then not used either. Both numbers are
    // written into the text, so params() has nothing to add for them.
    if (m_limit >= 0)
        sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_limit).arg(m_offset);
    return sql;
}

// The marks are numbered as they appear in the text, so the values of the ON conditions come
// first, in join order, then those of WHERE. A change to the clause order in sql() has to be made
// here as well.
SqlParams SelectBase::params() const
{
    SqlParams params;
    for (const Source& j : m_joins)
        params.append(j.on.params());
    params.append(m_where.params());
    return params;
}

// Uses the real table names, not the aliases, and lists each one once: a table joined to itself
// under another name appears a single time.
QStringList SelectBase::tableNames() const
{
    QStringList names{m_mainInfo->name()};
    for (const Source& j : m_joins) {
        if (!names.contains(j.info->name()))
            names << j.info->name();
    }
    return names;
}

// ---- Transaction

bool Transaction::inTransaction() const
{
    return m_conn.inTransaction();
}

Result<QList<QueryRow>> Transaction::select(const QString& sql, const SqlParams& params)
{
    QList<QueryRow> rows;
    auto r = runSql(m_conn, sql, params, &rows);
    if (!r)
        return Err(r.error());
    return rows;
}

// Hands over the rows one at a time without collecting them. The same RowView serves for each row
// and reads the statement's current one, so the callback must copy what it wants to keep.
VoidResult Transaction::selectEach(const QString& sql, const SqlParams& params,
                                   const std::function<bool(const RowView&)>& each)
{
    auto p = prepareBound(m_conn, sql, params);
    if (!p)
        return Err(p.error());
    // Checked before the first step, so a refused statement has changed nothing.
    if (!sqlite3_stmt_readonly(p->stmt))
        return Err(QStringLiteral("selectEach reads only: the statement writes"));
    int rc;
    const RowView row(p->stmt);
    while ((rc = sqlite3_step(p->stmt)) == SQLITE_ROW) {
        if (!each(row)) {
            // Stopping early at the callback's wish counts as a normal end, not as an error.
            rc = SQLITE_DONE;
            break;
        }
    }
    // The message is taken before the reset, while the failed step is still the latest call on the
    // statement. The reset then ends the read, which an early stop would otherwise leave open.
    const QString error = rc == SQLITE_DONE ? QString() : m_conn.errorText(rc);
    sqlite3_reset(p->stmt);
    if (!error.isEmpty())
        return Err(error);
    return {};
}

int RowView::size() const
{
    return sqlite3_column_count(m_stmt);
}

bool RowView::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// SQLite converts the stored value if needed, and NULL reads as 0; use isNull() to tell the two
// apart.
qint64 RowView::toInt(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double RowView::toDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString RowView::toText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The byte count is asked for after the text, because fetching the text may convert the value
    // and so change its length. NULL gives a null QString.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)) : QString();
}

std::optional<QString> RowView::optionalText(int column) const
{
    // Tests for NULL before reading, since the type is no longer reliable once the text call has
    // converted the value. An empty text stays an empty string, not nullopt.
    if (isNull(column))
        return std::nullopt;
    return toText(column);
}

// Returns a view into SQLite's own memory without copying. It holds until the statement is stepped
// or reset, or the column is read in a way that converts it.
std::optional<QByteArrayView> RowView::utf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    if (!text)
        return std::nullopt;
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
}

Result<qint64> Transaction::execute(const QString& sql, const SqlParams& params)
{
    return runSql(m_conn, sql, params, nullptr);
}

Result<QList<QueryRow>> Transaction::query(const SelectBase& statement)
{
    return select(statement.sql(), statement.params());
}

// The parameter count is not checked here: the caller binds each value in mark order, then calls
// run(), and repeats this for the next row. The result points to this transaction's connection and
// must not outlive it.
Result<BulkStatement> Transaction::prepareBulk(const QString& sql)
{
    auto p = m_conn.prepare(sql);
    if (!p)
        return Err(p.error());
    sqlite3_clear_bindings(p->stmt);
    BulkStatement statement;
    statement.m_conn = &m_conn;
    statement.m_stmt = p->stmt;
    statement.m_writes = p->writes;
    statement.m_hold = std::move(p->hold);
    return statement;
}

// Returns only the text, for example for prepareBulk(). Its marks follow the table's column order,
// limited to the columns in the mask.
Result<QString> Transaction::upsertSql(const TableInfo& table, quint64 mask)
{
    const VerificationResult check = verifyColumns(table, mask, 0, true);
    if (!check.isValid())
        return Err(check.errorText(QString::fromLatin1(table.companionName)));
    return insertSql(table, mask, InsertMode::Insert, true, false);
}

// After a failed bind the later ones are skipped, but the index still moves on. run() reports the
// first error.
void BulkStatement::bindNull()
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_null(m_stmt, m_index);
    ++m_index;
}

void BulkStatement::bindInt(qint64 v)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_int64(m_stmt, m_index, v);
    ++m_index;
}

void BulkStatement::bindDouble(double v)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_double(m_stmt, m_index, v);
    ++m_index;
}

// The bytes are not copied: they must stay in place and unchanged until run() has returned. A null
// pointer binds NULL.
void BulkStatement::bindText(const char* utf8, qsizetype size)
{
    if (m_rc == SQLITE_OK)
        m_rc = sqlite3_bind_text(m_stmt, m_index, utf8, int(size), SQLITE_STATIC);
    ++m_index;
}

Result<qint64> BulkStatement::run()
{
    // Set back before anything can fail, so the next row starts at the first mark whatever becomes
    // of this one.
    m_index = 1;
    if (m_rc != SQLITE_OK) {
        // A row with a failed bind is not run. Taking the error out while reporting it leaves the
        // statement usable for the next row.
        const int rc = std::exchange(m_rc, SQLITE_OK);
        sqlite3_reset(m_stmt);
        return Err(m_conn->errorText(rc));
    }
    return m_conn->run(detail::Connection::Prepared{m_stmt, m_writes, {}});
}

// Returns the id of the row concerned, or 0 when an insert without an id was skipped.
Result<qint64> Transaction::writeInsert(const CompanionRef& values, InsertMode mode, bool upsert, QueryRow* returning)
{
    const TableInfo& table = *values.table;
    const VerificationResult check = verifyColumns(table, values.present, values.nulls, true);
    if (!check.isValid())
        return Err(check.errorText(values.describe(values.object)));

    // Keeps the variants apart in the statement key: a plain upsert is 3, one with RETURNING 8
    // more, 11. The mask of present columns is part of the key as well, because it decides the
    // column list.
    const int kind = (upsert ? 3 : int(mode)) + (returning ? 8 : 0);
    auto p = m_conn.prepareKeyed(&table, kind, values.present, [&] {
        return insertSql(table, values.present, mode, upsert, returning != nullptr);
    });
    if (!p)
        return Err(p.error());
    StatementBinder binder(p->stmt);
    values.bind(values.object, binder);
    if (binder.rc() != SQLITE_OK) {
        sqlite3_reset(p->stmt);
        return Err(m_conn.errorText(binder.rc()));
    }
    QList<QueryRow> rows;
    auto changed = m_conn.run(*p, returning ? &rows : nullptr);
    if (!changed)
        return Err(changed.error());
    if (returning) {
        // An insert skipped by OR IGNORE returns no row, so asking for the row makes the skip an
        // error.
        if (rows.isEmpty())
            return Err(QStringLiteral("The insert stored no row"));
        *returning = rows.first();
        return returning->value(QStringLiteral("id")).toInt();
    }
    // An update of the stored row (or a skipped insert) does not move the last insert rowid.
    const std::optional<qint64> id = values.idOf(values.object);
    // An upsert that updates row 42 returns 42 from the values themselves. A skipped insert that
    // brought its own id returns that id too, although it stored nothing.
    if (id && (upsert || *changed == 0))
        return *id;
    if (*changed == 0)
        return qint64(0);
    return qint64(sqlite3_last_insert_rowid(m_conn.handle()));
}

// Changes only the columns present in the values. An empty condition updates every row of the
// table.
Result<qint64> Transaction::writeUpdate(const CompanionRef& values, const Expr& where)
{
    const TableInfo& table = *values.table;
    const VerificationResult check = verifyColumns(table, values.present, values.nulls, false);
    if (!check.isValid())
        return Err(check.errorText(values.describe(values.object)));
    // An UPDATE with an empty SET list is not valid SQL, so nothing is run.
    if (values.present == 0)
        return qint64(0);

    QStringList sets;
    for (int i = 0; i < table.columnCount; ++i) {
        if (values.present & (quint64(1) << i))
            sets << quoted(table.columns[i].sqlName) + QStringLiteral(" = ?");
    }
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(quoted(table.sqlName), sets.join(QStringLiteral(", ")));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql();
    auto p = m_conn.prepare(sql);
    if (!p)
        return Err(p.error());
    sqlite3_clear_bindings(p->stmt);
    StatementBinder binder(p->stmt);
    values.bind(values.object, binder);
    int rc = binder.rc();
    // The marks of WHERE follow those of SET: with two columns set, the condition's first value
    // goes to index 3.
    if (rc == SQLITE_OK)
        rc = bindParams(p->stmt, where.params(), binder.next());
    if (rc != SQLITE_OK)
        return Err(m_conn.errorText(rc));
    return m_conn.run(*p);
}

// Overwrites the whole row but, unlike INSERT OR REPLACE, does so with an UPDATE: the old row is
// not deleted first, and a missing one is not created.
Result<qint64> Transaction::writeReplace(const CompanionRef& values)
{
    const TableInfo& table = *values.table;
    const VerificationResult check = verifyColumns(table, values.present, values.nulls, true);
    if (!check.isValid())
        return Err(check.errorText(values.describe(values.object)));
    const std::optional<qint64> id = values.idOf(values.object);
    if (!id)
        return Err(QStringLiteral("Replacing a row needs its id"));

    auto p = m_conn.prepareKeyed(&table, ReplaceKind, values.present, [&] {
        QStringList sets;
        for (int i = 0; i < table.columnCount; ++i) {
            const ColumnInfo& c = table.columns[i];
            QString value = QStringLiteral("?");
            // An absent column is not left as it was: it goes back to its default, or to NULL
            // without one. This is written as SQL text and takes no mark, so the values still
            // match the marks.
            if (!(values.present & (quint64(1) << i)))
                value = c.hasDefault() ? QString::fromLatin1(c.defaultSql) : QStringLiteral("NULL");
            sets << quoted(c.sqlName) + QStringLiteral(" = ") + value;
        }
        return QStringLiteral("UPDATE %1 SET %2 WHERE \"id\" = ?").arg(quoted(table.sqlName), sets.join(QStringLiteral(", ")));
    });
    if (!p)
        return Err(p.error());
    StatementBinder binder(p->stmt);
    values.bind(values.object, binder);
    // The id in WHERE is the last mark: with three columns present it is parameter 4. It is bound
    // here even if the id is also among those columns.
    binder.bindInt(*id);
    if (binder.rc() != SQLITE_OK) {
        sqlite3_reset(p->stmt);
        return Err(m_conn.errorText(binder.rc()));
    }
    return m_conn.run(*p);
}

// An empty condition deletes every row of the table.
Result<qint64> Transaction::writeDelete(const TableInfo& table, const Expr& where)
{
    QString sql = QStringLiteral("DELETE FROM ") + quoted(table.sqlName);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.sql();
    return execute(sql, where.params());
}

} // namespace database
