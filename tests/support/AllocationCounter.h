#pragma once

#include <cstddef>

namespace testsupport
{
// Counts heap allocations made by the current thread while an instance is
// alive. Every malloc-family call and every operator new is counted, so a
// zero count proves a code path never touches the heap.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const;

private:
    std::size_t start = 0;
    bool wasActive = false;
};
} // namespace testsupport
