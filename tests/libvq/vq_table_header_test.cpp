#include "libvq/VqUiTestSupport.h"
#include "support/Waiting.h"
#include "libvq/ui/AdjustableTableHeader.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <memory>

// The table header: where presses land (border or title), how a dragged
// border moves width between columns, the layout and the cursor, the
// select-all dot and the sort arrow.
namespace
{
using vq::AdjustableTableHeader;
using vq::VqLookAndFeel;

struct Reports : public AdjustableTableHeader::Listener
{
    void tableHeaderSelectorClicked (AdjustableTableHeader&) override { ++selectorClicks; }
    void tableHeaderColumnClicked (AdjustableTableHeader&, int column) override { clicks.push_back (column); }
    void tableHeaderWidthsChanged (AdjustableTableHeader&) override { ++widthChanges; }

    int selectorClicks = 0;
    std::vector<int> clicks;
    int widthChanges = 0;
};

// The dataset table's header under the library's look, 400 wide.
struct HeaderBench
{
    explicit HeaderBench (std::vector<std::tuple<juce::String, int, bool>> columns = { { "ID", 30, false }, { "NAME", 130, false }, { "AUTHOR", 130, false } },
                          int width = 400)
        : header (columns)
    {
        parent.setLookAndFeel (&lookAndFeel);
        parent.setBounds (0, 0, 1000, 100);
        parent.addAndMakeVisible (header);
        header.setBounds (0, 0, width, 20);
        header.addListener (&reports);
    }

    ~HeaderBench()
    {
        header.removeListener (&reports);
        parent.removeChildComponent (&header);
        parent.setLookAndFeel (nullptr);
    }

    // A mouse event at x, pressed at downX, dragged or not since the press.
    juce::MouseEvent at (float x, float downX, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { x, 10.0f }, juce::ModifierKeys(),
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &header, &header, now, { downX, 10.0f }, now, 1, dragged };
    }

    void press (float x) { header.mouseDown (at (x, x)); }
    void drag (float x, float downX) { header.mouseDrag (at (x, downX, true)); }
    void release (float x, float downX, bool dragged) { header.mouseUp (at (x, downX, dragged)); }

    VqLookAndFeel lookAndFeel;
    juce::Component parent;
    AdjustableTableHeader header;
    Reports reports;
};

TEST (AdjustableTableHeaders, LayOutTitlesAfterTheSelectorAndStretchTheLastFreeColumn)
{
    HeaderBench bench;
    auto& header = bench.header;

    EXPECT_EQ (header.getColumnWidths(), (std::vector<int> { 30, 130, 220 }));
    EXPECT_EQ (header.selectorButton.getBounds(), juce::Rectangle<int> (0, 0, 19, 20));
    EXPECT_EQ (header.sortFields[0]->getBounds(), juce::Rectangle<int> (21, 0, 28, 20));
    EXPECT_EQ (header.sortFields[1]->getBounds(), juce::Rectangle<int> (51, 0, 128, 20));
    EXPECT_EQ (header.sortFields[2]->getBounds(), juce::Rectangle<int> (181, 0, 219, 20));
    EXPECT_EQ (header.sortFields[1]->getName(), "FIELD");
    EXPECT_EQ (header.sortFields[1]->getText(), "NAME");

    header.setSize (450, 20);
    EXPECT_EQ (header.getColumnWidths(), (std::vector<int> { 30, 130, 270 }));

    // A fixed last column leaves the stretching to the free one before it.
    HeaderBench fixedLast ({ { "A", 40, false }, { "B", 60, false }, { "C", 50, true } }, 300);
    EXPECT_EQ (fixedLast.header.getColumnWidths(), (std::vector<int> { 40, 190, 50 }));
    EXPECT_EQ (fixedLast.header.sortFields[2]->getRight(), 300);
}

TEST (AdjustableTableHeaders, APressNearABorderGrabsItAndFartherPressesTheColumn)
{
    HeaderBench bench;
    auto& header = bench.header;

    // The border between NAME and AUTHOR lies at 20 + 30 + 130 = 180.
    struct Case { float x; int border; int column; };
    for (const auto& c : { Case { 175.0f, 1, -1 }, Case { 185.0f, 1, -1 }, Case { 174.0f, -1, 1 }, Case { 186.0f, -1, 2 },
                           Case { 45.0f, 0, -1 }, Case { 100.0f, -1, 1 }, Case { 21.0f, -1, 0 } })
    {
        bench.press (c.x);
        EXPECT_EQ (header.draggedBorder, c.border) << c.x;
        EXPECT_EQ (header.pressedColumn, c.column) << c.x;
        bench.release (c.x, c.x, false);
        EXPECT_EQ (header.draggedBorder, -1);
        EXPECT_EQ (header.pressedColumn, -1);
    }

    // Only the presses on titles were clicks; the presses on borders were not.
    EXPECT_EQ (bench.reports.clicks, (std::vector<int> { 1, 2, 1, 0 }));

    // A dragged press on a title reports nothing.
    bench.press (100.0f);
    bench.drag (120.0f, 100.0f);
    bench.release (120.0f, 100.0f, true);
    EXPECT_EQ (bench.reports.clicks.size(), 4u);
    EXPECT_EQ (bench.reports.widthChanges, 0);
}

TEST (AdjustableTableHeaders, ADraggedBorderStopsAtTheTitlesMinimumAndDraggingBackRestoresThePress)
{
    HeaderBench probe;
    const int minAuthor = probe.header.sortFields[2]->getMinimumWidth();
    const int minName = probe.header.sortFields[1]->getMinimumWidth();
    EXPECT_GT (minAuthor, 36);

    // AUTHOR can lose only 30 pixels before its minimum.
    HeaderBench bench ({ { "ID", 30, false }, { "NAME", 130, false }, { "AUTHOR", 130, false } }, 20 + 30 + 130 + minAuthor + 30);
    auto& header = bench.header;

    bench.press (183.0f);
    ASSERT_EQ (header.draggedBorder, 1);
    bench.drag (233.0f, 183.0f);
    EXPECT_EQ (header.getColumnWidths(), (std::vector<int> { 30, 160, minAuthor }));
    EXPECT_EQ (bench.reports.widthChanges, 1);
    EXPECT_EQ (header.sortFields[2]->getX(), 20 + 30 + 160 + 1);

    bench.drag (183.0f, 183.0f);
    EXPECT_EQ (header.getColumnWidths(), (std::vector<int> { 30, 130, minAuthor + 30 }));

    // To the left NAME stops at its own minimum.
    bench.drag (183.0f - 500.0f, 183.0f);
    EXPECT_EQ (header.getColumnWidths(), (std::vector<int> { 30, minName, minAuthor + 30 + 130 - minName }));
    bench.release (-317.0f, 183.0f, true);
    EXPECT_TRUE (bench.reports.clicks.empty());

    // The last column's right border has no free column right of it.
    const auto before = header.getColumnWidths();
    bench.press ((float) header.getWidth() - 2.0f);
    ASSERT_EQ (header.draggedBorder, 2);
    bench.drag ((float) header.getWidth() - 40.0f, (float) header.getWidth() - 2.0f);
    EXPECT_EQ (header.getColumnWidths(), before);
}

TEST (AdjustableTableHeaders, ShowTheResizeCursorOnlyBetweenTwoFreeColumns)
{
    HeaderBench bench ({ { "ID", 30, false }, { "NAME", 130, false }, { "AUTHOR", 100, true } }, 400);
    auto& header = bench.header;
    const auto cursorAt = [&] (float x)
    {
        header.mouseMove (bench.at (x, x));
        return header.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    };

    EXPECT_TRUE (cursorAt (52.0f));    // between ID and NAME
    EXPECT_FALSE (cursorAt (100.0f));  // on a title
    EXPECT_FALSE (cursorAt (300.0f));  // between NAME and the fixed AUTHOR
    EXPECT_FALSE (cursorAt (398.0f));  // the last border

    HeaderBench free;
    free.header.mouseMove (free.at (398.0f, 398.0f));
    EXPECT_EQ (free.header.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    free.header.mouseMove (free.at (180.0f, 180.0f));
    EXPECT_EQ (free.header.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
}

TEST (AdjustableTableHeaders, ShowTheOwnersSelectionOnTheDotAndReportItsClicks)
{
    HeaderBench bench;
    auto& header = bench.header;

    for (const auto& [selection, dot] : { std::pair { 0, 0 }, std::pair { 1, 2 }, std::pair { 2, 1 }, std::pair { 0, 0 } })
    {
        header.setSelectionState (selection);
        EXPECT_EQ (header.selectionState, selection);
        EXPECT_EQ (header.selectorButton.state, dot);
    }

    header.selectorButton.triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return bench.reports.selectorClicks == 1; }, 10000));
    // The dot shows only what the owner says: a click changes nothing.
    EXPECT_EQ (header.selectorButton.state, 0);
}

TEST (AdjustableTableHeaders, DrawTheSortArrowRightOfTheCentredTitle)
{
    HeaderBench bench;
    auto& field = *bench.header.sortFields[1];
    const auto background = bench.lookAndFeel.findColour (VqLookAndFeel::tableHeaderBackgroundColourId);
    const auto text = bench.lookAndFeel.findColour (VqLookAndFeel::tableHeaderTextColourId);
    const auto isText = [&] (juce::Colour c) { return vquitest::nearColour (c, text, 8); };

    const auto font = bench.lookAndFeel.getLabelFont (field);
    const int t = (int) std::ceil (font.getStringWidthFloat ("NAME"));
    const int w = field.getWidth();
    const int h = field.getHeight();
    const int cx = (w + t) / 2;

    // The part of the image right of the text holds only the arrow.
    const auto arrowOf = [&] (int state)
    {
        field.setSortState (state);
        const auto image = vquitest::paintOwn (field);
        return vquitest::inkBounds (image.getClippedImage ({ cx + 2, 0, w - cx - 2, h }), isText).translated (cx + 2, 0);
    };

    EXPECT_TRUE (arrowOf (0).isEmpty());
    EXPECT_TRUE (arrowOf (7).isEmpty());

    for (const int state : { 1, 2 })
    {
        const auto arrow = arrowOf (state);
        EXPECT_NEAR (arrow.getX(), cx + 4, 1) << state;
        EXPECT_NEAR (arrow.getRight(), cx + 14, 1) << state;
        EXPECT_NEAR (arrow.getY(), (h - 7) / 2, 1) << state;
        EXPECT_NEAR (arrow.getBottom(), (h + 7) / 2, 1) << state;
    }

    // Up for ascending: the base row is the bottom one and the widest.
    field.setSortState (1);
    auto image = vquitest::paintOwn (field);
    const auto rowInk = [&] (int y) { int n = 0; for (int x = cx + 2; x < w; ++x) n += isText (image.getPixelAt (x, y)) ? 1 : 0; return n; };
    EXPECT_GT (rowInk ((h + 7) / 2 - 1), rowInk ((h - 7) / 2 + 1));
    field.setSortState (2);
    image = vquitest::paintOwn (field);
    EXPECT_LT (rowInk ((h + 7) / 2 - 1), rowInk ((h - 7) / 2 + 1));

    // An empty title: only the background, never an arrow.
    field.setText ({}, juce::dontSendNotification);
    field.setSortState (1);
    image = vquitest::paintOwn (field);
    EXPECT_EQ (vquitest::countPixels (image, [&] (juce::Colour c) { return c != background; }), 0);
}
} // namespace
