// Test processes wait at exit until the threads Qt has asked to end are gone.
//
// A finished QThread gives up its thread data in a thread-key destructor that runs as its system
// thread ends. Qt's threads are detached: QThread::wait() returns once the thread's own work is
// over, and the system thread may still be on its way out when exit() reaches Qt Core's own
// clean-up, which deletes that key. The thread then ends without giving its data up, and the leak
// check at exit reports 152 bytes from Qt Core (exit code 1 after a run that did its work).
// This handler is registered after Qt Core's, so it runs before that clean-up; the objects that
// stop those threads (the application object, a network access manager, Qt's global thread pools
// and D-Bus manager, QtTest's watchdog) are gone or have been destroyed by then.

#include <QByteArray>
#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// The names Qt gives the threads it ends without waiting for them to be gone, as the system keeps
// them (the first 15 bytes).
bool endingQtThread(const QByteArray& name)
{
    static const QByteArrayList names{
        "Thread (pooled)",  // QThreadPool's workers (Qt's own pools and the app's background pool)
        "QNetworkAccessM",  // a network access manager's "QNetworkAccessManager thread"
        "Qt HTTP synchro",  // "Qt HTTP synchronous thread", for a synchronous request
        "QDBusConnection",  // the D-Bus connection manager (its class name), a global static
        "QtTest Watchdog",  // QtTest's, stopped as the test run ends
    };
    return names.contains(name);
}

QByteArrayList endingThreads()
{
    QByteArrayList found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;  // ended meanwhile
        const QByteArray name = comm.readAll().trimmed();
        if (endingQtThread(name))
            found << name;
    }
    return found;
}

void waitForEndingThreads()
{
    // Bounded: a thread still running a task when the process ends is not waited for, and says so
    // (a leak report may follow).
    const QDeadlineTimer deadline(5000);
    QByteArrayList left = endingThreads();
    while (!left.isEmpty() && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        left = endingThreads();
    }
    if (!left.isEmpty())
        std::fprintf(stderr, "exit: Qt threads still running after 5 s: %s\n", left.join(", ").constData());
}

const int registered = [] { return std::atexit(waitForEndingThreads); }();

} // namespace
