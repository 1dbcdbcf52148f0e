// The dataset builder's preset table (the content step page), in this
// process with the library's code linked in, over N host presets, all
// chosen, at the page's size in the assistant window's default layout:
//  - BM_SortClick/N: a click on a column title (sorting by name, then the
//    same title again reverses it), which rebuilds the rows, followed by the
//    automatic column widths the next resize computes (items: rows);
//  - BM_SelectAllClick/N: a click on the header's select-all dot, which
//    toggles every preset and redraws every row's looks (items: rows).
// A click on a table of 10,000 presets must stay well under half a second.

#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetContentPage.h"
#include "libvq/dataset/DatasetEngine.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace
{
// The builder's engine, never reached: the table neither uploads nor
// generates.
struct IdleEngine : public vq::DatasetEngine
{
    vq::VqApi& getDatasetApi() override { std::abort(); }
    juce::String getDatasetProductId() const override { return "zstl"; }
    juce::var getDatasetSchema() const override { return {}; }
    juce::String getDatasetSchemaHash() const override { return {}; }
    void showChatPage() override {}
    void setGeneratingDataset (bool) override {}
    bool isGeneratingDataset() const override { return false; }
};

// A host list of `count` presets whose names and authors sort differently
// from their ids.
juce::var presetList (int count)
{
    juce::Array<juce::var> list;
    juce::Random random (count);

    for (int i = 0; i < count; ++i)
    {
        auto* preset = new juce::DynamicObject();
        preset->setProperty ("id", juce::String (i + 1));
        preset->setProperty ("name", "Bus preset " + juce::String (random.nextInt (count * 10)));
        preset->setProperty ("author", "Author " + juce::String (random.nextInt (50)));
        preset->setProperty ("category", "Mix");
        list.add (juce::var (preset));
    }

    return list;
}

// A builder with its host's list read, and the content page over it at the
// size the window gives it.
struct Table
{
    explicit Table (int count)
    {
        juce::MessageManager::getInstance();
        const auto list = presetList (count);
        builder = std::make_unique<vq::DatasetBuilder> (engine, [] { return juce::var(); }, [list] { return list; },
                                                        [] (const juce::String&) {});

        for (int turns = 0; builder->contentModel->presets.size() != (size_t) count; ++turns)
        {
            if (turns > 1000)
                std::abort();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        page = std::make_unique<vq::DatasetContentPage> (*builder->contentModel);
        page->setLookAndFeel (&lookAndFeel);
        page->setSize (608, 448);
    }

    ~Table()
    {
        page->setLookAndFeel (nullptr);
        page.reset();
    }

    vq::VqLookAndFeel lookAndFeel;
    IdleEngine engine;
    std::unique_ptr<vq::DatasetBuilder> builder;
    std::unique_ptr<vq::DatasetContentPage> page;
};

void BM_SortClick (benchmark::State& state)
{
    const auto rows = (int) state.range (0);
    Table table (rows);
    auto& page = *table.page;

    for (auto _ : state)
    {
        page.tableHeaderColumnClicked (page.header, vq::DatasetContentModel::sortByName);
        page.computeAutoColumnWidths();
        benchmark::DoNotOptimize (page.contentComponent.getHeight());
    }

    state.SetItemsProcessed (state.iterations() * rows);
}

void BM_SelectAllClick (benchmark::State& state)
{
    const auto rows = (int) state.range (0);
    Table table (rows);
    auto& page = *table.page;

    for (auto _ : state)
    {
        page.tableHeaderSelectorClicked (page.header);
        benchmark::DoNotOptimize (page.header.selectionState);
    }

    state.SetItemsProcessed (state.iterations() * rows);
}
} // namespace

BENCHMARK (BM_SortClick)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SelectAllClick)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond);
