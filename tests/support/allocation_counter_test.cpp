// The counter that the zero-allocation tests rely on: it must see every way
// of taking memory from the heap and every way of giving it back, on the
// counting thread only.

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Alignment above the default for new makes the compiler call the aligned forms of operator new
// and delete.
struct alignas (64) OverAligned
{
    float values[16];
};

// Keeps the optimiser from pairing up or removing new and delete.
template <typename T>
T* opaque (T* p)
{
    // The empty assembly claims to read and change p, so the compiler can no longer tell where the
    // pointer came from.
    asm volatile ("" : "+r"(p));
    return p;
}
} // namespace

// Each case runs with a fresh counter and is checked for allocations, releases and their sum.
TEST (AllocationCounter, CountsEveryAllocationAndEveryRelease)
{
    struct Case
    {
        const char* name;
        std::function<void* ()> before;          // made before counting starts
        std::function<void (void*)> measured;    // run while counting
        std::size_t allocations, releases;
    };

    // A realloc counts as one allocation and one release, so with the free after it that case
    // expects 1 and 2. The unique_ptr case releases three blocks: the 64 characters, too long for
    // the string's inline buffer, the string and the unique_ptr itself. Freeing null counts as
    // nothing.
    const Case cases[] = {
        { "malloc", [] { return nullptr; }, [] (void*) { std::free (opaque (std::malloc (16))); }, 1, 1 },
        { "free of older memory", [] { return std::malloc (16); }, [] (void* p) { std::free (p); }, 0, 1 },
        { "realloc", [] { return std::malloc (16); }, [] (void* p) { std::free (opaque (std::realloc (p, 4096))); }, 1, 2 },
        { "delete", [] { return (void*) new int (3); }, [] (void* p) { delete opaque (static_cast<int*> (p)); }, 0, 1 },
        { "delete[]", [] { return (void*) new int[8]; }, [] (void* p) { delete[] opaque (static_cast<int*> (p)); }, 0, 1 },
        { "aligned delete", [] { return (void*) new OverAligned(); }, [] (void* p) { delete opaque (static_cast<OverAligned*> (p)); }, 0, 1 },
        { "unique_ptr going", [] { return (void*) new std::unique_ptr<std::string> (std::make_unique<std::string> (64, 'x')); },
          [] (void* p) { delete opaque (static_cast<std::unique_ptr<std::string>*> (p)); }, 0, 3 },
        { "vector growing", [] { return (void*) new std::vector<int> (4); },
          [] (void* p) { static_cast<std::vector<int>*> (p)->resize (400); }, 1, 1 },
        { "nothrow new", [] { return nullptr; }, [] (void*) { delete opaque (new (std::nothrow) int (1)); }, 1, 1 },
        { "nothing released", [] { return nullptr; }, [] (void*) { std::free (nullptr); delete opaque ((int*) nullptr); }, 0, 0 },
    };

    for (const auto& c : cases)
    {
        void* made = c.before();
        std::size_t allocations = 0, releases = 0, total = 0;
        {
            // The counter lives only in this block, so the checks below run after it has gone.
            testsupport::AllocationCounter counter;
            c.measured (made);
            allocations = counter.allocations();
            releases = counter.releases();
            total = counter.count();
        }
        EXPECT_EQ (allocations, c.allocations) << c.name;
        EXPECT_EQ (releases, c.releases) << c.name;
        EXPECT_EQ (total, c.allocations + c.releases) << c.name;

        // The vector must outlive its measured step, which only resizes it; the other cases free
        // there whatever they were given.
        if (std::string (c.name) == "vector growing")
            delete static_cast<std::vector<int>*> (made);
    }
}

TEST (AllocationCounter, CountsOnlyItsOwnThreadAndNestsWithoutStopping)
{
    // 0 holds the other thread back, 1 lets it allocate while this thread counts, and 2 reports
    // that it has finished.
    std::atomic<int> phase { 0 };
    // Started before the counter exists, because creating a thread allocates on this one.
    std::thread other ([&phase]
                       {
                           while (phase.load() == 0)
                               std::this_thread::yield();
                           for (int i = 0; i < 1000; ++i)
                               std::free (opaque (std::malloc (32)));
                           phase = 2;
                       });

    {
        testsupport::AllocationCounter counter;
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        EXPECT_EQ (counter.count(), 0u);

        {
            testsupport::AllocationCounter nested;
            delete opaque (new int (5));
            EXPECT_EQ (nested.count(), 2u);
        }
        // Still counting after the nested one ended.
        delete opaque (new int (6));
        // The nested pair counts here too: 2 from it and 2 from the last new and delete. The
        // passing checks in between must add nothing.
        EXPECT_EQ (counter.count(), 4u);
    }
    // The thread uses `phase` by reference, so it has to end before this scope does.
    other.join();
}
