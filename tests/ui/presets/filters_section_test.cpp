#include "BrowserTestSupport.h"

#include "tests/ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

// The filter chips of the library page and the search field's mirror of
// the store's filters, over a real preset tree: what the chips say, what a
// click does, the layout of the three groups, and the search text.

namespace
{
using namespace browsertest;
using controltest::mouseEvent;

struct FilteredCounter : public CorvellPresetManager::Listener
{
    void presetManagerFilteredPresetsChanged (CorvellPresetManager&) override { ++count; }
    int count = 0;
};

class FiltersSectionTest : public ::testing::Test
{
protected:
    void SetUp() override { harness = std::make_unique<PageHarness> (store); }

    void click (TagBag& bag, const juce::String& name)
    {
        auto* chip = harness->chip (bag, name);
        ASSERT_NE (chip, nullptr) << name;
        chip->mouseUp (mouseEvent (*chip, { 3.0f, 3.0f }));
    }

    // "name count" of each chip in the bag's order, "*" marking a selected
    // chip and "-" a disabled one.
    juce::StringArray chips (TagBag& bag)
    {
        juce::StringArray shown;

        for (auto& chip : bag.tagComponents)
        {
            juce::String mark;

            if ((chip->flags & TagBag::selectedFlag) != 0)
                mark << "*";

            if ((chip->flags & TagBag::enabledFlag) == 0)
                mark << "-";

            shown.add (mark + chip->getDisplayText());
        }

        return shown;
    }

    Store store;
    std::unique_ptr<PageHarness> harness;
};
} // namespace

TEST_F (FiltersSectionTest, ChipsCountThePresetsAndComeMostUsedFirst)
{
    auto& f = harness->filters();

    // Drums 2 and Bass 2 before Master 1; equal counts by name.
    EXPECT_EQ (chips (f.categoryBag), (juce::StringArray { "Bass 2", "Drums 2", "Master 1" }));
    EXPECT_EQ (chips (f.authorBag), (juce::StringArray { "Ana 2", "Bo 2", "Cy 1" }));
    EXPECT_EQ (chips (f.tagsBag), (juce::StringArray { "Warm 3", "Dark 1", "Punchy 1" }));

    // With a filter the counts are what the other filters leave; a chip
    // that would leave nothing is disabled unless it is selected.
    click (f.categoryBag, "Drums");
    EXPECT_EQ (chips (f.categoryBag), (juce::StringArray { "Bass 2", "*Drums 2", "Master 1" }));
    EXPECT_EQ (chips (f.authorBag), (juce::StringArray { "Ana 1", "-Bo 0", "Cy 1" }));
    EXPECT_EQ (chips (f.tagsBag), (juce::StringArray { "Warm 1", "Dark 1", "Punchy 1" }));

    click (f.tagsBag, "Dark");
    EXPECT_EQ (chips (f.tagsBag), (juce::StringArray { "-Warm 0", "*Dark 1", "-Punchy 0" }));

    // A selected chip stays enabled when it matches nothing any more.
    store.setFilters ([] (CorvellPresetManager::Filters& filters) { filters.author = "Bo"; });
    EXPECT_EQ (chips (f.tagsBag)[1], "*Dark 0");
    EXPECT_EQ (chips (f.authorBag)[1], "*Bo 0");
}

TEST_F (FiltersSectionTest, ClicksSetReplaceAndClearTheFilters)
{
    auto& f = harness->filters();
    auto filters = [this] { return store.store().getFilters(); };

    click (f.categoryBag, "Drums");
    EXPECT_EQ (filters().category, "Drums");

    click (f.categoryBag, "Bass");
    EXPECT_EQ (filters().category, "Bass") << "another chip replaces the filter";

    click (f.categoryBag, "Bass");
    EXPECT_TRUE (filters().category.isEmpty()) << "the selected chip clears it";

    click (f.authorBag, "Cy");
    EXPECT_EQ (filters().author, "Cy");
    click (f.authorBag, "Cy");
    EXPECT_TRUE (filters().author.isEmpty());

    // A name that differs from the filter only in case clears it. (The
    // store spells a selected value's chip as the filter does, so the page
    // is handed the other spelling directly.)
    store.setFilters ([] (CorvellPresetManager::Filters& x) { x.category = "drums"; });
    ASSERT_NE (harness->chip (f.categoryBag, "drums"), nullptr);
    harness->page->tagBagTagClicked (f.categoryBag, "Drums");
    EXPECT_TRUE (filters().category.isEmpty());

    click (f.tagsBag, "Warm");
    click (f.tagsBag, "Punchy");
    EXPECT_EQ (filters().tags, (juce::StringArray { "Warm", "Punchy" }));
    EXPECT_EQ (harness->rowNames(), juce::StringArray ("Warm Glue"));

    click (f.tagsBag, "Warm");
    EXPECT_EQ (filters().tags, juce::StringArray ("Punchy"));
}

TEST_F (FiltersSectionTest, GroupsStackWithTheirBagsBelowCentredTitles)
{
    auto& f = harness->filters();
    ASSERT_EQ (f.getWidth(), 767);

    // Viewport 16 in from each side; bags 703 wide, 16 in from its edge.
    EXPECT_EQ (f.viewport.getBounds(), juce::Rectangle<int> (16, 16, 735, 374 - 32));

    int y = 0;

    for (auto* group : { &f.categoryBag, &f.authorBag, &f.tagsBag })
    {
        auto& title = group == &f.categoryBag ? f.categoryLabel : group == &f.authorBag ? f.authorLabel : f.tagsLabel;
        auto& icon = group == &f.categoryBag ? f.categoryIcon : group == &f.authorBag ? f.authorIcon : f.tagsIcon;

        EXPECT_EQ (title.getY(), y);
        EXPECT_EQ (title.getHeight(), 22);
        EXPECT_NEAR (title.getX(), 735 - title.getRight(), 1) << "centred";
        EXPECT_EQ (icon.getBounds(), juce::Rectangle<int> (title.getX() - 32, y, 22, 22));
        EXPECT_EQ (group->getBounds(), juce::Rectangle<int> (16, y + 38, 703, group->getContentHeight()));

        // Title 22, gap 16, the bag, gap 32.
        y += 22 + 16 + group->getContentHeight() + 32;
    }

    EXPECT_EQ (f.content.getHeight(), y);
}

TEST_F (FiltersSectionTest, AnEmptyGroupTakesNoRoom)
{
    // A library whose presets carry no tags at all.
    CorvellPresetManager::PresetList presets;

    for (int i = 0; i < 3; ++i)
        presets.push_back (std::make_shared<Preset> (store.root().getChildFile ("User/P" + juce::String (i) + ".crv"), "zstl",
                                                     "Author " + juce::String (i), juce::URL(), "Cat", juce::String(),
                                                     juce::StringArray(), juce::String(), "h" + juce::String (i), false, false));

    store.install (presets);
    auto& f = harness->filters();

    EXPECT_EQ (f.tagsBag.getNumTags(), 0);
    EXPECT_TRUE (f.tagsBag.getBounds().isEmpty());
    EXPECT_TRUE (f.tagsLabel.getBounds().isEmpty());
    EXPECT_TRUE (f.tagsIcon.getBounds().isEmpty());

    // Category and author keep their places; nothing follows the authors.
    EXPECT_EQ (f.categoryLabel.getY(), 0);
    EXPECT_EQ (f.authorLabel.getY(), 22 + 16 + f.categoryBag.getContentHeight() + 32);
    EXPECT_EQ (f.content.getHeight(), f.authorBag.getBottom() + 32);
}

TEST_F (FiltersSectionTest, TheSearchFieldMirrorsTheStoresFilters)
{
    auto& bar = harness->bar();
    EXPECT_TRUE (bar.filters.empty());
    EXPECT_FALSE (bar.clearFiltersButton.isVisible());

    store.setFilters ([] (CorvellPresetManager::Filters& x)
    {
        x.category = "Drums";
        x.tags = { "Warm", "Punchy" };
        x.phrase = "glue";
    });

    EXPECT_EQ (bar.category, "Drums");
    EXPECT_EQ (bar.tags, (juce::StringArray { "Warm", "Punchy" }));
    ASSERT_EQ (bar.filters.size(), 2u);
    EXPECT_EQ (bar.filters[0]->label.getText(), "2");
    EXPECT_TRUE (bar.clearFiltersButton.isVisible());
    EXPECT_EQ (bar.textEditor.getText(), "glue");
    EXPECT_TRUE (bar.clearTextButton.isVisible());

    // The clear-all control keeps the phrase and the bank.
    store.setFilters ([] (CorvellPresetManager::Filters& x) { x.prefix = "Factory"; });
    bar.clearFiltersButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return bar.filters.empty(); }));

    const auto filters = store.store().getFilters();
    EXPECT_TRUE (filters.category.isEmpty());
    EXPECT_TRUE (filters.tags.isEmpty());
    EXPECT_EQ (filters.phrase, "glue");
    EXPECT_EQ (filters.prefix, "Factory");
    EXPECT_FALSE (bar.clearFiltersButton.isVisible());
}

TEST_F (FiltersSectionTest, APhraseRestoredWithTheStateShowsWithoutASecondFiltering)
{
    FilteredCounter counter;
    store.store().addListener (&counter);

    store.store().restoreFilters (R"({"phrase": "Warm"})");
    const int afterRestore = counter.count;
    EXPECT_EQ (harness->bar().textEditor.getText(), "Warm");

    controltest::pumpUntil ([] { return false; }, 500);
    EXPECT_EQ (counter.count, afterRestore) << "the shown text was taken for typing";
    EXPECT_FALSE (harness->bar().hasPendingTextChange());

    store.store().removeListener (&counter);
}

TEST_F (FiltersSectionTest, TypingFiltersOnceAfterTheDelayAndEqualTextDoesNothing)
{
    FilteredCounter counter;
    store.store().addListener (&counter);
    auto& editor = harness->bar().textEditor;

    editor.insertTextAtCaret ("Glu");
    ASSERT_TRUE (pumpUntil ([&] { return store.store().getFilters().phrase == "Glu"; }, 3000));
    EXPECT_EQ (harness->rowNames(), juce::StringArray ("Warm Glue"));

    // An edit that restores the same text within the delay filters nothing.
    const int before = counter.count;
    editor.insertTextAtCaret ("e");
    editor.setText ("Glu", true);
    ASSERT_TRUE (pumpUntil ([&] { return harness->bar().hasPendingTextChange(); }));
    ASSERT_TRUE (pumpUntil ([&] { return ! harness->bar().hasPendingTextChange(); }, 3000));
    EXPECT_EQ (counter.count, before);

    store.store().removeListener (&counter);
}

TEST_F (FiltersSectionTest, TextBeingTypedIsNotOverwrittenByAnotherChange)
{
    auto& bar = harness->bar();
    bar.textEditor.insertTextAtCaret ("Squ");
    ASSERT_TRUE (pumpUntil ([&] { return bar.hasPendingTextChange(); }));

    // Something else makes the store announce its (older) filters meanwhile.
    store.store().applyFilters();
    EXPECT_EQ (bar.textEditor.getText(), "Squ");

    ASSERT_TRUE (pumpUntil ([&] { return store.store().getFilters().phrase == "Squ"; }, 3000));
    EXPECT_EQ (harness->rowNames(), juce::StringArray ("Squash"));
}
