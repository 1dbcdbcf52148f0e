// The preset menu's cost: building the whole menu from the store (every
// list, category, bank and author with one row per preset), items being
// presets; and, to show where that time goes, constructing the preset rows
// alone.

#include "tests/ui/presets/BrowserTestSupport.h"
#include "ui/presets/CorvellPresetList.h"

#include "bench/CachedBySize.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Holds a store of `count` presets and the list component whose menu is built; cachedBySize hands
// it out by size, so its set-up stays outside the timed loops.
struct Library
{
    explicit Library (int count)
    {
        presettest::initialiseJuceOnce();
        store = std::make_unique<browsertest::Store> (nullptr);
        store->install (browsertest::largeLibrary (store->root(), count));
        list = std::make_unique<CorvellPresetList> (store->store(), uiScale.get());
        list->setLookAndFeel (&lookAndFeel);
        list->setSize (360, 30);
    }

    // The list lets go of the look-and-feel while both still exist, then goes before the store it
    // was constructed on.
    ~Library()
    {
        list->setLookAndFeel (nullptr);
        list.reset();
        store.reset();
    }

    // Must stay declared ahead of lookAndFeel, whose initialiser takes this pointer; members are
    // destroyed in reverse, so the scale also outlives it.
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lookAndFeel { uiScale.get() };
    std::unique_ptr<browsertest::Store> store;
    std::unique_ptr<CorvellPresetList> list;
};

Library& library (int count)
{
    return cachedBySize<Library> (count);
}

void BM_BuildPresetMenu (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    // Kept outside the loop because its size is read afterwards for the rows counter, whereas
    // items count presets.
    std::vector<CorvellPresetList::MenuEntry> entries;

    for (auto _ : state)
    {
        auto menu = lib.list->buildPresetMenu (entries);
        benchmark::DoNotOptimize (menu);
    }

    state.counters["rows"] = (double) entries.size();
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// Needs the library only for its scale parameter; the rows share one fixed text, so no store
// lookups are timed.
void BM_PresetRowsOnly (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    const auto rows = (int) state.range (0);

    for (auto _ : state)
    {
        // Made anew in each iteration, so destroying the rows is timed too.
        juce::PopupMenu menu;

        // Ids run from 1 to `rows`, since JUCE reserves 0 for a menu dismissed without a choice.
        for (int i = 0; i < rows; ++i)
            menu.addCustomItem (i + 1, std::make_unique<CorvellPresetList::Item> ("Preset", false, false, lib.uiScale.get()), nullptr);

        benchmark::DoNotOptimize (menu);
    }

    state.SetItemsProcessed (state.iterations() * rows);
}
} // namespace

BENCHMARK (BM_BuildPresetMenu)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PresetRowsOnly)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
