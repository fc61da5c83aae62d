#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

// Time and timers behind one seam, so tests of polling and back-off run instantly.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    qint64 msSinceEpoch() const { return now().toMSecsSinceEpoch(); }
    // Calls fn once after ms; the handle cancels it. The call is dropped if context dies first.
    virtual std::shared_ptr<TimerHandle> singleShot(int ms, QObject* context, std::function<void()> fn) = 0;
    // Calls fn every ms until cancelled.
    virtual std::shared_ptr<TimerHandle> periodic(int ms, QObject* context, std::function<void()> fn) = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::shared_ptr<TimerHandle> singleShot(int ms, QObject* context, std::function<void()> fn) override;
    std::shared_ptr<TimerHandle> periodic(int ms, QObject* context, std::function<void()> fn) override;
};

// A clock that only moves when told; due timers fire in time order during advance().
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600));
    QDateTime now() const override { return m_now; }
    void setNow(const QDateTime& now) { m_now = now; }
    void advance(qint64 ms);
    std::shared_ptr<TimerHandle> singleShot(int ms, QObject* context, std::function<void()> fn) override;
    std::shared_ptr<TimerHandle> periodic(int ms, QObject* context, std::function<void()> fn) override;
    int pendingTimers() const;

private:
    struct Entry;
    QDateTime m_now;
    std::multimap<qint64, std::shared_ptr<Entry>> m_queue;
    std::shared_ptr<TimerHandle> schedule(int ms, bool repeat, QObject* context, std::function<void()> fn);
};

// The app's clock; tests swap it before creating the objects under test.
Clock& appClock();
void setAppClock(std::shared_ptr<Clock> clock);
