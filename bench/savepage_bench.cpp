// One SAVE TO USER on the save page at 10,000 presets, end to end (the
// preset written, the tree hashed, the list installed with the new preset
// current and the User list walked, the cache written), items being saves;
// and each of those steps on its own at the same size, so that their shares
// of the whole can be read off.
//
// The library is 10,000 records over 12 banks, with an empty file on disk
// for each, since the tree hash reads the folder.

#include "tests/ui/presets/SavePageTestSupport.h"

#include "bench/CachedBySize.h"
#include "presets/PresetTree.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct Library
{
    explicit Library (int count)
    {
        presettest::initialiseJuceOnce();
        store = std::make_unique<savetest::SaveStore> (nullptr);

        auto records = browsertest::largeLibrary (store->root(), count);

        for (const auto& record : records)
        {
            record->file.getParentDirectory().createDirectory();
            record->file.create();
        }

        store->root().getChildFile ("User").createDirectory();
        store->store().setPresets (records);
        harness = std::make_unique<savetest::SaveHarness> (*store);
        harness->page->pageShown (nullptr);
    }

    ~Library()
    {
        harness.reset();
        store.reset();
    }

    // A name no earlier save has taken, so every save writes a new file.
    juce::String nextName() { return name (saves++); }
    static juce::String name (int save) { return "Bench " + juce::String (save); }

    std::unique_ptr<savetest::SaveStore> store;
    std::unique_ptr<savetest::SaveHarness> harness;
    int saves = 0;
};

Library& library (int count)
{
    return cachedBySize<Library> (count);
}

void BM_SaveToUser (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    auto& page = *lib.harness->page;

    for (auto _ : state)
    {
        lib.harness->setName (lib.nextName());
        page.buttonClicked (&page.saveAsSection.saveToUserButton);
    }

    state.SetItemsProcessed (state.iterations());
}

// The preset record made and its file written. The files are removed
// after the timing, so the library the later steps measure keeps its size.
void BM_SaveStepWrite (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    auto& processor = *lib.store->processor;
    auto& store = lib.store->store();
    const auto user = store.presetRoot.getChildFile ("User");
    const auto firstSave = lib.saves;

    for (auto _ : state)
    {
        const auto stateRecord = processor.getProcessorState();
        auto preset = Preset::create (user.getChildFile (lib.nextName() + ".crv"), "zstl", "Bench", juce::URL(), "Generic",
                                      {}, {}, {}, stateRecord, *store.presetHasher, false);
        benchmark::DoNotOptimize (preset->save (stateRecord, processor.getMidiMappings()));
    }

    state.SetItemsProcessed (state.iterations());

    for (auto save = firstSave; save < lib.saves; ++save)
        user.getChildFile (Library::name (save) + ".crv").deleteFile();
}

void BM_SaveStepTreeHash (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    const auto root = lib.store->store().presetRoot;

    for (auto _ : state)
        benchmark::DoNotOptimize (computePresetTreeHash (root));

    state.SetItemsProcessed (state.iterations());
}

// The list installed with one new record, which becomes current, and the
// User list made the one that previous and next walk.
void BM_SaveStepListInstall (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    auto& processor = *lib.store->processor;
    auto& store = lib.store->store();
    const auto user = store.presetRoot.getChildFile ("User");

    for (auto _ : state)
    {
        auto presets = lib.store->all();
        auto added = std::make_shared<Preset> (user.getChildFile (lib.nextName() + ".crv"), "zstl", "Bench", juce::URL(),
                                               "Generic", juce::String(), juce::StringArray(), juce::String(),
                                               "bench-" + juce::String (lib.saves), false, false);
        presets.push_back (added);
        store.setPresets (presets);
        store.loadPreset (added, false, true);

        const juce::ScopedLock lock (processor.getStateLock());
        store.setNavigationList (store.menuUserPresets);
    }

    state.SetItemsProcessed (state.iterations());
}

void BM_SaveStepCacheWrite (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));

    for (auto _ : state)
        lib.store->store().writeCache();

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_SaveToUser)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveStepWrite)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveStepTreeHash)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveStepListInstall)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveStepCacheWrite)->Arg (10000)->Unit (benchmark::kMillisecond);
