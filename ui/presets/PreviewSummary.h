#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvellLabel;
class CorvellParameterFloat;

// What the library page's and the save page's preview panels share: the
// scaled copy of the main page, the summary rows beside it, what a row
// shows when its value is missing, and how many tags fit into the tags row.
namespace PreviewSummary
{
// The alpha of a row that shows "empty".
constexpr float placeholderAlpha = 128.0f / 255.0f;

// What each preview panel is built on: the copy of the main page (its own
// child, taken as a picture) and the column beside it, a viewport that
// scrolls `content` vertically, where the panel puts its rows. Painted in
// the panel colour.
class Panel : public juce::Component
{
public:
    Panel (std::unique_ptr<juce::Component> preview, CorvellParameterFloat* uiScale);
    ~Panel() override;

    void paint (juce::Graphics&) override;

    std::unique_ptr<juce::Component> preview;
    CorvellParameterFloat* const uiScale;
    juce::Viewport viewport;
    juce::Component content;
};

// Shows the copy of the main page in `section` as a picture: it takes no
// clicks, nor do its controls. Nothing for a null copy.
void adoptCopy (juce::Component& section, juce::Component* copy);

// The description: read-only, wrapped and centred, on the panel's own
// background, never scrolling itself.
void setUpDescription (juce::TextEditor& display);

// The name row's label (centred, larger) and the link under the author
// (centred, slightly dimmed).
void setUpNameLabel (CorvellLabel& label);
void setUpLink (CorvellLabel& link);

// A row's icon (a decoration: no clicks, dimmed) and a detail row's label.
void setUpIcon (juce::Component& icon);
void setUpDetailLabel (CorvellLabel& label);

// Draws the copy, which keeps the page's size, scaled to fit `width` x
// `height` with its proportions and centred there, offset by (left, top).
// Returns the right edge of the drawn copy.
int placeCopy (juce::Component* copy, juce::Point<int> pageSize, int width, int height, float left, float top);

// The description under the name row, `width` wide and as high as its
// text; none (no height) when `shown` is false or it has no text. Returns
// where the next row may start: the description's bottom, or `rowHeight`.
int placeDescription (juce::TextEditor& display, bool shown, int width, int rowHeight, int gap);

// A row of the summary: the icon `rowHeight` square, a gap and the label as
// wide as its text, the pair centred in the column and 4 x scale further
// left.
void placeRow (juce::Component& icon, CorvellLabel& label, int y, int columnWidth, int rowHeight, int gap, float scale);

void setItalic (juce::Label& label, bool italic);

// A value upright at full alpha, or "empty" in italics at half alpha.
void showValue (juce::Label& label, const juce::String& value);

// The tags row: "empty" in italics at half alpha without tags; otherwise
// the longest run of tags that fits the label's width, followed by
// " + N more" for the rest (nothing when not even the first fits). The
// tooltip lists every tag.
void showTags (juce::Label& label, const juce::StringArray& tags);
} // namespace PreviewSummary
