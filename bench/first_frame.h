#pragma once

// Shared by bench_startup and its floor program: on the first paint of the watched window, prints
// "shown <resident kB>" and quits.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QObject>

#include <cstdio>

inline long long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !done) {
            done = true;
            // After this paint has run, so the painted window counts in the memory.
            QMetaObject::invokeMethod(qApp, [] {
                std::printf("shown %lld\n", residentKb());
                std::fflush(stdout);
                QApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        return false;
    }
    bool done = false;
};
