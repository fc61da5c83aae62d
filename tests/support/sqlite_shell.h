#pragma once

#include <QDebug>
#include <QProcess>
#include <QString>

// The sqlite3 command-line shell as an outside judge of a database file.
struct ShellResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs sql (several statements allowed) on the file; rows come back as "a|b" lines. Like the app,
// the shell waits up to busyTimeoutMs for a lock the app holds instead of failing at once.
inline ShellResult sqliteShell(const QString& path, const QString& sql, int busyTimeoutMs = 5000)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), QStringLiteral("-cmd"),
                                        QStringLiteral(".timeout %1").arg(busyTimeoutMs), path, sql});
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

inline QString shellValue(const QString& path, const QString& sql)
{
    const ShellResult r = sqliteShell(path, sql);
    if (r.exitCode != 0 || !r.err.isEmpty())
        qWarning().noquote() << "sqlite3 on" << path << "exit" << r.exitCode << r.err;
    return r.out;
}
