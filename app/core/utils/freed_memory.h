#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// glibc keeps memory freed by large work (a whole catalogue read and written) for later use; a till
// never needs those hundreds of MB again. Gives them back to the system. Call it once the large
// work's data is gone.
void returnFreedMemory();

// glibc gives each thread that allocates an arena of its own; after the catalogue's pull the
// threads that read and wrote it each kept a few MB of pages that a handful of live blocks pin,
// however much was given back. The program runs on one arena: measured the same pull time, and
// the selling screen at 100,000 products steady instead of 76 to 86 MB as arenas happened to be
// used. Call first thing in the program, before any thread starts.
void useOneAllocatorArena();

// Rows of one piece of work (products of a refresh, rows of a pull) from which that is worth it.
inline constexpr long long kLargeWork = 1000;

namespace freed_memory_detail {
// Destroys `held` on a background thread, then gives the freed memory back.
void dropOffThread(std::shared_ptr<void> held);
} // namespace freed_memory_detail

// Lets go of `held`. When `large`, it is destroyed on a background thread and the memory given
// back there: hundreds of MB of parsed rows took the UI thread a quarter of a second to free.
// A shared pointer is only freed there when this was its last owner.
template <class T>
void releaseOffThread(T&& held, bool large)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand it over with std::move");
    using Held = std::remove_cvref_t<T>;
    if (!large) {
        Held gone = std::forward<T>(held);
        return;
    }
    freed_memory_detail::dropOffThread(std::make_shared<Held>(std::forward<T>(held)));
}
