#include "core/utils/freed_memory.h"

#include "core/utils/background_pool.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void useOneAllocatorArena()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

void freed_memory_detail::dropOffThread(std::shared_ptr<void> held)
{
    // The pool waits for its tasks when the program ends, so nothing is left undestroyed.
    backgroundPool()->start([held = std::move(held)]() mutable {
        held.reset();
        returnFreedMemory();
    });
}
