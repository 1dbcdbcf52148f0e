// The preset store's folder scan and its start-up from the cache.
//
// BM_FullScan/N: a rescan of a folder of N preset files, from the button
// press until the new list is installed and the cache written; items are
// files. Reports the process's peak resident memory afterwards.
// BM_PublishPartialResults/N: what the scan thread spends on handing out its
// partial list every 10 files (copy under the lock); items are files.
// BM_StartupFromCache/N: constructing a processor whose store installs N
// presets from ".cache"; the scan thread then only confirms the cache.
// Items are presets (for N = 0, one construction).
// BM_ReadCache/N: the part of that start-up that reads ".cache" into preset
// records, before the list is installed; items are presets.

#include "presets/CorvellPresetManager.h"
#include "presets/FactorySync.h"
#include "presets/PresetCache.h"
#include "tests/presets/PresetStoreFixture.h"
#include "tests/processor/StoreProcessor.h"
#include "tests/presets/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/resource.h>

namespace
{
// JUCE's message loop on this thread, and every folder the processor
// computes inside a temporary home.
struct BenchEnvironment
{
    BenchEnvironment() { presettest::initialiseJuceOnce(); }

    presettest::TemporaryHome home;
};

BenchEnvironment& environment()
{
    static BenchEnvironment instance;
    return instance;
}

using BenchProcessor = presettest::StoreProcessor;

// A preset file about the size of a real one: some forty parameters and the
// creator fields.
juce::String presetText (int index)
{
    juce::String state = "\"plugin_id\": \"zstl\", \"plugin_version\": \"1.5.6\"";

    for (int p = 0; p < 40; ++p)
        state << ", \"param" << p << "\": " << juce::String ((index * 7 + p) % 100 * 0.37, 3);

    return "{\r\n  \"preset_version\": \"1.0.0\",\r\n  \"processor_state\": {" + state
           + "},\r\n  \"midi_mappings\": null,\r\n  \"creator\": {\"author\": \"Author " + juce::String (index % 17)
           + "\", \"author_url\": \"https://example.com\", \"category\": \"Category " + juce::String (index % 9)
           + "\", \"subcategory\": \"\", \"tags\": [\"warm\", \"glue\"], \"description\": \"A preset for benchmarking the scan.\"}\r\n}";
}

// One preset folder per size, written once per run: 20 banks of folders
// with 10 categories each.
const juce::File& presetFolder (int count)
{
    static std::map<int, juce::File> folders;
    auto& folder = folders[count];

    if (folder == juce::File())
    {
        folder = environment().home.child ("Presets-" + juce::String (count));
        folder.createDirectory();

        for (int i = 0; i < count; ++i)
            folder.getChildFile ("Bank " + juce::String (i % 20) + "/Cat " + juce::String (i / 20 % 10) + "/Preset " + juce::String (i) + ".crv")
                .create();

        for (int i = 0; i < count; ++i)
            folder.getChildFile ("Bank " + juce::String (i % 20) + "/Cat " + juce::String (i / 20 % 10) + "/Preset " + juce::String (i) + ".crv")
                .replaceWithText (presetText (i), false, false, nullptr);
    }

    return folder;
}

void waitForScan (CorvellPresetManager& store)
{
    while (store.isScanning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

double peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void BM_FullScan (benchmark::State& state)
{
    environment();
    const auto count = (int) state.range (0);
    const auto& root = presetFolder (count);

    BenchProcessor processor (root);
    auto& store = *processor.presetManager;
    waitForScan (store);

    for (auto _ : state)
    {
        store.rescan();
        waitForScan (store);

        if (store.allPresets.size() != (size_t) count)
            state.SkipWithError ("the scan missed presets");
    }

    state.SetItemsProcessed (state.iterations() * count);
    state.counters["peak_rss_MB"] = peakResidentMegabytes();
}
BENCHMARK (BM_FullScan)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_PublishPartialResults (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    std::vector<std::shared_ptr<Preset>> records;

    for (int i = 0; i < count; ++i)
        records.push_back (std::make_shared<Preset> (juce::File ("/tmp/p" + juce::String (i) + ".crv"), "zstl", "a", juce::URL(), "c", "s",
                                                     juce::StringArray(), "d", "h", false, false));

    std::mutex mutex;
    std::vector<std::shared_ptr<Preset>> published;
    std::atomic<int> publishedCount { 0 };

    for (auto _ : state)
    {
        std::vector<std::shared_ptr<Preset>> local;

        for (int i = 0; i < count; ++i)
        {
            local.push_back (records[(size_t) i]);

            if ((i + 1) % 10 == 0)
            {
                const std::lock_guard<std::mutex> lock (mutex);
                published = local;
                publishedCount = (int) local.size();
            }
        }

        benchmark::DoNotOptimize (published.data());
    }

    state.SetItemsProcessed (state.iterations() * count);
}
BENCHMARK (BM_PublishPartialResults)->Arg (1000)->Arg (10000);

void BM_StartupFromCache (benchmark::State& state)
{
    environment();
    const auto count = (int) state.range (0);
    const auto& root = presetFolder (count);

    // One instance scans and writes the cache, and a second confirms it, as
    // the first instances in a host would; the timed ones then trust it.
    for (int i = 0; i < 2; ++i)
    {
        BenchProcessor processor (root);
        waitForScan (*processor.presetManager);
    }

    if (! presetTreeVerified)
        state.SkipWithError ("the cache was not confirmed");

    for (auto _ : state)
    {
        auto processor = std::make_unique<BenchProcessor> (root);

        state.PauseTiming();

        if (processor->presetManager->allPresets.size() != (size_t) count)
            state.SkipWithError ("the cache was not installed");

        waitForScan (*processor->presetManager);
        processor.reset();
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * std::max (count, 1));
}
BENCHMARK (BM_StartupFromCache)->Arg (0)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ReadCache (benchmark::State& state)
{
    environment();
    const auto count = (int) state.range (0);
    const auto& root = presetFolder (count);
    const auto cacheFile = root.getChildFile (PresetCache::fileName);

    if (! cacheFile.existsAsFile())
    {
        BenchProcessor processor (root);
        waitForScan (*processor.presetManager);
    }

    for (auto _ : state)
    {
        PresetCache::Contents contents;

        if (! PresetCache::read (cacheFile, root, contents) || contents.presets.size() != (size_t) count)
            state.SkipWithError ("the cache did not read back");

        benchmark::DoNotOptimize (contents.presets.data());
    }

    state.SetItemsProcessed (state.iterations() * count);
    state.counters["cache_MB"] = (double) cacheFile.getSize() / (1024.0 * 1024.0);
}
BENCHMARK (BM_ReadCache)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
