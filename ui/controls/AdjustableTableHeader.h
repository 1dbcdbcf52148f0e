#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "ui/controls/CorvellSortLabel.h"

class CorvellParameterFloat;

// The header row of the preset library's results table: one CorvellSortLabel
// title per column, laid out side by side. Dragging the border between two
// titles moves width from one column to the other; a click on a title is a
// column click, or an icon click when it lands on the square at the left
// end of a titled column. It draws nothing itself.
//
// Widths are in unscaled units: laid out times the UI scale, compared with
// mouse positions divided by it.
class AdjustableTableHeader : public juce::Component
{
public:
    struct Column
    {
        int width = 0;
        // Never changes its width by dragging (it may still fill).
        bool fixedWidth = false;
    };

    // What the page builds a column from.
    struct ColumnDescription
    {
        juce::String title;
        int width = 0;
        bool fixedWidth = false;
        juce::Path icon;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        // After a drag step changed two widths, before the new layout.
        virtual void tableHeaderWidthsChanged (AdjustableTableHeader&) = 0;
        virtual void tableHeaderColumnClicked (AdjustableTableHeader&, int column) = 0;
        virtual void tableHeaderIconClicked (AdjustableTableHeader&, int column) = 0;
    };

    // How close (in unscaled units) the mouse must be to a border to grab it.
    static constexpr int borderReach = 6;

    AdjustableTableHeader (const std::vector<ColumnDescription>& descriptions, CorvellParameterFloat* uiScale);
    ~AdjustableTableHeader() override;

    void addListener (Listener*);
    void removeListener (Listener*);

    // The column whose right border lies within reach of the position (in
    // header pixels), or -1.
    int borderAt (float x) const;

    // Sets a column's sort mark (0 none, 1 ascending, 2 descending); the
    // title repaints only when the mark changes.
    void setSortMark (int column, int mark);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // The last resizable column takes up whatever the others leave, then the
    // titles are placed two units apart.
    void resized() override;

    std::vector<std::unique_ptr<CorvellSortLabel>> columnLabels;
    // The owner restores and reads the widths here, then lays the header
    // out again.
    std::vector<Column> columns;
    CorvellParameterFloat* const uiScale;
    std::vector<Column> widthsAtMouseDown;
    int pressedColumn = -1;
    int draggedBorder = -1;

private:
    float scale() const;
    int unscaled (float x) const;
    // A title's smallest width, in unscaled units.
    int minimumWidth (int column);
    void updateCursor (const juce::MouseEvent&);

    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (AdjustableTableHeader)
};
