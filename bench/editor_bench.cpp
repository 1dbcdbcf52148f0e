// The editor's cost to the host: opening an editor in software mode (made,
// its OpenGL test reported, its pages built) and closing it again, items
// being editors; and one tick of the editor's timer source over everything
// the open editor holds, items being ticks. Worth re-running as the pages
// fill up with controls and displays.

#include "tests/presets/PresetStoreFixture.h"
#include "tests/presets/TemporaryHome.h"

#include "bench/PretendDisplay.h"
#include "bench/SoftwareEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// A processor with "useOGL" off, on a pretend display (no X server needed).
struct Host
{
    Host()
    {
        presettest::processHome ("/tmp/zestrel-editor-bench-XXXXXX");
        presettest::initialiseJuceOnce();
        usePretendDisplay (2560, 1440);

        processor = std::make_unique<ZestrelProcessor>();
    }

    std::unique_ptr<ZestrelEditor> open() { return openSoftwareEditor (*processor); }

    std::unique_ptr<ZestrelProcessor> processor;
};

Host& host()
{
    static Host instance;
    return instance;
}

void BM_EditorOpenClose (benchmark::State& state)
{
    auto& h = host();

    for (auto _ : state)
    {
        auto editor = h.open();
        benchmark::DoNotOptimize (editor->mainPage.get());
        editor.reset();
    }

    state.SetItemsProcessed (state.iterations());
}

void BM_EditorTick (benchmark::State& state)
{
    auto& h = host();
    auto editor = h.open();

    for (auto _ : state)
        editor->timerCallback();

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_EditorOpenClose)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorTick)->Unit (benchmark::kMicrosecond);
