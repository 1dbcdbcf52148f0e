#pragma once

#include <juce_graphics/juce_graphics.h>

// The geometry of the knob family's own drawing, apart from the painting so
// each shape can be checked on its own.
namespace SliderShapes
{
// The knob's track: the outline of a box `boxWidth` wide, centred in a
// control `width` wide, between rows `top` and `bottom`, open in the middle
// half of its bottom edge. It runs clockwise from the left end of the
// opening to its right end; `value` is the part from its start to the
// proportion `value` (0..1) of its length, and `thumb` the point there.
struct KnobTrack
{
    juce::Path track;
    juce::Path value;
    juce::Point<float> thumb;
};

KnobTrack knobTrack (float width, float boxWidth, float top, float bottom, float value);

// The vertical slider's glow and edge lines, for a control `width` by
// `height`, a value box `boxHeight` high centred at `boxCentreY`.
struct VerticalSliderGlow
{
    // How far down the box has travelled, in the glow's terms.
    float travel = 0.0f;
    juce::Rectangle<float> right, left, bottom;
    juce::Line<float> dimLine;   // the right edge above the box
    juce::Line<float> trackLine; // the right edge below the box
};

VerticalSliderGlow verticalSliderGlow (float width, float height, float boxHeight, float boxCentreY);

// The value box's brackets inside its area: each side's upright with arms
// a quarter of the width long at top and bottom.
juce::Path valueBoxBrackets (juce::Rectangle<float> area);
} // namespace SliderShapes
