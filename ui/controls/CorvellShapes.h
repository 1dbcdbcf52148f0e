#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The geometry of the look-and-feels' drawing, kept apart from the painting
// so that each shape can be checked on its own. One-pixel lines sit on the
// pixel grid at floor(v) + 0.5; strokes use mitred joints and butt ends.
namespace CorvellShapes
{
float snap (float v);

juce::PathStrokeType stroke (float width);

// The combo box frame: a top and a bottom bracket that leave the middle
// half of both sides open.
juce::Path comboBoxFrame (float width, float height);

// The thin chevron in the combo box's button area.
juce::Path comboBoxChevron (float buttonX, float buttonY, float buttonWidth, float buttonHeight);

// Frame (1 px, outline colour) and chevron (0.5 px, arrow colour) as both
// look-and-feels draw them.
void drawComboBoxFrameAndChevron (juce::Graphics&, int width, int height,
                                  int buttonX, int buttonY, int buttonWidth, int buttonHeight,
                                  juce::ComboBox&);

// A centred dot of 0.4 h whose path bounds are never smaller than the square
// from -0.5 to 0.5, so a caller that fits it into a box gets a centred dot.
juce::Path tickShape (float height);

// The toggle button: two brackets around the largest centred square and,
// while on, a dot of 0.35 of its side.
struct ToggleGeometry
{
    juce::Path brackets;
    juce::Rectangle<float> dot;
};

ToggleGeometry toggleButton (float width, float height);

// The linear slider's track. `componentWidth` and `componentHeight` are the
// slider's own size, `heightArgument` the height the framework passes,
// `position` the slider position, `inset` the horizontal track inset.
// Styles other than the four linear ones give empty shapes.
struct LinearTrack
{
    juce::Path whole;
    juce::Path value;
};

LinearTrack linearTrack (juce::Slider::SliderStyle, float componentWidth, float componentHeight,
                         float heightArgument, float position, float inset);

// The framed thumb: its brackets, the box filled behind them (hiding the
// track) and the area of its text. `boxWidth` is the thumb's width before
// it is limited to the slider's (horizontal: t; vertical: T).
struct LinearThumb
{
    juce::Path frame;
    juce::Rectangle<float> backdrop;
    juce::Rectangle<int> textArea;
};

LinearThumb linearThumb (juce::Slider::SliderStyle, float componentWidth, float componentHeight,
                         float position, float boxWidth);

// The rotary gauge: the outline of the largest centred square with an
// opening in the middle of its bottom edge, the part of it up to the value,
// and the needle from the value point to the centre.
struct RotaryGauge
{
    juce::Path track;
    juce::Path value;
    juce::Line<float> needle;
};

RotaryGauge rotaryGauge (float width, float height, float proportion);

// Popup menu items one and a half standard item heights high, with a margin
// of one item height on each side of the text.
void idealPopupMenuItemSize (juce::Font font, const juce::String& text, bool isSeparator,
                             int standardMenuItemHeight, int& idealWidth, int& idealHeight);

// Where a tool tip of the given size goes: beside the mouse, away from the
// parent area's centre, then constrained into the area.
juce::Rectangle<int> tooltipBounds (int width, int height, juce::Point<int> screenPosition,
                                    juce::Rectangle<int> parentArea);
} // namespace CorvellShapes
