#pragma once

#include "platform/DrawnText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// Texts of the assistant window drawn whole in the box they were given.
// The window can be as small as 300 x 300, where a caption or an error is
// wider than its box: rather than cutting it at the edge, the text is made
// smaller (down to minimumShare of its size) and, where that is not enough,
// wrapped by word onto as many lines as the box is high.
//
// Every text drawn through here is reported to the recorder, when a test
// has set one, with whether it was drawn whole. Message thread only.
namespace FittedText
{
// The smallest share of its height a font is shrunk to.
inline constexpr float minimumShare = 0.6f;

// The text laid out in `area`: in a box one line high, on one line shrunk
// as far as needed; otherwise (or when that is not enough) wrapped by word
// at the largest size whose lines fit the area's height. `whole` tells whether every glyph lies inside the area, and
// `drawnHeight`, when given, receives the size the text was set in.
juce::GlyphArrangement arrange (const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification, const juce::Font& font, bool& whole,
                                float* drawnHeight = nullptr);

// Lays the text out as arrange does, draws it in the current colour and
// reports it.
void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
           juce::Justification justification, const juce::Font& font);

// The height the text needs when wrapped by word to `width` in `font`:
// what a layout gives a text that must not be shrunk past the floor.
int wrappedHeight (const juce::String& text, const juce::Font& font, float width);

using Drawn = DrawnText::Drawn;
using Recorder = DrawnText::Recorder;

// Tests set a recorder while they paint and clear it again (nullptr).
void setRecorder (Recorder* recorder);
} // namespace FittedText
} // namespace vq
