#pragma once

#include "platform/DrawnText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// Texts of the assistant window drawn whole in the box they were given.
// The window can be as small as 300 x 300, where a caption or an error is
// wider than its box: rather than cutting it at the edge, the text is made
// smaller and, where that is not enough, wrapped by word onto as many lines
// as the box is high. Never smaller than a person reads, though: past that
// floor a single line is shortened with an ellipsis (the window's tooltip
// then gives its whole text), and a block that still does not fit is its
// owner's to scroll.
//
// Every text drawn through here is reported to the recorder, when a test
// has set one, with whether it was drawn whole. Message thread only.
namespace FittedText
{
// The smallest share of its height a font is shrunk to...
inline constexpr float minimumShare = 0.6f;

// ...and the smallest height in pixels at scale 1, whatever that share
// gives: below it the library's face is no longer read without effort.
inline constexpr float readableHeight = 9.0f;

// The height `font` may be shrunk to: the larger of the two floors above,
// and never more than the font's own height.
float floorHeight (const juce::Font& font);

// How a text may be laid out when it is too wide for its box at the floor.
enum class Lines
{
    asTheBoxAllows, // wrapped by word onto the lines the box holds
    one             // kept on one line and shortened with an ellipsis (a table cell, a list line)
};

struct Arranged
{
    juce::GlyphArrangement glyphs;
    bool whole = true;       // every glyph lies inside the area
    bool shortened = false;  // one line, cut short with an ellipsis
    float height = 0.0f;     // the height of the font the text was set in
};

// The text laid out in `area`: in a box one line high, on one line shrunk
// as far as needed; otherwise (or when that is not enough) wrapped by word
// at the largest size whose lines fit the area's height, not below the
// floor. A single line that fits neither way is shortened at the floor.
Arranged arrange (const juce::String& text, juce::Rectangle<float> area, juce::Justification justification,
                  const juce::Font& font, Lines lines = Lines::asTheBoxAllows);

// Lays the text out as arrange does, draws it in the current colour and
// reports it.
void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
           juce::Justification justification, const juce::Font& font, Lines lines = Lines::asTheBoxAllows);

// A label's text as the library's look-and-feel draws it: in the label
// font of the label's look-and-feel, inside its border, and on one line
// when the label was marked so.
Arranged arrangeLabel (juce::Label& label);

// Draws the label's text so, in the current colour, and reports it.
void drawLabel (juce::Graphics& g, juce::Label& label);

// Marks a label whose text stays on one line (see Lines::one).
void keepOnOneLine (juce::Label& label);

// The height the text needs when wrapped by word to `width` in `font`:
// what a layout gives a text that must not be shrunk past the floor.
int wrappedHeight (const juce::String& text, const juce::Font& font, float width);

using Drawn = DrawnText::Drawn;
using Recorder = DrawnText::Recorder;

// Tests set a recorder while they paint and clear it again (nullptr).
void setRecorder (Recorder* recorder);
} // namespace FittedText
} // namespace vq
