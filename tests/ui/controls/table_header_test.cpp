/*
 * Exercises a table header whose columns share its width and can be resized by dragging the
 * borders between them. Widths are kept in unscaled units, while mouse positions and title bounds
 * are in pixels, so the tests multiply by the scale on the way in. A press either takes hold of a
 * nearby border or marks a column; a drag then moves width between two columns, and a release
 * without movement reports a click. Tests call the mouse handlers directly and read results from
 * the header's fields and a recording listener.
 */
#include "ui/controls/AdjustableTableHeader.h"
#include "ui/controls/CorvellLookAndFeel.h"

#include "ControlTestSupport.h"

using controltest::mouseEvent;

namespace
{
class Recorder : public AdjustableTableHeader::Listener
{
public:
    // Reads the widths at the moment of the call, so a notification sent before the columns were
    // updated would record the old numbers.
    void tableHeaderWidthsChanged (AdjustableTableHeader& header) override
    {
        juce::StringArray widths;

        for (const auto& column : header.columns)
            widths.add (juce::String (column.width));

        events.add ("widths " + widths.joinIntoString (","));
    }

    void tableHeaderColumnClicked (AdjustableTableHeader&, int column) override { events.add ("column " + juce::String (column)); }
    void tableHeaderIconClicked (AdjustableTableHeader&, int column) override { events.add ("icon " + juce::String (column)); }

    juce::StringArray events;
};

juce::Path noteIcon()
{
    juce::Path icon;
    icon.addEllipse (0.0f, 6.0f, 4.0f, 4.0f);
    icon.addRectangle (3.0f, 0.0f, 1.0f, 8.0f);
    return icon;
}

struct TableHeaderTest : public ::testing::Test
{
    std::unique_ptr<AdjustableTableHeader> makeHeader (std::vector<AdjustableTableHeader::ColumnDescription> columns,
                                                       float scale, int width, int height = 20)
    {
        // Set before the header is built and sized, since the layout made in setSize turns units
        // into pixels with it.
        uiScale->value = scale;
        auto header = std::make_unique<AdjustableTableHeader> (columns, uiScale.get());
        header->setLookAndFeel (&lnf);
        // The header does not own the recorder or lnf. Both are fixture members and outlive a
        // header held in a test's local pointer.
        header->addListener (&recorder);
        header->setSize (width, height);
        return header;
    }

    std::unique_ptr<AdjustableTableHeader> threeColumns (float scale)
    {
        // The widths add up to 600 and the header is made 600 units wide, so the rule that the
        // last resizable column fills the rest leaves all three as given.
        return makeHeader ({ { "NAME", 100, false, noteIcon() }, { "AUTHOR", 200, false, noteIcon() },
                             { "BANK", 300, false, noteIcon() } },
                           scale, (int) (600 * scale));
    }

    // A press, an optional drag to `to` and a release, as the header sees them.
    void click (AdjustableTableHeader& header, float x, std::optional<float> to = {})
    {
        header.mouseDown (mouseEvent (header, { x, 10.0f }));

        if (to.has_value())
        {
            header.mouseDrag (mouseEvent (header, { *to, 10.0f }, {}, true, juce::Point<float> (x, 10.0f)));
            header.mouseUp (mouseEvent (header, { *to, 10.0f }, {}, true, juce::Point<float> (x, 10.0f)));
        }
        else
        {
            header.mouseUp (mouseEvent (header, { x, 10.0f }));
        }
    }

    std::vector<int> widths (const AdjustableTableHeader& header)
    {
        std::vector<int> result;

        for (const auto& column : header.columns)
            result.push_back (column.width);

        return result;
    }

    uitest::FixedDisplayScale display;
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
    Recorder recorder;
};
} // namespace

TEST_F (TableHeaderTest, TitlesAreLaidOutByTheirWidthsTimesTheScale)
{
    struct Case
    {
        float scale;
        std::vector<juce::Rectangle<int>> bounds;
    };

    // Borders lie at 100 and 300 units, and a title stays one unit clear of a border between
    // columns: the second runs from 101 to 299, which is 198 wide. At scale 2 the gap is two
    // pixels and the same title runs from 202 to 598. The header's outer edges get no gap.
    const Case cases[] = {
        { 1.0f, { { 0, 0, 99, 20 }, { 101, 0, 198, 20 }, { 301, 0, 299, 20 } } },
        { 2.0f, { { 0, 0, 198, 20 }, { 202, 0, 396, 20 }, { 602, 0, 598, 20 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        auto header = threeColumns (c.scale);
        // The stored widths stay in units whatever the scale; only the title bounds below grow
        // with it.
        EXPECT_EQ (widths (*header), (std::vector<int> { 100, 200, 300 }));

        for (size_t i = 0; i < c.bounds.size(); ++i)
        {
            EXPECT_EQ (header->columnLabels[i]->getBounds(), c.bounds[i]) << i;
            EXPECT_TRUE (header->columnLabels[i]->isVisible());
            EXPECT_EQ (header->columnLabels[i]->getParentComponent(), header.get());
        }

        header->setLookAndFeel (nullptr);
    }
}

TEST_F (TableHeaderTest, TheLastResizableColumnFillsTheHeader)
{
    // The true in a description marks a column of fixed width. The last column is fixed here, so
    // the filling falls to the one before it.
    auto header = makeHeader ({ { "", 30, true, noteIcon() }, { "NAME", 100, false, {} },
                                { "BANK", 100, false, {} }, { "", 30, true, noteIcon() } },
                              1.0f, 500);

    // Column 2 is the last that may change: 500 - 30 - 100 - 30.
    EXPECT_EQ (widths (*header), (std::vector<int> { 30, 100, 340, 30 }));

    // Narrower than the others: the filling column stays empty, not negative.
    header->setSize (100, 20);
    // The other columns need 30 + 100 + 30 = 160, so 100 - 160 = -60 is held at 0. They are not
    // shrunk to make room, which is why a width of 600 gives 600 - 160 = 440 afterwards.
    EXPECT_EQ (widths (*header), (std::vector<int> { 30, 100, 0, 30 }));

    // Wide again: the other widths were kept.
    header->setSize (600, 20);
    EXPECT_EQ (widths (*header), (std::vector<int> { 30, 100, 440, 30 }));

    header->setLookAndFeel (nullptr);
}

TEST_F (TableHeaderTest, BorderTestReachesSixUnitsAtEitherScale)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto header = threeColumns (scale);

        // Borders lie at 100, 300 and 600 units. Five units away still hits and six does not, so
        // the limit itself is outside the reach. The header's right edge counts as border 2, and
        // -1 means no border.
        const std::pair<float, int> probes[] = {
            { 97.0f, 0 }, { 105.0f, 0 }, { 94.0f, -1 }, { 106.0f, -1 }, { 150.0f, -1 }, { 296.0f, 1 }, { 598.0f, 2 }
        };

        // The position is passed in pixels but the reach is in units: at scale 2 the miss at 94 is
        // pixel 188, twelve pixels from the border at 200.
        for (const auto& [x, border] : probes)
            EXPECT_EQ (header->borderAt (x * scale), border) << x;

        header->setLookAndFeel (nullptr);
    }
}

TEST_F (TableHeaderTest, ClicksNameTheColumnOrItsIcon)
{
    auto header = makeHeader ({ { "", 30, true, noteIcon() }, { "NAME", 200, false, noteIcon() },
                                { "BANK", 200, false, noteIcon() } },
                              1.0f, 430);

    // Columns start at 0, 30 and 230. The titles are 20 high, so the icon area of the second spans
    // about 31 to 51 and that of the third 231 to 251. Every position is at least ten units from a
    // border, so these presses do not start a drag.
    const std::pair<float, const char*> clicks[] = {
        { 15.0f, "column 0" },  // a title without text has no icon area
        { 40.0f, "icon 1" },    // within the title's height from its left end
        { 150.0f, "column 1" },
        { 240.0f, "icon 2" },
        { 300.0f, "column 2" },
    };

    for (const auto& [x, expected] : clicks)
    {
        recorder.events.clear();
        click (*header, x);
        EXPECT_EQ (recorder.events, juce::StringArray (expected)) << x;
        // The release clears the pressed column, so an old press cannot pair with a later release.
        EXPECT_EQ (header->pressedColumn, -1);
    }

    // A press that moved before its release notifies nothing.
    recorder.events.clear();
    // Both 150 and 160 lie in the title part of column 1, so it is the movement that cancels the
    // click, not a change of column.
    header->mouseDown (mouseEvent (*header, { 150.0f, 10.0f }));
    header->mouseUp (mouseEvent (*header, { 160.0f, 10.0f }, {}, true, juce::Point<float> (150.0f, 10.0f)));
    EXPECT_TRUE (recorder.events.isEmpty()) << recorder.events.joinIntoString (", ");

    header->setLookAndFeel (nullptr);
}

TEST_F (TableHeaderTest, DraggingABorderMovesWidthBetweenItsNeighbours)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto header = threeColumns (scale);
        // A column must hold its text plus three title heights. The label measures in pixels, so
        // the sum is divided by the scale and truncated to whole units, the same unit as the
        // stored widths.
        const int minimumOfSecond = (int) ((float) (header->columnLabels[1]->getTextWidth()
                                                    + 3 * header->columnLabels[1]->getHeight()) / scale);
        const int minimumOfFirst = (int) ((float) (header->columnLabels[0]->getTextWidth()
                                                   + 3 * header->columnLabels[0]->getHeight()) / scale);
        // The first drag takes the second column down to 170. With a larger minimum it would be
        // clamped, and the widths expected there would not hold.
        ASSERT_LT (minimumOfSecond, 170);

        // 30 units to the right, then back past the first one's minimum.
        header->mouseDown (mouseEvent (*header, { 100.0f * scale, 10.0f }));
        ASSERT_EQ (header->draggedBorder, 0);

        // Drops anything recorded so far, so the comparison below sees the events of a single drag
        // step.
        recorder.events.clear();
        header->mouseDrag (mouseEvent (*header, { 130.0f * scale, 10.0f }, {}, true, juce::Point<float> (100.0f * scale, 10.0f)));
        // What one column gains the other loses: 100 + 30 = 130 and 200 - 30 = 170. Their sum
        // stays 300, so the third column is untouched.
        EXPECT_EQ (widths (*header), (std::vector<int> { 130, 170, 300 }));
        EXPECT_EQ (recorder.events, juce::StringArray ("widths 130,170,300"));
        EXPECT_EQ (header->columnLabels[1]->getX(), (int) (131 * scale)); // laid out again

        header->mouseDrag (mouseEvent (*header, { 0.0f, 10.0f }, {}, true, juce::Point<float> (100.0f * scale, 10.0f)));
        // The pointer is 100 units left of the press, which would leave the first column 100 - 100
        // = 0. It stops at its minimum and the second takes the rest of the 300.
        EXPECT_EQ (widths (*header), (std::vector<int> { minimumOfFirst, 300 - minimumOfFirst, 300 }));

        // Far right: the second column stops at its minimum; the sum holds.
        header->mouseDrag (mouseEvent (*header, { 590.0f * scale, 10.0f }, {}, true, juce::Point<float> (100.0f * scale, 10.0f)));
        EXPECT_EQ (widths (*header), (std::vector<int> { 300 - minimumOfSecond, minimumOfSecond, 300 }));

        header->mouseUp (mouseEvent (*header, { 590.0f * scale, 10.0f }, {}, true, juce::Point<float> (100.0f * scale, 10.0f)));
        // The release lets go of the border; -1 stands for no drag in progress.
        EXPECT_EQ (header->draggedBorder, -1);
        // A drag is no click.
        EXPECT_FALSE (recorder.events.contains ("column 0") || recorder.events.contains ("column 1"));

        header->setLookAndFeel (nullptr);
    }
}

TEST_F (TableHeaderTest, ABorderBesideAFixedColumnDragsTheNearestResizableOnes)
{
    // The widths fill 400 exactly, with borders at 150, 180 and 400.
    auto header = makeHeader ({ { "NAME", 150, false, {} }, { "", 30, true, noteIcon() }, { "BANK", 220, false, {} } },
                              1.0f, 400);

    // The border right of the fixed column: its left partner is column 0.
    header->mouseDown (mouseEvent (*header, { 180.0f, 10.0f }));
    ASSERT_EQ (header->draggedBorder, 1);
    header->mouseDrag (mouseEvent (*header, { 160.0f, 10.0f }, {}, true, juce::Point<float> (180.0f, 10.0f)));
    // Twenty units to the left: column 0 goes from 150 to 130 and column 2 from 220 to 240, while
    // the fixed column between them keeps its 30 and merely shifts.
    EXPECT_EQ (widths (*header), (std::vector<int> { 130, 30, 240 }));
    header->mouseUp (mouseEvent (*header, { 160.0f, 10.0f }, {}, true, juce::Point<float> (180.0f, 10.0f)));

    // The last border has nothing resizable on its right: nothing moves.
    recorder.events.clear();
    header->mouseDown (mouseEvent (*header, { 398.0f, 10.0f }));
    // The outer border is still taken by the press, so the drag does reach the header, but with no
    // partner on the right it changes no width and sends no notification.
    ASSERT_EQ (header->draggedBorder, 2);
    header->mouseDrag (mouseEvent (*header, { 350.0f, 10.0f }, {}, true, juce::Point<float> (398.0f, 10.0f)));
    EXPECT_EQ (widths (*header), (std::vector<int> { 130, 30, 240 }));
    EXPECT_TRUE (recorder.events.isEmpty());

    header->setLookAndFeel (nullptr);
}

TEST_F (TableHeaderTest, ColumnBelowItsMinimumIsBroughtUpByTheFirstDragStep)
{
    auto header = threeColumns (1.0f);
    header->columns[0].width = 200;
    header->columns[1].width = 10; // a stored width from a smaller font
    // Writing to columns changes no layout by itself. This call refills the last column, 600 - 200
    // - 10 = 390, and places the titles anew.
    header->resized();
    ASSERT_EQ (widths (*header), (std::vector<int> { 200, 10, 390 }));

    const int minimum = header->columnLabels[1]->getTextWidth() + 3 * header->columnLabels[1]->getHeight();

    // Dragged right by 5: the clamp moves the border left instead.
    header->mouseDown (mouseEvent (*header, { 200.0f, 10.0f }));
    header->mouseDrag (mouseEvent (*header, { 205.0f, 10.0f }, {}, true, juce::Point<float> (200.0f, 10.0f)));
    // The two columns share 210. Following the pointer would leave the second 5, but its minimum
    // includes 3 x 20 = 60 for the title height alone, so the first ends at 150 or less although
    // the pointer moved right.
    EXPECT_EQ (widths (*header), (std::vector<int> { 210 - minimum, minimum, 390 }));

    header->setLookAndFeel (nullptr);
}

TEST_F (TableHeaderTest, ResizeCursorOnlyOverBordersBetweenResizableColumns)
{
    // The widths fill 500, with borders at 150, 180, 400 and 500. Only the one at 400 has a
    // resizable column directly on both sides. This is stricter than dragging, which looks past a
    // fixed column for a partner.
    auto header = makeHeader ({ { "NAME", 150, false, {} }, { "", 30, true, noteIcon() }, { "BANK", 220, false, {} },
                                { "AUTHOR", 100, false, {} } },
                              1.0f, 500);

    const std::pair<float, bool> positions[] = {
        { 150.0f, false }, // beside the fixed column
        { 180.0f, false }, // the fixed column's own border
        { 400.0f, true },
        { 60.0f, false },
        { 498.0f, false }, // the last column's right edge
    };

    for (const auto& [x, resize] : positions)
    {
        header->mouseMove (mouseEvent (*header, { x, 10.0f }));
        EXPECT_EQ (header->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor), resize) << x;
        // Checked alongside the resize cursor so that leaving a border has to restore the parent's
        // cursor, not just some other one.
        EXPECT_EQ (header->getMouseCursor() == juce::MouseCursor (juce::MouseCursor::ParentCursor), ! resize) << x;
    }

    // While dragging, the dragged border keeps the cursor wherever the mouse is.
    header->mouseDown (mouseEvent (*header, { 400.0f, 10.0f }));
    header->mouseMove (mouseEvent (*header, { 60.0f, 10.0f }));
    EXPECT_EQ (header->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    // Position 60 is near no border, so once the drag is over the cursor falls back to the
    // parent's.
    header->mouseUp (mouseEvent (*header, { 60.0f, 10.0f }, {}, true, juce::Point<float> (400.0f, 10.0f)));
    EXPECT_EQ (header->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::ParentCursor));

    header->setLookAndFeel (nullptr);
}

TEST_F (TableHeaderTest, SortMarkRepaintsItsTitleOnlyWhenItChanges)
{
    auto header = threeColumns (1.0f);
    // Counts repaints of the second title alone, not of the header around it.
    auto* repaints = controltest::countRepaints (*header->columnLabels[1]);

    // A title starts with sort state 0, so setting 0 is no change and must not repaint.
    header->setSortMark (1, 0);
    EXPECT_EQ (repaints->count, 0);
    header->setSortMark (1, 2);
    EXPECT_EQ (header->columnLabels[1]->sortState, 2);
    EXPECT_EQ (repaints->count, 1);
    header->setSortMark (1, 2);
    EXPECT_EQ (repaints->count, 1);
    header->setSortMark (7, 1); // no such column

    header->setLookAndFeel (nullptr);
}

TEST_F (TableHeaderTest, TitlesTakeNoClicksOfTheirOwn)
{
    auto header = threeColumns (1.0f);
    // Both start as the opposite of what is expected, so the test passes only if the call really
    // writes them. The header has to receive presses made over a title itself, because it finds
    // borders and columns from positions in its own coordinates.
    bool interceptsSelf = false, interceptsChildren = true;
    header->getInterceptsMouseClicks (interceptsSelf, interceptsChildren);
    EXPECT_TRUE (interceptsSelf);
    EXPECT_FALSE (interceptsChildren);
    header->setLookAndFeel (nullptr);
}
