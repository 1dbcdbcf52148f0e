/*
 * Works a PresetSearchBar as a user and its owner would and compares what a recording listener
 * hears, where the parts end up and what is painted. Typed text travels through the message loop
 * and then a delay before it is reported, so those tests pump the loop and measure times. Chips
 * and dimming depend on plain members of the bar, which take effect only when updateFilters or
 * updateDimming is called after setting them. The layout and painting tests therefore set the
 * values first, then update, then look.
 */
#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/presets/PresetBrowserIcons.h"
#include "ui/presets/PresetSearchBar.h"

#include <gtest/gtest.h>

#include <memory>

// The search field of the preset library: the delayed text report, the
// clear buttons, the chips built from the owner's values, the layout of
// the three boxes and their dimming.

namespace
{
using controltest::mouseEvent;
using controltest::pumpUntil;

// Keeps all reports in one list, so their order across kinds can be checked. The text is read from
// the editor when the report arrives, which shows what an owner would see at that moment.
// textTimes grows with text reports only, so its indices match events only while nothing else was
// recorded.
struct Recorder : public PresetSearchBar::Listener
{
    void searchBarBanksClicked (PresetSearchBar&) override { events.add ("banks"); }
    void searchBarTextChanged (PresetSearchBar& bar) override
    {
        events.add ("text " + bar.textEditor.getText());
        textTimes.push_back (juce::Time::getMillisecondCounterHiRes());
    }
    void searchBarFiltersClicked (PresetSearchBar&) override { events.add ("filters"); }
    void searchBarClearClicked (PresetSearchBar&) override { events.add ("clear"); }

    int count (const juce::String& prefix) const
    {
        int n = 0;

        for (const auto& event : events)
            n += event.startsWith (prefix) ? 1 : 0;

        return n;
    }

    juce::StringArray events;
    std::vector<double> textTimes;
};

class SearchBarTest : public ::testing::Test
{
protected:
    void SetUp() override { makeBar (1.0f); }

    void TearDown() override
    {
        // A test may have destroyed the bar itself. Otherwise it has to let go of the look and
        // feel before that is destroyed.
        if (bar != nullptr)
            bar->setLookAndFeel (nullptr);
    }

    void makeBar (float scale, int width = 500)
    {
        // The assignment to lookAndFeel below destroys the old object while the old bar still
        // exists, so the bar must stop using it first.
        if (bar != nullptr)
            bar->setLookAndFeel (nullptr);

        uiScale = uitest::makeUiScale (scale);
        lookAndFeel = std::make_unique<CorvellLookAndFeel> (uiScale.get());
        bar = std::make_unique<PresetSearchBar> (uiScale.get());
        bar->setLookAndFeel (lookAndFeel.get());
        // The same recorder is used for every bar, so its events carry over when a test builds a
        // second one.
        bar->addListener (&recorder);
        bar->setSize ((int) (width * scale), (int) (28 * scale));
    }

    // A key typed into the field, its change message delivered.
    void type (const juce::String& text)
    {
        // The editor tells its listeners of inserted text through a posted message. Until the loop
        // has run, the bar does not know of the change and no delay has started.
        bar->textEditor.insertTextAtCaret (text);
        ASSERT_TRUE (pumpUntil ([this] { return bar->hasPendingTextChange(); }));
    }

    void setValues (const juce::String& bank, const juce::String& category, const juce::String& author,
                    const juce::StringArray& tags)
    {
        bar->bankName = bank;
        bar->category = category;
        bar->author = author;
        bar->tags = tags;
        // The four values are only stored by the assignments. This call turns them into chips.
        bar->updateFilters();
    }

    uitest::FixedDisplayScale displayScale;
    // Members are destroyed from the last to the first: the bar, then the recorder it reports to,
    // then the look and feel, then the scale they were built with.
    std::unique_ptr<CorvellParameterFloat> uiScale;
    std::unique_ptr<CorvellLookAndFeel> lookAndFeel;
    Recorder recorder;
    std::unique_ptr<PresetSearchBar> bar;
};
} // namespace

TEST_F (SearchBarTest, AQuickBurstOfTypingIsReportedOnce250MsAfterItsLastKeystroke)
{
    // Each key arrives well within the delay of the one before, so each has to start the delay
    // again.
    for (const char* key : { "w", "a", "r", "m" })
        type (key);

    // Taken before the fifth key, whose change message starts the delay:
    // the loop may run late, never early.
    const double lastKeystroke = juce::Time::getMillisecondCounterHiRes();
    type ("!");

    ASSERT_TRUE (pumpUntil ([this] { return recorder.count ("text") >= 1; }, 3000));
    // The timer counts in whole milliseconds.
    EXPECT_GE (recorder.textTimes[0] - lastKeystroke, 248.0) << "reported before the delay ended";
    EXPECT_EQ (recorder.events[0], "text warm!");

    // Nothing else follows.
    controltest::pumpUntil ([] { return false; }, 400);
    // The 400 ms wait just before is longer than the delay, so a report left over from an earlier
    // key would have arrived by now.
    EXPECT_EQ (recorder.count ("text"), 1);
}

TEST_F (SearchBarTest, ABarDestroyedWithinTheDelayReportsNothing)
{
    type ("x");
    bar->setLookAndFeel (nullptr);
    // The delay is still running here. It has to end with the bar, or it would fire into a
    // destroyed object during the wait below.
    bar.reset();

    controltest::pumpUntil ([] { return false; }, 400);
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (",");
}

TEST_F (SearchBarTest, TheClearButtonReportsAtOnceAndAgainAfterTheDelay)
{
    type ("abc");
    // The report for the typed text has to be out of the way, so that what is counted next comes
    // from the click alone.
    ASSERT_TRUE (pumpUntil ([this] { return recorder.count ("text") == 1; }, 3000));
    recorder.events.clear();
    recorder.textTimes.clear();
    // Shown first, so that finding it hidden afterwards is an effect of the click.
    bar->clearTextButton.setVisible (true);

    const double clicked = juce::Time::getMillisecondCounterHiRes();
    bar->clearTextButton.triggerClick();
    pumpUntil ([this] { return recorder.count ("text") >= 1; }, 1000);

    ASSERT_EQ (recorder.count ("text"), 1);
    // Nothing follows the prefix, so the field was emptied before the listener was called.
    EXPECT_EQ (recorder.events[0], "text ");
    EXPECT_FALSE (bar->clearTextButton.isVisible());

    // The second report comes from the delay that the emptied field started
    // after the first: so the first did not wait for it.
    ASSERT_TRUE (pumpUntil ([this] { return recorder.count ("text") == 2; }, 3000));
    // If the first report had waited for the delay as well, the two would have come close together
    // instead of a full delay apart.
    EXPECT_GE (recorder.textTimes[1] - recorder.textTimes[0], 248.0) << "the clear button waited";
    EXPECT_GE (recorder.textTimes[1] - clicked, 248.0);
}

TEST_F (SearchBarTest, ChipsAreBuiltFromTheOwnersValues)
{
    struct Case
    {
        const char* bank;
        const char* category;
        const char* author;
        juce::StringArray tags;
        const char* bankChip;            // null: no bank chip
        juce::StringArray filterChips;   // in the order they are kept
    };

    // Long names are cut to ten characters: "Synth Leads Vol 2" becomes "Synth Lead", and "Ana
    // Maria Lopez" becomes "Ana Maria " with its trailing blank. One tag is shown by name, several
    // as their number. The chips are kept as tags, author, category.
    const Case cases[] = {
        { "", "", "", {}, nullptr, {} },
        { "Synth Leads Vol 2", "", "", {}, "Synth Lead", {} },
        { "", "", "", { "Warm" }, nullptr, { "Warm" } },
        { "", "", "", { "Warm", "Dark", "Punchy" }, nullptr, { "3" } },
        { "User", "Drums", "Ana Maria Lopez", { "Warm", "Dark" }, "User", { "2", "Ana Maria ", "Drums" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bank) + "|" + c.category + "|" + c.author + "|" + c.tags.joinIntoString (","));
        // The same bar goes through all rows, so chips from the row before have to disappear as
        // well.
        setValues (c.bank, c.category, c.author, c.tags);

        if (c.bankChip == nullptr)
        {
            EXPECT_EQ (bar->bankFilter, nullptr);
        }
        else
        {
            ASSERT_NE (bar->bankFilter, nullptr);
            EXPECT_EQ (bar->bankFilter->label.getText(), c.bankChip);
            EXPECT_TRUE (bar->bankFilter->isBanks);
        }

        juce::StringArray shown;

        for (auto& filter : bar->filters)
            shown.add (filter->label.getText());

        EXPECT_EQ (shown, c.filterChips);
    }
}

TEST_F (SearchBarTest, TheBoxesAreLaidOutFromBothEndsWithTheFilterChipsRightToLeft)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        makeBar (scale);
        // Every value is set, so that the bank chip and all three filter chips take part in the
        // layout.
        setValues ("Factory", "Drums", "Ana", { "Warm" });

        const int margin = (int) (6 * scale);
        const int W = bar->getWidth();
        const int H = bar->getHeight();

        // Bank chip from the left, sized to its text.
        auto& bank = *bar->bankFilter;
        EXPECT_EQ (bank.getX(), margin);
        // The 18 are the icon's 16 and the gap of 2 before the label, both checked at the end of
        // the loop. At scale 2 that is the text width plus 36.
        EXPECT_EQ (bank.getWidth(), (int) ((float) bank.label.getTextWidth() + 18.0f * scale));
        EXPECT_EQ (bar->searchIcon.getX(), bank.getRight() + (int) (16 * scale));
        EXPECT_EQ (bar->searchIcon.getWidth(), H);

        // From the right: clear-all, then tags, author, category, each
        // 6 px to the left of the one before.
        EXPECT_EQ (bar->clearFiltersButton.getRight(), W - margin);
        EXPECT_EQ (bar->clearFiltersButton.getWidth(), (int) (12 * scale));

        // Walks leftwards: each chip has to end one margin before the left edge of the part placed
        // before it, and its own left edge then serves the next.
        int right = bar->clearFiltersButton.getX();

        for (auto& filter : bar->filters)
        {
            EXPECT_EQ (filter->getRight(), right - margin);
            right = filter->getX();
        }

        EXPECT_EQ (bar->clearTextButton.getRight(), right - (int) (16 * scale));
        EXPECT_EQ (bar->textEditor.getX(), bar->searchIcon.getRight());
        // The editor gets whatever the other parts leave over, so it has to be placed after them.
        EXPECT_EQ (bar->textEditor.getRight(), bar->clearTextButton.getX() - margin);

        // Inside a chip: the icon, a gap, the label.
        EXPECT_EQ (bank.icon.getWidth(), (int) (16 * scale));
        EXPECT_EQ (bank.label.getX(), (int) (16 * scale) + (int) (2 * scale));
    }
}

TEST_F (SearchBarTest, PartsAreDimmedByWhichPanelIsOpen)
{
    struct Case
    {
        bool banksOpen, filtersOpen;
        const char* text;
        float bank, filter, clearAll, editor, clearText;
    };

    // An open panel leaves its own box at full strength and halves the others. The editor is the
    // exception: with text in it, it stays at full strength, while its clear button is halved all
    // the same.
    const Case cases[] = {
        { false, false, "", 1.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { true, false, "", 1.0f, 0.5f, 0.5f, 0.5f, 0.5f },
        { false, true, "", 0.5f, 1.0f, 1.0f, 0.5f, 0.5f },
        { true, false, "warm", 1.0f, 0.5f, 0.5f, 1.0f, 0.5f },
        { false, true, "warm", 0.5f, 1.0f, 1.0f, 1.0f, 0.5f },
    };

    setValues ("Factory", "Drums", "", {});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.banksOpen) + juce::String ((int) c.filtersOpen) + c.text);
        // The false keeps the change silent, so no delayed report is started by these rows.
        bar->textEditor.setText (c.text, false);
        bar->banksOpen = c.banksOpen;
        bar->filtersOpen = c.filtersOpen;
        bar->updateDimming();

        // A component stores its alpha in steps of 1/255, so 0.5 does not come back exactly.
        EXPECT_NEAR (bar->bankFilter->getAlpha(), c.bank, 0.01f);
        EXPECT_NEAR (bar->filters[0]->getAlpha(), c.filter, 0.01f);
        EXPECT_NEAR (bar->clearFiltersButton.getAlpha(), c.clearAll, 0.01f);
        EXPECT_NEAR (bar->textEditor.getAlpha(), c.editor, 0.01f);
        EXPECT_NEAR (bar->clearTextButton.getAlpha(), c.clearText, 0.01f);
    }
}

TEST_F (SearchBarTest, TheBoxOutlinesFollowTheOpenPanel)
{
    setValues ("Factory", "Drums", "", {});
    const auto accent = bar->findColour (CorvellLookAndFeel::accentColourId);
    const auto background = bar->findColour (CorvellLookAndFeel::backgroundColourId);
    const int y = bar->getHeight() / 2;

    // The outline columns of the three boxes: the bank box's left edge, the
    // search box's left edge and the filter box's right edge.
    const int k = 5;
    const int L = (int) ((float) bar->searchIcon.getX() - 8.0f);
    const int columns[] = { 0, L + k, bar->getWidth() - 1 };

    const auto outlineAlphas = [&]
    {
        bar->updateDimming();
        const auto image = uitest::paintComponent (*bar);
        std::vector<float> alphas;

        for (int x : columns)
        {
            // The pixel is the outline over the box's faint fill over the
            // background; how far it went from the fill towards the accent
            // tells the outline's alpha.
            const auto pixel = image.getPixelAt (x, y);
            const auto fill = background.overlaidWith (accent.withAlpha ((juce::uint8) 0x0d));
            // Solves pixel = fill + alpha * (accent - fill) for alpha in the red channel. With a
            // fill of 20 and an accent of 220, a pixel of 120 gives 100 / 200 = 0.5.
            alphas.push_back ((float) (pixel.getRed() - fill.getRed()) / (float) (accent.getRed() - fill.getRed()));
        }

        return alphas;
    };

    bar->banksOpen = false;
    bar->filtersOpen = false;
    auto alphas = outlineAlphas();
    EXPECT_NEAR (alphas[0], 1.0f, 0.02f);
    EXPECT_NEAR (alphas[1], 1.0f, 0.02f);
    EXPECT_NEAR (alphas[2], 1.0f, 0.02f);

    bar->banksOpen = true;
    alphas = outlineAlphas();
    EXPECT_NEAR (alphas[0], 1.0f, 0.02f) << "the bank box stays";
    EXPECT_NEAR (alphas[1], 0.5f, 0.02f);
    EXPECT_NEAR (alphas[2], 0.5f, 0.02f);

    // Closed again before the other panel is opened, so that each check has just one open.
    bar->banksOpen = false;
    bar->filtersOpen = true;
    alphas = outlineAlphas();
    EXPECT_NEAR (alphas[0], 0.5f, 0.02f);
    EXPECT_NEAR (alphas[1], 0.5f, 0.02f);
    EXPECT_NEAR (alphas[2], 1.0f, 0.02f) << "the filter box stays";
}

TEST_F (SearchBarTest, WithoutBankAndFiltersOnlyTheSearchBoxIsDrawnOverTheWholeWidth)
{
    const auto image = uitest::paintComponent (*bar);
    const auto accent = bar->findColour (CorvellLookAndFeel::accentColourId);
    const int y = bar->getHeight() / 2;

    // Along the middle line only the search box's two edges are outline:
    // no connector, no other box.
    std::vector<int> outline;

    // Scans the whole row instead of chosen columns, so an outline in an unexpected place is found
    // too. The tolerance of 8 takes in the full outline but not the faint fill.
    for (int x = 0; x < image.getWidth(); ++x)
        if (uitest::nearColour (image.getPixelAt (x, y), accent, 8))
            outline.push_back (x);

    EXPECT_EQ (outline, (std::vector<int> { 0, image.getWidth() - 1 }));
}

TEST_F (SearchBarTest, ChipClicksReportTheirKindButNotAfterADrag)
{
    setValues ("Factory", "Drums", "", {});
    auto& bank = *bar->bankFilter;
    auto& filter = *bar->filters[0];
    const juce::Point<float> middle (5.0f, 5.0f);

    bank.mouseUp (mouseEvent (bank, middle));
    filter.mouseUp (mouseEvent (filter, middle));
    // The last two releases are marked as drags that began 35 pixels to the right. They must add
    // nothing, although they end at the same point as the clicks before.
    bank.mouseUp (mouseEvent (bank, middle, {}, true, juce::Point<float> (40.0f, 5.0f)));
    filter.mouseUp (mouseEvent (filter, middle, {}, true, juce::Point<float> (40.0f, 5.0f)));

    EXPECT_EQ (recorder.events, (juce::StringArray { "banks", "filters" }));

    bar->clearFiltersButton.triggerClick();
    // The click on this button is posted, unlike the direct mouseUp calls above, so the loop has
    // to run before the third event can arrive.
    pumpUntil ([this] { return recorder.events.size() == 3; }, 1000);
    EXPECT_EQ (recorder.events[2], "clear");
}

TEST (BrowserIcons, TheTagIconsHoleStaysOpenWhenFilled)
{
    // Filled at 100 pixels per unit, the box -1..1 at 0..200.
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        // The Graphics object lives in its own block, so that drawing is finished before pixels
        // are read.
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        // The shift comes first, then the scaling: (0.4, -0.4) moves to (1.4, 0.6) and lands on
        // pixel (140, 60). The lookup below repeats the same steps.
        g.fillPath (createTagIcon(), juce::AffineTransform::translation (1.0f, 1.0f).scaled (100.0f));
    }

    const auto alphaAt = [&image] (float x, float y)
    {
        return image.getPixelAt ((int) ((x + 1.0f) * 100.0f), (int) ((y + 1.0f) * 100.0f)).getAlpha();
    };

    // An outline inside another one stays open only if it runs the other way round or the path is
    // filled by the even-odd rule. Otherwise the hole would be painted over and read 255.
    EXPECT_EQ (alphaAt (0.4f, -0.4f), 0) << "the hole";
    EXPECT_EQ (alphaAt (0.3f, 0.1f), 255) << "the tag's body";
    EXPECT_EQ (alphaAt (0.1f, -0.4f), 255) << "beside the hole";
    EXPECT_EQ (alphaAt (-0.9f, 0.9f), 0) << "outside, at the cut corner";
}
