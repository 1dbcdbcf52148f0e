#pragma once

#include "platform/DrawnText.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Texts drawn whole. The layouts were drawn for narrower faces than the
// ones we embed, so a caption can be a little wider than the box it was
// given; rather than cutting it ("P...", "0d") or squeezing it, it is drawn
// in our face at the largest size at which it fits, down to a floor below
// which a text (a long user-given name) is shortened as before.
//
// Every text drawn through here is reported to the recorder, when a test
// has set one, with whether it was drawn whole. Message thread only.
namespace WholeText
{
// The smallest share of its height a font is shrunk to.
inline constexpr float minimumShare = 0.6f;

// Whether `text` fits `width` on one line in `font`.
bool fits (const juce::Font& font, const juce::String& text, float width);

// `font`, made smaller when `text` is wider than `width` (never larger),
// but not below minimumShare of its height.
juce::Font fitting (const juce::Font& font, const juce::String& text, float width);

// One line of text in `area`: the font fitted to it first, then drawn as
// juce::Graphics::drawText does (with an ellipsis when it still does not
// fit), and reported.
void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, const juce::Font& font);

// What a label does: as many lines of `text` as the area's height holds in
// `font` (at least one), drawn with juce::Graphics::drawFittedText; a text
// on one line is first given the font that fits it, and reported.
void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                 juce::Justification justification, const juce::Font& font, float minimumHorizontalScale);

using Drawn = DrawnText::Drawn;
using Recorder = DrawnText::Recorder;

// Tests set a recorder while they paint and clear it again (nullptr).
void setRecorder (Recorder* recorder);

// Reports a text drawn elsewhere in `font` into `area`.
void report (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font);
} // namespace WholeText
