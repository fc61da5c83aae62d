/*
 * Runs SQL jobs on a worker thread and resumes each caller on the thread of the AppDatabase
 * object. submit() counts the job and posts it; runJob() opens the connection, runs the work, in a
 * transaction if asked, and queues the table signals and the resumption back to the object.
 * QueryWatch turns those signals into reruns of its query. m_unresumed counts callers still
 * waiting, and both the destructor and endWorkInFlight() drain it.
 */
#include "core/database/app_database.h"

#include <QCoreApplication>
#include <QPointer>
#include <QDir>
#include <QEvent>
#include <QMetaObject>

#include <exception>

#include "core/database/connection.h"
#include "core/database/migration.h"
#include "core/platform/app_paths.h"
#include "core/providers/provider_container.h"

using database::detail::Job;

const Provider<std::shared_ptr<AppDatabase>> databaseProvider(QStringLiteral("databaseProvider"),
                                                              [](Ref&) { return std::make_shared<AppDatabase>(); });

namespace database {

// The context is the parent, so the watch and its connection end with it. Without a database
// nothing is connected and only direct trigger() calls start a run.
QueryWatch::QueryWatch(AppDatabase* db, QStringList tables, QObject* context)
    : QObject(context), m_tables(std::move(tables))
{
    if (db) {
        connect(db, &AppDatabase::tableChanged, this, [this](const QString& table) {
            if (m_tables.contains(table))
                trigger();
        });
    }
}

// Merges bursts: three changes before the queued start give one run, and five changes during a run
// give one more run afterwards.
void QueryWatch::trigger()
{
    if (m_running) {
        // The run in progress may have read the table before this change, so a rerun is noted.
        m_dirty = true;
        return;
    }
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            start();
        },
        Qt::QueuedConnection);
}

void QueryWatch::start()
{
    if (!m_runner)
        return;
    m_running = true;
    // The returned task is dropped on purpose: a QCoro task starts at once and carries on without
    // an owner.
    finish(QPointer<QueryWatch>(this), m_runner());
}

// The watch may be deleted while the query is suspended, so after the co_await it is reached only
// through the QPointer.
QCoro::Task<> QueryWatch::finish(QPointer<QueryWatch> self, QCoro::Task<> run)
{
    co_await std::move(run);
    if (!self)
        co_return;
    // Cleared before trigger(), which would otherwise just set m_dirty again and never rerun.
    self->m_running = false;
    if (self->m_dirty) {
        self->m_dirty = false;
        self->trigger();
    }
}

namespace detail {

QString detachedStatementError()
{
    return QStringLiteral("This statement was built for a transaction; run it with Transaction::get");
}

namespace {
// Gives a plain callback the coroutine type that QueryWatch expects of its runner; it never
// suspends.
QCoro::Task<> callOnce(std::function<void()> fn)
{
    fn();
    co_return;
}
} // namespace

} // namespace detail
} // namespace database

AppDatabase::AppDatabase(QObject* parent) : AppDatabase(_openConnection(), parent) {}

AppDatabase::AppDatabase(const QString& filePath, QObject* parent)
    : AppDatabase(database::LazyConnection{[filePath] { return filePath; }}, parent)
{
}

// Opens nothing yet: the path is asked for at the first submit() and the file is opened by the
// first job.
AppDatabase::AppDatabase(database::LazyConnection connection, QObject* parent)
    : QObject(parent),
      m_opener(std::move(connection)),
      m_connection(std::make_unique<database::detail::Connection>([this] { return migration(); }, schemaVersion)),
      m_worker(std::make_unique<database::detail::Worker>())
{
}

// A caller resumed here that issues another statement finds m_worker null in submit(), gets the
// closed error and is resumed in a later round. The limit of 100 stops a caller that retries for
// ever.
AppDatabase::~AppDatabase()
{
    // Statements already issued still run (a queued sale must not be lost); then the thread ends.
    m_worker.reset();
    // Their callers resume now with their results: the resumptions are queued on this object and
    // would be dropped with it, leaving the callers waiting for ever.
    for (int round = 0; m_unresumed > 0 && round < 100; ++round)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    m_connection.reset();
}

double AppDatabase::takeLongestJobCpuMs()
{
    return m_worker ? m_worker->takeLongestJobCpuMs() : 0;
}

// Call it on this object's thread. True means that work was pending on entry, not that the count
// reached zero within 100 rounds.
bool AppDatabase::endWorkInFlight()
{
    if (m_unresumed == 0)
        return false;
    for (int round = 0; m_unresumed > 0 && round < 100; ++round) {
        if (m_worker)
            m_worker->waitUntilIdle();
        // Each resumption is queued on this object; a resumed caller may issue the next statement.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    return true;
}

database::LazyConnection AppDatabase::_openConnection()
{
    return {[] {
        const QString folder = documentsDirectory();
        return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("db.sqlite"));
    }};
}

database::MigrationStrategy AppDatabase::migration() const
{
    return database::appMigrationStrategy();
}

void AppDatabase::submit(Job job)
{
    ++m_unresumed;
    const bool foreground = !job.background && m_worker;
    job.resume = [this, foreground, resume = std::move(job.resume)] {
        --m_unresumed;
        // The resumed caller may delete this database, so members are touched afterwards only if
        // self still stands.
        QPointer<AppDatabase> self(this);
        resume();
        // Only now: the resumed caller may have issued its next statement, which then runs before
        // a held slice.
        if (foreground && self && self->m_worker)
            self->m_worker->resumed();
    };
    if (!m_worker) {
        // Issued while closing: not run.
        job.fail(QStringLiteral("The database is closed"));
        // Queued even on failure, so a caller is never resumed from inside its own submit() call.
        QMetaObject::invokeMethod(this, std::move(job.resume), Qt::QueuedConnection);
        return;
    }
    // Resolved once on the submitting side; the worker gets a copy and never reads m_path.
    if (!m_path)
        m_path = m_opener.path ? m_opener.path() : QString();
    // Read beforehand because the job is moved into the lambda in the same call.
    const bool background = job.background;
    m_worker->post([this, path = *m_path, job = std::move(job)]() mutable { runJob(job, path); }, background);
}

void AppDatabase::runJob(Job& job, const QString& path)
{
    auto& conn = *m_connection;
    if (VoidResult opened = conn.ensureOpen(path); !opened) {
        job.fail(opened.error());
    } else {
        database::Transaction tx(conn);
        // Turns exceptions into errors so that the resumption below is still queued. The returned
        // result only chooses between commit and rollback.
        auto work = [&]() -> VoidResult {
            try {
                return job.work(tx);
            } catch (const std::exception& e) {
                const QString error = QString::fromUtf8(e.what());
                job.fail(error);
                return Err(error);
            } catch (...) {
                const QString error = QStringLiteral("Unknown failure in a database job");
                job.fail(error);
                return Err(error);
            }
        };
        if (!job.transactional) {
            (void)work();
        } else if (VoidResult begun = conn.exec(QStringLiteral("BEGIN TRANSACTION")); !begun) {
            job.fail(begun.error());
        } else {
            VoidResult result = work();
            if (result) {
                if (VoidResult committed = conn.exec(QStringLiteral("COMMIT TRANSACTION")); !committed) {
                    job.fail(committed.error());
                    result = committed;
                }
            }
            if (!result) {
                // SQLite may already have rolled back by itself after some errors, and a second
                // ROLLBACK would fail.
                if (conn.inTransaction())
                    (void)conn.exec(QStringLiteral("ROLLBACK TRANSACTION"));
                conn.discardChanges();
            }
        }
    }
    // Taken after every job, so one job's changes are not announced with the next.
    QStringList changed = conn.takeChangedTables();
    if (job.heldChanges) {
        // Read on the UI thread only after this job's caller resumed.
        for (const QString& table : std::as_const(changed))
            if (!job.heldChanges->contains(table))
                job.heldChanges->append(table);
        changed.clear();
    }
    // Signals go first, but a QueryWatch merely queues its rerun, so the caller resumes before
    // that query starts.
    QMetaObject::invokeMethod(
        this,
        [this, changed, resume = std::move(job.resume)] {
            for (const QString& table : changed)
                Q_EMIT tableChanged(table);
            resume();
        },
        Qt::QueuedConnection);
}

// Emits once per table in order of first appearance: a, b, a gives a, b.
void AppDatabase::reportChanges(const QStringList& tables)
{
    QStringList once;
    for (const QString& table : tables)
        if (!once.contains(table))
            once.append(table);
    for (const QString& table : std::as_const(once))
        Q_EMIT tableChanged(table);
}

QCoro::Task<Result<qint64>> AppDatabase::execute(QString sql, database::SqlParams params)
{
    return run<qint64>([sql = std::move(sql), params = std::move(params)](database::Transaction& tx) {
        return tx.execute(sql, params);
    });
}

QCoro::Task<Result<QList<database::QueryRow>>> AppDatabase::select(QString sql, database::SqlParams params)
{
    return run<QList<database::QueryRow>>([sql = std::move(sql), params = std::move(params)](database::Transaction& tx) {
        return tx.select(sql, params);
    });
}

// The returned watch belongs to context; callers do not delete it.
database::QueryWatch* AppDatabase::watchTables(QStringList tables, QObject* context, std::function<void()> onChange)
{
    auto* w = new database::QueryWatch(this, std::move(tables), context);
    w->setRunner([onChange = std::move(onChange)] { return database::detail::callOnce(onChange); });
    return w;
}
