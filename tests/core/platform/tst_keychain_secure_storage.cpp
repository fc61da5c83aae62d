/*
 * Exercises KeychainSecureStorage when the OS key store is unreachable, fails once, or refuses a
 * removal. One test uses the real backend with the environment pointed at an empty temp folder.
 * The others pass in a fake store held by shared_ptr, so a second storage object on the same fake
 * plays the next run of the program. A message handler, installed before the first test and taken
 * out after the last, collects warnings in file-level variables that all tests share. Tests that
 * read those variables therefore depend on what ran before them or clear them first.
 */
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/platform/keychain_secure_storage.h"

namespace {

// Counts over the whole run and is not reset between tests.
int g_memoryWarnings = 0;
QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

// Sees each Qt message while installed, records the warnings, and passes everything on so the
// normal test log stays complete.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("will not survive a restart")))
        ++g_memoryWarnings;
    if (type == QtWarningMsg)
        g_warnings << message;
    // The pointer is still null if a message arrives between installing this handler and storing
    // the one it replaced.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// An OS key store that keeps its entries across "runs" and fails the next `failures` calls.
class FlakyKeyStore final : public KeyStoreBackend {
public:
    QHash<QString, QString> entries;
    // A budget of failures: 1 makes the next call of any kind fail and lets the one after it
    // through.
    int failures = 0;

    QCoro::Task<KeyStoreAnswer> read(QString key) override
    {
        // The failure check comes before any access to entries, so a failed call leaves the stored
        // data as it was.
        if (auto failed = fail())
            co_return *failed;
        if (!entries.contains(key))
            co_return KeyStoreAnswer{KeyStoreAnswer::Status::NotFound, {}, {}};
        co_return KeyStoreAnswer{KeyStoreAnswer::Status::Ok, entries.value(key), {}};
    }
    QCoro::Task<KeyStoreAnswer> write(QString key, QString value) override
    {
        if (auto failed = fail())
            co_return *failed;
        entries.insert(key, value);
        co_return KeyStoreAnswer{KeyStoreAnswer::Status::Ok, {}, {}};
    }
    QCoro::Task<KeyStoreAnswer> remove(QString key) override
    {
        if (auto failed = fail())
            co_return *failed;
        // QHash::remove returns the number of entries dropped, so removing an absent key answers
        // NotFound rather than Ok.
        const bool had = entries.remove(key) > 0;
        co_return KeyStoreAnswer{had ? KeyStoreAnswer::Status::Ok : KeyStoreAnswer::Status::NotFound, {}, {}};
    }

private:
    // Uses up one planned failure per call and returns the answer to give, or nullopt when the
    // call should go ahead. With failures at 1, the first call returns Unavailable with the reason
    // "locked" and leaves 0, so the second returns nullopt.
    std::optional<KeyStoreAnswer> fail()
    {
        if (failures <= 0)
            return std::nullopt;
        --failures;
        return KeyStoreAnswer{KeyStoreAnswer::Status::Unavailable, {}, QStringLiteral("locked")};
    }
};

} // namespace

// No OS key store answers here (no session bus, as on CI): values must stay in memory and never
// reach a file.
class TestKeychainSecureStorage : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Reads each file under the temp folder in full and returns the names of those holding the
    // given bytes. An empty list means that nothing readable there contains the secret.
    QStringList filesContaining(const QByteArray& secret) const
    {
        QStringList hits;
        // Hidden is needed because a fallback file could sit in a dot folder such as .config,
        // which the iterator would otherwise not enter.
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
                hits << file.fileName();
        }
        return hits;
    }

private Q_SLOTS:
    // Runs once before the tests. The environment has to be in place before the first storage
    // object is created, since the code under test may look at it from then on.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Every place a plain-text fallback could go is inside the temp folder, and the session
        // bus points nowhere, so the key store fails at once instead of waiting.
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        // The socket path lies inside the fresh temp folder, where nothing creates it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_dir.filePath(QStringLiteral("no-bus"))).toUtf8());
        qunsetenv("DISPLAY");
        g_previousHandler = qInstallMessageHandler(countWarnings);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }

    void keepsValuesInMemoryWithoutABackend()
    {
        const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXRva2Vu.sig");
        KeychainSecureStorage storage;
        QVERIFY(!QCoro::waitFor(storage.read(QStringLiteral("auth_token"))).has_value());
        // The key store was asked through its plug-in, not given up for want of one.
        QFile maps(QStringLiteral("/proc/self/maps"));
        // The listing names the files mapped into this process, so this check needs Linux.
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(maps.readAll().contains("libqt6keychain"));

        QCoro::waitFor(storage.write(QStringLiteral("auth_token"), token));
        QCoro::waitFor(storage.write(QStringLiteral("refresh_token"), QStringLiteral("refresh-1")));
        // Neither a read nor a write reports the loss of the backend to the caller; this flag is
        // how code can tell.
        QVERIFY(storage.isMemoryOnly());
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(token));
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("refresh_token"))),
                 std::optional<QString>(QStringLiteral("refresh-1")));
        // One failed read and two writes give a single warning between them. The counter is
        // cumulative, so the expected 1 also needs this test to run before others that trigger the
        // same warning.
        QCOMPARE(g_memoryWarnings, 1);

        QCoro::waitFor(storage.remove(QStringLiteral("auth_token")));
        QVERIFY(!QCoro::waitFor(storage.read(QStringLiteral("auth_token"))).has_value());
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("refresh_token"))),
                 std::optional<QString>(QStringLiteral("refresh-1")));

        // Searches after the writes and the removal, so a file left behind by either step would be
        // found.
        QVERIFY2(filesContaining(token.toUtf8()).isEmpty(), qPrintable(filesContaining(token.toUtf8()).join(u',')));
        QVERIFY(filesContaining("refresh-1").isEmpty());

        // The next run starts without them.
        KeychainSecureStorage nextRun;
        // The first storage is still alive here, so this also shows that two objects do not share
        // their in-memory values.
        QVERIFY(!QCoro::waitFor(nextRun.read(QStringLiteral("refresh_token"))).has_value());
    }

    // The key store fails at start, so this run keeps its tokens in memory; signing out must
    // still clear the tokens an earlier run left in the key store.
    void removalReachesTheKeyStoreAfterItFailedOnce()
    {
        auto keyStore = std::make_shared<FlakyKeyStore>();
        keyStore->entries = {{QStringLiteral("auth_token"), QStringLiteral("earlier-run-token")},
                             {QStringLiteral("refresh_token"), QStringLiteral("earlier-run-refresh")}};
        // The single failure is spent by the read below; every later call to the fake would
        // succeed.
        keyStore->failures = 1;
        KeychainSecureStorage storage(keyStore);
        QVERIFY(!QCoro::waitFor(storage.read(QStringLiteral("auth_token"))).has_value());
        QVERIFY(storage.isMemoryOnly());
        QCoro::waitFor(storage.write(QStringLiteral("auth_token"), QStringLiteral("this-run-token")));
        // The fake was working again when the write came, so the untouched old value shows that
        // memory-only mode lasts once entered.
        QCOMPARE(keyStore->entries.value(QStringLiteral("auth_token")), QStringLiteral("earlier-run-token"));

        // Removal is the exception to memory-only mode: it must clear the in-memory value and the
        // entry in the key store. The refresh token was never written in this run, yet its old
        // entry has to go too.
        QCoro::waitFor(storage.remove(QStringLiteral("auth_token")));
        QCoro::waitFor(storage.remove(QStringLiteral("refresh_token")));
        QVERIFY(keyStore->entries.isEmpty());
        QVERIFY(!QCoro::waitFor(storage.read(QStringLiteral("auth_token"))).has_value());

        // A new storage on the same fake starts without the memory-only state, so it would find
        // any token that was left behind.
        KeychainSecureStorage nextRun(keyStore);
        QVERIFY(!QCoro::waitFor(nextRun.read(QStringLiteral("auth_token"))).has_value());
        QVERIFY(!QCoro::waitFor(nextRun.read(QStringLiteral("refresh_token"))).has_value());
    }

    void aRemovalTheKeyStoreRefusesIsLoggedWithoutTheValue()
    {
        auto keyStore = std::make_shared<FlakyKeyStore>();
        keyStore->entries = {{QStringLiteral("refresh_token"), QStringLiteral("earlier-run-refresh")}};
        KeychainSecureStorage storage(keyStore);
        QCoro::waitFor(storage.write(QStringLiteral("refresh_token"), QStringLiteral("this-run-refresh")));
        // Drops warnings from earlier tests and from the write, so the log below holds just what
        // the removal produced.
        g_warnings.clear();
        keyStore->failures = 1;
        QCoro::waitFor(storage.remove(QStringLiteral("refresh_token")));
        const QString log = g_warnings.join(QLatin1Char('\n'));
        QVERIFY2(log.contains(QLatin1String("could not remove \"refresh_token\" from the OS key store (locked)")),
                 qPrintable(log));
        // "run-refresh" is the shared ending of "earlier-run-refresh" and "this-run-refresh", so
        // one check covers both values, while the key name "refresh_token" does not match it.
        QVERIFY(!log.contains(QLatin1String("run-refresh")));
        // Not read back from memory either.
        QVERIFY(!QCoro::waitFor(storage.read(QStringLiteral("refresh_token"))).has_value());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecureStorage)
#include "tst_keychain_secure_storage.moc"
