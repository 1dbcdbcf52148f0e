#include "support/AllocationCounter.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

// The malloc family and the global operator new and delete are replaced
// for the whole test executable: glibc's own allocator stays underneath
// (__libc_*), we only count. The C functions must be exported so that calls
// from shared libraries (libstdc++ included) bind to them.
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
thread_local std::size_t allocationCount = 0;
thread_local std::size_t releaseCount = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationCount;
}

// Releasing nothing (free of a null pointer, delete of a null pointer)
// never reaches the allocator and is not counted.
inline void noteRelease (const void* p) noexcept
{
    if (counting && p != nullptr)
        ++releaseCount;
}
} // namespace

#define CORVELL_EXPORT __attribute__ ((visibility ("default")))

#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
// The sanitizers bring their own allocator, which replacing malloc would take
// away from them (the executables then abort at exit). Their allocation
// hooks count instead: the sanitizer calls them for every malloc-family call,
// every operator new and every release of a block (a reallocation moves the
// block, so it shows as both). (Their header is not installed with GCC.)
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                          void (*) (const volatile void*));

namespace
{
void countMalloc (const volatile void*, std::size_t) noexcept
{
    noteAllocation();
}

void countFree (const volatile void* p) noexcept
{
    noteRelease (const_cast<const void*> (p));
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

// A reallocation may move the block: it counts as a release (of the old
// block, when there is one) and an allocation.
CORVELL_EXPORT void* realloc (void* p, std::size_t size)
{
    noteRelease (p);
    noteAllocation();
    return __libc_realloc (p, size);
}

CORVELL_EXPORT void free (void* p)
{
    noteRelease (p);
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

// Every replaceable form of operator new and delete, so that none of them
// depends on how the C++ library happens to implement the others. They are
// weak: a test with an operator new of its own (one that fails on request,
// say) replaces them, and its calls of malloc and free are counted here.
#define CORVELL_REPLACEABLE __attribute__ ((weak))
namespace
{
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (void* p = __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    noteRelease (p);
    __libc_free (p);
}
} // namespace

CORVELL_REPLACEABLE void* operator new (std::size_t size) { return allocateOrThrow (size); }
CORVELL_REPLACEABLE void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
CORVELL_REPLACEABLE void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }
CORVELL_REPLACEABLE void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAlignedOrThrow (size, alignment); }

CORVELL_REPLACEABLE void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

CORVELL_REPLACEABLE void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc (size == 0 ? 1 : size);
}

CORVELL_REPLACEABLE void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size);
}

CORVELL_REPLACEABLE void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_memalign ((std::size_t) alignment, size == 0 ? 1 : size);
}

CORVELL_REPLACEABLE void operator delete (void* p) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete[] (void* p) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete (void* p, std::size_t) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete[] (void* p, std::size_t) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete (void* p, std::align_val_t) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
CORVELL_REPLACEABLE void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
#endif

namespace testsupport
{
AllocationCounter::AllocationCounter()
    : allocationsAtStart (allocationCount), releasesAtStart (releaseCount), wasActive (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasActive;
}

std::size_t AllocationCounter::count() const
{
    return allocations() + releases();
}

std::size_t AllocationCounter::allocations() const
{
    return allocationCount - allocationsAtStart;
}

std::size_t AllocationCounter::releases() const
{
    return releaseCount - releasesAtStart;
}
} // namespace testsupport
