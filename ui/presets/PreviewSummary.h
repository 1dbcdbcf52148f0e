#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellLabel;

// What the library page's and the save page's preview panels share: the
// scaled copy of the main page, the summary rows beside it, what a row
// shows when its value is missing, and how many tags fit into the tags row.
namespace PreviewSummary
{
// The alpha of a row that shows "empty".
constexpr float placeholderAlpha = 128.0f / 255.0f;

// Shows the copy of the main page in `section` as a picture: it takes no
// clicks, nor do its controls. Nothing for a null copy.
void adoptCopy (juce::Component& section, juce::Component* copy);

// The description: read-only, wrapped and centred, on the panel's own
// background, never scrolling itself.
void setUpDescription (juce::TextEditor& display);

// A row's icon (a decoration: no clicks, dimmed) and a detail row's label.
void setUpIcon (juce::Component& icon);
void setUpDetailLabel (CorvellLabel& label);

// Draws the copy, which keeps the page's size, scaled to fit `width` x
// `height` with its proportions and centred there, offset by (left, top).
// Returns the right edge of the drawn copy.
int placeCopy (juce::Component* copy, juce::Point<int> pageSize, int width, int height, float left, float top);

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
