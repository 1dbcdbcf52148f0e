#pragma once

#include <map>
#include <memory>

// One fixture per size, built on first use and kept for the whole run:
// building a large library costs far more than what the benchmarks measure.
template <typename Fixture>
Fixture& cachedBySize (int size)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto& entry = fixtures[size];

    if (entry == nullptr)
        entry = std::make_unique<Fixture> (size);

    return *entry;
}
