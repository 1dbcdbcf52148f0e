/*
 * Keeps the column widths, turns mouse gestures into width changes or click reports, and lays out
 * the titles. A press records either a grabbed border or a pressed column; a drag acts on the
 * border alone, and the release reports a click on the column if the mouse did not move. Widths
 * live in `columns`, parallel to `sortFields`, and positions are summed from them whenever needed.
 * resized() may also rewrite one width, so that the columns fill the header.
 */
#include "libvq/ui/AdjustableTableHeader.h"

#include "libvq/ui/BaseLookAndFeel.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
AdjustableTableHeader::SortField::SortField (AdjustableTableHeader& owner, const juce::String& title)
    : juce::Label ("FIELD"), header (owner)
{
    setText (title, juce::dontSendNotification);
    setInterceptsMouseClicks (false, false);
}

AdjustableTableHeader::SortField::~SortField() = default;

void AdjustableTableHeader::SortField::setSortState (int state)
{
    if (state == sortState)
        return;

    sortState = state;
    repaint();
}

int AdjustableTableHeader::SortField::getMinimumWidth()
{
    const auto font = getLookAndFeel().getLabelFont (*this);
    // The 36 px leave 18 on either side of the centred text, enough for the arrow on the right. A
    // 40 px title gives 76; an inner field is then 74 wide after the gap, and its arrow spans 61
    // to 71.
    return (int) std::ceil (font.getStringWidthFloat (getText())) + 36;
}

void AdjustableTableHeader::SortField::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (findColour (VqLookAndFeel::tableHeaderBackgroundColourId));

    const auto text = getText();

    if (text.isEmpty())
        return;

    const auto font = getLookAndFeel().getLabelFont (*this);
    const auto colour = findColour (VqLookAndFeel::tableHeaderTextColourId);
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, 0, 0, w, h, juce::Justification::centred, false);

    if (sortState != 1 && sortState != 2)
        return;

    // The text is centred, so its right edge is at (w + t) / 2; the arrow starts 4 px beyond it
    // and is 10 wide. State 1 puts the base below the apex, so it points up; state 2 points down.
    const int t = (int) std::ceil (font.getStringWidthFloat (text));
    const int cx = (w + t) / 2;
    const int top = (h - 7) / 2;
    const int bottom = (h + 7) / 2;
    const int base = sortState == 1 ? bottom : top;
    const int apex = sortState == 1 ? top : bottom;

    juce::Path arrow;
    arrow.addTriangle ((float) (cx + 4), (float) base, (float) (cx + 14), (float) base, (float) (cx + 9), (float) apex);
    g.fillPath (arrow);
}

AdjustableTableHeader::AdjustableTableHeader (const std::vector<std::tuple<juce::String, int, bool>>& columnList)
{
    // Both vectors grow together: one index names the same column in each, and the drag and layout
    // code rely on that.
    for (const auto& [title, width, fixed] : columnList)
    {
        sortFields.push_back (std::make_unique<SortField> (*this, title));
        columns.emplace_back (width, fixed);
    }

    setInterceptsMouseClicks (true, false);
    addAndMakeVisible (selectorButton);
    selectorButton.addListener (this);

    for (auto& field : sortFields)
        addAndMakeVisible (*field);
}

AdjustableTableHeader::~AdjustableTableHeader()
{
    selectorButton.removeListener (this);
}

std::vector<int> AdjustableTableHeader::getColumnWidths() const
{
    std::vector<int> widths;

    for (const auto& column : columns)
        widths.push_back (column.first);

    return widths;
}

void AdjustableTableHeader::setSelectionState (int state)
{
    selectionState = state;
    // The button numbers its states differently: some (1) is its 2, and all (2) is its 1.
    const int buttonState = state == 1 ? 2 : state == 2 ? 1 : 0;

    if (selectorButton.state != buttonState)
    {
        selectorButton.state = buttonState;
        selectorButton.repaint();
    }
}

int AdjustableTableHeader::borderRight (const std::vector<std::pair<int, bool>>& widths, int column) const
{
    // The sum includes the column itself: with widths 100 and 50, border 0 lies at 120 and border
    // 1 at 170.
    int x = selectorWidth;

    for (int i = 0; i <= column && i < (int) widths.size(); ++i)
        x += widths[(size_t) i].first;

    return x;
}

int AdjustableTableHeader::borderAt (int x) const
{
    // The comparison is strict, so a border at 120 is grabbed from 115 to 125. Where two borders
    // are that close together, the left one wins.
    for (int i = 0; i < (int) columns.size(); ++i)
        if (std::abs (x - borderRight (columns, i)) < borderGrab)
            return i;

    return -1;
}

void AdjustableTableHeader::updateCursor (int x)
{
    // During a drag the grabbed border decides the cursor, even when the pointer has strayed from
    // it. The last border has no column to its right, and excluding it also keeps the border + 1
    // lookup in range.
    const int border = draggedBorder != -1 ? draggedBorder : borderAt (x);
    const int count = (int) columns.size();
    const bool resizable = border != -1 && border < count - 1
                           && ! columns[(size_t) border].second && ! columns[(size_t) border + 1].second;

    setMouseCursor (resizable ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
}

void AdjustableTableHeader::mouseMove (const juce::MouseEvent& e) { updateCursor (e.x); }
void AdjustableTableHeader::mouseEnter (const juce::MouseEvent& e) { updateCursor (e.x); }
void AdjustableTableHeader::mouseExit (const juce::MouseEvent& e) { updateCursor (e.x); }

void AdjustableTableHeader::mouseDown (const juce::MouseEvent& e)
{
    // The drag works from this copy and the total distance since the press, so rounding and
    // clamping do not add up from one event to the next.
    columnsAtMouseDown = columns;

    // A border takes precedence over the title beneath it: pressedColumn stays -1, so releasing
    // here asks for no sorting.
    if (const int border = borderAt (e.x); border != -1)
    {
        draggedBorder = border;
        return;
    }

    draggedBorder = -1;
    pressedColumn = -1;

    for (int i = 0; i < (int) columns.size(); ++i)
    {
        if (e.x < borderRight (columns, i))
        {
            pressedColumn = i;
            break;
        }
    }
}

void AdjustableTableHeader::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedBorder == -1 || columnsAtMouseDown.size() != columns.size())
        return;

    int left = -1;
    int right = -1;

    // Width is exchanged between the nearest columns that are not fixed on either side. With a
    // fixed column between two flexible ones, dragging either of its borders resizes the outer two
    // and shifts the fixed one along. If one side has none, the drag does nothing.
    for (int i = draggedBorder; i >= 0; --i)
        if (! columnsAtMouseDown[(size_t) i].second) { left = i; break; }

    for (int i = draggedBorder + 1; i < (int) columnsAtMouseDown.size(); ++i)
        if (! columnsAtMouseDown[(size_t) i].second) { right = i; break; }

    if (left == -1 || right == -1)
        return;

    const int d = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const int L = columnsAtMouseDown[(size_t) left].first;
    const int R = columnsAtMouseDown[(size_t) right].first;
    const int minL = sortFields[(size_t) left]->getMinimumWidth();
    const int minR = sortFields[(size_t) right]->getMinimumWidth();
    // The shrinking column stops at its minimum. With L = 100, R = 80, minR = 60 and a drag of 50,
    // c is 20 and the widths become 120 and 60. Their sum stays 180, so the borders beyond the
    // pair do not move.
    const int c = d >= 0 ? std::min (d, R - minR) : std::max (d, minL - L);

    columns = columnsAtMouseDown;
    columns[(size_t) left].first = L + c;
    columns[(size_t) right].first = R - c;

    listeners.call ([this] (Listener& l) { l.tableHeaderWidthsChanged (*this); });
    resized();
}

void AdjustableTableHeader::mouseUp (const juce::MouseEvent& e)
{
    // Both are cleared before the listeners run and before updateCursor(), which would otherwise
    // still show the cursor of the dragged border.
    const int clicked = pressedColumn;
    pressedColumn = -1;
    draggedBorder = -1;

    if (clicked != -1 && ! e.mouseWasDraggedSinceMouseDown())
        listeners.call ([this, clicked] (Listener& l) { l.tableHeaderColumnClicked (*this, clicked); });

    updateCursor (e.x);
}

void AdjustableTableHeader::lookAndFeelChanged()
{
    if (auto* base = dynamic_cast<BaseLookAndFeel*> (&getLookAndFeel()))
        for (auto& field : sortFields)
            field->setFont (base->getFont().withPointHeight (12.0f));
}

void AdjustableTableHeader::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int half = columnGap / 2;

    selectorButton.setBounds (0, 0, selectorWidth - half, h);

    // The last column that is not fixed absorbs the space left over. In a header 400 wide with
    // columns 100, 50 and a fixed 60, the middle one becomes 400 - 20 - 160 = 220. Listeners are
    // not called for this change.
    for (int i = (int) columns.size() - 1; i >= 0; --i)
    {
        if (columns[(size_t) i].second)
            continue;

        int others = 0;

        for (int j = 0; j < (int) columns.size(); ++j)
            if (j != i)
                others += columns[(size_t) j].first;

        columns[(size_t) i].first = w - selectorWidth - others;
        break;
    }

    int x = selectorWidth;

    for (size_t i = 0; i < sortFields.size() && i < columns.size(); ++i)
    {
        // Each title gives up half the gap on both sides: a 100 px column starting at 20 gets 21
        // to 119. The last title runs to the header's edge instead, even when all columns are
        // fixed and do not fill it.
        const bool last = i + 1 == sortFields.size();
        const int right = last ? w : x + columns[i].first - half;
        sortFields[i]->setBounds (x + half, 0, right - x - half, h);
        x += columns[i].first;
    }
}

void AdjustableTableHeader::buttonClicked (juce::Button* button)
{
    if (button == &selectorButton)
        listeners.call ([this] (Listener& l) { l.tableHeaderSelectorClicked (*this); });
}
} // namespace vq
