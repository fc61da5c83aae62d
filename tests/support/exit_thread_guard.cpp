// Test processes wait at exit until Qt's thread-pool threads are gone.
//
// A finished QThread gives up its thread data in a thread-key destructor that runs as its system
// thread ends. Qt joins its pool threads when the application object goes away, but a joined
// thread may still be on its way out when exit() reaches Qt Core's own clean-up, which deletes
// that key: the thread then ends without giving its data up, and the leak check at exit reports
// 152 bytes from Qt Core. This handler is registered after Qt Core's, so it runs before that
// clean-up.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

int pooledThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(tid + QStringLiteral("/comm")));
        // Qt names its pool threads so; the system keeps the first 15 bytes.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++count;
    }
    return count;
}

void waitForPooledThreads()
{
    // Bounded: a pool thread still running a task when the process ends is not waited for.
    const QDeadlineTimer deadline(5000);
    while (pooledThreads() > 0 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

const int registered = [] { return std::atexit(waitForPooledThreads); }();

} // namespace
