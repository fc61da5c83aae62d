#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/platform/keychain_secure_storage.h"

namespace {

int g_memoryWarnings = 0;
QtMessageHandler g_previousHandler = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.contains(QLatin1String("will not survive a restart")))
        ++g_memoryWarnings;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// No OS key store answers here (no session bus, as on CI): values must stay in memory and never
// reach a file.
class TestKeychainSecureStorage : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QStringList filesContaining(const QByteArray& secret) const
    {
        QStringList hits;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
                hits << file.fileName();
        }
        return hits;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Every place a plain-text fallback could go is inside the temp folder, and the session
        // bus points nowhere, so the key store fails at once instead of waiting.
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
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

        QCoro::waitFor(storage.write(QStringLiteral("auth_token"), token));
        QCoro::waitFor(storage.write(QStringLiteral("refresh_token"), QStringLiteral("refresh-1")));
        QVERIFY(storage.isMemoryOnly());
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("auth_token"))), std::optional<QString>(token));
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("refresh_token"))),
                 std::optional<QString>(QStringLiteral("refresh-1")));
        QCOMPARE(g_memoryWarnings, 1);

        QCoro::waitFor(storage.remove(QStringLiteral("auth_token")));
        QVERIFY(!QCoro::waitFor(storage.read(QStringLiteral("auth_token"))).has_value());
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("refresh_token"))),
                 std::optional<QString>(QStringLiteral("refresh-1")));

        QVERIFY2(filesContaining(token.toUtf8()).isEmpty(), qPrintable(filesContaining(token.toUtf8()).join(u',')));
        QVERIFY(filesContaining("refresh-1").isEmpty());

        // The next run starts without them.
        KeychainSecureStorage nextRun;
        QVERIFY(!QCoro::waitFor(nextRun.read(QStringLiteral("refresh_token"))).has_value());
    }
};

QTEST_GUILESS_MAIN(TestKeychainSecureStorage)
#include "tst_keychain_secure_storage.moc"
