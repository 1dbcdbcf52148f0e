#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the two tick meters share: the colours they cache from the
// look-and-feel, the four colours of each bar image, the scale lookup and
// the copying of image strips.
namespace tickmeter
{
// The ten colours a meter caches, in the values they have until the first
// look-and-feel change.
struct Colours
{
    juce::Colour background { 0xffffffff };
    juce::Colour unlit { 0xfff5f5f5 };
    juce::Colour foreground { 0xff000000 };
    juce::Colour meter1 { 0xff008000 };
    juce::Colour meter2 { 0xffffff00 };
    juce::Colour meter3 { 0xffff0000 };
    juce::Colour meter4 { 0xffff0000 };
    juce::Colour mark3 { 0xff0000ff };
    juce::Colour mark1 { 0xff008000 };
    juce::Colour mark2 { 0xffff0000 };

    // Looks each one up by its colour id, as the component sees it.
    void reload (const juce::Component&);
};

// A bar image's colours: the double 0 dB mark, the gradient's top half
// (high down to middle) and its bottom half (middle down to low).
struct BarColours
{
    juce::Colour top, high, middle, low;
};

BarColours levelColours (const Colours&);
// A mark colour's shades: light at the top, the colour itself in the
// middle, dark at the bottom.
BarColours markColours (juce::Colour base);
BarColours unlitColours (const Colours&);

// Each of red, green and blue moved toward white, or toward black, by the
// same proportion; alpha unchanged.
juce::Colour lightShade (juce::Colour);
juce::Colour darkShade (juce::Colour);

// Every style's bar image, each made by `make (BarColours)`: unlit, the
// meter colours, and the three mark colours' shades.
template <typename Make>
void buildBarImages (const Colours& c, Make&& make, juce::Image& unlit, juce::Image& level, juce::Image& mark1,
                     juce::Image& mark2, juce::Image& mark3)
{
    unlit = make (unlitColours (c));
    level = make (levelColours (c));
    mark1 = make (markColours (c.mark1));
    mark2 = make (markColours (c.mark2));
    mark3 = make (markColours (c.mark3));
}

// The image a bar of a style is lit from: 0 the meter colours, 1 to 3 the
// mark colours' shades, any other style unlit.
const juce::Image& litImage (int style, const juce::Image& level, const juce::Image& mark1, const juce::Image& mark2,
                             const juce::Image& mark3, const juce::Image& unlit);

// One vertical column's lit bar at x 0, in component pixels: the bar
// itself (from xoff, barWidth wide), tick rows across the whole column,
// every second row from the top tick down cut back to the background, and
// the double 0 dB mark at and above the top tick, lit only when a bar or a
// clip line reaches it. The gradient runs from `high` at the 0 dB tick to
// `middle` at yMid and on to `low` at the bottom; the ticks from 0 dB down
// to the second one take the upper half's colours.
struct VerticalBar
{
    const int* ticks;
    int tickCount;
    int bottom;
    int columnSize;
    int xoff;
    int barWidth;
    int yMid;
};

void drawVerticalBar (juce::Graphics&, const VerticalBar&, const BarColours&, juce::Colour background);

// The scale text colour: the foreground faded toward the background.
juce::Colour labelColour (const Colours&, float fade);

// The scale factor of the display the component's top-left corner lies on,
// on the screen; 1 without any display.
float displayScaleOf (const juce::Component&);

// A cleared ARGB image, or none when either side is empty.
juce::Image makeImage (int width, int height);

// Draws an area of an image into an area of the component; nothing when
// either is empty.
void copyStrip (juce::Graphics&, const juce::Image&, juce::Rectangle<int> destination, juce::Rectangle<int> source);

// A vertical column of a bar that ends at y: the strip above it copied out
// of `above`, the rest out of `below`, from images `imageScale` image
// pixels per component pixel.
void copyColumn (juce::Graphics&, const juce::Image& above, const juce::Image& below, int x, int y, int columnWidth,
                 int height, float imageScale);

// The clip line of a column, a pixel and a half above the 0 dB tick, from
// `left` to half a pixel past `right`.
void drawClipLine (juce::Graphics&, juce::Colour, float left, int right, int zeroDbTick);

// Nearest integer, ties to even.
int nearest (float) noexcept;

// Odd numbers raised to the next even one.
inline int evenUp (int d) noexcept { return d + (d & 1); }

// Where a dB value falls on a scale of descending tick values: row i runs
// from scale[i] down to scale[i + 1], and the fraction says how far along
// it. Values above the scale stay in row 0 with a negative fraction; values
// below it continue along the last row. Values that are not numbers count
// as far below the scale.
struct Segment
{
    int row;
    float fraction;
    // The value as placed: limited to a finite range.
    float value;
};

Segment segmentOf (float valueDb, const float* scale, int rows) noexcept;

// The read-out of a silent channel.
juce::String minusInfinity();

// The labels' look-and-feel is detached before the labels go, so the
// look-and-feel never outlives a user that still points at it.
template <typename Channels>
void detachLabels (Channels& channels)
{
    for (auto* channel : channels)
        if (channel->valueLabel != nullptr)
            channel->valueLabel->setLookAndFeel (nullptr);
}
} // namespace tickmeter
