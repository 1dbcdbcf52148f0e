// The dataset builder's generation over the real plug-in's presets.
//
// BM_DatasetRun/N: one run over N presets of a temporary preset tree, from
// NEXT on the info step until the closing line: each preset loaded by the
// plug-in on this (the message) thread, its settings read back and its
// example made, one preset per turn of the message loop. Items are presets.
// The counter longest_turn_ms is the longest single step of the run (load,
// read, example, notice): how long the window could not answer.

#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetEngine.h"
#include "tests/libvq/DatasetPluginPresets.h"
#include "tests/presets/TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>

namespace
{
struct BenchEngine : public vq::DatasetEngine
{
    vq::VqApi& getDatasetApi() override { std::abort(); }
    juce::String getDatasetProductId() const override { return "zstl"; }
    juce::var getDatasetSchema() const override { return {}; }
    juce::String getDatasetSchemaHash() const override { return {}; }
    void showChatPage() override {}
    void setGeneratingDataset (bool generating) override { flag = generating; }
    bool isGeneratingDataset() const override { return flag; }

    bool flag = false;
};

// Times each step of a run: from the preset's load to the model's notice.
struct TurnTimer : public vq::DatasetGenerateModel::Listener
{
    void datasetGenerateChanged() override
    {
        if (started > 0.0)
            longestMs = std::max (longestMs, juce::Time::getMillisecondCounterHiRes() - started);

        started = 0.0;
    }

    double started = 0.0;
    double longestMs = 0.0;
};

struct Environment
{
    explicit Environment (int count)
    {
        juce::initialiseJuce_GUI();
        presettest::processHome ("/tmp/zestrel-dataset-bench-XXXXXX");

        if (! datasettest::writePresetTree (count))
            std::abort();

        processor = std::make_unique<ZestrelProcessor>();

        if (! datasettest::waitForPresets (*processor, count))
            std::abort();

        host = std::make_unique<datasettest::ProcessorHost> (datasettest::ProcessorHost { *processor, {} });
        auto loader = host->presetLoader();
        builder = std::make_unique<vq::DatasetBuilder> (engine, host->settingsReader(), host->presetListReader(),
                                                        [this, loader] (const juce::String& id)
                                                        {
                                                            timer.started = juce::Time::getMillisecondCounterHiRes();
                                                            loader (id);
                                                        });
        builder->generateModel->addListener (&timer);

        while (builder->contentModel->presets.size() != (size_t) count)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    BenchEngine engine;
    TurnTimer timer;
    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<datasettest::ProcessorHost> host;
    std::unique_ptr<vq::DatasetBuilder> builder;
};

void BM_DatasetRun (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    static Environment environment (count);
    auto& builder = *environment.builder;

    for (auto _ : state)
    {
        builder.exit();
        builder.next();
        builder.infoModel->name = "Bench";
        builder.next();

        while (builder.generateModel->generating)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        if (builder.generateModel->examples.size() != count)
            state.SkipWithError ("the run did not make every example");
    }

    state.SetItemsProcessed (state.iterations() * count);
    state.counters["longest_turn_ms"] = environment.timer.longestMs;
}
} // namespace

BENCHMARK (BM_DatasetRun)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (3);
