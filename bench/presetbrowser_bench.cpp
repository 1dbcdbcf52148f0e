// The preset library page's cost at 10,000 presets with 1,000 tags, 200
// authors and 50 categories: one search keystroke as the user feels it (the
// search field's report, the store's filtering and notifications, the page's
// sections rebuilt and the whole page painted at scale 1), items being
// keystrokes; the results and the filter chips rebuilt on their own; and one
// screen of scrolling through the results, painted, items being screens.
//
// The page in the product's editor: painted whole in the preview panel (the
// main page's copy drawn scaled) and in the filters panel with 1,000 tags,
// at scales 1 and 2, beside the main page painted on its own at the same
// scale, items being frames; and one tick of the editor while the page
// shows.

#include "tests/ui/presets/BrowserTestSupport.h"

#include "bench/CachedBySize.h"
#include "bench/PretendDisplay.h"
#include "bench/SoftwareEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// The whole component painted into `image`, made again only when the
// component's size changed.
void paintInto (juce::Image& image, juce::Component& component)
{
    if (image.getWidth() != component.getWidth() || image.getHeight() != component.getHeight())
        image = juce::Image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);

    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
}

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

    void paint (juce::Component& component) { paintInto (image, component); }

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

// The product's processor with 1,000 preset records, an editor in software
// mode at a scale, and the library page shown in it as the preset bar
// builds it.
struct EditorWithPage
{
    explicit EditorWithPage (float scale)
    {
        presettest::initialiseJuceOnce();
        usePretendDisplay (4000, 3000);

        processor = std::make_unique<ZestrelProcessor>();
        auto& store = *processor->presetManager;
        presettest::pumpUntil ([&store] { return ! store.isScanning(); }, 20000);
        store.setPresets (browsertest::largeLibrary (store.presetRoot, 1000));

        auto* uiScale = processor->uiScaleParameter;
        uiScale->setValueNotifyingHost (uiScale->convertTo0to1 (scale));
        presettest::pump (50);

        editor = openSoftwareEditor (*processor);

        page = std::make_unique<PresetLibraryPage> (*processor, editor->createMainPage (false), processor->activeParameter,
                                                    processor->uiScaleParameter, editor.get());
        editor->setCurrentPage (page.get());

        {
            const juce::ScopedLock lock (processor->getStateLock());
            current = store.filteredPresets.front();
        }

        store.loadPreset (current, false, true);
    }

    ~EditorWithPage()
    {
        editor->showMainPage();
        page.reset();
        editor.reset();
        processor.reset();
    }

    void paint (juce::Component& component) { paintInto (image, component); }

    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<ZestrelEditor> editor;
    std::unique_ptr<PresetLibraryPage> page;
    std::shared_ptr<Preset> current;
    juce::Image image;
};

EditorWithPage& editorAt (int scale)
{
    // One at a time: each holds a processor of its own.
    static std::unique_ptr<EditorWithPage> instance;
    static int instanceScale = 0;

    if (instance == nullptr || instanceScale != scale)
    {
        instance.reset();
        instance = std::make_unique<EditorWithPage> ((float) scale);
        instanceScale = scale;
    }

    return *instance;
}

void BM_PagePreviewFrame (benchmark::State& state)
{
    auto& e = editorAt ((int) state.range (0));
    e.page->setMode (PresetLibraryPage::Mode::preview);

    for (auto _ : state)
        e.paint (*e.page);

    state.SetItemsProcessed (state.iterations());
}

void BM_PageFiltersFrame (benchmark::State& state)
{
    auto& e = editorAt ((int) state.range (0));
    e.page->setMode (PresetLibraryPage::Mode::filters);

    for (auto _ : state)
        e.paint (*e.page);

    state.SetItemsProcessed (state.iterations());
}

void BM_MainPageFrame (benchmark::State& state)
{
    auto& e = editorAt ((int) state.range (0));

    for (auto _ : state)
        e.paint (*e.editor->mainPage);

    state.SetItemsProcessed (state.iterations());
}

void BM_EditorTickWithPage (benchmark::State& state)
{
    auto& e = editorAt ((int) state.range (0));

    for (auto _ : state)
        e.editor->timerCallback();

    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_SearchKeystroke)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildResults)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildFilterTags)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ScrollOneScreen)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PagePreviewFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PageFiltersFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MainPageFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorTickWithPage)->Arg (1)->Unit (benchmark::kMicrosecond);
