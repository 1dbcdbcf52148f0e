/*
 * Drives a TagBag without a window and checks its layout, order, listener calls and painting.
 * makeBag() builds a bag with its own scale and look and registers the shared recorder; the tests
 * then add tags, find chips with chip() or group them with rows(), and compare their bounds. The
 * click tests call a chip's mouse handlers directly and read what a listener heard, while the
 * colour test reads single pixels of a painted chip. Each makeBag() call destroys the bag before
 * it, so references to an earlier bag or its chips end there.
 */
#include "tests/ui/controls/ControlTestSupport.h"
#include "tests/ui/controls/UiTestSupport.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/presets/TagBag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

// The flowing chips of the library's filters and the save page: the flow
// layout with its stretched rows and centred last row, the sort order,
// duplicate names, the clicks and the drawing of a chip's states.

namespace
{
using controltest::mouseEvent;
using Tag = TagBag::Tag;

// Turns each callback into a line of text, so one comparison checks the kind of event, the name
// passed and that nothing else was heard.
struct Recorder : public TagBag::Listener
{
    void tagBagTagClicked (TagBag&, const juce::String& name) override { events.add ("clicked " + name); }
    void tagBagTagRemoved (TagBag&, const juce::String& name) override { events.add ("removed " + name); }
    void tagBagAddClicked (TagBag&) override { events.add ("add"); }

    juce::StringArray events;
};

class TagBagTest : public ::testing::Test
{
protected:
    // The bag starts with no height; tests read the height the chips need from getContentHeight().
    // The reference returned is good until the next call.
    TagBag& makeBag (float scale, int width, bool withAddButton = false)
    {
        // The old bag still points at the old look, which is destroyed a few lines down, before
        // the bag itself is replaced. JUCE expects no component to be using a look when it is
        // deleted.
        if (bag != nullptr)
            bag->setLookAndFeel (nullptr);

        uiScale = uitest::makeUiScale (scale);
        lookAndFeel = std::make_unique<CorvellLookAndFeel> (uiScale.get());
        bag = std::make_unique<TagBag> (uiScale.get(), withAddButton);
        bag->setLookAndFeel (lookAndFeel.get());
        bag->addListener (&recorder);
        bag->setSize (width, 0);
        return *bag;
    }

    void TearDown() override
    {
        if (bag != nullptr)
            bag->setLookAndFeel (nullptr);
    }

    // A count of -1 means the chip shows no number, and its width then comes from the name alone.
    static Tag enabled (const juce::String& name, int sortKey = 0, int count = -1)
    {
        return { name, TagBag::enabledFlag, sortKey, count };
    }

    // Throws instead of returning null, so a missing chip ends the test with its name in the
    // message. The reference dies with the chip, for instance when the tags are replaced.
    TagBag::TagComponent& chip (const juce::String& name)
    {
        for (auto& c : bag->tagComponents)
            if (c->name == name)
                return *c;

        throw std::runtime_error ("no chip " + name.toStdString());
    }

    // The chips grouped into rows by their top edge, each row left to right.
    std::vector<std::vector<TagBag::TagComponent*>> rows()
    {
        // The map is keyed by the top edge, so walking it gives the rows from top to bottom
        // whatever order the chips were added in.
        std::map<int, std::vector<TagBag::TagComponent*>> byTop;

        for (auto& c : bag->tagComponents)
            byTop[c->getY()].push_back (c.get());

        // The add chip flows along with the others, so it has to be counted in its row.
        if (bag->addButton != nullptr)
            byTop[bag->addButton->getY()].push_back (bag->addButton.get());

        std::vector<std::vector<TagBag::TagComponent*>> result;

        for (auto& [top, chips] : byTop)
        {
            std::sort (chips.begin(), chips.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
            result.push_back (chips);
        }

        return result;
    }

    uitest::FixedDisplayScale displayScale;
    std::unique_ptr<CorvellParameterFloat> uiScale;
    std::unique_ptr<CorvellLookAndFeel> lookAndFeel;
    Recorder recorder;
    // Declared last and so destroyed first, while the recorder, look and scale it was given still
    // exist.
    std::unique_ptr<TagBag> bag;
};
} // namespace

TEST_F (TagBagTest, EmptyBagsAndLoneChips)
{
    // Nothing at all: no height.
    EXPECT_EQ (makeBag (1.0f, 300).getContentHeight(), 0);

    // The add chip alone sits in the middle of its row.
    auto& withAdd = makeBag (1.0f, 300, true);
    // The comparison below sets the space left of the chip against the space right of it; they may
    // differ by one pixel when the spare width is odd.
    auto& plus = *withAdd.addButton;
    EXPECT_EQ (plus.getDisplayText(), "+");
    EXPECT_NEAR (plus.getX(), 300 - plus.getRight(), 1);
    EXPECT_EQ (withAdd.getContentHeight(), 23);

    // One narrow chip: alone, centred, at its own width.
    for (float scale : { 1.0f, 2.0f })
    {
        // getPreferredSize() is in unscaled units while bounds are in scaled pixels, hence the
        // factor in the width check. The content height is one chip plus one gap: 18 + 5 = 23 at
        // scale 1, 36 + 10 = 46 at scale 2.
        auto& b = makeBag (scale, (int) (300 * scale));
        b.addTag (enabled ("Warm"), false);
        auto& warm = chip ("Warm");
        EXPECT_NEAR (warm.getWidth(), (float) warm.getPreferredSize().x * scale, 1.0f);
        EXPECT_NEAR (warm.getX(), b.getWidth() - warm.getRight(), 1);
        EXPECT_EQ (warm.getHeight(), (int) (18 * scale));
        EXPECT_EQ (b.getContentHeight(), (int) (18 * scale + 5 * scale));
    }
}

TEST_F (TagBagTest, FullRowsSpanTheWidthExactlyAndTheLastRowIsCentred)
{
    const char* names[] = { "Warm", "Punchy", "Dark", "Bright", "Glue", "Smash", "Airy", "Vintage", "Tape",
                            "Wide", "Soft", "Crunch", "Loud", "Bus", "Drums", "Vocal" };

    struct Case
    {
        float scale;
        int width;
    };

    // The odd widths and fractional scales leave remainders to round, where a stretched row could
    // end a pixel short of the right edge or past it.
    for (const auto& c : { Case { 1.0f, 300 }, Case { 1.0f, 301 }, Case { 1.5f, 457 }, Case { 2.0f, 600 }, Case { 1.25f, 333 } })
    {
        SCOPED_TRACE (juce::String (c.scale) + " x " + juce::String (c.width));
        auto& b = makeBag (c.scale, c.width);

        for (const auto* name : names)
            b.addTag (enabled (name), false);

        const auto laidOut = rows();
        // With three rows or more, at least two are stretched ones besides the centred last row.
        ASSERT_GE (laidOut.size(), 3u);

        const float gap = 5.0f * c.scale;
        int y = 0;

        for (size_t r = 0; r < laidOut.size(); ++r)
        {
            const auto& row = laidOut[r];
            EXPECT_EQ (row.front()->getY(), y);

            if (r + 1 < laidOut.size())
            {
                // Stretched: from the left edge to the right edge, gaps kept.
                EXPECT_EQ (row.front()->getX(), 0);
                // Checked exactly, unlike the gaps: each gap may be off by a pixel from rounding,
                // but such errors must not add up along the row.
                EXPECT_EQ (row.back()->getRight(), c.width);

                for (size_t i = 1; i < row.size(); ++i)
                    EXPECT_NEAR (row[i]->getX() - row[i - 1]->getRight(), gap, 1.0f);
            }
            else
            {
                // The last row: natural widths, centred.
                for (auto* chipInRow : row)
                    EXPECT_NEAR (chipInRow->getWidth(), (float) chipInRow->getPreferredSize().x * c.scale, 1.0f);

                EXPECT_NEAR (row.front()->getX(), c.width - row.back()->getRight(), 1);
            }

            // The fraction is dropped at every row and not carried on. At scale 1.5 a row takes 27
            // + 7.5 = 34.5, so the tops are 0, 34, 68 and 102, not 103 for the fourth. After the
            // last row y includes its gap too, which is the content height expected below.
            y = (int) ((float) y + gap + 18.0f * c.scale);
        }

        EXPECT_EQ (b.getContentHeight(), y);
    }
}

TEST_F (TagBagTest, NoChipIsWiderThanHalfTheBagUnlessItFillsAnEmptyishRow)
{
    // The cap is 400 / 2 - 5 = 195, and centring that leaves 102.5 on each side. The rounded edges
    // are 102 and 298, which is why the width expected is 196.
    auto& b = makeBag (1.0f, 400);
    const auto longName = juce::String::repeatedString ("An author name far too long ", 4);

    b.addTag (enabled (longName), false);
    // Alone, it is capped at half the width less a gap (its edges rounded
    // half to even: 102.5 and 297.5).
    EXPECT_EQ (chip (longName).getBounds(), juce::Rectangle<int> (102, 0, 196, 18));

    // After a short chip the long one may take what the row has left.
    auto& c = makeBag (1.0f, 400);
    // The higher sort key comes first, so "A" with 2 stands before the long name with 1.
    c.addTag ({ "A", TagBag::enabledFlag, 2, -1 }, false);
    c.addTag ({ longName, TagBag::enabledFlag, 1, -1 }, true);
    ASSERT_EQ (rows().size(), 1u);
    EXPECT_EQ (chip ("A").getX(), 0);
    EXPECT_EQ (chip (longName).getRight(), 400);
    EXPECT_EQ (chip (longName).getX(), chip ("A").getRight() + 5);
}

TEST_F (TagBagTest, ChipsSortByKeyThenByCharacterCode)
{
    auto& b = makeBag (1.0f, 600);
    // Key 5 puts "a" first; the three with key 1 follow by character code, A 65, B 66, b 98. The
    // second "b" must be dropped along with its key 9, which would otherwise put it at the front.
    b.setTags ({ enabled ("b", 1), enabled ("B", 1), enabled ("a", 5), enabled ("A", 1), enabled ("b", 9) });

    juce::StringArray order;

    for (auto& c : b.tagComponents)
        order.add (c->name);

    EXPECT_EQ (order, (juce::StringArray { "a", "A", "B", "b" })) << "a name met twice keeps its first chip";
    EXPECT_EQ (chip ("b").sortKey, 1);
}

TEST_F (TagBagTest, SettingAllTagsAtOnceEqualsAddingThemOneByOneAndSorting)
{
    std::vector<Tag> tags;

    // The names are all different: the number repeats every 13 steps and the run of x every 5, so
    // a pair would first come back at 65, beyond the 40 made here.
    for (int i = 0; i < 40; ++i)
        tags.push_back ({ "Tag " + juce::String (i * 7 % 13) + juce::String::repeatedString ("x", i % 5),
                          TagBag::enabledFlag | (i % 3 == 0 ? TagBag::selectedFlag : 0), i % 4, i });

    std::map<juce::String, juce::Rectangle<int>> expected;
    auto& one = makeBag (1.5f, 450);

    for (const auto& tag : tags)
        one.addTag (tag, false);

    // The adds passed false, so this one call puts the chips in order before their bounds are
    // read.
    one.sortTags();

    for (auto& c : one.tagComponents)
        expected[c->name] = c->getBounds();

    // Copied now, like the bounds, because the next makeBag() destroys this bag.
    const int expectedHeight = one.getContentHeight();

    // Twice, the second time over the chips the first call made.
    auto& all = makeBag (1.5f, 450);
    // "stale" is not in the full list and must go. "Tag 0" is in both, the second time selected
    // and with a count, and must end up where a fresh chip would.
    all.setTags ({ enabled ("stale"), enabled ("Tag 0") });
    all.setTags (tags);

    ASSERT_EQ (all.getNumTags(), (int) expected.size());

    // A name that is not in the map would get an empty rectangle here and fail the comparison, so
    // with the equal counts this also checks that the names match.
    for (auto& c : all.tagComponents)
        EXPECT_EQ (c->getBounds(), expected[c->name]) << c->name;

    EXPECT_EQ (all.getContentHeight(), expectedHeight);
}

TEST_F (TagBagTest, ANameAlreadyThereKeepsItsChip)
{
    auto& b = makeBag (1.0f, 300);
    b.addTag ({ "Warm", TagBag::enabledFlag | TagBag::selectedFlag, 3, 7 }, false);
    // Differs from the first in flags, key and count, so the checks below show that none of the
    // new flags or count replaced the old.
    b.addTag ({ "Warm", TagBag::enabledFlag, 9, 1 }, true);

    ASSERT_EQ (b.getNumTags(), 1);
    EXPECT_EQ (chip ("Warm").flags, TagBag::enabledFlag | TagBag::selectedFlag);
    EXPECT_EQ (chip ("Warm").count, 7);
}

TEST_F (TagBagTest, ClicksReachTheListenersByWhereAndWhatWasClicked)
{
    auto& b = makeBag (1.0f, 400, true);
    b.addTag ({ "Removable", TagBag::enabledFlag | TagBag::removableFlag, 0, -1 }, true);
    b.addTag ({ "Plain", TagBag::enabledFlag, 0, -1 }, true);
    b.addTag ({ "Off", 0, 0, -1 }, true);

    auto& removable = chip ("Removable");
    const float w = (float) removable.getWidth();
    const float h = (float) removable.getHeight();
    // The remove mark is a square at the right end, as wide as the chip is high. For a chip 70 by
    // 18 it starts at 52, so a click at 53 removes and one at 51 is a plain click.
    const float markLeft = w - juce::jmin (w, h);

    struct Case
    {
        TagBag::TagComponent* target;
        juce::Point<float> at;
        bool dragged;
        const char* expected; // empty: nothing
    };

    const Case cases[] = {
        { &removable, { markLeft + 1.0f, h / 2 }, false, "removed Removable" },
        { &removable, { w - 1.0f, 1.0f }, false, "removed Removable" },
        { &removable, { markLeft - 1.0f, h / 2 }, false, "clicked Removable" },
        { &removable, { markLeft + 1.0f, h / 2 }, true, "" },
        { &chip ("Plain"), { 3.0f, 3.0f }, false, "clicked Plain" },
        { &chip ("Plain"), { 3.0f, 3.0f }, true, "" },
        { &chip ("Off"), { 3.0f, 3.0f }, false, "" },
        { b.addButton.get(), { 3.0f, 3.0f }, false, "add" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target->name + " at " + c.at.toString() + (c.dragged ? " dragged" : ""));
        recorder.events.clear();
        // A drag is made by placing the press 20 pixels to the right of the release. The release
        // still lies on the chip, so only the drag can be the reason that nothing is heard.
        const auto downAt = c.dragged ? c.at + juce::Point<float> (20.0f, 0.0f) : c.at;
        c.target->mouseUp (mouseEvent (*c.target, c.at, {}, c.dragged, downAt));

        // Needs its own branch because a StringArray made from "" holds one empty string and would
        // not equal an empty list.
        if (juce::String (c.expected).isEmpty())
            EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (",");
        else
            EXPECT_EQ (recorder.events, juce::StringArray (c.expected));
    }
}

TEST_F (TagBagTest, AListenerMayRebuildTheBagFromTheClick)
{
    struct Rebuilder : public TagBag::Listener
    {
        void tagBagTagClicked (TagBag& bag, const juce::String& name) override
        {
            // Replaces the tags while the clicked chip is still inside its mouseUp(). The name is
            // read only afterwards, so it must not be a reference into a chip that this call
            // destroys.
            bag.setTags ({ { "Other", TagBag::enabledFlag, 0, -1 } });
            heard = name;
        }
        void tagBagTagRemoved (TagBag&, const juce::String&) override {}
        void tagBagAddClicked (TagBag&) override {}

        juce::String heard;
    };

    auto& b = makeBag (1.0f, 300);
    Rebuilder rebuilder;
    b.addListener (&rebuilder);
    b.addTag ({ "Warm", TagBag::enabledFlag | TagBag::selectedFlag, 0, 3 }, true);

    auto& warm = chip ("Warm");
    // The reference to the chip must not be used after this call, since the listener has taken
    // "Warm" out of the bag.
    warm.mouseUp (mouseEvent (warm, { 3.0f, 3.0f }));

    EXPECT_EQ (rebuilder.heard, "Warm");
    EXPECT_EQ (b.getNumTags(), 1);
    // The listener is a local and dies at the end of this test, while the bag lives on until the
    // fixture is destroyed.
    b.removeListener (&rebuilder);
}

TEST_F (TagBagTest, AChipShowsItsStateInItsColours)
{
    auto& b = makeBag (1.0f, 400);
    b.addTag ({ "Sel", TagBag::enabledFlag | TagBag::selectedFlag, 0, -1 }, false);
    b.addTag ({ "On", TagBag::enabledFlag, 0, -1 }, false);
    b.addTag ({ "Off", 0, 0, -1 }, false);
    b.addTag ({ "Rem", TagBag::enabledFlag | TagBag::removableFlag, 0, -1 }, false);

    const auto colour = [&] (int id) { return b.findColour (id); };
    // The checks below replace this colour's alpha with their own, so they hold whatever alpha the
    // scheme gives its text.
    const auto text = colour (CorvellLookAndFeel::textColourId);

    // Paints the chip anew for each pixel read, so a change of state such as hovering shows in the
    // next reading.
    const auto pixel = [] (TagBag::TagComponent& c, int x, int y) { return uitest::paintComponent (c).getPixelAt (x, y); };

    auto& selected = chip ("Sel");
    EXPECT_TRUE (uitest::sameColour (pixel (selected, 1, 1), colour (CorvellLookAndFeel::accentColourId))) << "filled";

    auto& on = chip ("On");
    // Column 0 at half height lies on the outline, away from the corners; the pixel at 2, 2 is
    // already inside it.
    EXPECT_TRUE (uitest::sameColour (pixel (on, 0, on.getHeight() / 2), text.withAlpha ((juce::uint8) 0xff)));
    EXPECT_EQ (pixel (on, 2, 2).getAlpha(), 0) << "only outlined";

    auto& off = chip ("Off");
    EXPECT_TRUE (uitest::nearColour (pixel (off, 0, off.getHeight() / 2), text.withAlpha ((juce::uint8) 0x80), 1)) << "half alpha";

    // Over its remove mark a removable chip turns to the hover colour.
    auto& removable = chip ("Rem");
    // Two pixels in from the right and top edges, which is within the square of the remove mark.
    const juce::Point<float> onMark ((float) removable.getWidth() - 2.0f, 2.0f);
    removable.mouseMove (mouseEvent (removable, onMark));
    EXPECT_TRUE (removable.removeHovered);
    EXPECT_TRUE (uitest::sameColour (pixel (removable, 0, removable.getHeight() / 2), colour (CorvellLookAndFeel::curveColour2Id)));

    removable.mouseExit (mouseEvent (removable, onMark));
    EXPECT_FALSE (removable.removeHovered);
}

TEST_F (TagBagTest, ACountIsMeasuredWithoutItsSpaceButShownWithIt)
{
    auto& b = makeBag (1.0f, 400);
    b.addTag (enabled ("Bass", 0, 12), false);

    auto& bass = chip ("Bass");
    // Has to be the font and height the chip measures with, or the widths expected below would not
    // match.
    const auto font = lookAndFeel->getAlertWindowFont().withHeight (14.0f);

    EXPECT_EQ (bass.getDisplayText(), "Bass 12");
    // The width is the text rounded up plus 10, with name and count joined without a space. If
    // "Bass12" measured 41.3, the chip would ask for 42 + 10 = 52.
    EXPECT_EQ (bass.getPreferredSize(), juce::Point<int> ((int) std::ceil (font.getStringWidthFloat ("Bass12")) + 10, 18));

    b.addTag ({ "Gone", TagBag::enabledFlag | TagBag::removableFlag, 0, -1 }, false);
    // A removable chip asks for 13 more, the room for its remove mark.
    EXPECT_EQ (chip ("Gone").getPreferredSize().x, (int) std::ceil (font.getStringWidthFloat ("Gone")) + 10 + 13);
}
