/*
 * Suspends a coroutine on a local latch until a single-shot timer of the app's clock settles it.
 */
#include "features/printer/data/print_waiter.h"

#include "core/utils/clock.h"

QCoro::Task<> clockDelay(int ms)
{
    if (ms <= 0)
        co_return;
    PrintWaiter waiter;
    auto timer = appClock().singleShot(ms, &waiter, [&waiter] { waiter.settle(); });
    if (!waiter.isDone())
        co_await qCoro(&waiter, &PrintWaiter::settled);
}
