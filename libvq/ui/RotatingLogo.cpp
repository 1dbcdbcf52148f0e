/*
 * Advances an angle and a pulse by the elapsed time on a timer, and draws two rings from them.
 * Becoming visible starts the timer, a tick that finds nothing showing stops it, and windowWatch
 * starts it again through visibilityChanged(). Only ticks move the figure, so extra repaints do
 * not speed it up.
 */
#include "libvq/ui/RotatingLogo.h"

#include "libvq/ui/LogoClock.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

namespace vq
{
RotatingLogo::RotatingLogo() = default;
RotatingLogo::~RotatingLogo() = default;

void RotatingLogo::visibilityChanged()
{
    // Also called when its window is shown or hidden: a tick finds out
    // whether anything is seen.
    if (isVisible())
        startTimer (tickIntervalMs);
    else
        stopTimer();
}

void RotatingLogo::parentHierarchyChanged()
{
    windowWatch.parentHierarchyChanged();
}

void RotatingLogo::timerCallback()
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const auto now = LogoClock::now();

    // The first tick has no earlier time to measure from.
    if (restartPending)
    {
        angle = 0.0f;
        pulse = 0.0f;
        restartPending = false;
    }
    else
    {
        const auto elapsed = (float) LogoClock::elapsed (lastTickMs, now);
        // A tick of 33 ms adds about 0.207 radians here and 0.0066 to the pulse; fmod keeps each
        // within one cycle.
        angle = std::fmod (angle + elapsed * twoPi / 1000.0f, twoPi);
        pulse = std::fmod (pulse + elapsed / 5000.0f, 1.0f);
    }

    lastTickMs = now;
    repaint();

    // Its window was hidden: nothing is seen until it shows again.
    if (! isShowing())
        stopTimer();
}

void RotatingLogo::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto s = w / h > aspect ? h * aspect : w;
    const auto t = s / aspect / 9.5f;
    const auto r = (s - t) * 0.5f;
    // As s - t is 2r, the offset swings up to r / 2 either way: in a 100 by 100 box t is 10.5, r
    // 30.9 and the offset at most 15.5.
    const auto d = (s - r - t) * 0.5f * std::sin (juce::MathConstants<float>::twoPi * pulse);
    const juce::Point<float> v (d * std::sin (angle), d * std::cos (angle));
    const juce::Point<float> centre (w / 2.0f, h / 2.0f);

    juce::Path rings;
    rings.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre + v));
    rings.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre - v));

    g.setColour (findColour (VqLookAndFeel::rotatingLogoColourId));
    g.strokePath (rings, juce::PathStrokeType (t));
    g.fillEllipse (juce::Rectangle<float> (1.4f * t, 1.4f * t).withCentre (centre));
}
} // namespace vq
