/*
 * Draws a transfer curve computed by private drive and compressor modules from settings that
 * arrive as meter sources. On the timer tick managedTimerCallback reads the switches, the view
 * and, while the curve shows, the sources' values, and asks for a repaint if something moved.
 * paint then has evaluateCurve fill the first n entries of curve and draws them in numPasses
 * passes. resized has to run first, as it gives curve its size; while curve is empty pointCount
 * returns 0.
 */
#include "ui/displays/DistortionCurveOGL.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"

#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <cmath>

namespace
{
// The nearest integer of a small non-negative setting (0.5 added, then
// truncated); anything that is no such number gives 0.
int settingToInteger (float value)
{
    // A NaN fails both comparisons and a huge value fails one, so the cast meets just numbers an
    // int can hold. 1.6 shifts to 2.1 and gives 2.
    const float shifted = value + 0.5f;
    return shifted > -1.0e6f && shifted < 1.0e6f ? (int) shifted : 0;
}

// The vertical mapping of one view, in curve units; paint picks the log-log or the linear set and
// feeds it to row.
struct ViewAxes
{
    float bottom;  // the curve value at the lower edge
    float top;     // at the upper edge
    float offsetStep;
    float centre;  // subtracted from every value
};
} // namespace

DistortionCurveOGL::DistortionCurveOGL (const GUIContext& guiContext)
    : ManagedTimer (guiContext.timerSource),
      context (&guiContext)
{
    setInterceptsMouseClicks (false, false);

    // Room for one segment's outline (four corners and the close).
    segment.preallocateSpace (32);
}

DistortionCurveOGL::~DistortionCurveOGL() = default;

void DistortionCurveOGL::addSourceLocked (Source* source)
{
    if (source == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    sources.push_back (source);
    sourceCount = (int) sources.size();
}

bool DistortionCurveOGL::removeSource (int index)
{
    const juce::ScopedLock sl (lock);
    const bool removed = MeterDisplayBase::removeSource (index);
    sourceCount = (int) sources.size();
    return removed;
}

bool DistortionCurveOGL::removeAllSources()
{
    const juce::ScopedLock sl (lock);
    sources.clear();
    sourceCount = 0;
    return true;
}

void DistortionCurveOGL::lookAndFeelChanged()
{
    auto& lookAndFeel = getLookAndFeel();
    backgroundColour = lookAndFeel.findColour (CorvellLookAndFeel::backgroundColourId);
    curveColour = lookAndFeel.findColour (CorvellLookAndFeel::curveColour1Id);

    backgroundColourFloats[0] = (float) backgroundColour.getRed() / 256.0f;
    backgroundColourFloats[1] = (float) backgroundColour.getGreen() / 256.0f;
    backgroundColourFloats[2] = (float) backgroundColour.getBlue() / 256.0f;
    backgroundColourFloats[3] = (float) backgroundColour.getAlpha() / 256.0f;
}

void DistortionCurveOGL::resized()
{
    const int width = getWidth();
    // At width 640 the copies lie 20 points apart and the buffer holds 5120 values. The jmax keeps
    // one value even at width 0.
    spreadStep = (float) ((double) width / 32.0);
    curve.resize ((size_t) juce::roundToInt (juce::jmax ((double) width * (double) pointsPerPixel, 1.0)), 0.0f);
}

void DistortionCurveOGL::renderOpenGL()
{
}

bool DistortionCurveOGL::readLogLogSetting() const
{
    if (context->processor == nullptr)
        return false;

    const CorvellAudioProcessor& processor = *context->processor;
    return processor.settings.getBoolValue (logLogKey, false);
}

void DistortionCurveOGL::managedTimerCallback()
{
    if (context->showMeters != nullptr)
        metersShown = context->showMeters->value.load (std::memory_order_relaxed) >= 0.5f;

    if (context->meterBrightness != nullptr)
    {
        const float brightness = context->meterBrightness->value.load (std::memory_order_relaxed);

        if (! (brightness == previousBrightness))
        {
            previousBrightness = brightness;
            // A brightness of 50 gives opacity 0.5; below 1 the curve is not drawn at all.
            opacity = brightness * 0.01f;
            brightEnough = brightness >= 1.0f;
        }
    }

    logLogView = readLogLogSetting();

    // The picture follows from the switches, the view and the sources'
    // latest values; while they rest the curve is not drawn again. Hidden,
    // it draws nothing whatever the values, so they are taken only when it
    // shows.
    const bool showing = metersShown && brightEnough;
    const int count = (int) sources.size();
    bool changed = ! shown.has_value() || showing != shown->showing
                   || (showing && (opacity != shown->opacity || logLogView != shown->logLog || count != shown->sources));

    // takeValues stands first in the "or" so that it runs even when changed is already true. The
    // other way round it would be skipped, and the repaint would draw the previous values.
    if (showing)
        changed = takeValues() || changed;

    shown = Shown { showing, opacity, logLogView, count };

    if (changed)
        repaint();
}

bool DistortionCurveOGL::takeValues()
{
    // Makes the first call report a change even when the values taken equal the zeros the array
    // starts with.
    bool changed = ! valuesTaken;
    valuesTaken = true;

    for (int i = 0; i < (int) values.size(); ++i)
    {
        // Sources 6 and 8 choose the compressor's curve and its knee; 4.0
        // when they are missing, as the curve functions expect.
        const float v = latestValue (i, i == 6 || i == 8 ? 4.0f : 0.0f);

        if (! (v == values[(size_t) i]))
        {
            values[(size_t) i] = v;
            changed = true;
        }
    }

    return changed;
}

float DistortionCurveOGL::latestValue (int index, float fallback) const
{
    if (index >= (int) sources.size() || sources[(size_t) index] == nullptr)
        return fallback;

    return sources[(size_t) index]->getCurrentMaximum();
}

float DistortionCurveOGL::evaluateCurve (int count)
{
    count = juce::jmin (count, (int) curve.size());

    if (count <= 0)
        return 0.0f;

    // What the last tick took; a curve drawn before any tick takes them now.
    if (! valuesTaken)
        takeValues();

    const float value0 = values[0];
    const float value1 = values[1];
    const float value2 = values[2];
    const float value3 = values[3];
    const float value4 = values[4];
    const float value5 = values[5];
    const float value6 = values[6];
    const float value8 = values[8];

    float mean = 0.0f;

    // Source 6 set to 1 selects the compressor, and with fewer than seven sources the drive is
    // used. The same slot differs in meaning by branch: value2 goes to the compressor as a plain
    // number but is the drive's mode.
    if (sources.size() >= 7 && settingToInteger (value6) == 1)
    {
        if (logLogView)
            compressor.computeCurveLogLog (count, curve.data(), &mean, value8, value1, value2, value3);
        else
            compressor.computeCurveLinear (count, curve.data(), &mean, value8, value1, value2, value3);
    }
    else
    {
        const int mode = settingToInteger (value2);
        const int variant = settingToInteger (value5);

        if (logLogView)
            drive.computeCurveLogLog (mode, variant, count, curve.data(), &mean, value0, value1, value3, value4);
        else
            drive.computeCurveLinear (mode, variant, count, curve.data(), &mean, value0, value1, value3, value4);
    }

    return mean;
}

int DistortionCurveOGL::pointCount() const
{
    // One point per pixel when the display range spans 1; a range spanning 2 halves the count, so
    // width 300 gives 150 points.
    const double scale = 1.0 / ((double) rangeMaximum - (double) rangeMinimum);
    const double points = std::floor ((double) getWidth() * scale);

    // Also false for a NaN from an empty range.
    if (! (points >= 1.0))
        return 0;

    return (int) juce::jmin (points, (double) curve.size());
}

void DistortionCurveOGL::drawSegment (juce::Graphics& g, float x0, float y0, float x1, float y1, float thickness)
{
    // What Graphics::drawLine with a thickness does, minus its allocation.
    segment.clear();
    segment.addLineSegment (juce::Line<float> (x0, y0, x1, y1), thickness);
    g.fillPath (segment);
}

void DistortionCurveOGL::paint (juce::Graphics& g)
{
    if (! (metersShown && brightEnough) || sources.size() < 4)
        return;

    const int n = pointCount();

    if (n == 0)
        return;

    const float H = (float) getHeight() / (rangeMaximum - rangeMinimum);
    const float mean = evaluateCurve (n);

    const ViewAxes axes = logLogView ? ViewAxes { -60.0f, 30.0f, 5.625f, 0.0f }
                                     : ViewAxes { -1.2f, 1.2f, offsetStep, mean };
    const float span = axes.top - axes.bottom;
    // Maps a curve value to pixels from the top. In the linear view a value equal to the mean
    // gives 1 - 1.2 / 2.4 = 0.5, half of H, and larger values lie higher.
    const auto row = [&] (float q) { return H * (1.0f - (q - axes.centre - axes.bottom) / span); };
    // Copies shifted past either end repeat the first or last point instead of reading outside the
    // n values evaluated.
    const auto at = [&] (float index) { return curve[(size_t) juce::jlimit (0, n - 1, (int) index)]; };

    for (int pass = 0; pass < numPasses; ++pass)
    {
        // Passes run from the widest, faintest copies to the curve itself, so the bright line ends
        // on top. With opacity 1, pass 0 has k 15 and alpha 0.03125, pass 14 has k 1 and alpha
        // 0.46875, and the last has k 0 and alpha 1.
        const bool last = pass == numPasses - 1;
        const int k = numPasses - 1 - pass;
        const float alpha = last ? opacity : (float) (pass + 1) * 0.03125f * opacity;
        const float thickness = last ? 1.5f : 0.5f;
        const float spread = (float) k * spreadStep;
        const float lift = (float) k * axes.offsetStep;

        g.setColour (curveColour.withAlpha (alpha));

        float upperBefore = 0.0f, lowerBefore = 0.0f;

        for (int j = 0; j < n; ++j)
        {
            // One copy reads ahead and moves up, its partner reads behind and moves down; with k
            // at 0 both fall on the curve.
            const float upper = row (at ((float) j + spread) + lift);
            const float lower = row (at ((float) j - spread) - lift);

            if (j > 0)
            {
                drawSegment (g, (float) (j - 1), upperBefore, (float) j, upper, thickness);
                drawSegment (g, (float) (j - 1), lowerBefore, (float) j, lower, thickness);
            }

            upperBefore = upper;
            lowerBefore = lower;
        }
    }
}
