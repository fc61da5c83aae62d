#pragma once

// Internal to the persistence layer: the one sqlite3 connection (used only on the worker thread)
// and the worker thread that runs jobs one after the other.

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/database/sql_types.h"
#include "core/utils/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace database {

struct MigrationStrategy;

namespace detail {

class Connection {
public:
    Connection(std::function<MigrationStrategy()> migration, int schemaVersion);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file on first use, then creates or upgrades the schema. An open failure is retried
    // on the next call; a failed creation or upgrade is kept and returned for the rest of the run.
    VoidResult ensureOpen(const QString& path);
    sqlite3* handle() const { return m_db; }

    struct Entry;
    // A cached statement. It holds its entry, so a statement stays valid while a caller holds
    // it even when the cache grows or starts afresh (a bulk writer preparing other statements).
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        const QStringList* writes = nullptr; // tables the statement writes
        std::shared_ptr<const Entry> hold;
    };
    // Cached per SQL text.
    Result<Prepared> prepare(const QString& sql);
    // Cached per (table, kind, present-column mask): the writer's statements, built once.
    Result<Prepared> prepareKeyed(const TableInfo* table, int kind, quint64 mask, const std::function<QString()>& build);

    // Steps a bound statement to its end and resets it: the number of rows it changed, and its
    // result rows when asked for. Tables it changed are noted for the change signal.
    Result<qint64> run(const Prepared& p, QList<QueryRow>* rows = nullptr);
    // Runs one statement without parameters or rows.
    VoidResult exec(const QString& sql);
    QString errorText(int rc) const;

    QStringList takeChangedTables();
    void discardChanges() { m_changed.clear(); }
    bool inTransaction() const;

    struct Entry {
        sqlite3_stmt* stmt = nullptr;
        QStringList writes;
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();
    };

private:
    struct Key {
        const TableInfo* table;
        int kind;
        quint64 mask;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            return std::hash<const void*>()(k.table) ^ (std::hash<quint64>()(k.mask) * 31) ^ size_t(k.kind);
        }
    };

    Result<std::shared_ptr<Entry>> compile(const QString& sql);
    static Prepared prepared(const std::shared_ptr<Entry>& e) { return Prepared{e->stmt, &e->writes, e}; }
    void close();
    void clearCache();
    VoidResult migrate(int version);

    std::function<MigrationStrategy()> m_migration;
    int m_schemaVersion;
    sqlite3* m_db = nullptr;
    std::optional<QString> m_stickyError;
    QHash<QString, std::shared_ptr<Entry>> m_cache;
    std::unordered_map<Key, std::shared_ptr<Entry>, KeyHash> m_keyed;
    QStringList m_changed;
    QStringList* m_authorizing = nullptr; // collects written tables while a statement compiles

    static int authorize(void* self, int action, const char* a, const char* b, const char* c, const char* d);
};

// One thread that runs posted jobs in order. A background job (one slice of long work) waits
// while a job posted without that mark is queued or its caller has not been resumed yet: a
// statement chain issued from the UI (a scan: its product, its stock, its units) runs step after
// step without a slice between them. Jobs still queued at destruction run before it ends.
class Worker {
public:
    Worker() = default;
    ~Worker();
    void post(std::function<void()> job, bool background = false);
    // A foreground job's caller has been resumed (called once per foreground post, on any thread).
    void resumed();
    // Returns once every job posted so far has run (background jobs are not held meanwhile).
    void waitUntilIdle();
    // The most CPU time (of the worker's thread) one job took since the last call; for benchmarks
    // of how long a statement can wait behind another.
    double takeLongestJobCpuMs();

private:
    void loop();
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    std::deque<std::function<void()>> m_background;
    int m_foregroundInFlight = 0; // posted, not yet resumed
    int m_draining = 0;
    bool m_running = false;
    bool m_stop = false;
    std::atomic<qint64> m_longestJobNs{0};
};

} // namespace detail
} // namespace database
