#pragma once

// Figures of a process's /proc status (Qt Core only, so the start-up floor programs can use them).

#include <QFile>
#include <QString>

// A "Field:" of /proc/<process>/status in kB (of this process, or of another by its /proc folder
// name); -1 when it cannot be read.
inline long long statusKb(const QByteArray& field, const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resident now.
inline long long residentKb(const QString& process = QStringLiteral("self"))
{
    return statusKb("VmRSS:", process);
}

// The most ever resident.
inline long long peakKb(const QString& process = QStringLiteral("self"))
{
    return statusKb("VmHWM:", process);
}
