#pragma once

// Shared by bench_startup and its floor program. Watches every paint: after the watched window's
// first paint prints "frame" at once (the window is up); after the first paint of the widget
// named `screenName` (the screen drawn in full; empty: the window's first paint again) prints
// "shown <resident kB>", then "parts <app library kB> <other files kB> <anonymous kB>", and
// quits. The parts come from /proc/self/smaps; they show where the resident memory is (the floor
// has no app library). They follow "shown" because reading smaps takes milliseconds, more for the
// app's many mappings than the floor's, and the time is taken at that line.

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QObject>

#include <cstdio>
#include <functional>
#include <utility>

#include "proc_status.h"

// Resident kB of the app library's mappings, of every other mapped file, and of anonymous memory
// (heap, stacks, the window's surface).
inline QList<long long> residentParts(const QString& process = QStringLiteral("self"))
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(process));
    if (!smaps.open(QIODevice::ReadOnly))
        return {-1, -1, -1};
    long long app = 0, files = 0, anonymous = 0;
    int kind = 2;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // A mapping's first line: address range, permissions, offset, device, inode[, path].
        if (words.size() >= 5 && words.value(0).contains('-') && !words.value(0).endsWith(':')) {
            const QByteArray path = words.value(5);
            kind = path.contains("libquorvel_app") ? 0 : (path.startsWith('/') ? 1 : 2);
        } else if (words.value(0) == "Rss:") {
            const long long kb = words.value(1).toLongLong();
            (kind == 0 ? app : kind == 1 ? files : anonymous) += kb;
        }
    }
    return {app, files, anonymous};
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString screenName = {}) : m_screenName(std::move(screenName))
    {
        qApp->installEventFilter(this);
    }

    // The window, or how to find it once it exists.
    void watch(QObject* window)
    {
        m_window = [window] { return window; };
    }
    void watch(std::function<QObject*()> window) { m_window = std::move(window); }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Paint || !m_window)
            return false;
        QObject* window = m_window();
        // Queued: after this paint has run, so the painted window counts in the memory.
        if (!m_frameDone && watched == window) {
            m_frameDone = true;
            QMetaObject::invokeMethod(qApp, [] {
                std::printf("frame\n");
                std::fflush(stdout);
            }, Qt::QueuedConnection);
        }
        const bool screen = m_screenName.isEmpty() ? watched == window : watched->objectName() == m_screenName;
        if (!m_screenDone && screen) {
            m_screenDone = true;
            QMetaObject::invokeMethod(qApp, [] {
                // The total first: reading smaps (long for the app's many mappings) grows the heap.
                std::printf("shown %lld\n", residentKb());
                std::fflush(stdout);
                const QList<long long> parts = residentParts();
                std::printf("parts %lld %lld %lld\n", parts.value(0), parts.value(1), parts.value(2));
                std::fflush(stdout);
                QApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString m_screenName;
    std::function<QObject*()> m_window;
    bool m_frameDone = false;
    bool m_screenDone = false;
};
