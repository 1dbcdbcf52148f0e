#pragma once

#include <cstdlib>
#include <map>
#include <memory>

// One fixture per size, built on first use and kept for the whole run:
// building a large library costs far more than what the benchmarks measure.
//
// The fixtures go before the program's statics do. Building the first one
// sets up statics of its own (fonts, caches, JUCE's singletons), which exit
// would destroy before the map made ahead of them, leaving an editor to
// release fonts that are gone. A handler registered after each new fixture
// runs before those statics' destructors and releases every fixture first.
template <typename Fixture>
std::map<int, std::unique_ptr<Fixture>>& cachedFixtures()
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    return fixtures;
}

template <typename Fixture>
Fixture& cachedBySize (int size)
{
    auto& entry = cachedFixtures<Fixture>()[size];

    if (entry == nullptr)
    {
        entry = std::make_unique<Fixture> (size);
        std::atexit ([] { cachedFixtures<Fixture>().clear(); });
    }

    return *entry;
}
