#include "ui/displays/TickMeterStyle.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/ReadableColour.h"

#include "platform/DisplayScale.h"

#include <cfenv>
#include <cmath>

namespace tickmeter
{
void Colours::reload (const juce::Component& component)
{
    using L = CorvellLookAndFeel;
    background = component.findColour (L::backgroundColourId);
    unlit = component.findColour (L::backgroundTintColourId);
    foreground = component.findColour (L::foregroundColourId);
    meter1 = component.findColour (L::meterColour1Id);
    meter2 = component.findColour (L::meterColour2Id);
    meter3 = component.findColour (L::meterColour3Id);
    meter4 = component.findColour (L::meterColour4Id);
    mark3 = component.findColour (L::meterMarkColour3Id);
    mark1 = component.findColour (L::meterMarkColour1Id);
    mark2 = component.findColour (L::meterMarkColour2Id);

    // A meter colour that vanishes on the scheme's background (the dark
    // scheme's darkest teal at the foot of the bars) is drawn in the
    // scheme's foreground instead; the others stay as the scheme has them.
    for (auto* meter : { &meter1, &meter2, &meter3, &meter4 })
        *meter = ReadableColour::on (background, *meter, foreground);
}

BarColours levelColours (const Colours& c)
{
    return { c.meter4, c.meter3, c.meter2, c.meter1 };
}

BarColours markColours (juce::Colour base)
{
    const auto light = lightShade (base);
    return { light, light, base, darkShade (base) };
}

BarColours unlitColours (const Colours& c)
{
    return { c.unlit, c.unlit, c.unlit, c.unlit };
}

namespace
{
constexpr float shadeProportion = 0.71428573f;

juce::uint8 towardWhite (juce::uint8 c)
{
    return (juce::uint8) (int) (255.0f - (float) (255 - c) * shadeProportion);
}

juce::uint8 towardBlack (juce::uint8 c)
{
    return (juce::uint8) (int) ((float) c * shadeProportion);
}
} // namespace

juce::Colour lightShade (juce::Colour c)
{
    return juce::Colour (towardWhite (c.getRed()), towardWhite (c.getGreen()), towardWhite (c.getBlue()), c.getAlpha());
}

juce::Colour darkShade (juce::Colour c)
{
    return juce::Colour (towardBlack (c.getRed()), towardBlack (c.getGreen()), towardBlack (c.getBlue()), c.getAlpha());
}

const juce::Image& litImage (int style, const juce::Image& level, const juce::Image& mark1, const juce::Image& mark2,
                             const juce::Image& mark3, const juce::Image& unlit)
{
    switch (style)
    {
        case 0: return level;
        case 1: return mark1;
        case 2: return mark2;
        case 3: return mark3;
        default: return unlit;
    }
}

void drawVerticalBar (juce::Graphics& g, const VerticalBar& bar, const BarColours& c, juce::Colour background)
{
    const int* t = bar.ticks;
    const int t0 = t[0];

    g.fillAll (background);

    g.setGradientFill ({ c.high, 0.0f, (float) t0, c.middle, 0.0f, (float) bar.yMid, false });
    g.fillRect (bar.xoff, t0, bar.barWidth, bar.yMid - t0);
    g.fillRect (0, t0, bar.columnSize, 1);
    g.fillRect (0, t[1], bar.columnSize, 1);

    g.setGradientFill ({ c.middle, 0.0f, (float) bar.yMid, c.low, 0.0f, (float) bar.bottom, false });
    g.fillRect (bar.xoff, bar.yMid, bar.barWidth, bar.bottom - bar.yMid);

    // The tick rows stick out past the bar on the scale's side.
    for (int i = 2; i < bar.tickCount; ++i)
        g.fillRect (0, t[i], bar.columnSize, 1);

    // One-pixel segments with one-pixel gaps; every tick lies on a segment,
    // as each has the top tick's parity.
    g.fillCheckerBoard (juce::Rectangle<int> (0, t0, bar.columnSize, bar.bottom - t0).toFloat(),
                        (float) bar.columnSize, 1.0f, juce::Colours::transparentBlack, background);

    g.setColour (c.top);
    const float right = (float) bar.columnSize + 0.5f;
    g.drawLine (0.0f, (float) t0 + 0.5f, right, (float) t0 + 0.5f);
    g.drawLine (0.0f, (float) t0 - 1.5f, right, (float) t0 - 1.5f);
}

juce::Colour labelColour (const Colours& c, float fade)
{
    return c.foreground.interpolatedWith (c.background, fade);
}

float displayScaleOf (const juce::Component& component)
{
    // The point on the screen, not within the parent: on a second monitor
    // the parent-relative corner would name the first one.
    if (const auto display = DisplayScale::displayForPoint (component.getScreenPosition()))
        return (float) display->scale;

    return 1.0f;
}

juce::Image makeImage (int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    return juce::Image (juce::Image::ARGB, width, height, true);
}

void copyStrip (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination, juce::Rectangle<int> source)
{
    if (destination.isEmpty() || source.isEmpty())
        return;

    g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.getX(), source.getY(), source.getWidth(), source.getHeight());
}

void copyColumn (juce::Graphics& g, const juce::Image& above, const juce::Image& below, int x, int y, int columnWidth,
                 int height, float imageScale)
{
    const int sourceWidth = nearest ((float) columnWidth * imageScale);
    const int sourceY = nearest ((float) y * imageScale);

    copyStrip (g, above, { x, 0, columnWidth, y }, { 0, 0, sourceWidth, sourceY });
    copyStrip (g, below, { x, y, columnWidth, height - y }, { 0, sourceY, sourceWidth, nearest ((float) (height - y) * imageScale) });
}

void drawClipLine (juce::Graphics& g, juce::Colour colour, float left, int right, int zeroDbTick)
{
    const float lineY = (float) zeroDbTick - 1.5f;
    g.setColour (colour);
    g.drawLine (left, lineY, (float) right + 0.5f, lineY);
}

int nearest (float x) noexcept
{
    // The default rounding mode rounds halves to even.
    return (int) std::nearbyint (x);
}

Segment segmentOf (float valueDb, const float* scale, int rows) noexcept
{
    // Far enough outside every scale to reach past both edges, and finite,
    // so the positions computed from it stay integers.
    constexpr float limit = 1000.0f;
    const float v = valueDb > -limit ? juce::jmin (valueDb, limit) : -limit;

    int row = 0;

    while (row < rows - 1 && v < scale[row + 1])
        ++row;

    return { row, (scale[row] - v) / (scale[row] - scale[row + 1]), v };
}

juce::String minusInfinity()
{
    return juce::String::fromUTF8 ("-\xe2\x88\x9e");
}
} // namespace tickmeter
