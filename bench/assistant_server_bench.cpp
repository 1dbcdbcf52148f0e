// libvq's CreateAssistantServer followed by ReleaseAssistantServer, on the
// built library loaded the way the plug-in loads it, from a host thread as
// a plug-in would. Signed out: no requests. Items are servers created and
// released.

#include "LibvqBenchSupport.h"
#include "processor/VqLibraryBinding.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace
{
using namespace libvqbench;

constexpr const char* schema = R"({"type": "object", "properties": {
    "gainDB": {"type": "number", "minimum": 0, "maximum": 36, "default": 6, "title": "Gain", "units": "dB"},
    "mix": {"type": "number", "minimum": 0, "maximum": 100, "default": 100, "title": "Mix", "units": "%"},
    "oversampling": {"type": "integer", "minimum": 0, "maximum": 2, "default": 2, "title": "Oversampling"}}})";

void BM_CreateReleaseAssistantServer (benchmark::State& state)
{
    // Google Benchmark may call this function several times, so both statics outlive a single
    // call. The home comes first: HOME is already private when the library loads, and the binding
    // is destroyed before the folder is deleted.
    static PrivateHome home;
    static VqLibraryBinding library { juce::File (VQ_LIBRARY_FOLDER) };

    auto createApi = reinterpret_cast<CreateApiFunction> (library.resolveSymbol ("CreateApi"));
    auto releaseApi = reinterpret_cast<ReleaseApiFunction> (library.resolveSymbol ("ReleaseApi"));
    auto createServer = reinterpret_cast<CreateServerFunction> (library.resolveSymbol ("CreateAssistantServer"));
    auto releaseServer = reinterpret_cast<ReleaseServerFunction> (library.resolveSymbol ("ReleaseAssistantServer"));

    // SkipWithError does not leave the function, so the return is what keeps a null pointer from
    // being called.
    if (createApi == nullptr || releaseApi == nullptr || createServer == nullptr || releaseServer == nullptr)
    {
        state.SkipWithError ("libvq could not be loaded");
        return;
    }

    // Made once outside the loop, so its cost stays out of the timing.
    auto* api = createApi (nullptr, 4);
    IdleClient client;

    for (auto _ : state)
    {
        // No settings and no free function are passed; IdleClient returns null for its texts, so
        // it hands over nothing to free.
        auto* server = createServer (api, "zstl", "", schema, "system", nullptr, nullptr, &client);
        benchmark::DoNotOptimize (server);
        releaseServer (server);
    }

    // The API goes last, after the loop has released each server created on it.
    releaseApi (api);
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_CreateReleaseAssistantServer)->Unit (benchmark::kMillisecond);
