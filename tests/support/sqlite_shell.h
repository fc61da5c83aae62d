#pragma once

#include <QProcess>
#include <QString>

// The sqlite3 command-line shell as an outside judge of a database file.
struct ShellResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs sql (several statements allowed) on the file; rows come back as "a|b" lines.
inline ShellResult sqliteShell(const QString& path, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-noheader"), path, sql});
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

inline QString shellValue(const QString& path, const QString& sql)
{
    return sqliteShell(path, sql).out;
}
