// Switching pages through the preset bar with a large library: from the
// main page to the preset library page and back, as the Library button
// does, items being switches (two per round). The second figure adds
// painting the editor after each switch, as the screen would.

#include "tests/ui/presets/BrowserTestSupport.h"

#include "bench/CachedBySize.h"
#include "bench/PretendDisplay.h"
#include "bench/SoftwareEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The product's processor holding `count` preset records and an editor in
// software mode at scale 1, its pages built.
struct EditorWithLibrary
{
    explicit EditorWithLibrary (int count)
    {
        presettest::initialiseJuceOnce();
        usePretendDisplay (2560, 1440);

        processor = std::make_unique<ZestrelProcessor>();
        auto& store = *processor->presetManager;
        presettest::pumpUntil ([&store] { return ! store.isScanning(); }, 20000);
        store.setPresets (browsertest::largeLibrary (store.presetRoot, count));
        presettest::pump (50);

        editor = openSoftwareEditor (*processor);
        editor->setSize (767, 952);
    }

    ~EditorWithLibrary()
    {
        editor.reset();
        processor.reset();
    }

    // Library and back, through the bar's own handler.
    void switchThere()
    {
        auto& bar = editor->navBar->presetBar;
        bar.buttonClicked (&bar.libraryButton);
    }

    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<ZestrelEditor> editor;
};

EditorWithLibrary& fixture (int count)
{
    return cachedBySize<EditorWithLibrary> (count);
}

void BM_PageSwitch (benchmark::State& state)
{
    auto& f = fixture ((int) state.range (0));
    auto& editor = *f.editor;

    for (auto _ : state)
    {
        f.switchThere();
        f.switchThere();
        benchmark::DoNotOptimize (editor.currentPage);
    }

    if (editor.currentPage != editor.mainPage.get())
        state.SkipWithError ("the switches did not come back to the main page");

    state.SetItemsProcessed (state.iterations() * 2);
}

void BM_PageSwitchPainted (benchmark::State& state)
{
    auto& f = fixture ((int) state.range (0));
    auto& editor = *f.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);

    for (auto _ : state)
    {
        for (int i = 0; i < 2; ++i)
        {
            f.switchThere();
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
        }
    }

    state.SetItemsProcessed (state.iterations() * 2);
}
} // namespace

BENCHMARK (BM_PageSwitch)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PageSwitchPainted)->Arg (10000)->Unit (benchmark::kMillisecond);
