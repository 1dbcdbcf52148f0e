// The A/B buttons painted headless: which letter is opaque, which faded,
// what the copy button reads, and where their text sits.

#include "tests/ui/controls/UiTestSupport.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/presets/PresetSlotButton.h"
#include "ui/presets/PresetSlotCopyButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The tests make their buttons as locals, so these are gone before the fixture's scale and look,
// which they were given as plain pointers.
struct SlotButtonsTest : public ::testing::Test
{
    SlotButtonsTest()
    {
        lnf.setColourScheme (0);
        // Opaque text colour, so faded parts show as half its alpha.
        lnf.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    }

    // Has to run before paintInk(), which takes the size of its image from the button's own width
    // and height.
    template <typename Button>
    void attach (Button& button, int width, int height)
    {
        button.setLookAndFeel (&lnf);
        button.setBodyAlpha (0.0f);
        button.setSize (width, height);
    }

    // The button's painting with its body cleared away: only the ink of
    // the content, each pixel's alpha its coverage times the content alpha.
    juce::Image paintInk (FilledButton& button, int margin = 0)
    {
        // These two settings stay changed after the call, so any later painting of the same button
        // also lacks its fill and outline.
        button.fillAlpha = 0.0f;
        button.drawOutline = false;
        return uitest::paintImage (button.getWidth() + 2 * margin, button.getHeight(), [&] (juce::Graphics& g)
                                   {
                                       // Puts the button's own x = 0 at column margin, so ink
                                       // running past its left edge lands in the columns before it
                                       // instead of being cut off by the image. Calling
                                       // paintButton() directly also avoids the clip to the
                                       // component's bounds, which would hide such ink.
                                       g.setOrigin (margin, 0);
                                       button.paintButton (g, false, false);
                                   });
    }

    static int strongestAlpha (const juce::Image& image, juce::Rectangle<int> area)
    {
        int strongest = 0;
        // Keeps getPixelAt() within the image when a caller's box sticks out; a box wholly outside
        // gives 0.
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());

        return strongest;
    }

    // First and last rows (or columns) holding any ink.
    static juce::Range<int> inkRows (const juce::Image& image)
    {
        // Even a faint antialiased edge counts as ink. The end returned is one past the last row:
        // ink in rows 5 to 9 gives { 5, 10 }.
        int first = -1, last = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            if (strongestAlpha (image, { 0, y, image.getWidth(), 1 }) > 0)
            {
                if (first < 0)
                    first = y;
                last = y;
            }

        return { first, last + 1 };
    }

    // The same scan turned on its side, testing one strip a pixel wide and the full height of the
    // image at a time.
    static juce::Range<int> inkColumns (const juce::Image& image)
    {
        int first = -1, last = -1;

        for (int x = 0; x < image.getWidth(); ++x)
            if (strongestAlpha (image, { x, 0, 1, image.getHeight() }) > 0)
            {
                if (first < 0)
                    first = x;
                last = x;
            }

        return { first, last + 1 };
    }

    uitest::FixedDisplayScale display;
    // Large letters, so each has pixels of full coverage.
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (3.0f);
    // Must stay declared after uiScale: members are initialised in order of declaration, and this
    // one is built from uiScale.get().
    CorvellLookAndFeel lnf { uiScale.get() };
};
} // namespace

TEST_F (SlotButtonsTest, FourStatesOfThePair)
{
    PresetSlotButton slot (uiScale.get());
    PresetSlotCopyButton copy (uiScale.get());
    attach (slot, 200, 60);
    attach (copy, 200, 60);

    const auto font = slot.getButtonFont();
    const auto width = [&font] (const char* text) { return (int) std::ceil (font.getStringWidthFloat (text)); };
    // The boxes take the text to be centred across the 200 pixels. If "A / B" is 90 wide, x0 is
    // 55; with "A" and " / " 30 wide each, the box of B starts at 115.
    const int x0 = (200 - width ("A / B")) / 2;
    const juce::Rectangle<int> letterA (x0, 0, width ("A"), 60);
    const juce::Rectangle<int> letterB (x0 + width ("A") + width (" / "), 0, width ("B"), 60);

    struct Case
    {
        int activeSlot;
        bool equal;
        const char* copyText;
        // The strongest alpha expected in the whole text: 255 when opaque, 128 when faded, which
        // is half of 255 rounded up.
        int copyAlpha;
    };

    const Case cases[] = {
        { 0, false, "A > B", 255 },
        { 1, false, "B > A", 255 },
        { 0, true, "A = B", 128 },
        { 1, true, "B = A", 128 },
    };

    // The same two buttons pass through all the cases, so each setter must also undo what the case
    // before it left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.copyText);
        slot.setShownSlot (c.activeSlot);
        copy.setShownSlot (c.activeSlot);
        copy.setSlotsEqual (c.equal);

        // The slot button is never told whether the slots are equal; its letters depend on the
        // active slot alone.
        const auto slotInk = paintInk (slot);
        EXPECT_EQ (strongestAlpha (slotInk, letterA), c.activeSlot == 0 ? 255 : 128);
        EXPECT_EQ (strongestAlpha (slotInk, letterB), c.activeSlot == 1 ? 255 : 128);

        EXPECT_EQ (copy.getShownText(), c.copyText);
        const auto copyInk = paintInk (copy);
        EXPECT_EQ (strongestAlpha (copyInk, copyInk.getBounds()), c.copyAlpha);
    }
}

TEST_F (SlotButtonsTest, LettersAtTheTopCopyTextCentred)
{
    PresetSlotButton slot (uiScale.get());
    PresetSlotCopyButton copy (uiScale.get());
    attach (slot, 200, 120);
    attach (copy, 200, 120);

    const auto slotRows = inkRows (paintInk (slot));
    ASSERT_FALSE (slotRows.isEmpty());
    EXPECT_LT (slotRows.getStart(), 12);

    const auto copyInk = paintInk (copy);
    const auto copyRows = inkRows (copyInk);
    const auto copyColumns = inkColumns (copyInk);
    ASSERT_FALSE (copyRows.isEmpty());
    // Compares the blank space above the ink with that below: ink in rows 40 to 77 leaves 40 above
    // and 120 - 78 = 42 below. Rows get more slack than columns because the ink of capitals need
    // not sit in the middle of the font's line height.
    EXPECT_NEAR (copyRows.getStart(), 120 - copyRows.getEnd(), 12);
    EXPECT_NEAR (copyColumns.getStart(), 200 - copyColumns.getEnd(), 3);
}

TEST_F (SlotButtonsTest, NarrowButtonsKeepTheirTextInside)
{
    PresetSlotButton slot (uiScale.get());
    PresetSlotCopyButton copy (uiScale.get());
    // What the text needs at the button's normal font. The buttons below get half of it, so the
    // text cannot fit as it is.
    const int textWidth = (int) std::ceil (slot.getButtonFont().getStringWidthFloat ("A / B"));

    // The casts give both pointers one type, which a braced list in a range-based for needs.
    for (FilledButton* button : { static_cast<FilledButton*> (&slot), static_cast<FilledButton*> (&copy) })
    {
        SCOPED_TRACE (button->getButtonText());
        attach (*button, textWidth / 2, 60);

        // Painted with room around it: no ink may fall outside its box.
        const int margin = 40;
        const auto ink = paintInk (*button, margin);
        const auto columns = inkColumns (ink);
        ASSERT_FALSE (columns.isEmpty());
        // Columns are counted in the image, where the button covers margin up to margin + width.
        // The range's end is one past the last inked column, so it may equal the right edge.
        EXPECT_GE (columns.getStart(), margin);
        EXPECT_LE (columns.getEnd(), margin + button->getWidth());
    }
}
