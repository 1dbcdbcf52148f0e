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

#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
// The sanitizers bring their own allocator, which replacing malloc would take
// away from them (the executables then abort at exit). Their allocation
// hooks count instead: the sanitizer calls them for every malloc-family call
// and every operator new. (Their header is not installed with GCC.)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void countMalloc (const volatile void*, std::size_t) noexcept
{
    noteAllocation();
}

void countFree (const volatile void*) noexcept
{
}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countMalloc, countFree);
} // namespace
#else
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
