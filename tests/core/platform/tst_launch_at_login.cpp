/*
 * Tests XdgLaunchAtLogin by letting it write real autostart entries into a temp folder and reading
 * them back. Each test starts with a new folder, and HOME and XDG_CONFIG_HOME point into it, so
 * the user's own autostart folder is not touched. The usual path is setup, which fixes the entry's
 * name and command, then enable, which writes the file, and disable, which removes it. Further
 * tests cover escaping of the command, odd application names, a relative config folder and calls
 * that must fail.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/platform/launch_at_login.h"

namespace {

// Returns what follows "Exec=" on the first such line, still escaped as it stands in the file. A
// missing file and a file without that key both give an empty string, so a comparison with the
// expected command fails in either case.
QString execLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

class TestLaunchAtLogin : public QObject {
    Q_OBJECT
private:
    // Replaced before each test; assigning a new folder destroys the old object, which deletes its
    // folder from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;

    // Only builds the path. The folder does not exist until something creates it, which
    // failuresAreReported relies on.
    QString configHome() const { return m_dir->filePath(QStringLiteral("config")); }

private Q_SLOTS:
    void initTestCase()
    {
        m_oldHome = qgetenv("HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    }
    // Runs before every test function and every data row, so no entry is carried over and a test
    // may change the variables without putting them back.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        qputenv("HOME", m_dir->filePath(QStringLiteral("home")).toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    }
    void cleanupTestCase()
    {
        qputenv("HOME", m_oldHome);
        // qgetenv gives an empty array for an unset variable, so empty is restored as unset.
        if (m_oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    void entryIsWrittenAndRemoved()
    {
        XdgLaunchAtLogin launcher;
        QVERIFY(QCoro::waitFor(launcher.setup(QStringLiteral("Quorvel"), QStringLiteral("/opt/quorvel/quorvel"),
                                              QStringLiteral("quorvel"))));
        const QString entry = configHome() + QStringLiteral("/autostart/Quorvel.desktop");
        QCOMPARE(launcher.entryPath(), entry);
        // Set-up alone switches nothing on.
        QVERIFY(!QFileInfo::exists(entry));
        // Compares against a successful result holding false, so an error would not pass as "off".
        QCOMPARE(QCoro::waitFor(launcher.isEnabled()), Result<bool>(false));

        QVERIFY(QCoro::waitFor(launcher.enable()));
        QVERIFY(QFileInfo(entry).isFile());
        QCOMPARE(execLine(entry), QStringLiteral("\"/opt/quorvel/quorvel\""));
        QCOMPARE(QCoro::waitFor(launcher.isEnabled()), Result<bool>(true));
        // Enabling twice keeps one entry.
        QVERIFY(QCoro::waitFor(launcher.enable()));
        QCOMPARE(QDir(configHome() + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);

        QVERIFY(QCoro::waitFor(launcher.disable()));
        QVERIFY(!QFileInfo::exists(entry));
        QCOMPARE(QCoro::waitFor(launcher.isEnabled()), Result<bool>(false));
        // Disabling when no entry exists counts as success, so callers need not check isEnabled
        // first.
        QVERIFY(QCoro::waitFor(launcher.disable()));
    }

    void entryPassesTheValidator_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/quorvel/quorvel" << "\"/opt/quorvel/quorvel\"";
        QTest::newRow("space") << "/home/kasir/My Apps/quorvel" << "\"/home/kasir/My Apps/quorvel\"";
        // Inside quotes $ ` " \ take a backslash, % doubles; the value escaping then doubles each \.
        QTest::newRow("reserved") << "/opt/a$b`c\"d\\e/100%/q" << "\"/opt/a\\\\$b\\\\`c\\\\\"d\\\\\\\\e/100%%/q\"";
    }
    void entryPassesTheValidator()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        XdgLaunchAtLogin launcher;
        QVERIFY(QCoro::waitFor(launcher.setup(QStringLiteral("Quorvel POS"), path, QStringLiteral("quorvel"))));
        QVERIFY(QCoro::waitFor(launcher.enable()));
        // Compared before looking for the validator, so the escaping is still tested on machines
        // without that tool.
        QCOMPARE(execLine(launcher.entryPath()), exec);

        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty())
            QSKIP("desktop-file-validate (desktop-file-utils) is not installed");
        QProcess process;
        process.start(validator, {launcher.entryPath()});
        QVERIFY(process.waitForFinished());
        const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
        // Text containing "error" fails the row even if the exit code is 0; hints and warnings
        // without that word are let through.
        QVERIFY2(process.exitCode() == 0 && !output.contains("error"), output.constData());
    }

    void appNameStaysInsideTheAutostartFolder()
    {
        XdgLaunchAtLogin launcher;
        // The name becomes part of the file name, so its slashes and dots must not lead out of the
        // autostart folder. The empty icon name is accepted.
        QVERIFY(QCoro::waitFor(launcher.setup(QStringLiteral("../../evil/x"), QStringLiteral("/opt/q"), {})));
        QVERIFY(QCoro::waitFor(launcher.enable()));
        QCOMPARE(QFileInfo(launcher.entryPath()).absolutePath(), configHome() + QStringLiteral("/autostart"));
        QVERIFY(QFileInfo(launcher.entryPath()).isFile());
    }

    void relativeConfigHomeIsIgnored()
    {
        // The XDG base directory rules say a relative path here is to be ignored, so the entry
        // falls back to .config under the HOME that init set.
        qputenv("XDG_CONFIG_HOME", "relative/config");
        XdgLaunchAtLogin launcher;
        QVERIFY(QCoro::waitFor(launcher.setup(QStringLiteral("Quorvel"), QStringLiteral("/opt/q"), {})));
        QCOMPARE(launcher.entryPath(), m_dir->filePath(QStringLiteral("home/.config/autostart/Quorvel.desktop")));
    }

    void failuresAreReported()
    {
        XdgLaunchAtLogin launcher;
        // Before set-up every call fails.
        QVERIFY(!QCoro::waitFor(launcher.isEnabled()));
        QVERIFY(!QCoro::waitFor(launcher.enable()));
        QVERIFY(!QCoro::waitFor(launcher.disable()));
        // Three refused set-ups: an empty name, a program path that is not absolute, and a path
        // whose newline would start a second Exec line in the entry.
        QVERIFY(!QCoro::waitFor(launcher.setup(QString(), QStringLiteral("/opt/q"), {})));
        QVERIFY(!QCoro::waitFor(launcher.setup(QStringLiteral("Quorvel"), QStringLiteral("quorvel"), {})));
        QVERIFY(!QCoro::waitFor(launcher.setup(QStringLiteral("Quorvel"), QStringLiteral("/opt/q\nExec=/bin/sh"), {})));

        // The config folder cannot be created: a file stands in its place.
        QFile blocker(configHome());
        // Opening for writing creates an empty file at the config path, so no autostart folder can
        // be made beneath it.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Set-up succeeds even now because it writes nothing; the blocked folder shows up when
        // enable tries to create the entry.
        QVERIFY(QCoro::waitFor(launcher.setup(QStringLiteral("Quorvel"), QStringLiteral("/opt/q"), {})));
        const auto result = QCoro::waitFor(launcher.enable());
        QVERIFY(!result);
        QVERIFY(!result.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLaunchAtLogin)
#include "tst_launch_at_login.moc"
