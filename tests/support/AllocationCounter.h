#pragma once

#include <cstddef>

namespace testsupport
{
// Counts the heap operations of the current thread while an instance is
// alive: every allocation (the malloc family, every form of operator new)
// and every release (free, every form of operator delete, realloc). Code
// that must stay off the heap, such as the audio thread's, shows a zero
// count; a release counts as much as an allocation there, since the
// allocator may take a lock or return memory to the system on either.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    // Allocations and releases together.
    std::size_t count() const;

    std::size_t allocations() const;
    std::size_t releases() const;

private:
    std::size_t allocationsAtStart = 0;
    std::size_t releasesAtStart = 0;
    bool wasActive = false;
};
} // namespace testsupport
