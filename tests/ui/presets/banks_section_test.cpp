#include "BrowserTestSupport.h"

#include "presets/PresetBanks.h"
#include "tests/ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

// The bank tiles of the library page over a real preset tree: badges,
// layout, icons and artwork, the highlight, and what a click does to the
// store's bank filter.

namespace
{
using namespace browsertest;
using BankComponent = PresetLibraryPage::BanksSection::BankComponent;
using controltest::mouseEvent;

// Counts the store's filtered-presets notifications.
struct FilteredCounter : public CorvellPresetManager::Listener
{
    void presetManagerFilteredPresetsChanged (CorvellPresetManager&) override { ++count; }
    int count = 0;
};

class BanksSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        harness = std::make_unique<PageHarness> (store);
        // The banks panel shows instead of the filters.
        harness->filters().setVisible (false);
        harness->banks().setVisible (true);
        // The section as the page shows it at 767 x 900.
        ASSERT_EQ (harness->banks().getBounds(), juce::Rectangle<int> (0, 76, 767, 374));
    }

    void click (const juce::String& tileName)
    {
        auto* tile = harness->tile (tileName);
        ASSERT_NE (tile, nullptr) << tileName;
        tile->mouseUp (mouseEvent (*tile, { 10.0f, 10.0f }));
    }

    juce::StringArray selectedTiles()
    {
        juce::StringArray names;

        for (auto& tile : harness->banks().bankComponents)
            if (tile->selected)
                names.add (tile->nameLabel.getText());

        return names;
    }

    // The tile's picture as it is drawn, below the badge and above the name.
    juce::Image picture (BankComponent& tile)
    {
        const int top = tile.getBadgeBounds().getBottom();
        return tile.createComponentSnapshot ({ 0, top, tile.getWidth(), tile.nameLabel.getY() - top }, true, 1.0f);
    }

    Store store;
    std::unique_ptr<PageHarness> harness;
};
} // namespace

TEST (BankBadge, CountsAreShortenedToThousandsAndMillions)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "0" }, { 7, "7" }, { 999, "999" }, { 1000, "1.0K" }, { 1500, "1.5K" }, { 999999, "1000.0K" },
        { 1000000, "1.0M" }, { 2500000, "2.5M" }, { 999999999, "1000.0M" }, { 1000000000, "A LOT" }, { -3, "-3" },
    };

    for (const auto& [count, text] : cases)
        EXPECT_EQ (BankComponent::badgeText (count), text) << count;
}

TEST_F (BanksSectionTest, OneTilePerBankWithItsCountBehindAllBanks)
{
    juce::StringArray names;
    juce::Array<int> counts;

    for (auto& tile : harness->banks().bankComponents)
    {
        names.add (tile->nameLabel.getText());
        counts.add (tile->count);
    }

    // The store's order: Factory and User first, then as met; the root's own
    // presets form "no bank". The broken file is not a preset.
    EXPECT_EQ (names[0], "All Banks");
    EXPECT_EQ (counts[0], 7);
    EXPECT_EQ (names.size(), 6) << names.joinIntoString (",");

    const std::pair<const char*, int> expected[] = { { "Factory", 2 }, { "User", 1 }, { "Artwork Bank", 1 }, { "factory", 1 }, { "no bank", 2 } };

    for (const auto& [name, count] : expected)
    {
        const int index = names.indexOf (name);
        ASSERT_GE (index, 1) << name;
        EXPECT_EQ (counts[index], count) << name;
    }
}

TEST_F (BanksSectionTest, TilesAreLaidOutInCentredRowsBelowAllBanks)
{
    // 767 x 374 at scale 1: f 342, tiles 150 high (e) and 134 wide (m),
    // 37 apart (l), four to a row (r) starting at 44; rows 22 apart (v).
    auto& tiles = harness->banks().bankComponents;
    EXPECT_EQ (tiles[0]->getBounds(), juce::Rectangle<int> (367 - 67, 0, 134, 150));

    const int xs[] = { 44, 215, 386, 557 };

    for (size_t i = 1; i < tiles.size(); ++i)
    {
        const int k = (int) i - 1;
        EXPECT_EQ (tiles[i]->getBounds(), juce::Rectangle<int> (xs[k % 4], 172 * (k / 4 + 1), 134, 150)) << i;
    }

    // Five banks: two rows below All Banks, taller than the panel, so the
    // viewport takes all of it.
    EXPECT_EQ (harness->banks().content.getHeight(), 150 * 3 + 22 * 2);
    EXPECT_EQ (harness->banks().viewport.getBounds(), juce::Rectangle<int> (16, 16, 735, 342));

    // The name strip at the bottom, the picture above it.
    EXPECT_EQ (tiles[1]->nameLabel.getBounds(), juce::Rectangle<int> (0, 134, 134, 16));
}

TEST_F (BanksSectionTest, AFullLastRowIsNotFollowedByAnEmptyOne)
{
    // Four banks fill one row: the tiles need 150 + 22 + 150 and the
    // viewport is centred on them.
    store.store().setPresets ({});
    {
        const juce::ScopedLock lock (store.processor->getStateLock());
        auto& banks = store.store().banks;
        banks.resize (4);
        banks[2] = std::make_shared<CorvellPresetManager::Bank> (CorvellPresetManager::Bank { "Third", {}, 3 });
        banks[3] = std::make_shared<CorvellPresetManager::Bank> (CorvellPresetManager::Bank { "Fourth", {}, 4 });
    }

    harness->banks().rebuild();
    EXPECT_EQ (harness->banks().content.getHeight(), 322);
    EXPECT_EQ (harness->banks().viewport.getBounds(), juce::Rectangle<int> (16, 26, 735, 322));
}

TEST_F (BanksSectionTest, BadgesSitTopRightAndAreNeverNarrowerThanHigh)
{
    for (float scale : { 1.0f, 2.0f })
    {
        PageHarness scaled (store, scale, 0, (int) (767 * scale), (int) (900 * scale));

        for (int count : { 0, 7, 999, 1500 })
        {
            BankComponent tile (&scaled.banks(), nullptr, false, count, scaled.uiScale.get());
            scaled.banks().content.addAndMakeVisible (tile);
            tile.setSize ((int) (134 * scale), (int) (150 * scale));

            const auto badge = tile.getBadgeBounds();
            EXPECT_GE (badge.getWidth(), badge.getHeight()) << count;
            EXPECT_EQ (badge.getRight(), tile.getWidth());
            EXPECT_EQ (badge.getY(), 0);

            if (count < 10)
                EXPECT_EQ (badge.getWidth(), badge.getHeight()) << "one digit: square";
        }
    }
}

TEST_F (BanksSectionTest, IconsByExactNameArtworkOtherwise)
{
    auto* factory = harness->tile ("Factory");
    auto* lowerFactory = harness->tile ("factory");
    auto* user = harness->tile ("User");
    auto* artwork = harness->tile ("Artwork Bank");
    auto* noBank = harness->tile ("no bank");
    ASSERT_TRUE (factory && lowerFactory && user && artwork && noBank);

    EXPECT_NE (dynamic_cast<BankComponent::RoundedImageComponent*> (artwork->image.get()), nullptr);

    for (auto* tile : { factory, lowerFactory, user, noBank })
        EXPECT_NE (dynamic_cast<juce::Drawable*> (tile->image.get()), nullptr) << tile->nameLabel.getText();

    // "factory" is an ordinary bank: it shows the generic icon, as the root's
    // own presets do, and not the Factory one.
    EXPECT_TRUE (uitest::sameImage (picture (*lowerFactory), picture (*noBank)));
    EXPECT_FALSE (uitest::sameImage (picture (*lowerFactory), picture (*factory)));
    EXPECT_FALSE (uitest::sameImage (picture (*user), picture (*factory)));

    // The artwork shows, inside rounded corners.
    const auto art = picture (*artwork);
    EXPECT_GT (art.getPixelAt (art.getWidth() / 2, art.getHeight() / 2).getAlpha(), 200);
}

TEST_F (BanksSectionTest, IconsFollowTheColourSchemeEachTimeItChanges)
{
    for (int scheme : { 1, 2, 0 })
    {
        harness->setScheme (scheme);
        auto* factory = harness->tile ("Factory");
        const auto text = factory->findColour (CorvellLookAndFeel::textColourId);
        const auto image = picture (*factory);
        const auto strongest = controltest::strongestPixel (image, image.getBounds());

        // The drawing's strokes are in the scheme's text colour.
        EXPECT_TRUE (uitest::nearColour (strongest, text, 24)) << scheme << ": " << strongest.toString();
    }
}

TEST_F (BanksSectionTest, AClickMakesItsBankTheFilterAndMovesTheHighlight)
{
    EXPECT_EQ (selectedTiles(), juce::StringArray ("All Banks"));
    EXPECT_TRUE (harness->bar().bankName.isEmpty());

    click ("Factory");
    auto filters = store.store().getFilters();
    EXPECT_EQ (filters.prefix, "Factory");
    EXPECT_TRUE (filters.includeSubfolders);
    EXPECT_EQ (selectedTiles(), juce::StringArray ("Factory"));
    EXPECT_EQ (harness->bar().bankName, "Factory") << "the bank chip follows";
    EXPECT_EQ (harness->rowNames(), (juce::StringArray { "Master Bus", "Warm Glue" }));

    // Lower-case "factory" is another bank.
    click ("factory");
    EXPECT_EQ (store.store().getFilters().prefix, "factory");
    EXPECT_EQ (selectedTiles(), juce::StringArray ("factory"));

    click ("All Banks");
    EXPECT_TRUE (store.store().getFilters().prefix.isEmpty());
    EXPECT_EQ (selectedTiles(), juce::StringArray ("All Banks"));
    EXPECT_TRUE (harness->bar().bankName.isEmpty());
    EXPECT_EQ (harness->bar().bankFilter, nullptr);
}

TEST_F (BanksSectionTest, TheNoBankTileShowsThePresetsOfTheRootItself)
{
    click ("no bank");

    const auto filters = store.store().getFilters();
    EXPECT_TRUE (filters.prefix.isEmpty());
    EXPECT_FALSE (filters.includeSubfolders);
    EXPECT_EQ (harness->rowNames(), (juce::StringArray { "Legacy", "Root One" }));
    EXPECT_EQ (selectedTiles(), juce::StringArray ("no bank"));
    EXPECT_EQ (harness->bar().bankName, "no bank");
    EXPECT_EQ (harness->tile ("no bank")->count, 2);
}

TEST_F (BanksSectionTest, AClickOnTheSelectedBankAppliesOnlyWhenSubfoldersWereOff)
{
    FilteredCounter counter;
    store.store().addListener (&counter);

    click ("Factory");
    const int afterFirst = counter.count;
    EXPECT_GT (afterFirst, 0);

    click ("Factory");
    EXPECT_EQ (counter.count, afterFirst) << "the same bank again changes nothing";

    store.setFilters ([] (CorvellPresetManager::Filters& f) { f.includeSubfolders = false; });
    EXPECT_EQ (harness->rowNames(), juce::StringArray ("Warm Glue"));
    const int beforeClick = counter.count;

    click ("Factory");
    EXPECT_GT (counter.count, beforeClick);
    EXPECT_TRUE (store.store().getFilters().includeSubfolders);
    EXPECT_EQ (harness->rowNames(), (juce::StringArray { "Master Bus", "Warm Glue" }));

    store.store().removeListener (&counter);
}

TEST_F (BanksSectionTest, ATileWhoseBankHasGoneActsAsAllBanks)
{
    click ("Artwork Bank");
    ASSERT_EQ (store.store().getFilters().prefix, "Artwork Bank");

    // The bank list changes under tiles that are still shown.
    auto* factory = harness->tile ("Factory");
    {
        const juce::ScopedLock lock (store.processor->getStateLock());
        auto& banks = store.store().banks;
        banks.erase (std::remove_if (banks.begin(), banks.end(), [] (auto& b) { return b->name == "Factory"; }), banks.end());
    }

    factory->mouseUp (mouseEvent (*factory, { 5.0f, 5.0f }));
    EXPECT_TRUE (store.store().getFilters().prefix.isEmpty());
    EXPECT_EQ (selectedTiles(), juce::StringArray ("All Banks"));
}

TEST_F (BanksSectionTest, HiddenTilesAreBuiltWhenShownAsAFullRebuildWouldBe)
{
    auto& banks = harness->banks();
    banks.setVisible (false);

    // While hidden the store moves on: a bank is chosen and a preset added.
    store.setFilters ([] (CorvellPresetManager::Filters& f) { f.prefix = "User"; });
    writePreset (store.root(), "User/Second.crv", 8.0f);
    store.store().rescan();
    ASSERT_TRUE (pumpUntil ([this] { return ! store.store().isScanning() && store.find ("Second") != nullptr; }, 20000));
    pump();

    banks.setVisible (true);
    EXPECT_EQ (selectedTiles(), juce::StringArray ("User"));
    ASSERT_NE (harness->tile ("User"), nullptr);
    EXPECT_EQ (harness->tile ("User")->count, 2);
    EXPECT_EQ (harness->tile ("All Banks")->count, 8);
    EXPECT_EQ (banks.bankComponents[1]->getBounds().getY(), 150 + 22) << "laid out";

    // The same chips come back to the filters panel.
    auto& filters = harness->filters();
    const auto before = filters.categoryBag.getNumTags();
    store.setFilters ([] (CorvellPresetManager::Filters& f) { f = {}; f.category = "Drums"; });
    filters.setVisible (true);
    EXPECT_EQ (filters.categoryBag.getNumTags(), before);
    ASSERT_NE (harness->chip (filters.categoryBag, "Drums"), nullptr);
    EXPECT_NE (harness->chip (filters.categoryBag, "Drums")->flags & TagBag::selectedFlag, 0);
}
