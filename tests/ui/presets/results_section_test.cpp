#include "BrowserTestSupport.h"

#include "tests/ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

// The results list of the library page: the caption, the rows and their
// placeholders, sorting from the header, loading and favourites from the
// rows, the column widths with what the instance stores of them, and the
// rows of a large library, which exist only where the list is in view.

namespace
{
using namespace browsertest;
using controltest::mouseEvent;

using Widths = std::vector<int>;

class ResultsSectionTest : public ::testing::Test
{
protected:
    void SetUp() override { harness = std::make_unique<PageHarness> (store); }

    CorvellPresetComponent* row (const juce::String& name)
    {
        for (auto& r : harness->results().rows)
            if (r->nameLabel.getText() == name)
                return r.get();

        return nullptr;
    }

    juce::StringArray column (PresetLibraryPage::ResultsSection& results,
                              CorvellPresetComponent::PresetLabel CorvellPresetComponent::*label)
    {
        std::vector<std::pair<int, juce::String>> shown;

        for (auto& r : results.rows)
            shown.emplace_back (r->getY(), ((*r).*label).getText());

        std::sort (shown.begin(), shown.end());
        juce::StringArray texts;

        for (auto& entry : shown)
            texts.add (entry.second);

        return texts;
    }

    Store store;
    std::unique_ptr<PageHarness> harness;
};

// The largest alpha of what a label draws on a transparent image.
int inkAlpha (CorvellPresetComponent::PresetLabel& label)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, label.getWidth()), juce::jmax (1, label.getHeight()), true);
    {
        juce::Graphics g (image);
        label.paint (g);
    }

    int most = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());

    return most;
}
} // namespace

TEST_F (ResultsSectionTest, TheCaptionCountsThePresetsAndSaysWhenAFilterIsActive)
{
    struct Case
    {
        const char* what;
        std::function<void (CorvellPresetManager::Filters&)> filters;
        const char* caption;
    };

    const Case cases[] = {
        { "no filter", [] (auto& f) { f = {}; }, "7 PRESETS" },
        { "one match", [] (auto& f) { f = {}; f.phrase = "Warm Glue"; }, "1 PRESET MATCHING CRITERIA" },
        { "no match", [] (auto& f) { f = {}; f.phrase = "zzzz"; }, "0 PRESETS MATCHING CRITERIA" },
        // The root's own presets: only include-subfolders is off.
        { "subfolders off", [] (auto& f) { f = {}; f.includeSubfolders = false; }, "2 PRESETS MATCHING CRITERIA" },
        { "favourites only", [] (auto& f) { f = {}; f.favoritesOnly = true; }, "0 PRESETS MATCHING CRITERIA" },
        { "a bank", [] (auto& f) { f = {}; f.prefix = "Factory"; }, "2 PRESETS MATCHING CRITERIA" },
    };

    auto& results = harness->results();

    for (const auto& c : cases)
    {
        store.setFilters (c.filters);
        EXPECT_EQ (results.resultsLabel.getText(), c.caption) << c.what;

        const bool empty = juce::String (c.caption).startsWith ("0 ");
        EXPECT_EQ (results.emptyLabel.isVisible(), empty) << c.what;
        EXPECT_EQ (results.rows.empty(), empty) << c.what;
    }

    // Without a filter, one preset is singular.
    Store single (nullptr);
    single.install (largeLibrary (single.root(), 1));
    PageHarness one (single);
    EXPECT_EQ (one.results().resultsLabel.getText(), "1 PRESET");

    single.install (largeLibrary (single.root(), 120));
    EXPECT_EQ (one.results().resultsLabel.getText(), "120 PRESETS");
}

TEST_F (ResultsSectionTest, MissingFieldsShowPlaceholdersInItalicsAtHalfAlpha)
{
    auto* plain = row ("My Preset");
    auto* rooted = row ("Root One");
    ASSERT_NE (plain, nullptr);
    ASSERT_NE (rooted, nullptr);

    EXPECT_EQ (plain->categoryLabel.getText(), "no category");
    EXPECT_EQ (plain->authorLabel.getText(), "unknown");
    EXPECT_EQ (plain->bankLabel.getText(), "User");
    EXPECT_EQ (rooted->bankLabel.getText(), "no bank");
    EXPECT_EQ (rooted->categoryLabel.getText(), "Bass");

    EXPECT_TRUE (plain->categoryLabel.italic);
    EXPECT_TRUE (plain->authorLabel.italic);
    EXPECT_FALSE (plain->bankLabel.italic);
    EXPECT_TRUE (rooted->bankLabel.italic);
    EXPECT_FALSE (rooted->categoryLabel.italic);

    // Drawn: a placeholder's strongest pixel is half opaque, a value's
    // fully opaque.
    EXPECT_NEAR (inkAlpha (plain->categoryLabel), 128, 2);
    EXPECT_NEAR (inkAlpha (rooted->bankLabel), 128, 2);
    EXPECT_EQ (inkAlpha (plain->bankLabel), 255);
    EXPECT_EQ (inkAlpha (rooted->categoryLabel), 255);
}

TEST_F (ResultsSectionTest, HeaderClicksCycleTheSortAndTheHeartTogglesFavouritesFirstOnly)
{
    auto& page = *harness->page;
    auto& results = harness->results();
    auto& manager = store.store();
    using Key = CorvellPresetManager::SortKey;

    // Each step: the column clicked, then the store's sort and the marks
    // the five titles show.
    struct Step
    {
        int column;
        Key key;
        bool descending;
        bool favouritesFirst;
        std::array<int, 5> marks;
    };

    ASSERT_EQ (manager.sortKey.load(), Key::byName);
    ASSERT_TRUE (manager.favoritesFirst.load());

    const Step steps[] = {
        { 2, Key::byCategory, false, true, { 1, 0, 1, 0, 0 } },
        { 1, Key::byName, false, true, { 1, 1, 0, 0, 0 } },
        { 1, Key::byName, true, true, { 1, 2, 0, 0, 0 } },
        { 2, Key::byCategory, false, true, { 1, 0, 1, 0, 0 } },
        { 0, Key::byCategory, false, false, { 0, 0, 1, 0, 0 } },
        { 2, Key::byCategory, true, false, { 0, 0, 2, 0, 0 } },
        { 0, Key::byCategory, true, true, { 1, 0, 2, 0, 0 } },
        { 4, Key::byBank, false, true, { 1, 0, 0, 0, 1 } },
        { 3, Key::byAuthor, false, true, { 1, 0, 0, 1, 0 } },
        { 9, Key::byName, false, true, { 1, 1, 0, 0, 0 } },
    };

    for (const auto& step : steps)
    {
        page.tableHeaderColumnClicked (results.header, step.column);
        const auto where = "after a click on column " + std::to_string (step.column);

        EXPECT_EQ (manager.sortKey.load(), step.key) << where;
        EXPECT_EQ (manager.sortDescending.load(), step.descending) << where;
        EXPECT_EQ (manager.favoritesFirst.load(), step.favouritesFirst) << where;

        for (size_t c = 0; c < 5; ++c)
            EXPECT_EQ (results.header.columnLabels[c]->sortState, step.marks[c]) << where << ", column " << c;
    }

    // The rows follow the store's order: by name, then by name backwards,
    // then by category with the presets without one last.
    const juce::StringArray byName { "Legacy", "Lower", "Master Bus", "My Preset", "Root One", "Squash", "Warm Glue" };
    EXPECT_EQ (harness->rowNames(), byName);

    page.tableHeaderColumnClicked (results.header, 1);
    juce::StringArray backwards (byName);
    std::reverse (backwards.begin(), backwards.end());
    EXPECT_EQ (harness->rowNames(), backwards);

    page.tableHeaderColumnClicked (results.header, 2);
    EXPECT_EQ (column (results, &CorvellPresetComponent::categoryLabel),
               (juce::StringArray { "Bass", "Bass", "Drums", "Drums", "Master", "no category", "no category" }));
}

TEST_F (ResultsSectionTest, AClickLoadsTheRowsPresetAndWalksTheListShownButNotAfterADrag)
{
    auto& manager = store.store();
    store.setFilters ([] (auto& f) { f = {}; f.prefix = "Factory"; });

    auto* target = row ("Master Bus");
    ASSERT_NE (target, nullptr);
    const auto preset = target->preset;
    ASSERT_NE (manager.currentPreset, preset);

    target->mouseUp (mouseEvent (*target, { 40.0f, 5.0f }, {}, true, juce::Point<float> (10.0f, 5.0f)));
    EXPECT_NE (manager.currentPreset, preset);

    target->mouseUp (mouseEvent (*target, { 40.0f, 5.0f }));
    EXPECT_EQ (manager.currentPreset, preset);

    // The arrow keys and the preset bar now walk the two Factory presets.
    auto* navigation = manager.getNavigationList();
    ASSERT_NE (navigation, nullptr);
    EXPECT_EQ (*navigation, manager.filteredPresets);
    EXPECT_EQ (navigation->size(), 2u);

    // The row shows itself as the current preset, its neighbour does not.
    pump();
    auto* loaded = row ("Master Bus");
    auto* other = row ("Warm Glue");
    ASSERT_NE (loaded, nullptr);
    ASSERT_NE (other, nullptr);
    EXPECT_TRUE (loaded->selected);
    EXPECT_FALSE (other->selected);
    EXPECT_EQ (loaded->nameLabel.findColour (juce::Label::textColourId),
               harness->lookAndFeel.findColour (CorvellLookAndFeel::accentColourId));
    EXPECT_EQ (loaded->categoryLabel.getAlpha(), 1.0f);
    EXPECT_NEAR (other->categoryLabel.getAlpha(), 191.0f / 255.0f, 0.003f);
}

TEST_F (ResultsSectionTest, TheHeartTogglesTheFavouriteAndTheRowFollowsTheStore)
{
    auto& manager = store.store();
    auto* target = row ("Squash");
    ASSERT_NE (target, nullptr);
    const auto hash = target->preset->hash;
    ASSERT_TRUE (hash.isNotEmpty());
    ASSERT_FALSE (target->favouriteButton.highlighted);

    harness->page->presetComponentFavoriteClicked (*target);
    pump();
    EXPECT_TRUE (manager.isFavorite (hash));
    ASSERT_NE (row ("Squash"), nullptr);
    EXPECT_TRUE (row ("Squash")->favouriteButton.highlighted);

    harness->page->presetComponentFavoriteClicked (*row ("Squash"));
    pump();
    EXPECT_FALSE (manager.isFavorite (hash));
    EXPECT_FALSE (row ("Squash")->favouriteButton.highlighted);
}

TEST_F (ResultsSectionTest, WidthsFollowTheSectionUntilTheUserDragsThemThenAreStored)
{
    auto& results = harness->results();
    auto& properties = store.processor->getSessionProperties();
    ASSERT_FALSE (properties.containsKey (PresetLibraryPage::columnWidthsKey));

    // 767 wide at scale 1: 737 shared 4 : 2 : 2 : 2 after the heart's 30;
    // the header gives BANK what the others leave.
    EXPECT_EQ (results.getColumnWidths(), (Widths { 30, 294, 147, 147, 149 }));

    auto* first = row ("Legacy");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->columnWidths, results.getColumnWidths());
    EXPECT_EQ (first->favouriteButton.getBounds(), juce::Rectangle<int> (0, 0, 26, 24));
    EXPECT_EQ (first->nameLabel.getBounds(), juce::Rectangle<int> (32, 0, 290, 24));
    EXPECT_EQ (first->bankLabel.getBounds(), juce::Rectangle<int> (620, 0, 145, 24));

    // Not the user's yet: they follow the width and nothing is stored.
    harness->page->setSize (967, 900);
    EXPECT_EQ (results.getColumnWidths(), (Widths { 30, 374, 187, 187, 189 }));
    harness->page->pageHidden (nullptr);
    EXPECT_FALSE (properties.containsKey (PresetLibraryPage::columnWidthsKey));

    // The user drags the border between NAME and CATEGORY 40 pixels left.
    auto& header = results.header;
    const float border = (float) (30 + 374);
    ASSERT_EQ (header.borderAt (border), 1);
    header.mouseDown (mouseEvent (header, { border, 5.0f }));
    header.mouseDrag (mouseEvent (header, { border - 40.0f, 5.0f }, {}, true, juce::Point<float> (border, 5.0f)));
    header.mouseUp (mouseEvent (header, { border - 40.0f, 5.0f }, {}, true, juce::Point<float> (border, 5.0f)));

    const Widths dragged { 30, 334, 227, 187, 189 };
    ASSERT_EQ (results.getColumnWidths(), dragged);
    EXPECT_EQ (row ("Legacy")->columnWidths, dragged);

    // Now they stay as dragged at any width (the header still gives BANK
    // what the others leave), and hiding the page stores them.
    harness->page->setSize (1067, 900);
    const Widths wide { 30, 334, 227, 187, 289 };
    EXPECT_EQ (results.getColumnWidths(), wide);
    EXPECT_EQ (row ("Legacy")->columnWidths, wide);

    harness->page->pageHidden (nullptr);
    EXPECT_EQ (properties.getValue (PresetLibraryPage::columnWidthsKey), "30,334,227,187,289");

    // A new page on the same instance starts from them, at any width.
    harness.reset();
    PageHarness reopened (store, 1.0f, 0, 1167, 900);
    EXPECT_TRUE (reopened.results().columnWidthsChanged);
    EXPECT_EQ (reopened.results().getColumnWidths(), (Widths { 30, 334, 227, 187, 389 }));

    // At scale 2 the same units make a row twice as wide.
    reopened.page.reset();
    PageHarness doubled (store, 2.0f, 0, 2334, 1800);
    EXPECT_EQ (doubled.results().getColumnWidths(), (Widths { 30, 334, 227, 187, 389 }));
    ASSERT_FALSE (doubled.results().rows.empty());
    EXPECT_EQ (doubled.results().rows.front()->nameLabel.getBounds(), juce::Rectangle<int> (62, 0, 664, 48));
}

TEST_F (ResultsSectionTest, TheDestructorStoresWidthsTheUserChanged)
{
    auto& properties = store.processor->getSessionProperties();
    harness->page->tableHeaderWidthsChanged (harness->results().header);
    harness.reset();
    EXPECT_EQ (properties.getValue (PresetLibraryPage::columnWidthsKey), "30,294,147,147,149");
}

TEST (ColumnWidths, StoredTextIsReadLeniantlyAndKeptInRange)
{
    using Five = std::array<int, 5>;
    const std::pair<const char*, Five> cases[] = {
        { "30,130,130,130,130", { 30, 130, 130, 130, 130 } },
        { "40,200,150", { 40, 200, 150, 0, 0 } },
        { "30,abc", { 30, 0, 0, 0, 0 } },
        { "99999999999,-5", { PresetLibraryPage::maxColumnWidth, 0, 0, 0, 0 } },
        { "", { 0, 0, 0, 0, 0 } },
        { " 12px,+7,3.9,,8,9", { 12, 7, 3, 0, 8 } },
        { "-99999999999999999999999,2001", { 0, PresetLibraryPage::maxColumnWidth, 0, 0, 0 } },
    };

    for (const auto& [text, widths] : cases)
        EXPECT_EQ (PresetLibraryPage::parseColumnWidths (text), widths) << '"' << text << '"';
}

TEST (ColumnWidths, AStoredValueIsTheUsersEvenWhenShort)
{
    Store store;
    store.processor->getSessionProperties().setValue (PresetLibraryPage::columnWidthsKey, "40,200,150");

    // A narrow page: the widths stored are kept, BANK gets what is left.
    PageHarness harness (store, 1.0f, 0, 767, 900);
    auto& results = harness.results();
    EXPECT_TRUE (results.columnWidthsChanged);
    EXPECT_EQ (results.getColumnWidths(), (Widths { 40, 200, 150, 0, 377 }));

    // A huge stored width stays within what a component can be.
    store.processor->getSessionProperties().setValue (PresetLibraryPage::columnWidthsKey, "30,99999999999,-5");
    PageHarness huge (store, 2.0f, 0, 767, 900);
    EXPECT_EQ (huge.results().getColumnWidths()[1], PresetLibraryPage::maxColumnWidth);
    ASSERT_FALSE (huge.results().rows.empty());
    EXPECT_EQ (huge.results().rows.front()->nameLabel.getWidth(), PresetLibraryPage::maxColumnWidth * 2 - 4);
}

//==============================================================================
// A library of 10,000 presets.

class LargeResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.install (largeLibrary (store.root(), 10000));
        harness = std::make_unique<PageHarness> (store);
        ASSERT_EQ (results().presets.size(), 10000u);
    }

    PresetLibraryPage::ResultsSection& results() { return harness->results(); }

    // Rows in view at the current position, by the rows' own geometry:
    // 24 high every 28.
    std::pair<int, int> visibleRange()
    {
        const int top = results().viewport.getViewPositionY();
        const int bottom = top + results().viewport.getViewHeight();
        int first = -1, last = -1;

        for (int i = 0; i < 10000; ++i)
        {
            if (i * 28 < bottom && i * 28 + 24 > top)
            {
                if (first < 0)
                    first = i;

                last = i;
            }
        }

        return { first, last };
    }

    // Every row shows the preset at its place in the list, and every row in
    // view exists.
    void checkRows (const std::string& where)
    {
        auto& section = results();
        const auto [first, last] = visibleRange();
        ASSERT_GE (first, 0) << where;

        EXPECT_LE ((int) section.rows.size(), last - first + 1 + 2) << where;

        for (size_t r = 0; r < section.rows.size(); ++r)
        {
            auto& row = *section.rows[r];
            const int index = row.getY() / 28;
            ASSERT_EQ (row.getY(), index * 28) << where;
            ASSERT_LT (index, 10000) << where;
            EXPECT_EQ (row.preset, section.presets[(size_t) index]) << where << ", row at " << row.getY();
            EXPECT_EQ (row.nameLabel.getText(), section.presets[(size_t) index]->file.getFileNameWithoutExtension()) << where;
            EXPECT_EQ (row.getParentComponent(), &section.rowsContainer) << where;
        }

        for (int i = first; i <= last; ++i)
            EXPECT_NE (section.findRow (i), nullptr) << where << ", index " << i;
    }

    Store store { nullptr };
    std::unique_ptr<PageHarness> harness;
};

TEST_F (LargeResultsTest, TheListIsAsTallAsAllRowsButOnlyTheRowsInViewExist)
{
    auto& section = results();
    EXPECT_EQ (section.rowsContainer.getHeight(), 9999 * 28 + 24);
    EXPECT_EQ (section.rowsContainer.getNumChildComponents(), (int) section.rows.size());

    checkRows ("at the top");

    // Down the whole list a third of a screen at a time (never a whole row
    // pitch, so positions between rows come up), then back up in big jumps.
    const int step = section.viewport.getViewHeight() / 3 + 5;
    const int end = section.rowsContainer.getHeight() - section.viewport.getViewHeight();

    for (int y = 0; y <= end; y += step)
    {
        section.viewport.setViewPosition (0, y);
        checkRows ("at " + std::to_string (y));

        if (HasFatalFailure() || HasFailure())
            return;
    }

    for (const int y : { end, 140000, 13, 0 })
    {
        section.viewport.setViewPosition (0, y);
        checkRows ("back at " + std::to_string (y));
    }
}

TEST_F (LargeResultsTest, RowFiveThousandLoadsOnClickAndALoadedRowIsScrolledIntoView)
{
    auto& section = results();
    auto& manager = store.store();

    section.viewport.setViewPosition (0, 5000 * 28 - 50);
    auto* target = section.findRow (5000);
    ASSERT_NE (target, nullptr);
    const auto preset = section.presets[5000];
    ASSERT_EQ (target->preset, preset);

    target->mouseUp (mouseEvent (*target, { 60.0f, 8.0f }));
    EXPECT_EQ (manager.currentPreset, preset);
    ASSERT_NE (section.findRow (5000), nullptr);
    EXPECT_TRUE (section.findRow (5000)->selected);

    // Loading one below the view: its row becomes the last one in view.
    const auto viewHeight = section.viewport.getViewHeight();
    manager.loadPreset (section.presets[7000], false, true);
    pump();
    EXPECT_EQ (section.viewport.getViewPositionY(), 7000 * 28 + 24 - viewHeight);
    ASSERT_NE (section.findRow (7000), nullptr);
    EXPECT_TRUE (section.findRow (7000)->selected);
    EXPECT_EQ (section.findRow (5000), nullptr);

    // One above: its row comes to the top.
    manager.loadPreset (section.presets[12], false, true);
    pump();
    EXPECT_EQ (section.viewport.getViewPositionY(), 12 * 28);
    EXPECT_TRUE (section.findRow (12)->selected);

    // One in view: nothing moves.
    manager.loadPreset (section.presets[14], false, true);
    pump();
    EXPECT_EQ (section.viewport.getViewPositionY(), 12 * 28);
}
