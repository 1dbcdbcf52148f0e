#include "libvq/ui/AnimatedLogo.h"

#include "libvq/ui/LogoClock.h"
#include "libvq/ui/LogoDocument.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

namespace vq
{
AnimatedLogo::AnimatedLogo() : drawable (LogoDocument::createDrawable())
{
    if (drawable != nullptr)
        logoPath = drawable->getOutlineAsPath();

    startTimer (tickIntervalMs);
}

AnimatedLogo::~AnimatedLogo() = default;

void AnimatedLogo::resized()
{
    scaledPath = logoPath;

    if (! logoPath.getBounds().isEmpty() && getWidth() > 0 && getHeight() > 0)
        scaledPath.applyTransform (logoPath.getTransformToScaleToFit (0.0f, 0.0f, (float) getWidth(), (float) getHeight(),
                                                                      true, juce::Justification::centred));
}

void AnimatedLogo::timerCallback()
{
    const auto now = LogoClock::now();
    const bool sweptBefore = ! restartPending && isSweeping();

    if (restartPending)
    {
        phase = 0.0f;
        restartPending = false;
    }
    else
    {
        phase = std::fmod (phase + (float) LogoClock::elapsed (lastTickMs, now) / cycleMs, 1.0f);
    }

    lastTickMs = now;

    // Outside the sweep every frame is the same flat fill: a frame is only
    // drawn while the sweep shows and once more when it has passed. The
    // panel behind the logo would otherwise be redrawn 30 times a second
    // for 25 seconds of nothing.
    if (sweptBefore || isSweeping())
        repaint();

    scheduleNextTick();
}

void AnimatedLogo::scheduleNextTick()
{
    // Hidden, nothing is seen: no tick until it shows again (the phase then
    // takes in the whole pause). Between sweeps one tick, when the next
    // sweep begins.
    if (! isShowing())
    {
        stopTimer();
        return;
    }

    const int interval = isSweeping() ? tickIntervalMs
                                      : juce::jmax (1, (int) std::ceil ((1.0f - phase) * cycleMs));

    if (getTimerInterval() != interval)
        startTimer (interval);
}

void AnimatedLogo::showingChanged()
{
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimer (tickIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void AnimatedLogo::visibilityChanged()
{
    showingChanged();
}

void AnimatedLogo::parentHierarchyChanged()
{
    windowWatch.parentHierarchyChanged();
    showingChanged();
}

void AnimatedLogo::colourChanged()
{
    // Owners recolour the logo to show activity; that shows at once, not
    // at the next sweep.
    repaint();
}

void AnimatedLogo::paint (juce::Graphics& g)
{
    const auto logo = findColour (VqLookAndFeel::logoColourId);

    // The sign-in panel shows only the sweep, with a transparent fill;
    // rasterising the drawing for nothing is not free.
    if (! logo.isTransparent())
    {
        g.setColour (logo);
        g.fillPath (scaledPath);
    }

    if (! isSweeping())
        return;

    // A band three widths wide, brightest in its middle, moved from left of
    // the logo to right of it; only the logo's own shape shows it. Filling
    // the shape with the moved band is the same as clipping to the shape
    // and filling the clip, and spares JUCE's clip to a path, which costs
    // far more than the fill with a drawing this detailed.
    const auto w = (float) getWidth();
    const auto offset = 4.0f * w * (phase / sweepShare);
    juce::ColourGradient band (logo, -3.0f * w + offset, 0.0f, logo, offset, 0.0f, false);
    band.addColour (0.5, findColour (VqLookAndFeel::logoShimmerColourId));

    g.setGradientFill (band);
    g.fillPath (scaledPath);
}
} // namespace vq
