// libvq's CreateApi followed by ReleaseApi, on the built library loaded the
// way the plug-in loads it. Idle: no requests, no session. Items are
// create-and-release cycles.

#include "PrivateHome.h"
#include "processor/VqLibraryBinding.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace
{
using CreateFunction = vq::Api* (*) (const void*, int);
using ReleaseFunction = void (*) (vq::Api*);

void BM_CreateReleaseApi (benchmark::State& state)
{
    static PrivateHome home;
    static VqLibraryBinding library { juce::File (VQ_LIBRARY_FOLDER) };

    auto create = reinterpret_cast<CreateFunction> (library.resolveSymbol ("CreateApi"));
    auto release = reinterpret_cast<ReleaseFunction> (library.resolveSymbol ("ReleaseApi"));

    if (create == nullptr || release == nullptr)
    {
        state.SkipWithError ("libvq could not be loaded");
        return;
    }

    for (auto _ : state)
    {
        auto* api = create (nullptr, 4);
        benchmark::DoNotOptimize (api);
        release (api);
    }

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_CreateReleaseApi)->Unit (benchmark::kMillisecond);
