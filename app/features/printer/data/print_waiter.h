#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorosignal.h>

#include <functional>
#include <memory>
#include <optional>

// A one-shot latch a coroutine awaits: settle() wakes the awaiting step once.
class PrintWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isDone() const { return m_done; }
    void settle()
    {
        if (m_done)
            return;
        m_done = true;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();

private:
    bool m_done = false;
};

// Waits `ms` on the app's clock (tests move it by hand).
QCoro::Task<> clockDelay(int ms);

// Runs blocking work on `pool` and resumes on the UI thread with its result.
template <class T>
QCoro::Task<T> runOnPool(QThreadPool* pool, std::function<T()> work)
{
    auto box = std::make_shared<std::optional<T>>();
    PrintWaiter waiter;
    QPointer<PrintWaiter> guard(&waiter);
    pool->start([box, work = std::move(work), guard]() mutable {
        T result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [box, result = std::move(result), guard]() mutable {
                *box = std::move(result);
                if (guard)
                    guard->settle();
            },
            Qt::QueuedConnection);
    });
    if (!waiter.isDone())
        co_await qCoro(&waiter, &PrintWaiter::settled);
    co_return std::move(**box);
}
