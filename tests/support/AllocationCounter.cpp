/*
 * Counts heap allocations per thread by defining malloc, calloc, realloc and the aligned variants
 * in the test binary, so each call first bumps a thread-local total and then forwards to glibc's
 * internal entry points. An AllocationCounter snapshots that total and the previous armed flag,
 * arms counting, and restores the flag on destruction, so counters nest. free is forwarded
 * uncounted.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

// Counting works by replacing glibc's malloc family (which operator new also goes through) with
// forwarders to glibc's own entry points. Sanitizer builds keep their own allocator: there the
// counter reports itself unavailable.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MURKHOLLOW_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MURKHOLLOW_COUNT_ALLOCATIONS 0
#endif
#endif
#if ! defined(MURKHOLLOW_COUNT_ALLOCATIONS) && defined(__GLIBC__)
// Counting is on only with glibc and no sanitizer detected above. Any other build ends at 0 and
// counts nothing.
#define MURKHOLLOW_COUNT_ALLOCATIONS 1
#endif
#ifndef MURKHOLLOW_COUNT_ALLOCATIONS
#define MURKHOLLOW_COUNT_ALLOCATIONS 0
#endif

namespace
{
// Both are thread_local, so allocations on other threads never touch this thread's total.
thread_local bool armed = false;
thread_local std::size_t allocations = 0;

inline void countOne() noexcept
{
    if (armed)
        ++allocations;
}
} // namespace

#if MURKHOLLOW_COUNT_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        countOne();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        countOne();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // realloc counts as one allocation whatever its arguments.
        countOne();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        countOne();
        // An alignment below pointer size or not a power of two returns EINVAL, although the call
        // has already been counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }

    void* valloc (std::size_t size)
    {
        countOne();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size)
    {
        countOne();
        return __libc_pvalloc (size);
    }

    void free (void* p) { __libc_free (p); }
}
#endif

namespace testsupport
{
// count() is the total minus start. Nested counters share the total, so an inner counter's
// allocations also appear in the outer one.
AllocationCounter::AllocationCounter() noexcept : start (allocations), wasArmed (armed) { armed = true; }
// Restoring instead of clearing keeps an enclosing counter armed.
AllocationCounter::~AllocationCounter() { armed = wasArmed; }
std::size_t AllocationCounter::count() const noexcept { return allocations - start; }
bool AllocationCounter::isAvailable() noexcept { return MURKHOLLOW_COUNT_ALLOCATIONS != 0; }
} // namespace testsupport
