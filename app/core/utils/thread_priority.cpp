#include "core/utils/thread_priority.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void lowerThisThreadsPriority()
{
#ifdef Q_OS_LINUX
    // On Linux a nice value belongs to the thread: this one alone is lowered, never raised.
    const auto self = id_t(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, self);
    if (errno == 0 && current >= 10)
        return;
    setpriority(PRIO_PROCESS, self, 10);
#endif
}
