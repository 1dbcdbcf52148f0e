// libvq's CreateApi followed by ReleaseApi, on the built library loaded the
// way the plug-in loads it. Idle: no requests, no session. Items are
// create-and-release cycles.

#include "processor/VqLibraryBinding.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace
{
using CreateFunction = vq::Api* (*) (const void*, int);
using ReleaseFunction = void (*) (vq::Api*);

// A private HOME: the library looks for its session file there.
struct PrivateHome
{
    PrivateHome()
    {
        std::string pattern = "/tmp/libvq-bench-home-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();

        folder = juce::File (pattern);
        ::setenv ("HOME", pattern.c_str(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~PrivateHome() { folder.deleteRecursively(); }

    juce::File folder;
};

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
