#pragma once

// Waits of the benchmarks. They run the event loop blocked while nothing happens: a loop of
// time-limited processEvents never blocks, so it spun on the core being measured and took its
// time from the work it waited for.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// Runs the event loop until `pred` holds, at most `timeoutMs` of real time; false on time-out.
// `pred` is asked after each pass of the loop; a pass with nothing to do sleeps until an event
// (or the time-out's timer) comes.
template <class Pred>
bool waitUntil(Pred pred, int timeoutMs)
{
    if (pred())
        return true;
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    limit.start(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for `ms` of real time, blocked while nothing happens.
inline void idleFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
