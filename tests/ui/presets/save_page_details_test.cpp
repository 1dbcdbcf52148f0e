/*
 * Runs the details and preview sections through a test harness, with a page built and shown anew
 * for each test. Input arrives as typed text or as direct calls to the sections' click and key
 * callbacks. The tests then read back the chosen values, the chips, the save buttons and the
 * preview labels, so they cover the path from an edit in details() to what preview() shows. Tests
 * that write a chosen value or a custom list directly follow it with an update or rebuild call,
 * since the callbacks that would do this were bypassed.
 */
#include "SavePageTestSupport.h"

#include <gtest/gtest.h>

// The save page's details and preview sections: choosing and typing
// categories and tags, the entry rows, CLEAR TAGS, the section's layout, and
// the preview's summary rows and scaled copy of the main page.

namespace
{
using namespace savetest;
using Rect = juce::Rectangle<int>;

constexpr float half = 128.0f / 255.0f;

class SaveDetailsTest : public ::testing::Test
{
protected:
    // Loads no preset before showing the page, so the tests start with "Generic" as the chosen
    // category and no tag chosen.
    void SetUp() override
    {
        harness = std::make_unique<SaveHarness> (store);
        store.store().loadPreset (nullptr, false, true);
        harness->page->pageShown (nullptr);
    }

    PresetSavePage& page() { return *harness->page; }
    PresetSavePage::DetailsSection& details() { return harness->details(); }
    PresetSavePage::PreviewSection& preview() { return harness->preview(); }

    // Enters text as a user would: type, then Return. Callers open the entry row first with
    // tagBagAddClicked, and the field passed in decides whether a category or a tag is entered.
    void typeAndReturn (juce::TextEditor& field, const juce::String& text)
    {
        harness->type (field, text);
        details().textEditorReturnKeyPressed (field);
    }

    // Declared before the harness because members are destroyed in reverse order: the harness,
    // which is built on the store, has to go first.
    SaveStore store;
    std::unique_ptr<SaveHarness> harness;
};

bool italic (juce::Label& label)
{
    return label.getFont().isItalic();
}

// Chosen chips of a bag, by name.
juce::StringArray selectedChips (TagBag& bag)
{
    // Names come out in the order of tagComponents, not in the order the chips were clicked.
    juce::StringArray names;

    for (auto& chip : bag.tagComponents)
        if ((chip->flags & TagBag::selectedFlag) != 0)
            names.add (chip->name);

    return names;
}
} // namespace

//==============================================================================
TEST_F (SaveDetailsTest, TheBagsOfferWhatTheStoreKnows)
{
    // The fixture's categories, "Generic" added; its tags.
    EXPECT_EQ (harness->chipNames (details().categoryBag), juce::StringArray ({ "Bass", "Drums", "Generic", "Master" }));
    EXPECT_EQ (selectedChips (details().categoryBag), juce::StringArray ({ "Generic" }));
    EXPECT_EQ (harness->chipNames (details().tagBag), juce::StringArray ({ "Dark", "Punchy", "Warm" }));
    EXPECT_TRUE (selectedChips (details().tagBag).isEmpty());

    for (auto& chip : details().categoryBag.tagComponents)
    {
        EXPECT_EQ (chip->count, -1);
        // Categories from the store cannot be removed; only a typed, custom one gets this flag, as
        // the next test checks.
        EXPECT_EQ (chip->flags & TagBag::removableFlag, 0);
    }
}

TEST_F (SaveDetailsTest, ATypedCategoryIsTitleCasedChosenAndCustom)
{
    // With a name in place, the empty category is what keeps the save button disabled below.
    harness->setName ("Beat");
    details().chosenCategory = {};
    // Assigning chosenCategory runs no callback, so the buttons have to be brought up to date by
    // hand.
    page().updateSaveButtons();
    EXPECT_FALSE (harness->saveAs().saveToUserButton.isEnabled());

    // The add chip swaps the bag for the entry row; ADD stays disabled until the field holds text.
    details().tagBagAddClicked (details().categoryBag);
    EXPECT_TRUE (details().categoryEntryOpen);
    EXPECT_TRUE (details().newCategoryField.isVisible());
    EXPECT_FALSE (details().categoryBag.isVisible());
    EXPECT_FALSE (details().addCategoryButton.isEnabled());

    harness->type (details().newCategoryField, "hip hop");
    EXPECT_TRUE (details().addCategoryButton.isEnabled());
    details().textEditorReturnKeyPressed (details().newCategoryField);

    // The typed "hip hop" is stored as "Hip Hop". Return also closes the row, brings the bag back
    // and refreshes the buttons and the preview without further calls.
    EXPECT_EQ (details().chosenCategory, "Hip Hop");
    EXPECT_FALSE (details().categoryEntryOpen);
    EXPECT_TRUE (details().categoryBag.isVisible());
    EXPECT_FALSE (details().newCategoryField.isVisible());
    EXPECT_TRUE (harness->saveAs().saveToUserButton.isEnabled());
    EXPECT_EQ (preview().categoryLabel.getText(), "Hip Hop");

    auto* chip = harness->chip (details().categoryBag, "Hip Hop");
    ASSERT_NE (chip, nullptr);
    EXPECT_NE (chip->flags & TagBag::removableFlag, 0);
    // A category is a single choice, so the new chip is the one selected chip.
    EXPECT_EQ (selectedChips (details().categoryBag), juce::StringArray ({ "Hip Hop" }));

    // Removing the chosen custom category clears the choice.
    details().tagBagTagRemoved (details().categoryBag, "Hip Hop");
    EXPECT_EQ (details().chosenCategory, "");
    EXPECT_EQ (harness->chip (details().categoryBag, "Hip Hop"), nullptr);
    // A name alone is not enough: losing the category disables both ways of saving again.
    EXPECT_FALSE (harness->saveAs().saveToUserButton.isEnabled());
    EXPECT_FALSE (harness->saveAs().saveAsButton.isEnabled());
    EXPECT_EQ (preview().categoryLabel.getText(), "empty");
}

TEST_F (SaveDetailsTest, ATypedCategoryTheStoreKnowsShowsOnce)
{
    details().tagBagAddClicked (details().categoryBag);
    // "generic" matches the store's "Generic", so that one is chosen and nothing joins
    // customCategories. Added as custom, it could appear as a second chip.
    typeAndReturn (details().newCategoryField, "generic");

    EXPECT_EQ (details().chosenCategory, "Generic");
    EXPECT_EQ (harness->chipNames (details().categoryBag), juce::StringArray ({ "Bass", "Drums", "Generic", "Master" }));
    EXPECT_TRUE (details().customCategories.isEmpty());

    // A known chip chooses without becoming custom; clicking another moves
    // the choice.
    details().tagBagTagClicked (details().categoryBag, "Bass");
    EXPECT_EQ (details().chosenCategory, "Bass");
    EXPECT_EQ (selectedChips (details().categoryBag), juce::StringArray ({ "Bass" }));
}

TEST_F (SaveDetailsTest, TagsToggleAndClearTagsShowsExactlyWhileSomeAreChosen)
{
    auto& clear = details().clearTagsButton;
    EXPECT_FALSE (clear.isVisible());

    // For tags a click toggles: the first adds "Warm" to chosenTags, the second takes it out
    // again.
    details().tagBagTagClicked (details().tagBag, "Warm");
    EXPECT_EQ (details().chosenTags, juce::StringArray ({ "Warm" }));
    EXPECT_TRUE (clear.isVisible());
    EXPECT_EQ (selectedChips (details().tagBag), juce::StringArray ({ "Warm" }));

    details().tagBagTagClicked (details().tagBag, "Warm");
    EXPECT_TRUE (details().chosenTags.isEmpty());
    EXPECT_FALSE (clear.isVisible());

    // Two tags are chosen so that CLEAR TAGS has to empty the whole list, not just the last entry.
    details().tagBagTagClicked (details().tagBag, "Warm");
    details().tagBagTagClicked (details().tagBag, "Dark");
    EXPECT_TRUE (clear.isVisible());
    details().buttonClicked (&clear);
    EXPECT_TRUE (details().chosenTags.isEmpty());
    EXPECT_FALSE (clear.isVisible());
    EXPECT_TRUE (selectedChips (details().tagBag).isEmpty());
    EXPECT_EQ (preview().tagsLabel.getText(), "empty");
}

TEST_F (SaveDetailsTest, TypedTagsAreAddedOnceIgnoringCase)
{
    details().tagBagAddClicked (details().tagBag);
    // The typed "warm" takes on the spelling of the existing chip, "Warm".
    typeAndReturn (details().newTagField, "warm");
    EXPECT_EQ (details().chosenTags, juce::StringArray ({ "Warm" }));

    details().tagBagAddClicked (details().tagBag);
    // Typing a tag that is already chosen leaves it chosen, unlike a second click on its chip,
    // which would remove it.
    typeAndReturn (details().newTagField, "WARM");
    EXPECT_EQ (details().chosenTags, juce::StringArray ({ "Warm" }));
    EXPECT_EQ (harness->chipNames (details().tagBag).joinIntoString (","), "Dark,Punchy,Warm");

    details().tagBagAddClicked (details().tagBag);
    typeAndReturn (details().newTagField, "deep  HOUSE");
    // Each word gets a capital and loses its other capitals, while the two spaces between the
    // words are kept: "deep  HOUSE" becomes "Deep  House".
    EXPECT_EQ (details().chosenTags, juce::StringArray ({ "Warm", "Deep  House" }));
    EXPECT_TRUE (details().clearTagsButton.isVisible());
    EXPECT_FALSE (details().tagEntryOpen);

    // A custom tag's chip can go, and the choice with it.
    details().tagBagTagRemoved (details().tagBag, "deep  house");
    // Removal ignores case too: "deep  house" takes out "Deep  House" and leaves "Warm" alone.
    EXPECT_EQ (details().chosenTags, juce::StringArray ({ "Warm" }));
    EXPECT_EQ (harness->chip (details().tagBag, "Deep  House"), nullptr);

    // Return and ADD do nothing with an empty field.
    details().tagBagAddClicked (details().tagBag);
    details().textEditorReturnKeyPressed (details().newTagField);
    EXPECT_TRUE (details().tagEntryOpen);
    EXPECT_FALSE (details().addTagButton.isEnabled());
}

TEST_F (SaveDetailsTest, EscapeAndCancelEmptyTheFieldAndShowTheBagAgain)
{
    // Both entry rows must behave alike, so the same steps run on the category row and then on the
    // tag row.
    for (const bool categories : { true, false })
    {
        SCOPED_TRACE (categories ? "categories" : "tags");
        auto& bag = categories ? details().categoryBag : details().tagBag;
        auto& field = categories ? details().newCategoryField : details().newTagField;
        auto& cancel = categories ? details().cancelCategoryButton : details().cancelTagButton;
        // A reference, not a copy, so each check below reads the flag as the last callback left
        // it.
        auto& open = categories ? details().categoryEntryOpen : details().tagEntryOpen;

        details().tagBagAddClicked (bag);
        harness->type (field, "half typed");
        details().textEditorEscapeKeyPressed (field);
        EXPECT_FALSE (open);
        // The text goes with the row, so half-typed input does not return when the row is next
        // opened.
        EXPECT_EQ (field.getText(), "");
        EXPECT_TRUE (bag.isVisible());
        EXPECT_FALSE (field.isVisible());

        details().tagBagAddClicked (bag);
        harness->type (field, "again");
        details().buttonClicked (&cancel);
        EXPECT_FALSE (open);
        EXPECT_EQ (field.getText(), "");
        EXPECT_TRUE (bag.isVisible());

        // The add chip flips the row.
        details().tagBagAddClicked (bag);
        details().tagBagAddClicked (bag);
        EXPECT_FALSE (open);
    }

    // A shown page closes open rows.
    details().tagBagAddClicked (details().categoryBag);
    // The two rows open independently; both are open when the page is shown again.
    details().tagBagAddClicked (details().tagBag);
    page().pageShown (nullptr);
    EXPECT_FALSE (details().categoryEntryOpen);
    EXPECT_FALSE (details().tagEntryOpen);
}

TEST_F (SaveDetailsTest, LayoutOfTheDetails)
{
    // The viewport keeps margins of 10 at the sides and 16 above and below: 767 - 20 = 747 and 518
    // - 32 = 486.
    auto& d = details();
    // 767 x 518 at scale 1: inner width 747, viewport height 486.
    EXPECT_EQ (d.viewport.getBounds(), Rect (10, 16, 747, 486));
    EXPECT_EQ (d.categoryTitle.getBounds(), Rect (0, 0, 747, 20));
    // The icon ends 8 to the left of the title's text, which is centred in the full width, so its
    // place depends on the measured text.
    EXPECT_EQ (d.categoryIcon.getRight(), (747 - d.categoryTitle.getTextWidth()) / 2 - 8);

    // The bag's height is read back instead of written as a number; everything below is stacked
    // from it.
    const int b1 = d.categoryBag.getHeight();
    EXPECT_EQ (d.categoryBag.getBounds(), Rect (0, 36, 747, b1));
    EXPECT_GT (b1, 0);

    // Sections are 32 apart, and a section's content starts 36 below its top: a title 20 high and
    // a gap of 16.
    const int y1 = 36 + b1 + 32;
    EXPECT_EQ (d.authorTitle.getY(), y1);
    // Centred with whole numbers: (747 - 300) / 2 = 223. The second field follows 44 lower, a
    // field height of 28 and a gap of 16.
    EXPECT_EQ (d.authorField.getBounds(), Rect (223, y1 + 36, 300, 28));
    EXPECT_EQ (d.websiteField.getBounds(), Rect (223, y1 + 36 + 44, 300, 28));

    const int y2 = y1 + 36 + 44 + 28 + 32;
    EXPECT_EQ (d.tagsTitle.getY(), y2);
    // Ends 8 before the right edge: 649 + 90 = 739 of 747.
    EXPECT_EQ (d.clearTagsButton.getBounds(), Rect (649, y2, 90, 20));
    EXPECT_EQ (d.tagBag.getBounds().getPosition(), juce::Point<int> (6, y2 + 36));
    // The bag is inset by 6 on both sides: 747 - 12 = 735.
    EXPECT_EQ (d.tagBag.getWidth(), 735);

    // The entry row: field 300 wide in the middle, ADD and CANCEL beside it.
    EXPECT_EQ (d.newTagField.getBounds(), Rect (223, y2 + 36, 300, 28));
    // Gaps of 8 separate the row's parts: 223 + 300 + 8 = 531, then 531 + 40 + 8 = 579. The
    // buttons are 20 high beside a field of 28, so they start 4 lower to be centred on it. The row
    // has these bounds even while closed.
    EXPECT_EQ (d.addTagButton.getBounds(), Rect (531, y2 + 40, 40, 20));
    EXPECT_EQ (d.cancelTagButton.getBounds(), Rect (579, y2 + 40, 60, 20));

    const int y3 = y2 + 36 + d.tagBag.getHeight() + 32;
    EXPECT_EQ (d.descriptionTitle.getY(), y3);
    EXPECT_EQ (d.descriptionField.getPosition(), juce::Point<int> (6, y3 + 36));
    // The description may be taller than 80 when there is room to spare; the next test shows it
    // held at 80 when there is none.
    EXPECT_GE (d.descriptionField.getHeight(), 80);
    EXPECT_EQ (d.content.getHeight(), d.descriptionField.getBottom());
}

TEST_F (SaveDetailsTest, ManyTagsGrowTheContentAndScrollIt)
{
    for (int i = 0; i < 120; ++i)
        details().customTags.add ("Custom Tag " + juce::String (i));

    // Adding to customTags directly changes no chip; the rebuild makes the chips and lays the
    // section out again.
    details().rebuildTagBag();

    auto& d = details();
    EXPECT_GT (d.tagBag.getHeight(), 200);
    EXPECT_GT (d.content.getHeight(), d.viewport.getHeight());
    EXPECT_TRUE (d.viewport.canScrollVertically());
    EXPECT_FALSE (d.viewport.canScrollHorizontally());
    EXPECT_EQ (d.descriptionField.getHeight(), 80);
    EXPECT_EQ (d.content.getHeight(), d.descriptionField.getBottom());
}

//==============================================================================
TEST_F (SaveDetailsTest, ThePreviewShowsEmptyRowsInItalicsAtHalfAlpha)
{
    // All four rows have to be empty: name, category and author are cleared here, and no tag has
    // been chosen since SetUp.
    auto& p = preview();
    harness->setName ("");
    details().chosenCategory = {};
    harness->type (details().authorField, "");
    page().updatePreview();

    for (auto* label : { &p.nameLabel, &p.categoryLabel, &p.authorLabel, &p.tagsLabel })
    {
        EXPECT_EQ (label->getText(), "empty");
        EXPECT_TRUE (italic (*label));
        EXPECT_NEAR (label->getAlpha(), half, 0.01f);
    }

    harness->setName ("P");
    harness->type (details().authorField, "A");
    details().tagBagTagClicked (details().categoryBag, "Bass");

    // The tags row is left out, as this test never chooses a tag.
    for (auto* label : { &p.nameLabel, &p.categoryLabel, &p.authorLabel })
    {
        EXPECT_FALSE (italic (*label)) << label->getText();
        EXPECT_FLOAT_EQ (label->getAlpha(), 1.0f);
    }

    EXPECT_EQ (p.nameLabel.getText(), "P");
    EXPECT_EQ (p.authorLabel.getText(), "A");
    EXPECT_EQ (p.categoryLabel.getText(), "Bass");
}

TEST_F (SaveDetailsTest, AWebsiteAddsTheLinkRowBelowTheAuthor)
{
    auto& p = preview();
    EXPECT_FALSE (p.websiteLink.isVisible());
    // Position without a link row, kept as the base for both comparisons below.
    const int tagsYWithout = p.tagsLabel.getY();

    harness->type (details().websiteField, "https://example.com/me");
    EXPECT_TRUE (p.websiteLink.isVisible());
    EXPECT_EQ (p.websiteLink.url.toString (false), "https://example.com/me");
    EXPECT_EQ (p.websiteLink.getY(), p.authorLabel.getBottom() + 8);
    // The link row pushes the tags down by its own height of 24 and one gap of 8, 32 in all.
    EXPECT_EQ (p.tagsLabel.getY(), tagsYWithout + 8 + 24);

    harness->type (details().websiteField, "");
    EXPECT_FALSE (p.websiteLink.isVisible());
    // Emptying the field closes the gap again, so a hidden link takes up no room.
    EXPECT_EQ (p.tagsLabel.getY(), tagsYWithout);
}

TEST_F (SaveDetailsTest, TheTagsRowFitsWhatItCanAndCountsTheRest)
{
    auto& p = preview();
    details().chosenTags = { "Drums", "Dark", "Wide" };
    page().updatePreview();
    EXPECT_EQ (p.tagsLabel.getText(), "Drums, Dark, Wide");
    // The tooltip holds the full list whether or not the label had to shorten it.
    EXPECT_EQ (p.tagsLabel.getTooltip(), "Drums, Dark, Wide");

    juce::StringArray many;

    for (int i = 0; i < 40; ++i)
        many.add ("Long Tag Name " + juce::String (i));

    details().chosenTags = many;
    page().updatePreview();

    // A shortened text has the form "A, B + 38 more". The part before " + " is split at commas to
    // give 2 names, and getIntValue reads the 38 after it, which together make 40. This works
    // because the test's tag names contain neither a comma nor " + ".
    const auto text = p.tagsLabel.getText();
    EXPECT_TRUE (text.startsWith ("Long Tag Name 0")) << text;
    EXPECT_TRUE (text.endsWith (" more")) << text;
    EXPECT_TRUE (text.contains (" + ")) << text;
    EXPECT_EQ (p.tagsLabel.getTooltip(), many.joinIntoString (", "));

    // The count names exactly the tags left out.
    const int shown = juce::StringArray::fromTokens (text.upToFirstOccurrenceOf (" + ", false, false), ",", {}).size();
    const int rest = text.fromFirstOccurrenceOf (" + ", false, false).getIntValue();
    EXPECT_EQ (shown + rest, 40);
    EXPECT_FALSE (italic (p.tagsLabel));
}

TEST_F (SaveDetailsTest, TheCopyOfTheMainPageIsScaledIntoTheLeftHalf)
{
    struct Case
    {
        int width, height;
    };

    // 767 x 920 (the editor's page), a wide page and a tall one.
    for (const auto c : { Case { 767, 920 }, Case { 2400, 920 }, Case { 767, 3000 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        auto copy = std::make_unique<juce::Component>();
        // The harness takes ownership of the copy, so a plain pointer is kept for the checks. It
        // is used only while sized is alive, within this pass of the loop.
        auto* shown = copy.get();
        SaveHarness sized (store, 0, c.width, c.height, std::move (copy));
        auto& section = sized.preview();

        // A third of the page height, cut down to a whole number: 920 gives 306, 3000 gives 1000.
        const int H = (int) ((float) c.height * 0.33333334f);
        EXPECT_EQ (section.getHeight(), H);

        // The band loses 24 above and below, and the width loses 64 before it is halved: 767 gives
        // (767 - 64) / 2 = 351.
        const int h = H - 48;
        const int hw = (c.width - 64) / 2;
        // The smaller ratio keeps the whole copy inside both limits. At 767 x 920 the height gives
        // 258 / 920, about 0.280, and the width 351 / 767, about 0.458, so the height decides.
        const double k = std::min ((double) h / c.height, (double) hw / c.width);
        EXPECT_NEAR (shown->getTransform().mat00, k, 1.0e-6);
        // The copy keeps the full page size and is shrunk by its transform alone, so its own
        // layout stays that of the real page.
        EXPECT_EQ (shown->getWidth(), c.width);
        EXPECT_EQ (shown->getHeight(), c.height);
        // Both start as true so that the check fails unless the call sets them to false.
        bool self = true, children = true;
        shown->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);

        // Drawn centred in its half: equal room on either side.
        const auto drawn = shown->getBoundsInParent().toDouble();
        // The left half starts at x 32 and y 24. The four values are the room left on each side of
        // the drawn copy; its bounds are whole pixels, hence the tolerance of 2.
        const double left = drawn.getX() - 32.0;
        const double right = (32.0 + hw) - drawn.getRight();
        const double top = drawn.getY() - 24.0;
        const double bottom = (24.0 + h) - drawn.getBottom();
        EXPECT_NEAR (left, right, 2.0);
        EXPECT_NEAR (top, bottom, 2.0);
        EXPECT_TRUE (std::abs (left) < 2.0 || std::abs (top) < 2.0) << "fills one direction";

        if (c.width == 767 && c.height == 920)
        {
            // Fixed numbers for one size, so the formulas above are not checked only against
            // themselves: 306 - 48 = 258.
            EXPECT_EQ (H, 306);
            EXPECT_NEAR (k, 258.0 / 920.0, 1.0e-9);
        }
    }
}

TEST_F (SaveDetailsTest, ALongDescriptionScrollsTheSummaryNotItself)
{
    auto& p = preview();
    harness->type (details().descriptionField, juce::String::repeatedString ("A long description of the sound. ", 40));

    EXPECT_EQ (p.descriptionDisplay.getText(), details().descriptionField.getText());
    // The display is made as tall as its text plus 4, so it needs no scrollbar of its own and the
    // viewport around it scrolls instead.
    EXPECT_EQ (p.descriptionDisplay.getHeight(), p.descriptionDisplay.getTextHeight() + 4);
    EXPECT_GT (p.content.getHeight(), p.viewport.getHeight());
    EXPECT_TRUE (p.viewport.canScrollVertically());
    EXPECT_FALSE (p.descriptionDisplay.areScrollbarsShown());

    // A short summary sits in the middle of the band.
    harness->type (details().descriptionField, "");
    // With little content the viewport shrinks below the band's height, and the leftover is split
    // evenly above and below it.
    const int h = p.getHeight() - 48;
    EXPECT_EQ (p.viewport.getY(), 24 + (h - p.viewport.getHeight()) / 2);
    EXPECT_LT (p.viewport.getHeight(), h);
}
