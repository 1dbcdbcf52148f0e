/*
 * Places one title per column and turns mouse input into width changes or click notifications. A
 * press stores the widths and picks either a border or a column. Drag steps then recompute two
 * widths from that stored copy, and the release reports a click if nothing was dragged and clears
 * both picks. columns and columnLabels share one index, so they must stay the same length and
 * order. Widths are whole unscaled units, while mouse positions and title bounds are pixels, and
 * the conversion happens where the two meet.
 */
#include "ui/controls/AdjustableTableHeader.h"

#include "ui/controls/UiScale.h"

#include <cmath>

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

AdjustableTableHeader::AdjustableTableHeader (const std::vector<ColumnDescription>& descriptions,
                                              CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter)
{
    for (const auto& description : descriptions)
    {
        columnLabels.push_back (std::make_unique<CorvellSortLabel> (description.title, description.title,
                                                                    description.icon, uiScale));
        columns.push_back ({ description.width, description.fixedWidth });
    }

    // The header handles every click; the titles only show.
    setInterceptsMouseClicks (true, false);

    for (auto& label : columnLabels)
        addAndMakeVisible (*label);
}

AdjustableTableHeader::~AdjustableTableHeader()
{
    listeners.clear();

    while (! columnLabels.empty())
        columnLabels.pop_back();
}

void AdjustableTableHeader::addListener (Listener* listener)
{
    listeners.add (listener);
}

void AdjustableTableHeader::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

float AdjustableTableHeader::scale() const
{
    return uiScaleOf (uiScale);
}

int AdjustableTableHeader::unscaled (float x) const
{
    // The cast drops the fraction: pixel 100 at scale 1.5 is 66.67 and becomes 66.
    return (int) (x / scale());
}

int AdjustableTableHeader::borderAt (float mouseX) const
{
    const int x = unscaled (mouseX);
    int edge = 0;

    for (size_t i = 0; i < columns.size(); ++i)
    {
        edge += columns[i].width;

        // The comparison is strict: with widths 100 and 50 the borders lie at 100 and 150, so 95
        // grabs border 0 while 94 gives -1. Where two borders are both in reach, the left one
        // wins. The right edge of the last column counts as a border too.
        if (std::abs (edge - x) < borderReach)
            return (int) i;
    }

    return -1;
}

void AdjustableTableHeader::setSortMark (int column, int mark)
{
    if (column < 0 || column >= (int) columnLabels.size())
        return;

    auto& label = *columnLabels[(size_t) column];

    if (label.sortState == mark)
        return;

    label.sortState = mark;
    label.repaint();
}

int AdjustableTableHeader::minimumWidth (int column)
{
    auto& label = *columnLabels[(size_t) column];
    // Text width and height are pixels here, hence the division below: a 40 pixel text in a 20
    // pixel high title at scale 2 gives 100 pixels, or 50 units.
    const int m = label.getTextWidth() + 3 * label.getHeight();
    return (int) ((float) m / scale());
}

void AdjustableTableHeader::resized()
{
    const float s = scale();
    const float available = (float) getWidth() / s;

    // The last resizable column takes what the others leave; the others
    // keep their widths.
    for (int i = (int) columns.size() - 1; i >= 0; --i)
    {
        if (columns[(size_t) i].fixedWidth)
            continue;

        int others = 0;

        for (size_t j = 0; j < columns.size(); ++j)
            if (j != (size_t) i)
                others += columns[j].width;

        // A header narrower than the other columns leaves this one empty
        // rather than negative.
        columns[(size_t) i].width = juce::jmax (0, (int) (available - (float) others));
        // One column absorbs the remainder, and its width must be settled before the titles are
        // placed from the same widths below.
        break;
    }

    int sum = 0;

    for (size_t i = 0; i < columns.size(); ++i)
    {
        // Inner borders lose a unit on both sides. Widths 100 and 50 in a header of 150 give
        // titles from 0 to 99 and from 101 to 150; at scale 1.5 the second starts at pixel 151 and
        // is 73 wide.
        const float left = i == 0 ? 0.0f : (float) sum + 1.0f;
        const float right = i + 1 == columns.size() ? available : (float) (sum + columns[i].width - 1);

        columnLabels[i]->setBounds ((int) (left * s), 0, (int) (((float) (int) right - left) * s), getHeight());
        sum += columns[i].width;
    }
}

void AdjustableTableHeader::mouseDown (const juce::MouseEvent& e)
{
    // Drag steps start from this copy, not from the previous step, so rounding does not build up
    // and dragging back restores the old widths.
    widthsAtMouseDown = columns;

    draggedBorder = borderAt (e.position.x);

    // pressedColumn is still -1 here from the last release, so grabbing a border does not end as a
    // column click.
    if (draggedBorder >= 0)
        return;

    const int x = unscaled (e.position.x);
    int edge = 0;
    pressedColumn = -1;

    for (size_t i = 0; i < columns.size(); ++i)
    {
        edge += columns[i].width;

        // A press to the right of the last column matches nothing and leaves -1, so its release
        // reports no click.
        if (x < edge)
        {
            pressedColumn = (int) i;
            break;
        }
    }
}

void AdjustableTableHeader::mouseDrag (const juce::MouseEvent& e)
{
    // If the owner changes the number of columns during a drag, the stored widths no longer match
    // by index and the step is dropped.
    if (draggedBorder < 0 || widthsAtMouseDown.size() != columns.size())
        return;

    // Fixed columns are stepped over on both sides: with a fixed column 1 between resizable
    // columns 0 and 2, dragging border 1 trades width between 0 and 2.
    int left = draggedBorder;

    while (left >= 0 && columns[(size_t) left].fixedWidth)
        --left;

    int right = draggedBorder + 1;

    while (right < (int) columns.size() && columns[(size_t) right].fixedWidth)
        ++right;

    // A border with no resizable column on one side, such as the last one, cannot be dragged.
    if (left < 0 || right >= (int) columns.size())
        return;

    const int d = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const int g = (int) ((float) d / scale());

    const int leftAtPress = widthsAtMouseDown[(size_t) left].width;
    const int rightAtPress = widthsAtMouseDown[(size_t) right].width;

    // A column already below its minimum is brought up to it, even against
    // the drag's direction.
    const int delta = g >= 0 ? juce::jmin (g, rightAtPress - minimumWidth (right))
                             : juce::jmax (g, minimumWidth (left) - leftAtPress);

    // What one column gains the other loses, so the sum stays. With 100 and 80 at the press, a
    // right minimum of 60 and a drag of 30 units, delta is 20 and the widths become 120 and 60.
    columns[(size_t) left].width = leftAtPress + delta;
    columns[(size_t) right].width = rightAtPress - delta;

    listeners.call ([this] (Listener& l) { l.tableHeaderWidthsChanged (*this); });
    // The header's own bounds have not changed, so JUCE would not call this by itself.
    resized();
}

void AdjustableTableHeader::mouseUp (const juce::MouseEvent& e)
{
    if (pressedColumn >= 0 && pressedColumn < (int) columnLabels.size() && ! e.mouseWasDraggedSinceMouseDown())
    {
        const int column = pressedColumn;
        const auto& label = *columnLabels[(size_t) column];

        // The icon square is as wide as the title is high; a column without a title reports a
        // column click there too.
        if (label.getText().isNotEmpty() && e.position.x < (float) (label.getX() + label.getHeight()))
            listeners.call ([this, column] (Listener& l) { l.tableHeaderIconClicked (*this, column); });
        else
            listeners.call ([this, column] (Listener& l) { l.tableHeaderColumnClicked (*this, column); });
    }

    pressedColumn = -1;
    // Cleared before the cursor update, which would otherwise keep judging the dragged border
    // instead of the one under the mouse.
    draggedBorder = -1;
    updateCursor (e);
}

void AdjustableTableHeader::mouseMove (const juce::MouseEvent& e)
{
    updateCursor (e);
}

void AdjustableTableHeader::mouseEnter (const juce::MouseEvent& e)
{
    updateCursor (e);
}

void AdjustableTableHeader::mouseExit (const juce::MouseEvent& e)
{
    updateCursor (e);
}

void AdjustableTableHeader::updateCursor (const juce::MouseEvent& e)
{
    const int border = draggedBorder >= 0 ? draggedBorder : borderAt (e.position.x);
    const bool resizable = border >= 0 && border + 1 < (int) columns.size()
                           && ! columns[(size_t) border].fixedWidth && ! columns[(size_t) border + 1].fixedWidth;

    setMouseCursor (resizable ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::ParentCursor);
}
