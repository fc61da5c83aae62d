#pragma once

// Holds every thread of the background pool until released (or gone), so nothing queued there
// runs meanwhile: what a caller does without the pool shows.

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

#include "core/utils/background_pool.h"

class PoolHeld {
public:
    PoolHeld()
    {
        const int threads = m_threads = backgroundPool()->maxThreadCount();
        // Shared with the held threads, which may wake after this object is gone.
        for (int i = 0; i < threads; ++i)
            backgroundPool()->start([gates = m_gates] {
                gates->started.release();
                gates->release.acquire();
            });
        m_held = m_gates->started.tryAcquire(threads, 10000);
    }
    ~PoolHeld() { release(); }
    PoolHeld(const PoolHeld&) = delete;
    PoolHeld& operator=(const PoolHeld&) = delete;

    // Every thread is held (false: some were busy elsewhere for 10 s).
    bool held() const { return m_held; }
    void release() { m_gates->release.release(std::exchange(m_threads, 0)); }

private:
    struct Gates {
        QSemaphore started;
        QSemaphore release;
    };
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    int m_threads = 0;
    bool m_held = false;
};
