/*
 * Keeps one SQLite connection with its cached prepared statements, and a thread that runs queued
 * jobs one at a time. Opening restricts the file's permissions, sets up the connection and brings
 * the schema to the expected version. A caller then prepares a statement, binds its values, hands
 * it to run and later collects the names of the changed tables, which the authorizer gathered
 * while the statement compiled. SQLite is opened without its own mutex, so two threads must not
 * use a connection at once.
 */
#include "core/database/connection.h"

#include <ctime>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/database/migration.h"
#include "core/database/sqlite_library.h"

namespace database::detail {

namespace {
const char* kNoDocumentsDirectory = "Unable to get application documents directory";
// How long a statement waits for another program's lock on the file before it fails.
constexpr int kBusyTimeoutMs = 5000;
}

Connection::Connection(std::function<MigrationStrategy()> migration, int schemaVersion)
    : m_migration(std::move(migration)), m_schemaVersion(schemaVersion)
{
}

Connection::~Connection()
{
    close();
}

Connection::Entry::~Entry()
{
    // Finalizing null does nothing, so an entry whose compilation failed is destroyed the same
    // way.
    sqlite3_finalize(stmt);
}

void Connection::clearCache()
{
    // This finalizes only entries that no Prepared still holds; the others go with their last
    // holder.
    m_cache.clear();
    m_keyed.clear();
}

void Connection::close()
{
    clearCache();
    if (m_db) {
        // If a Prepared still holds a statement, the v2 close defers the real one until that
        // statement is finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

QString Connection::errorText(int rc) const
{
    const char* message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    return QStringLiteral("SQLite error %1: %2").arg(rc).arg(QString::fromUtf8(message));
}

bool Connection::inTransaction() const
{
    // Autocommit is off between BEGIN and the transaction's end, and comes back on when SQLite
    // itself rolls back after an error.
    return m_db && !sqlite3_get_autocommit(m_db);
}

int Connection::authorize(void* self, int action, const char* a, const char*, const char*, const char* trigger)
{
    auto* conn = static_cast<Connection*>(self);
    // What a trigger writes (the product search index) is bookkeeping of the table the statement
    // itself writes, which is reported.
    if (!conn->m_authorizing || !a || trigger)
        return SQLITE_OK;
    if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE) {
        if (qstrncmp(a, "sqlite_", 7) != 0) {
            // An UPDATE is authorized once per column it sets, so the same table can arrive
            // repeatedly.
            const QString table = QString::fromUtf8(a);
            if (!conn->m_authorizing->contains(table))
                conn->m_authorizing->append(table);
        }
    }
    return SQLITE_OK;
}

Result<std::shared_ptr<Connection::Entry>> Connection::compile(const QString& sql)
{
    auto e = std::make_shared<Entry>();
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    m_authorizing = &e->writes;
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &e->stmt, &tail);
    // SQLite may recompile a statement during a later step and call the authorizer again; with
    // null here that call records nothing.
    m_authorizing = nullptr;
    if (rc != SQLITE_OK)
        return Err(errorText(rc));
    // Blank text or a lone comment compiles without error but yields no statement.
    if (!e->stmt)
        return Err(QStringLiteral("The SQL text holds no statement"));
    // The tail starts after the first statement: "SELECT 1; " leaves only a blank and passes,
    // "SELECT 1; SELECT 2" is refused.
    if (tail && !QByteArray(tail).trimmed().isEmpty())
        return Err(QStringLiteral("Only one SQL statement can be run per call"));
    return e;
}

Result<Connection::Prepared> Connection::prepare(const QString& sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        // Generated texts are few; raw ones could pile up, so an overfull cache starts afresh.
        if (m_cache.size() > 500)
            m_cache.clear();
        auto e = compile(sql);
        if (!e)
            return Err(e.error());
        it = m_cache.insert(sql, std::move(*e));
    }
    // Callers of the same text share one sqlite3_stmt, so one use must be finished and reset
    // before the next binds.
    return prepared(*it);
}

Result<Connection::Prepared> Connection::prepareKeyed(const TableInfo* table, int kind, quint64 mask,
                                                      const std::function<QString()>& build)
{
    const Key key{table, kind, mask};
    auto it = m_keyed.find(key);
    if (it == m_keyed.end()) {
        // The text is built only on a miss: a key must stand for one text, or a later caller gets
        // the first one's statement.
        auto e = compile(build());
        if (!e)
            return Err(e.error());
        it = m_keyed.emplace(key, std::move(*e)).first;
    }
    return prepared(it->second);
}

Result<qint64> Connection::run(const Prepared& p, QList<QueryRow>* rows)
{
    // The difference of totals is zero for a SELECT, where sqlite3_changes64 would repeat the
    // previous statement's count. It includes rows changed by triggers.
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    std::shared_ptr<QStringList> names;
    int rc;
    while ((rc = sqlite3_step(p.stmt)) == SQLITE_ROW) {
        if (!rows)
            continue;
        const int n = sqlite3_column_count(p.stmt);
        if (!names) {
            names = std::make_shared<QStringList>();
            for (int i = 0; i < n; ++i)
                names->append(QString::fromUtf8(sqlite3_column_name(p.stmt, i)));
        }
        QList<SqlValue> values;
        values.reserve(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(p.stmt, i)) {
            case SQLITE_INTEGER: values.append(SqlValue(qint64(sqlite3_column_int64(p.stmt, i)))); break;
            case SQLITE_FLOAT: values.append(SqlValue(sqlite3_column_double(p.stmt, i))); break;
            case SQLITE_TEXT:
                // The byte count keeps text with embedded zeros whole, and the copy is needed
                // because the next step invalidates SQLite's buffer.
                values.append(SqlValue(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(p.stmt, i)),
                                                         sqlite3_column_bytes(p.stmt, i))));
                break;
            case SQLITE_BLOB:
                values.append(SqlValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(p.stmt, i)),
                                                  sqlite3_column_bytes(p.stmt, i))));
                break;
            default: values.append(SqlValue()); break;
            }
        }
        rows->append(QueryRow(names, std::move(values)));
    }
    const QString error = rc == SQLITE_DONE ? QString() : errorText(rc);
    // The reset ends the statement's hold on the database but keeps its bound values, so the next
    // use must bind them anew.
    sqlite3_reset(p.stmt);
    if (!error.isEmpty())
        return Err(error);
    const qint64 changed = sqlite3_total_changes64(m_db) - before;
    if (changed > 0 && p.writes) {
        for (const QString& t : *p.writes) {
            if (!m_changed.contains(t))
                m_changed.append(t);
        }
    }
    return changed;
}

VoidResult Connection::exec(const QString& sql)
{
    auto p = prepare(sql);
    if (!p)
        return Err(p.error());
    auto r = run(*p);
    if (!r)
        return Err(r.error());
    return {};
}

QStringList Connection::takeChangedTables()
{
    QStringList out;
    out.swap(m_changed);
    return out;
}

VoidResult Connection::ensureOpen(const QString& path)
{
    if (m_stickyError)
        return Err(*m_stickyError);
    if (m_db)
        return {};
    if (path.isEmpty()) {
        m_stickyError = QString::fromLatin1(kNoDocumentsDirectory);
        return Err(*m_stickyError);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The file holds the till's sales and customers: readable by its owner only. It is created
    // owner-only before SQLite opens it (SQLite gives its journal and WAL files the database
    // file's permissions), and one left open by an older build is tightened.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo existing(path);
    if (!existing.exists()) {
        QFile created(path);
        // NewOnly fails instead of truncating a file that appeared since the check. SQLite takes
        // the empty file as a new database.
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            created.close();
    } else if (existing.isFile() && (existing.permissions() & others)) {
        // Mode 0644 becomes 0600: the owner's bits stay as they are.
        QFile::setPermissions(path, existing.permissions() & ~others);
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // m_db is not set yet, so the message comes from the local handle, which SQLite usually
        // provides even when opening fails.
        const QString error = QStringLiteral("SQLite error %1: %2")
                                  .arg(rc)
                                  .arg(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        return Err(error + QStringLiteral(" (%1)").arg(path));
    }
    m_db = db;
    // Another program reading the file (a support or backup tool, the sqlite3 shell) holds a shared
    // lock for a moment; without a wait, a sale written then failed at once with "database is
    // locked".
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_set_authorizer(m_db, &Connection::authorize, this);
    // A row that INSERT OR REPLACE displaces leaves the search index through its delete trigger.
    sqlite3_exec(m_db, "PRAGMA recursive_triggers = ON", nullptr, nullptr, nullptr);

    // Reading the version is the first access to the file: a failure here is an opening failure too.
    int version = 0;
    {
        auto p = prepare(QStringLiteral("PRAGMA user_version"));
        if (!p) {
            close();
            return Err(p.error());
        }
        const int step = sqlite3_step(p->stmt);
        if (step == SQLITE_ROW)
            version = sqlite3_column_int(p->stmt, 0);
        const QString error = step == SQLITE_ROW ? QString() : errorText(step);
        sqlite3_reset(p->stmt);
        if (!error.isEmpty()) {
            // The error text was copied before this, since closing drops the handle it is read
            // from.
            close();
            return Err(error);
        }
    }
    if (version != m_schemaVersion) {
        VoidResult r = migrate(version);
        if (!r) {
            m_stickyError = r.error();
            close();
            return Err(*m_stickyError);
        }
        // Schema statements are not worth keeping prepared.
        clearCache();
    } else if (const MigrationStrategy strategy = m_migration(); strategy.onOpen) {
        VoidResult r = exec(QStringLiteral("BEGIN TRANSACTION"));
        if (r) {
            SchemaChanger changer(*this);
            r = strategy.onOpen(changer);
        }
        if (r)
            r = exec(QStringLiteral("COMMIT TRANSACTION"));
        // A failed COMMIT can leave the transaction open, while a failed BEGIN or SQLite's own
        // rollback leaves none to undo.
        if (!r && inTransaction())
            (void)exec(QStringLiteral("ROLLBACK TRANSACTION"));
        if (!r) {
            m_stickyError = r.error();
            close();
            return Err(*m_stickyError);
        }
        clearCache();
    }
    // Writes made while preparing the schema are not reported as data changes.
    discardChanges();
    return {};
}

VoidResult Connection::migrate(int version)
{
    const MigrationStrategy strategy = m_migration();
    // One transaction: a failed creation or upgrade leaves the file exactly as it was.
    if (auto r = exec(QStringLiteral("BEGIN TRANSACTION")); !r)
        return r;
    SchemaChanger changer(*this);
    VoidResult result = version == 0 ? strategy.onCreate(changer) : strategy.onUpgrade(changer, version, m_schemaVersion);
    if (result)
        result = exec(QStringLiteral("PRAGMA user_version = %1").arg(m_schemaVersion));
    if (result)
        result = exec(QStringLiteral("COMMIT TRANSACTION"));
    if (!result && inTransaction())
        (void)exec(QStringLiteral("ROLLBACK TRANSACTION"));
    return result;
}

// ---- Worker

Worker::~Worker()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so the loop cannot miss it between testing its condition and falling
        // asleep.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void Worker::post(std::function<void()> job, bool background)
{
    {
        std::lock_guard lock(m_mutex);
        // The thread starts with the first job; the lock keeps two first callers from starting
        // two.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        if (background) {
            m_background.push_back(std::move(job));
        } else {
            ++m_foregroundInFlight;
            m_jobs.push_back(std::move(job));
        }
    }
    m_wake.notify_one();
}

void Worker::resumed()
{
    bool release = false;
    {
        std::lock_guard lock(m_mutex);
        // After two foreground posts the count is 2: the first resumed call leaves 1 and slices
        // stay held, the second reaches 0 and releases them.
        release = --m_foregroundInFlight == 0 && !m_background.empty();
    }
    if (release)
        m_wake.notify_one();
}

void Worker::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // Whoever waits here cannot resume callers meanwhile: held slices run now.
    ++m_draining;
    m_wake.notify_one();
    // A job being run is in neither queue, hence m_running. Called from inside a job, this would
    // never return, because that job counts as running.
    m_idle.wait(lock, [this] { return m_jobs.empty() && m_background.empty() && !m_running; });
    --m_draining;
}

void Worker::loop()
{
    for (;;) {
        // Scoped to one pass, so a job and what it captured are destroyed before the worker can
        // report itself idle.
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_running = false;
            if (m_jobs.empty() && m_background.empty())
                m_idle.notify_all();
            const auto backgroundMayRun = [this] {
                return !m_background.empty() && (m_foregroundInFlight == 0 || m_draining > 0 || m_stop);
            };
            m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty() || backgroundMayRun(); });
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            } else if (backgroundMayRun()) {
                job = std::move(m_background.front());
                m_background.pop_front();
            } else {
                // Reached only on stop with both queues empty, since stopping also lets background
                // jobs run.
                return;
            }
            m_running = true;
        }
        timespec before{};
        // CPU time of this thread, so time a job spends asleep or waiting for a lock is not
        // counted.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        job();
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        // From 1 s 900000000 ns to 2 s 100000000 ns gives 1000000000 - 800000000 = 200000000 ns.
        const qint64 ns = (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
        qint64 longest = m_longestJobNs.load(std::memory_order_relaxed);
        // A failed exchange reloads longest, so the loop ends once the stored value is at least
        // ns.
        while (ns > longest && !m_longestJobNs.compare_exchange_weak(longest, ns, std::memory_order_relaxed)) {
        }
    }
}

double Worker::takeLongestJobCpuMs()
{
    return double(m_longestJobNs.exchange(0, std::memory_order_relaxed)) / 1e6;
}

} // namespace database::detail
