/*
 * Implements a real and a fake clock, and the slot that holds the one in use. The real one wraps a
 * QTimer in a handle that stops it when cancelled or destroyed. The fake one keeps its timers in a
 * queue ordered by due time and runs them only inside advance().
 */
#include "core/utils/clock.h"

#include <QTimer>

namespace {

class QtTimerHandle final : public TimerHandle {
public:
    explicit QtTimerHandle(QTimer* timer) : m_timer(timer) {}
    ~QtTimerHandle() override { cancel(); }
    void cancel() override
    {
        if (m_timer) {
            m_timer->stop();
            // Deleted later, because cancel() may be called from the timer's own callback.
            m_timer->deleteLater();
            m_timer = nullptr;
        }
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    QPointer<QTimer> m_timer;
};

std::shared_ptr<TimerHandle> startQtTimer(int ms, bool repeat, QObject* context, std::function<void()> fn)
{
    // As a child of context the timer dies with it, and the handle's QPointer turns null.
    auto* timer = new QTimer(context);
    timer->setSingleShot(!repeat);
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, context, [fn = std::move(fn)] { fn(); });
    timer->start();
    return std::make_shared<QtTimerHandle>(timer);
}

std::shared_ptr<Clock>& clockSlot()
{
    static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace

std::shared_ptr<TimerHandle> SystemClock::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    return startQtTimer(ms, false, context, std::move(fn));
}

std::shared_ptr<TimerHandle> SystemClock::periodic(int ms, QObject* context, std::function<void()> fn)
{
    return startQtTimer(ms, true, context, std::move(fn));
}

struct FakeClock::Entry final : TimerHandle {
    int interval = 0;
    bool repeat = false;
    bool active = true;
    QPointer<QObject> context;
    // Tells "no context given" from "context destroyed", since the QPointer is null in both cases.
    bool hadContext = false;
    std::function<void()> fn;
    void cancel() override { active = false; }
    bool isActive() const override { return active; }
};

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

std::shared_ptr<TimerHandle> FakeClock::schedule(int ms, bool repeat, QObject* context, std::function<void()> fn)
{
    auto entry = std::make_shared<Entry>();
    entry->interval = ms;
    entry->repeat = repeat;
    entry->context = context;
    entry->hadContext = context != nullptr;
    entry->fn = std::move(fn);
    m_queue.emplace(m_now.toMSecsSinceEpoch() + ms, entry);
    return entry;
}

std::shared_ptr<TimerHandle> FakeClock::singleShot(int ms, QObject* context, std::function<void()> fn)
{
    return schedule(ms, false, context, std::move(fn));
}

std::shared_ptr<TimerHandle> FakeClock::periodic(int ms, QObject* context, std::function<void()> fn)
{
    return schedule(ms, true, context, std::move(fn));
}

// With a new 100 ms periodic timer, advance(250) runs it at 100 and 200, leaves it queued for 300
// and ends at 250.
void FakeClock::advance(qint64 ms)
{
    const qint64 target = m_now.toMSecsSinceEpoch() + ms;
    while (!m_queue.empty() && m_queue.begin()->first <= target) {
        auto it = m_queue.begin();
        const qint64 due = it->first;
        auto entry = it->second;
        m_queue.erase(it);
        if (!entry->active || (entry->hadContext && !entry->context))
            continue;
        // Set before the call, so the callback reads its due time and timers it starts count from
        // there.
        m_now = QDateTime::fromMSecsSinceEpoch(due);
        // Queued again before fn() runs, so the callback can cancel its own repeat. The 1 ms
        // minimum keeps a zero interval from looping forever.
        if (entry->repeat)
            m_queue.emplace(due + std::max(1, entry->interval), entry);
        else
            entry->active = false;
        entry->fn();
    }
    m_now = QDateTime::fromMSecsSinceEpoch(target);
}

int FakeClock::pendingTimers() const
{
    int n = 0;
    // Cancelled entries stay queued until they fall due, so they are skipped here.
    for (const auto& [due, entry] : m_queue)
        if (entry->active && (!entry->hadContext || entry->context))
            ++n;
    return n;
}

// Don't keep the reference across setAppClock(), which may destroy the clock behind it.
Clock& appClock()
{
    return *clockSlot();
}

// Null brings the system clock back.
void setAppClock(std::shared_ptr<Clock> clock)
{
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}
