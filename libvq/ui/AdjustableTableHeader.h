#pragma once

#include "libvq/ui/SelectorButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace vq
{
// The header row of the library's tables: a select-all dot, then one title
// per column. Dragging a border between titles moves width from one column
// to its neighbour; clicking a title asks for sorting. The header sorts and
// selects nothing itself: it reports to its listeners and shows what its
// owner tells it.
class AdjustableTableHeader : public juce::Component,
                              public juce::Button::Listener
{
public:
    // One column title: background, centred text and the sort arrow.
    // Presses go through it to the header.
    class SortField : public juce::Label
    {
    public:
        SortField (AdjustableTableHeader& owner, const juce::String& title);
        ~SortField() override;

        void mouseUp (const juce::MouseEvent&) override {}
        void paint (juce::Graphics&) override;

        // 0 no arrow, 1 ascending, 2 descending.
        void setSortState (int state);

        // The title's text width plus room for the arrow: the narrowest the
        // column may become.
        int getMinimumWidth();

        AdjustableTableHeader& header;
        int sortState = 0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tableHeaderSelectorClicked (AdjustableTableHeader&) = 0;
        virtual void tableHeaderColumnClicked (AdjustableTableHeader&, int column) = 0;
        virtual void tableHeaderWidthsChanged (AdjustableTableHeader&) = 0;
    };

    // Per column: title, initial width, fixed flag.
    explicit AdjustableTableHeader (const std::vector<std::tuple<juce::String, int, bool>>& columns);
    ~AdjustableTableHeader() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    std::vector<int> getColumnWidths() const;

    // 0 none, 1 some, 2 all of the table selected.
    void setSelectionState (int state);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // Where the columns start, right of the select-all dot.
    static constexpr int selectorWidth = 20;
    // A press closer than this to a border grabs it.
    static constexpr int borderGrab = 6;

    const int columnGap = 2;
    SelectorButton selectorButton;
    std::vector<std::unique_ptr<SortField>> sortFields;
    std::vector<std::pair<int, bool>> columns;
    std::vector<std::pair<int, bool>> columnsAtMouseDown;
    int pressedColumn = -1;
    int draggedBorder = -1;
    int selectionState = 0;
    juce::ListenerList<Listener> listeners;

private:
    int borderRight (const std::vector<std::pair<int, bool>>& widths, int column) const;
    int borderAt (int x) const;
    void updateCursor (int x);

    JUCE_DECLARE_NON_COPYABLE (AdjustableTableHeader)
};
} // namespace vq
