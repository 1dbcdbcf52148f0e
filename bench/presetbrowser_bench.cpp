// The preset library page's cost at 10,000 presets with 1,000 tags, 200
// authors and 50 categories: one search keystroke as the user feels it (the
// search field's report, the store's filtering and notifications, the page's
// sections rebuilt and the whole page painted at scale 1), items being
// keystrokes; the results and the filter chips rebuilt on their own; and one
// screen of scrolling through the results, painted, items being screens.

#include "tests/ui/presets/BrowserTestSupport.h"

#include "bench/CachedBySize.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
struct Library
{
    explicit Library (int count)
    {
        presettest::initialiseJuceOnce();
        store = std::make_unique<browsertest::Store> (nullptr);
        store->install (browsertest::largeLibrary (store->root(), count));
        harness = std::make_unique<browsertest::PageHarness> (*store);
    }

    ~Library()
    {
        harness.reset();
        store.reset();
    }

    void paint (juce::Component& component)
    {
        if (image.getWidth() != component.getWidth() || image.getHeight() != component.getHeight())
            image = juce::Image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);

        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
    }

    std::unique_ptr<browsertest::Store> store;
    std::unique_ptr<browsertest::PageHarness> harness;
    juce::Image image;
};

Library& library (int count)
{
    return cachedBySize<Library> (count);
}

void BM_SearchKeystroke (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    auto& page = *lib.harness->page;
    auto& bar = lib.harness->bar();

    // Typing a name and deleting it again: each step narrows or widens the
    // list, as keystrokes do.
    const char* phrases[] = { "P", "Pr", "Preset 0", "Preset 01", "Preset 012", "Preset 01", "Preset 0", "Pr", "" };
    size_t next = 0;

    for (auto _ : state)
    {
        bar.textEditor.setText (phrases[next], false);
        next = (next + 1) % std::size (phrases);

        page.searchBarTextChanged (bar);
        lib.paint (page);
    }

    bar.textEditor.setText ({}, false);
    page.searchBarTextChanged (bar);
    state.SetItemsProcessed (state.iterations());
}

void BM_RebuildResults (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));

    for (auto _ : state)
        lib.harness->page->rebuildResults();

    state.SetItemsProcessed (state.iterations());
}

void BM_RebuildFilterTags (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));

    for (auto _ : state)
        lib.harness->page->rebuildFilterTags();

    state.SetItemsProcessed (state.iterations());
}

void BM_ScrollOneScreen (benchmark::State& state)
{
    auto& lib = library ((int) state.range (0));
    auto& results = lib.harness->results();
    const int screen = results.viewport.getViewHeight();
    const int end = results.rowsContainer.getHeight() - screen;
    int y = 0;

    for (auto _ : state)
    {
        y = y + screen > end ? 0 : y + screen;
        results.viewport.setViewPosition (0, y);
        lib.paint (results);
    }

    results.viewport.setViewPosition (0, 0);
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_SearchKeystroke)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildResults)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildFilterTags)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ScrollOneScreen)->Arg (10000)->Unit (benchmark::kMillisecond);
