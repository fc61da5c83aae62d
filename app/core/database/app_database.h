#pragma once

// AppDatabase: the app's one local SQLite database ("db.sqlite" in the documents folder).
//
// Getting it:   auto db = ref.read(databaseProvider);   // std::shared_ptr<AppDatabase>
//              (include core/providers/provider_container.h for read)
//
// Threading: one sqlite3 connection lives on one worker thread. Every call below posts its work
// there and returns a QCoro::Task<Result<...>> to co_await on the UI thread; nothing blocks the UI.
// Calls run one at a time in the order they were issued. The file is opened (and created or
// upgraded to schemaVersion) by the first statement; if creating/upgrading fails, that statement
// and every later one of the run fail with the same error.
//
// Tables:      db->products(), db->branches(), ... (18 accessors, see app_database.g.h for rows and
//              companions). Columns are members: db->products().price, .categoryId, ...
// Writing:     co_await db->insert(db->products(), ProductsCompanion{.storeId = 1, .name = "Tea",
//                  .sku = "T1", .price = 5000.0, .categoryId = 0});          // -> Result<qint64> id
//              insert(table, c, InsertMode::InsertOrReplace / InsertOrIgnore)
//              insertReturning(table, c)           -> Result<Row> as stored (defaults filled in)
//              insertOnConflictUpdate(table, c)    -> insert, or update only c's present columns
//              update(table, c, where)             -> rows changed; absent columns untouched
//              replace(table, c)                   -> whole row by id; absent columns to defaults
//              deleteWhere(table, where) / deleteAll(table)  -> rows deleted
//   Every insert/update runs the write check first (validateIntegrity): a missing required column
//   or a null in a NOT NULL column fails with the invalid-data error and writes nothing.
// Reading:     auto& p = db->products();
//              co_await db->select(p).where(p.branchId.eq(3) || p.branchId.isNull())
//                       .orderBy(p.name.asc()).limit(20, 40).get();         // Result<QList<Product>>
//              .getSingle() / .getSingleOrNull() / .leftOuterJoin(db->categories(),
//                  db->categories().id.eqColumn(p.categoryId)).getJoined()  // row.read(table)
//              Values are always bound parameters; Expr::raw("...?...", {v}) for anything else.
// Watching:    db->select(p).where(...).watch(this, [](const Result<QList<Product>>& rows) {...});
//              re-runs after every committed write to a table it reads (tableChanged signal).
// Transactions: the body runs on the worker between BEGIN and COMMIT TRANSACTION and uses the
//              synchronous Transaction API; return an error (or throw) to ROLLBACK. Statements
//              issued meanwhile wait until it ends.
//              co_await db->transaction([=](database::Transaction& tx) -> VoidResult {
//                  for (const auto& c : companions)
//                      if (auto r = tx.insertOnConflictUpdate(db->products(), c); !r) return Err(r.error());
//                  return {};
//              });
//   Do not capture references to UI-thread state that can change while the body runs.
// Raw SQL:     co_await db->execute("UPDATE ... WHERE id = ?", {id});   // rows changed
//              co_await db->select("SELECT ... WHERE x = ?", {x});      // QList<QueryRow>
// Storage:     date-times are whole Unix seconds read back as local time; booleans 0/1. Foreign
//              keys are declared but never enforced.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include "core/database/app_database.g.h"
#include "core/database/query.h"
#include "core/utils/result.h"

class AppDatabase;
template <class T>
class Provider;

namespace database {

namespace detail {
class Connection;
class Worker;
} // namespace detail
struct MigrationStrategy;

// Where the database file is: resolved on the UI thread when the first statement is issued.
struct LazyConnection {
    std::function<QString()> path;
};

// Re-runs its query when one of its tables changes; changes arriving together run it once.
// Owned by (a child of) the context given when it was created.
class QueryWatch : public QObject {
public:
    QueryWatch(AppDatabase* db, QStringList tables, QObject* context);
    void setRunner(std::function<QCoro::Task<>()> runner) { m_runner = std::move(runner); }
    // Runs the query soon (again after the current run when one is in progress).
    void trigger();
    const QStringList& tables() const { return m_tables; }

private:
    void start();
    static QCoro::Task<> finish(QPointer<QueryWatch> self, QCoro::Task<> run);

    QStringList m_tables;
    std::function<QCoro::Task<>()> m_runner;
    bool m_running = false;
    bool m_dirty = false;
    bool m_scheduled = false;
};

namespace detail {

// One unit of work for the worker thread.
struct Job {
    std::function<VoidResult(Transaction&)> work;
    std::function<void(const QString&)> fail; // opening, COMMIT or an exception failed
    bool transactional = false;
    bool background = false;                 // a slice of long work: see Worker
    std::shared_ptr<QStringList> heldChanges; // when set, the changed tables go here, unreported
    std::function<void()> resume; // runs on the UI thread once the job is done
};

template <class R>
class DbAwaiter {
public:
    DbAwaiter(AppDatabase* db, std::function<Result<R>(Transaction&)> fn, bool transactional, bool background = false,
              std::shared_ptr<QStringList> heldChanges = {})
        : m_db(db), m_fn(std::move(fn)), m_transactional(transactional), m_background(background),
          m_heldChanges(std::move(heldChanges))
    {
    }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    Result<R> await_resume() { return std::move(*m_result); }

private:
    AppDatabase* m_db;
    std::function<Result<R>(Transaction&)> m_fn;
    bool m_transactional;
    bool m_background;
    std::shared_ptr<QStringList> m_heldChanges;
    std::optional<Result<R>> m_result;
};

// A table object of type T for writes, which only need the type.
template <class T>
const T& tableOf()
{
    static const T table;
    return table;
}

} // namespace detail
} // namespace database

class AppDatabase : public QObject, public database::GeneratedDatabase {
    Q_OBJECT
public:
    static constexpr int schemaVersion = 55;

    // The file "db.sqlite" in documentsDirectory().
    explicit AppDatabase(QObject* parent = nullptr);
    // An explicit file (tests, tools).
    explicit AppDatabase(const QString& filePath, QObject* parent = nullptr);
    explicit AppDatabase(database::LazyConnection connection, QObject* parent = nullptr);
    ~AppDatabase() override;

    // Creation of a new file and the numbered upgrade steps of an older one.
    database::MigrationStrategy migration() const;

    // ---- Single statements

    template <database::WritableTable T>
    QCoro::Task<Result<qint64>> insert(const T&, typename T::Companion values,
                                       database::InsertMode mode = database::InsertMode::Insert)
    {
        return run<qint64>([values = std::move(values), mode](database::Transaction& tx) {
            return tx.insert(database::detail::tableOf<T>(), values, mode);
        });
    }
    template <database::WritableTable T>
    QCoro::Task<Result<typename T::Row>> insertReturning(const T&, typename T::Companion values,
                                                         database::InsertMode mode = database::InsertMode::Insert)
    {
        return run<typename T::Row>([values = std::move(values), mode](database::Transaction& tx) {
            return tx.insertReturning(database::detail::tableOf<T>(), values, mode);
        });
    }
    template <database::WritableTable T>
    QCoro::Task<Result<qint64>> insertOnConflictUpdate(const T&, typename T::Companion values)
    {
        return run<qint64>([values = std::move(values)](database::Transaction& tx) {
            return tx.insertOnConflictUpdate(database::detail::tableOf<T>(), values);
        });
    }
    template <database::WritableTable T>
    QCoro::Task<Result<qint64>> update(const T&, typename T::Companion values, database::Expr where)
    {
        return run<qint64>([values = std::move(values), where = std::move(where)](database::Transaction& tx) {
            return tx.update(database::detail::tableOf<T>(), values, where);
        });
    }
    template <database::WritableTable T>
    QCoro::Task<Result<qint64>> replace(const T&, typename T::Companion values)
    {
        return run<qint64>([values = std::move(values)](database::Transaction& tx) {
            return tx.replace(database::detail::tableOf<T>(), values);
        });
    }
    template <database::TableClass T>
    QCoro::Task<Result<qint64>> deleteWhere(const T&, database::Expr where)
    {
        return run<qint64>([where = std::move(where)](database::Transaction& tx) {
            return tx.deleteWhere(database::detail::tableOf<T>(), where);
        });
    }
    template <database::TableClass T>
    QCoro::Task<Result<qint64>> deleteAll(const T&)
    {
        return run<qint64>([](database::Transaction& tx) { return tx.deleteAll(database::detail::tableOf<T>()); });
    }

    template <database::TableClass T>
    database::SelectStatement<T> select(const T& table)
    {
        return database::SelectStatement<T>(table, this);
    }

    // Raw SQL, one statement per call, parameters bound to its "?" marks.
    QCoro::Task<Result<qint64>> execute(QString sql, database::SqlParams params = {});
    QCoro::Task<Result<QList<database::QueryRow>>> select(QString sql, database::SqlParams params = {});

    // ---- Transactions

    // body: Result<R>(database::Transaction&), run on the worker as one unit.
    template <class F>
    auto transaction(F body) -> QCoro::Task<std::invoke_result_t<F&, database::Transaction&>>
    {
        using R = typename std::invoke_result_t<F&, database::Transaction&>::value_type;
        return run<R>(std::function<Result<R>(database::Transaction&)>(std::move(body)), true);
    }

    // One slice of long work written in many transactions (a catalogue of 100,000 products): it
    // runs once no statement issued from elsewhere is waiting or has a caller still to resume, so
    // a scan's statements go one after the other without a slice between them. The tables it
    // changes are added to heldChanges (when given) and reported by reportChanges() once the
    // whole work is written, as one transaction would be: a list on screen reads them once.
    template <class F>
    auto sliceTransaction(F body, std::shared_ptr<QStringList> heldChanges = {})
        -> QCoro::Task<std::invoke_result_t<F&, database::Transaction&>>
    {
        using R = typename std::invoke_result_t<F&, database::Transaction&>::value_type;
        return run<R>(std::function<Result<R>(database::Transaction&)>(std::move(body)), true, true,
                      std::move(heldChanges));
    }
    // Emits tableChanged once for each table named (those held by slices).
    void reportChanges(const QStringList& tables);

    // Runs fn on the worker as one job without BEGIN/COMMIT (each statement commits by itself).
    template <class R>
    QCoro::Task<Result<R>> run(std::function<Result<R>(database::Transaction&)> fn, bool transactional = false,
                               bool background = false, std::shared_ptr<QStringList> heldChanges = {})
    {
        co_return co_await database::detail::DbAwaiter<R>(this, std::move(fn), transactional, background,
                                                          std::move(heldChanges));
    }

    // ---- Change notification

    // Calls onChange (on the UI thread) after writes to any of tables have committed; several
    // changes arriving together give one call. The watch is a child of context.
    database::QueryWatch* watchTables(QStringList tables, QObject* context, std::function<void()> onChange);

    // Lets the worker finish every statement issued so far and resumes their callers now, on this
    // thread. Called when the state container goes. True when a caller was waiting.
    bool endWorkInFlight();

    // Internal: hands a job to the worker.
    void submit(database::detail::Job job);
    // The most worker CPU time one job took since the last call (benchmarks).
    double takeLongestJobCpuMs();

Q_SIGNALS:
    // Emitted on the UI thread once per table after a write that changed rows has committed.
    void tableChanged(const QString& table);

private:
    static database::LazyConnection _openConnection();
    void runJob(database::detail::Job& job, const QString& path);

    database::LazyConnection m_opener;
    std::optional<QString> m_path;
    std::unique_ptr<database::detail::Connection> m_connection;
    std::unique_ptr<database::detail::Worker> m_worker;
    int m_unresumed = 0; // callers whose statements have not resumed them yet
};

// The single AppDatabase of the app; created on first read, never closed.
extern const Provider<std::shared_ptr<AppDatabase>> databaseProvider;

// ---- Template definitions that need AppDatabase

namespace database {

namespace detail {

template <class R>
void DbAwaiter<R>::await_suspend(std::coroutine_handle<> handle)
{
    Job job;
    job.work = [this](Transaction& tx) -> VoidResult {
        m_result = m_fn(tx);
        if (*m_result)
            return {};
        return Err(m_result->error());
    };
    job.fail = [this](const QString& error) { m_result = Err(error); };
    job.transactional = m_transactional;
    job.background = m_background;
    job.heldChanges = m_heldChanges;
    job.resume = [handle] { handle.resume(); };
    m_db->submit(std::move(job));
}

template <class R>
QCoro::Task<Result<R>> failedTask(QString error)
{
    co_return Err(std::move(error));
}

QString detachedStatementError();

template <TableClass T>
QCoro::Task<> watchOnce(SelectStatement<T> statement,
                        std::function<void(const Result<QList<typename T::Row>>&)> onResult, QPointer<QueryWatch> guard)
{
    auto rows = co_await statement.get();
    if (guard)
        onResult(rows);
}

} // namespace detail

template <TableClass T>
QCoro::Task<Result<QList<typename T::Row>>> SelectStatement<T>::get() const
{
    if (!m_db)
        return detail::failedTask<QList<Row>>(detail::detachedStatementError());
    return m_db->template run<QList<Row>>([statement = *this](Transaction& tx) { return tx.get(statement); });
}

template <TableClass T>
QCoro::Task<Result<typename T::Row>> SelectStatement<T>::getSingle() const
{
    if (!m_db)
        return detail::failedTask<Row>(detail::detachedStatementError());
    return m_db->template run<Row>([statement = *this](Transaction& tx) { return tx.getSingle(statement); });
}

template <TableClass T>
QCoro::Task<Result<std::optional<typename T::Row>>> SelectStatement<T>::getSingleOrNull() const
{
    if (!m_db)
        return detail::failedTask<std::optional<Row>>(detail::detachedStatementError());
    return m_db->template run<std::optional<Row>>(
        [statement = *this](Transaction& tx) { return tx.getSingleOrNull(statement); });
}

template <TableClass T>
QCoro::Task<Result<QList<JoinedRow>>> SelectStatement<T>::getJoined() const
{
    if (!m_db)
        return detail::failedTask<QList<JoinedRow>>(detail::detachedStatementError());
    return m_db->template run<QList<JoinedRow>>([statement = *this](Transaction& tx) { return tx.getJoined(statement); });
}

template <TableClass T>
QueryWatch* SelectStatement<T>::watch(QObject* context, std::function<void(const Result<QList<Row>>&)> onResult) const
{
    auto* w = new QueryWatch(m_db, tableNames(), context);
    QPointer<QueryWatch> guard(w);
    w->setRunner([statement = *this, onResult = std::move(onResult), guard] {
        return detail::watchOnce<T>(statement, onResult, guard);
    });
    w->trigger();
    return w;
}

} // namespace database
