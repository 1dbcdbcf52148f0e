#include "libvq/api/RAIIJuceGUI.h"
#include "libvq/LibvqTestSupport.h"
#include "libvq/VqApiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <cstdlib>
#include <iostream>
#include <new>

// CreateApi with every one of its allocations failing in turn. The global
// operator new of this program fails the n-th allocation of the calling
// thread when asked to, and remembers every allocation that thread makes
// until it is freed (by any thread). Threads the library starts are not
// followed: JUCE keeps a slot per thread for good, and how many it needs
// depends on timing.
// Sanitizers bring their own operator new; under them this test is left out.
#if ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)

namespace
{
thread_local long allocationsUntilFailure = -1;
thread_local bool remembering = false;

std::mutex rememberedLock;
void* remembered[1 << 14];
size_t rememberedCount = 0;

void remember (void* p)
{
    const std::lock_guard<std::mutex> guard (rememberedLock);

    if (rememberedCount < std::size (remembered))
        remembered[rememberedCount++] = p;
}

void forget (void* p)
{
    const std::lock_guard<std::mutex> guard (rememberedLock);

    for (size_t i = 0; i < rememberedCount; ++i)
    {
        if (remembered[i] == p)
        {
            remembered[i] = remembered[--rememberedCount];
            return;
        }
    }
}

size_t stillAllocated()
{
    const std::lock_guard<std::mutex> guard (rememberedLock);
    return rememberedCount;
}

void* allocate (std::size_t size)
{
    if (allocationsUntilFailure >= 0 && allocationsUntilFailure-- == 0)
        throw std::bad_alloc();

    if (auto* p = std::malloc (size != 0 ? size : 1))
    {
        if (remembering)
            remember (p);

        return p;
    }

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr)
    {
        forget (p);
        std::free (p);
    }
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }

TEST (CreateApiAllocation, EachFailingAllocationGivesNullAndLeavesNothing)
{
    // Once for what JUCE keeps for good after first use (its timer thread,
    // thread-local slots).
    ReleaseApi (CreateApi (nullptr, 4));
    vqtest::pumpUntil ([] { return false; }, 100);

    int failures = 0;

    for (long n = 0;; ++n)
    {
        remembering = true;
        allocationsUntilFailure = n;
        auto* api = CreateApi (nullptr, 4);
        allocationsUntilFailure = -1;
        remembering = false;

        if (api != nullptr)
        {
            ReleaseApi (api);
            break;
        }

        ++failures;
        EXPECT_EQ (vq::RAIIJuceGUI::liveCount().load(), 0) << "allocation " << n;
        EXPECT_TRUE (vqtest::waitUntil ([] { return stillAllocated() == 0; }, 5000))
            << "allocation " << n << " leaked " << stillAllocated();

        ASSERT_LT (n, 100000) << "CreateApi never succeeded";
    }

    EXPECT_GT (failures, 10);
    std::cout << failures << " allocations of CreateApi failed in turn\n";

    // And the library still works afterwards.
    auto* api = CreateApi (nullptr, 4);
    EXPECT_NE (api, nullptr);
    ReleaseApi (api);
}

#endif
