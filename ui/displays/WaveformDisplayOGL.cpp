#include "ui/displays/WaveformDisplayOGL.h"

#include "ui/controls/GUIContext.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <cmath>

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

    if (index >= 0 && (size_t) index < fillStyles.size())
        fillStyles[(size_t) index] = style;
}

void WaveformDisplayOGL::setRange (float minimum, float maximum)
{
    MeterDisplayBase::setRange (minimum, maximum);
    scaleMinimum = minimum;
    scaleMaximum = maximum;
}

bool WaveformDisplayOGL::removeSource (int index)
{
    const juce::ScopedLock sl (lock);

    if (! MeterDisplayBase::removeSource (index))
        return false;

    const auto at = [index] (auto& array) { array.erase (array.begin() + index); };
    at (colours);
    at (fillStyles);
    at (valueModes);
    at (fillGradients);
    sourceCount = (int) sources.size();
    return true;
}

void WaveformDisplayOGL::clearLocked()
{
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

    if (! ticked || b != lastBrightness)
    {
        ticked = true;
        lastBrightness = b;
        brightness = b * 0.01f;
        brightnessVisible = b >= 1.0f;
    }

    repaint();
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

    const int n = source->getFrameCount();

    if (n < 1)
        return;

    // Once per paint; every frame behind it is complete.
    const int p = source->getWritePosition();
    const int mode = valueModes[i];
    const auto colour = colours[i].withAlpha (alpha);
    const auto area = style == 4 ? dimmed (fillGradients[i], brightness) : juce::ColourGradient();

    const float h = (float) getHeight();
    const float step = (float) getWidth() / (float) n;
    const float span = scaleMaximum - scaleMinimum;
    float yPrev = 0.0f;

    g.setColour (colour);

    for (int k = 0; k < n; ++k)
    {
        // The oldest frame, at the write position, first.
        int index = p + k;

        if (index >= n)
            index -= n;

        const float low = source->getFrameLow (index);
        const float high = source->getFrameHigh (index);
        const float v = mode == 0 ? low : (mode == 2 ? high : (low + high) * 0.5f);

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
