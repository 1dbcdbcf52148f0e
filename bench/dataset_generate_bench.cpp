// The dataset builder's generation over the real plug-in's presets.
//
// BM_DatasetRun/N: one run over N presets of a temporary preset tree, from
// NEXT on the info step until the closing line, through the engine's
// bridges and the test host's client: each preset loaded by the plug-in on
// this (the message) thread, its settings read back as JSON text and its
// example made, one preset per turn of the message loop. Items are presets.
// The counter longest_turn_ms is the longest single step of the run (load,
// read, example, notice): how long the window could not answer.

#include "libvq/api/ApiConfig.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/AssistantServer.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "tests/libvq/VqApiTestSupport.h"
#include "tests/libvq/assistant/DatasetPluginPresets.h"
#include "tests/presets/TemporaryHome.h"
#include "tests/support/AssistantTestHost.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>

namespace
{
// The plug-in behind the test host's client, timing each step of a run
// from its preset's load until the model's notice that follows it.
class TimedHost : public testsupport::ProcessorClient,
                  public vq::DatasetGenerateModel::Listener
{
public:
    using ProcessorClient::ProcessorClient;

    void loadPreset (const char* id) override
    {
        started = juce::Time::getMillisecondCounterHiRes();
        ProcessorClient::loadPreset (id);
    }

    void datasetGenerateChanged() override
    {
        if (started > 0.0)
            longestMs = std::max (longestMs, juce::Time::getMillisecondCounterHiRes() - started);

        started = 0.0;
    }

    double started = 0.0;
    double longestMs = 0.0;
};

// The engine made from the library's code linked in, with this thread as
// its message thread, signed out and never reaching a service.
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

        host = std::make_unique<TimedHost> (*processor);
        const vq::ApiConfig config { "http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9", "client", "staging" };
        api = CreateApi (&config, 4);
        const auto schema = host->makeSchemaJson().toStdString();
        server = CreateAssistantServer (api, "zstl", "ada", schema.c_str(), "system", nullptr, testsupport::freeHostText, host.get());

        if (api == nullptr || server == nullptr)
            std::abort();

        builder().generateModel->addListener (host.get());

        while (builder().contentModel->presets.size() != (size_t) count)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    ~Environment()
    {
        builder().generateModel->removeListener (host.get());
        ReleaseAssistantServer (server);
        ReleaseApi (api);
    }

    vq::DatasetBuilder& builder() { return static_cast<vq::VqAssistantServer*> (server)->datasetBuilder; }

    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<TimedHost> host;
    vq::VqApi* api = nullptr;
    vq::AssistantServer* server = nullptr;
};

void BM_DatasetRun (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    static Environment environment (count);
    auto& builder = environment.builder();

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
    state.counters["longest_turn_ms"] = environment.host->longestMs;
}
} // namespace

BENCHMARK (BM_DatasetRun)->Arg (1000)->Unit (benchmark::kMillisecond)->Iterations (3);
