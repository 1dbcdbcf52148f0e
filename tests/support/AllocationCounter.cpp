#include "support/AllocationCounter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

// The malloc family is replaced for the whole test executable: glibc's own
// allocator stays underneath (__libc_*), we only count. The functions must
// be exported so that calls from shared libraries (libstdc++ included) bind
// to them.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#define CORVELL_EXPORT __attribute__ ((visibility ("default")))

// The sanitizers bring their own allocator interceptors; under them nothing
// is counted.
#if ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)
extern "C"
{
CORVELL_EXPORT void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

CORVELL_EXPORT void* calloc (std::size_t n, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (n, size);
}

CORVELL_EXPORT void* realloc (void* p, std::size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

CORVELL_EXPORT void free (void* p)
{
    __libc_free (p);
}

CORVELL_EXPORT void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

CORVELL_EXPORT void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

CORVELL_EXPORT int posix_memalign (void** out, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}
#endif

namespace testsupport
{
AllocationCounter::AllocationCounter()
    : start (allocations), wasActive (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasActive;
}

std::size_t AllocationCounter::count() const
{
    return allocations - start;
}
} // namespace testsupport
