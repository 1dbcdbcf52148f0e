#pragma once

// What the preset browser's tests share: a private HOME, a preset store over
// a small tree of real preset files (or a large library of records), the
// library page built on it with the editor's look-and-feel, and helpers to
// find what the page shows. No GoogleTest here: the benchmark uses it too.

#include "presets/CorvellPresetManager.h"
#include "tests/presets/PresetFiles.h"
#include "tests/presets/PresetStoreFixture.h"
#include "tests/processor/StoreProcessor.h"
#include "tests/presets/TemporaryHome.h"
#include "tests/ui/controls/UiTestSupport.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/presets/PresetLibraryPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <algorithm>
#include <functional>
#include <random>

namespace browsertest
{
inline const juce::File& testHome()
{
    return presettest::processHome ("/tmp/corvell-browser-test-XXXXXX");
}

// Sets the private HOME before anything asks for a folder.
inline const bool homeReady = (testHome(), true);

using presettest::pump;
using presettest::pumpUntil;

using presettest::writePreset;

// The tree the browser's tests browse:
//   Factory/Warm Glue.crv, Factory/Deep/Master Bus.crv   the Factory bank
//   User/My Preset.crv                                   no fields at all
//   Artwork Bank/artwork.png, Artwork Bank/Squash.crv    a bank with artwork
//   factory/Lower.crv                                    a bank "factory"
//   Root One.crv, Legacy.wick                            the root's own presets
//   Broken.crv                                           not a preset: skipped
inline void writeFixtureTree (const juce::File& root)
{
    writePreset (root, "Factory/Warm Glue.crv", 1.0f, "Ana", "Drums", { "Punchy", "Warm" });
    writePreset (root, "Factory/Deep/Master Bus.crv", 2.0f, "Bo", "Master", { "Warm" });
    writePreset (root, "User/My Preset.crv", 3.0f);
    writePreset (root, "Artwork Bank/Squash.crv", 4.0f, "Cy", "Drums", { "Dark" });
    writePreset (root, "factory/Lower.crv", 5.0f, "Ana", "Bass");
    writePreset (root, "Root One.crv", 6.0f, "Bo", "Bass", { "Warm" });
    root.getChildFile ("Legacy.wick").replaceWithText (R"({"pluginID": "zstl", "gainDB": 7})");
    root.getChildFile ("Broken.crv").replaceWithText ("{ this is not a preset");

    juce::Image artwork (juce::Image::ARGB, 64, 48, true);
    {
        juce::Graphics g (artwork);
        g.setGradientFill ({ juce::Colours::orange, 0.0f, 0.0f, juce::Colours::purple, 64.0f, 48.0f, false });
        g.fillAll();
    }

    const auto png = root.getChildFile ("Artwork Bank/artwork.png");
    png.deleteFile();
    juce::FileOutputStream stream (png);
    juce::PNGImageFormat().writeImageToStream (artwork, stream);
}

// `count` preset records (no files) with 1,000 tags, 200 authors and 50
// categories over 12 banks, as a large library has them.
inline CorvellPresetManager::PresetList largeLibrary (const juce::File& root, int count)
{
    std::mt19937 random (42);
    CorvellPresetManager::PresetList presets;
    presets.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        const int bank = (int) (random() % 12);
        const auto path = "Bank " + juce::String (bank) + "/Preset " + juce::String (i).paddedLeft ('0', 5) + ".crv";

        juce::StringArray tags;

        for (int t = 0; t < 3; ++t)
            tags.add ("tag" + juce::String ((int) (random() % 1000)));

        presets.push_back (std::make_shared<Preset> (root.getChildFile (path), "zstl",
                                                     "Author " + juce::String ((int) (random() % 200)), juce::URL(),
                                                     "Category " + juce::String ((int) (random() % 50)), juce::String(),
                                                     tags, juce::String(), "hash-" + juce::String (i), false, false));
    }

    return presets;
}

// A processor of the given type over a preset folder of its own, its
// start-up scan over.
template <typename Processor>
class StoreOf
{
public:
    // `fill` writes files into the empty root before the processor starts.
    explicit StoreOf (const std::function<void (const juce::File&)>& fill = writeFixtureTree)
    {
        (void) homeReady;

        if (fill)
            fill (root());

        processor = std::make_unique<Processor> (root());
        pumpUntil ([this] { return ! store().isScanning(); }, 20000);
        presettest::settle();
    }

    ~StoreOf() { processor.reset(); }

    juce::File root() const { return folder.child ("Presets"); }
    CorvellPresetManager& store() { return processor->store(); }

    testsupport::TempFolder folder { "corvell-browser" };
    std::unique_ptr<Processor> processor;
};

class Store : public StoreOf<presettest::StoreProcessor>
{
public:
    using StoreOf::StoreOf;

    // Installs records as the scan would, and shows every one of them.
    void install (const CorvellPresetManager::PresetList& presets)
    {
        store().setPresets (presets);
    }

    void setFilters (const std::function<void (CorvellPresetManager::Filters&)>& change)
    {
        {
            const juce::ScopedLock lock (processor->getStateLock());
            change (store().filters);
        }

        store().applyFilters();
    }

    std::shared_ptr<Preset> find (const juce::String& name)
    {
        const juce::ScopedLock lock (processor->getStateLock());

        for (const auto& preset : store().allPresets)
            if (preset->file.getFileNameWithoutExtension() == name)
                return preset;

        return {};
    }
};

// A page sized and drawn with the editor's look-and-feel in a colour
// scheme, at a fixed display scale.
template <typename Page>
class LookedPage
{
public:
    LookedPage (CorvellParameterFloat* uiScale, int scheme)
        : lookAndFeel (uiScale)
    {
        lookAndFeel.setColourScheme (scheme);
    }

    ~LookedPage()
    {
        if (page != nullptr)
            page->setLookAndFeel (nullptr);

        page.reset();
    }

    void show (std::unique_ptr<Page> built, int width, int height)
    {
        page = std::move (built);
        page->setLookAndFeel (&lookAndFeel);
        page->setSize (width, height);
    }

    void setScheme (int scheme)
    {
        lookAndFeel.setColourScheme (scheme);
        page->sendLookAndFeelChange();
    }

    // The page and its children as they would show.
    juce::Image snapshot() { return page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f); }

    static TagBag::TagComponent* chip (TagBag& bag, const juce::String& name)
    {
        for (auto& chip : bag.tagComponents)
            if (chip->name == name)
                return chip.get();

        return nullptr;
    }

    uitest::FixedDisplayScale displayScale;
    CorvellLookAndFeel lookAndFeel;
    std::unique_ptr<Page> page;
};

// The UI scale a harness makes for its page, made before the page's
// look-and-feel, which reads it.
struct OwnUiScale
{
    std::unique_ptr<CorvellParameterFloat> uiScale;
};

// The library page on a store, sized and drawn with the editor's
// look-and-feel in a colour scheme at a UI scale.
class PageHarness : public OwnUiScale,
                    public LookedPage<PresetLibraryPage>
{
public:
    explicit PageHarness (Store& storeToUse, float scale = 1.0f, int scheme = 0, int width = 767, int height = 900,
                          std::unique_ptr<juce::Component> preview = {}, CorvellParameterBool* active = nullptr)
        : OwnUiScale { uitest::makeUiScale (scale) },
          LookedPage (uiScale.get(), scheme),
          store (storeToUse)
    {
        show (std::make_unique<PresetLibraryPage> (*store.processor, std::move (preview), active, uiScale.get(), nullptr),
              width, height);
    }

    PresetLibraryPage::ResultsSection& results() { return page->resultsSection; }
    PresetLibraryPage::FiltersSection& filters() { return page->filtersSection; }
    PresetLibraryPage::BanksSection& banks() { return page->banksSection; }
    PresetSearchBar& bar() { return page->searchSection.searchBar; }

    PresetLibraryPage::BanksSection::BankComponent* tile (const juce::String& name)
    {
        for (auto& tile : banks().bankComponents)
            if (tile->nameLabel.getText() == name)
                return tile.get();

        return nullptr;
    }

    // The names the result rows show, top to bottom.
    juce::StringArray rowNames()
    {
        std::vector<std::pair<int, juce::String>> shown;

        for (auto& row : results().rows)
            shown.emplace_back (row->getY(), row->nameLabel.getText());

        std::sort (shown.begin(), shown.end());
        juce::StringArray names;

        for (auto& entry : shown)
            names.add (entry.second);

        return names;
    }

    Store& store;
};
} // namespace browsertest
