#include "core/utils/background_pool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

Q_GLOBAL_STATIC(QThreadPool, g_backgroundPool)

} // namespace

QThreadPool* backgroundPool()
{
    QThreadPool* pool = g_backgroundPool();
    // At least two, so one long read does not hold a short write to the picture cache back.
    static const bool sized = [pool] {
        pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return true;
    }();
    (void)sized;
    return pool;
}
