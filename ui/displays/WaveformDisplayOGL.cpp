#include "ui/displays/WaveformDisplayOGL.h"

#include "ui/controls/GUIContext.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The area's opacity at the bottom edge, and at the top once the owner has
// chosen the colour.
constexpr juce::uint8 areaBottomAlpha = 0x1a;
constexpr juce::uint8 areaTopAlpha = 0x80;

juce::uint8 alphaOf (float brightness)
{
    if (! (brightness > 0.0f))
        return 0;

    if (brightness >= 1.0f)
        return 255;

    return (juce::uint8) juce::roundToInt (brightness * 255.0f);
}

// The gradient with every stop's alpha scaled by the brightness.
juce::ColourGradient dimmed (juce::ColourGradient gradient, float brightness)
{
    for (int i = 0; i < gradient.getNumColours(); ++i)
    {
        const auto colour = gradient.getColour (i);
        const int alpha = juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * brightness));
        gradient.setColour (i, colour.withAlpha ((juce::uint8) juce::jmax (0, alpha)));
    }

    return gradient;
}
} // namespace

WaveformDisplayOGL::WaveformDisplayOGL (const GUIContext& guiContext)
    : ManagedTimer (guiContext.timerSource),
      context (&guiContext)
{
    // Repaints of the page reuse the last trace; only the tick redraws it.
    setBufferedToImage (true);
}

WaveformDisplayOGL::~WaveformDisplayOGL() = default;

juce::ColourGradient WaveformDisplayOGL::gradientFor (juce::Colour colour) const
{
    const float x = (float) (getWidth() / 2);
    return { colour.withAlpha (areaBottomAlpha), x, (float) getHeight(), colour.withAlpha (areaBottomAlpha), x, 0.0f, false };
}

void WaveformDisplayOGL::addSourceLocked (Source* source, juce::Colour colour)
{
    const juce::ScopedLock sl (lock);

    if (source == nullptr || source->getFrameCount() > maximumFrames)
        return;

    addSource (source);
    // The drawn values live beside the ring, so a tick allocates nothing.
    shownValues.emplace_back ((size_t) source->getFrameCount(), std::numeric_limits<float>::quiet_NaN());
    colours.push_back (colour);
    fillStyles.push_back (0);
    valueModes.push_back (1);
    fillGradients.push_back (gradientFor (colour));
    sourceCount = (int) sources.size();
}

void WaveformDisplayOGL::setColour (juce::Colour colour)
{
    const juce::ScopedLock sl (lock);

    if (colours.empty())
        return;

    if (colours[0] != colour)
        repaint();

    colours[0] = colour;
    auto& gradient = fillGradients[0];

    if (gradient.getNumColours() > 0)
        gradient.setColour (0, colour.withAlpha (areaBottomAlpha));

    if (gradient.getNumColours() > 1)
        gradient.setColour (1, colour.withAlpha (areaTopAlpha));
}

void WaveformDisplayOGL::setFillStyle (int index, int style)
{
    const juce::ScopedLock sl (lock);

    if (index >= 0 && (size_t) index < fillStyles.size() && fillStyles[(size_t) index] != style)
    {
        fillStyles[(size_t) index] = style;
        repaint();
    }
}

void WaveformDisplayOGL::setRange (float minimum, float maximum)
{
    MeterDisplayBase::setRange (minimum, maximum);

    if (minimum != scaleMinimum || maximum != scaleMaximum)
    {
        scaleMinimum = minimum;
        scaleMaximum = maximum;
        // Values below the old bottom were kept as the bottom.
        for (auto& values : shownValues)
            std::fill (values.begin(), values.end(), std::numeric_limits<float>::quiet_NaN());

        repaint();
    }
}

bool WaveformDisplayOGL::removeSource (int index)
{
    const juce::ScopedLock sl (lock);

    if (! MeterDisplayBase::removeSource (index))
        return false;

    const auto at = [index] (auto& array) { array.erase (array.begin() + index); };
    at (shownValues);
    at (colours);
    at (fillStyles);
    at (valueModes);
    at (fillGradients);
    sourceCount = (int) sources.size();
    return true;
}

void WaveformDisplayOGL::clearLocked()
{
    shownValues.clear();
    colours.clear();
    fillStyles.clear();
    valueModes.clear();
    fillGradients.clear();
    sourceCount = 0;
}

bool WaveformDisplayOGL::removeAllSources()
{
    const juce::ScopedLock sl (lock);
    MeterDisplayBase::removeAllSources();
    clearLocked();
    return true;
}

bool WaveformDisplayOGL::clearSources()
{
    const juce::ScopedLock sl (lock);
    MeterDisplayBase::clearSources();
    clearLocked();
    return false;
}

void WaveformDisplayOGL::lookAndFeelChanged()
{
    repaint();
}

void WaveformDisplayOGL::resized()
{
    const juce::ScopedLock sl (lock);
    const float x = (float) (getWidth() / 2);

    for (auto& gradient : fillGradients)
    {
        gradient.point1 = { x, (float) getHeight() };
        gradient.point2 = { x, 0.0f };
    }
}

void WaveformDisplayOGL::managedTimerCallback()
{
    showTraces = context->showMeters == nullptr || context->showMeters->value.load (std::memory_order_relaxed) >= 0.5f;

    const float b = context->meterBrightness != nullptr ? context->meterBrightness->value.load (std::memory_order_relaxed)
                                                        : 100.0f;

    const bool wasShowing = ticked && showTraces && brightnessVisible;
    bool redrawAll = showTraces != shownTraces;
    shownTraces = showTraces;

    if (! ticked || b != lastBrightness)
    {
        ticked = true;
        lastBrightness = b;
        brightness = b * 0.01f;
        brightnessVisible = b >= 1.0f;
        redrawAll = true;
    }

    const bool showing = showTraces && brightnessVisible;

    // Hidden traces draw nothing whatever the rings hold; they are read
    // again when they show.
    if (! showing)
    {
        if (wasShowing || redrawAll)
            repaint();

        return;
    }

    if (! wasShowing)
        redrawAll = true;

    // The picture is the rings' values in drawing order, oldest first; the
    // tick takes them and redraws only the stretch where they differ from
    // what was drawn. A ring that scrolls through silence, whose every
    // value lies on the bottom edge, shows the same picture and costs no
    // repaint.
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();

    for (size_t i = 0; i < shownValues.size() && i < sources.size(); ++i)
    {
        if (sources[i] == nullptr || shownValues[i].empty())
            continue;

        const auto changed = takeValues (i);

        if (changed.first > changed.second)
            continue;

        // Frame k is drawn from x(k) up to two steps right of it, and its
        // value is where frame k + 1's bar starts: so the stretch runs from
        // the first changed frame's x to two steps past the one after the
        // last, with a pixel either side for the edges' antialiasing.
        const float step = (float) getWidth() / (float) shownValues[i].size();
        left = juce::jmin (left, (int) std::floor ((float) changed.first * step) - 1);
        right = juce::jmax (right, (int) std::ceil ((float) (changed.second + 3) * step) + 1);
    }

    if (redrawAll)
        repaint();
    else if (left < right)
        repaint (left, 0, right - left, getHeight());
}

std::pair<int, int> WaveformDisplayOGL::takeValues (size_t i)
{
    const auto* source = sources[i];
    auto& values = shownValues[i];
    const int n = juce::jmin (source->getFrameCount(), (int) values.size());
    int first = std::numeric_limits<int>::max();
    int last = -1;

    // Once per tick; every frame behind it is complete.
    const int p = source->getWritePosition();
    const int mode = valueModes[i];

    for (int k = 0; k < n; ++k)
    {
        int index = p + k;

        if (index >= n)
            index -= n;

        const float low = source->getFrameLow (index);
        const float high = source->getFrameHigh (index);
        // Everything below the scale sits on the bottom edge alike.
        const float v = juce::jmax (scaleMinimum, mode == 0 ? low : (mode == 2 ? high : (low + high) * 0.5f));

        if (! (v == values[(size_t) k]))
        {
            values[(size_t) k] = v;
            first = juce::jmin (first, k);
            last = k;
        }
    }

    return { first, last };
}

void WaveformDisplayOGL::paint (juce::Graphics& g)
{
    if (! (showTraces && brightnessVisible))
        return;

    const auto alpha = alphaOf (brightness);
    const size_t count = juce::jmin (sources.size(), colours.size());

    for (size_t i = 0; i < count; ++i)
        paintSource (g, i, alpha);
}

void WaveformDisplayOGL::paintSource (juce::Graphics& g, size_t i, juce::uint8 alpha) const
{
    const auto* source = sources[i];
    const int style = fillStyles[i];

    if (source == nullptr || (style != 0 && style != 2 && style != 4))
        return;

    const int n = juce::jmin (source->getFrameCount(), (int) shownValues[i].size());

    if (n < 1)
        return;

    // What the last tick took from the ring, oldest first.
    const auto& values = shownValues[i];
    const auto colour = colours[i].withAlpha (alpha);
    const auto area = style == 4 ? dimmed (fillGradients[i], brightness) : juce::ColourGradient();

    const float h = (float) getHeight();
    const float step = (float) getWidth() / (float) n;
    const float span = scaleMaximum - scaleMinimum;
    float yPrev = 0.0f;

    g.setColour (colour);

    for (int k = 0; k < n; ++k)
    {
        const float v = values[(size_t) k];

        // Not taken yet: nothing to draw.
        if (std::isnan (v))
        {
            yPrev = 0.0f;
            continue;
        }

        // Values below the scale sit on the bottom edge; values above it
        // lie above the top edge and are clipped there.
        const float y = juce::jmin (h, (1.0f - (v - scaleMinimum) / span) * h);
        const float x = (float) k * step;

        float top = y;
        float bottom = y + 1.0f;

        if (std::abs (yPrev - y) >= 0.001f)
        {
            top = juce::jmin (yPrev, y);
            bottom = juce::jmax (yPrev, y);
        }

        yPrev = y;

        if (x == 0.0f || y == 0.0f)
            continue;

        // The areas overlap by a quarter step and the lines by a whole
        // one, so neither shows seams; a jump between neighbours is drawn
        // as a vertical bar of the line.
        const juce::Rectangle<float> line (x, top, 2.0f * step, juce::jmax (bottom - top, 2.0f));

        if (style == 0)
        {
            g.fillRect (line);
        }
        else if (style == 2)
        {
            g.fillRect (juce::Rectangle<float> (x, top, 1.25f * step, h - top));
        }
        else
        {
            g.setGradientFill (area);
            g.fillRect (juce::Rectangle<float> (x, top, 1.25f * step, h - top));
            g.setColour (colour);
            g.fillRect (line);
        }
    }
}

void WaveformDisplayOGL::renderOpenGL()
{
    // The renderer never draws a display itself (the context paints the
    // component tree), so there is nothing to do here.
}
