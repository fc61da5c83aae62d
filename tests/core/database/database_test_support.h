#pragma once

#include "support/test_await.h"

#include "support/sqlite_shell.h"

// Shared by the database tests: the sqlite3 command-line shell as the outside judge of the file,
// and a way to let queued database work finish without timers.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Processes events until done() holds (the worker posts its answers as events).
inline bool processUntil(const std::function<bool()>& done)
{
    QDeadlineTimer guard(20000);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    }
    return true;
}
