// The preset store's browsing work on a large library: filtering, the
// library sort, the menu's groups and one search keystroke as the library
// page runs it. Items are presets.

#include "presets/CorvellPresetManager.h"
#include "tests/presets/PresetStoreFixture.h"
#include "tests/processor/StoreProcessor.h"
#include "tests/presets/TemporaryHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>
#include <random>

namespace
{
using BenchProcessor = presettest::StoreProcessor;

// One processor over a temporary folder for one benchmark run. The user's
// real folders are never touched.
struct Library
{
    explicit Library (int count)
    {
        processor = std::make_unique<BenchProcessor> (home.child ("Presets"));
        fill (count);
    }

    ~Library() { processor.reset(); }

    CorvellPresetManager& store() { return *processor->presetManager; }

    // `count` presets with 1,000 distinct tags, 200 authors and 50
    // categories, spread over 12 banks and their subfolders.
    void fill (int count)
    {
        std::mt19937 random (42);
        const auto root = home.child ("Presets");
        CorvellPresetManager::PresetList presets;
        presets.reserve ((size_t) count);

        for (int i = 0; i < count; ++i)
        {
            const int bank = (int) (random() % 12);
            const auto path = "Bank " + juce::String (bank) + "/" + (random() % 2 == 0 ? "Sub " + juce::String (bank % 3) + "/" : juce::String())
                            + "Preset " + juce::String (i) + (random() % 2 == 0 ? " Warm" : " bright") + ".crv";

            juce::StringArray tags;

            for (int t = 0; t < 3; ++t)
                tags.add ("tag" + juce::String ((int) (random() % 1000)));

            presets.push_back (std::make_shared<Preset> (root.getChildFile (path), "zstl",
                                                         "Author " + juce::String ((int) (random() % 200)), juce::URL(),
                                                         "Category " + juce::String ((int) (random() % 50)), "Sub " + juce::String ((int) (random() % 5)),
                                                         tags, "A bus compressor setting for drums, mix and mastering " + juce::String (i),
                                                         juce::String::toHexString ((juce::int64) random()) + juce::String (i), false, false));
        }

        store().setPresets (presets);

        {
            const juce::ScopedLock lock (processor->stateLock);

            for (int i = 0; i < count; i += 17)
                store().favorites.insert (presets[(size_t) i]->hash);
        }

        store().applyFilters();
    }

    void setFilters (const CorvellPresetManager::Filters& filters)
    {
        const juce::ScopedLock lock (processor->stateLock);
        store().filters = filters;
    }

    // JUCE starts (once) before the home and the processor are made.
    [[maybe_unused]] bool juceStarted = (presettest::initialiseJuceOnce(), true);
    presettest::TemporaryHome home;
    std::unique_ptr<BenchProcessor> processor;
};

// Every preset passes: the largest lists to sort and group.
void BM_ApplyFilters (benchmark::State& state)
{
    Library lib ((int) state.range (0));
    lib.setFilters ({});

    for (auto _ : state)
        lib.store().applyFilters();

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// A typical narrowing: one bank, one tag.
void BM_ApplyFiltersNarrowed (benchmark::State& state)
{
    Library lib ((int) state.range (0));

    CorvellPresetManager::Filters filters;
    filters.prefix = "Bank 3";
    filters.tags = { "TAG7" };
    lib.setFilters (filters);

    for (auto _ : state)
        lib.store().applyFilters();

    state.SetItemsProcessed (state.iterations() * state.range (0));
    lib.setFilters ({});
}

// A header click: the whole list sorted again by name or author, the
// direction flipping each time as a second click does.
void BM_SortPresets (benchmark::State& state)
{
    Library lib ((int) state.range (0));
    lib.setFilters ({});
    lib.store().applyFilters();
    lib.store().sortKey = state.range (1) == 0 ? CorvellPresetManager::SortKey::byName : CorvellPresetManager::SortKey::byAuthor;

    for (auto _ : state)
    {
        lib.store().sortDescending = ! lib.store().sortDescending;
        lib.store().sortPresets();
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
    lib.store().sortKey = CorvellPresetManager::SortKey::byName;
    lib.store().sortDescending = false;
}

void BM_RebuildBrowserGroups (benchmark::State& state)
{
    Library lib ((int) state.range (0));
    lib.setFilters ({});
    lib.store().applyFilters();

    for (auto _ : state)
    {
        const juce::ScopedLock lock (lib.processor->stateLock);
        lib.store().rebuildBrowserGroups();
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

// One keystroke in the search field, as the library page handles it: the
// phrase is written, saved and applied.
void BM_SearchKeystroke (benchmark::State& state)
{
    Library lib ((int) state.range (0));
    lib.setFilters ({});

    const juce::String phrases[] = { "bri", "brig", "brigh", "bright", "brigh", "brig" };
    size_t next = 0;

    for (auto _ : state)
    {
        {
            const juce::ScopedLock lock (lib.processor->stateLock);
            lib.store().filters.phrase = phrases[next++ % 6];
        }

        lib.store().saveFilters();
        lib.store().applyFilters();
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
    lib.setFilters ({});
}

// Installing a new list (after a scan), for reference: banks, artwork
// lookups, the per-preset index and a full filter pass.
void BM_SetPresets (benchmark::State& state)
{
    Library lib ((int) state.range (0));
    lib.setFilters ({});

    for (auto _ : state)
    {
        auto copy = lib.store().allPresets;
        // New records of the same files, as a scan produces.
        for (auto& preset : copy)
            preset = std::make_shared<Preset> (*preset);

        lib.store().setPresets (copy);
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
} // namespace

BENCHMARK (BM_ApplyFilters)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ApplyFiltersNarrowed)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SortPresets)->Args ({ 10000, 0 })->Args ({ 10000, 1 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildBrowserGroups)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchKeystroke)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SetPresets)->Arg (10000)->Unit (benchmark::kMillisecond);
