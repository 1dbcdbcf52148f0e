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
    repaint();
}

void AnimatedLogo::paint (juce::Graphics& g)
{
    const auto logo = findColour (VqLookAndFeel::logoColourId);

    g.setColour (logo);
    g.fillPath (scaledPath);

    if (phase >= sweepShare)
        return;

    // A band three widths wide, brightest in its middle, moved from left of
    // the logo to right of it; only the logo's own shape shows it.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (scaledPath);

    const auto w = (float) getWidth();
    juce::ColourGradient band (logo, -3.0f * w, 0.0f, logo, 0.0f, 0.0f, false);
    band.addColour (0.5, findColour (VqLookAndFeel::logoShimmerColourId));

    g.addTransform (juce::AffineTransform::translation (4.0f * w * (phase / sweepShare), 0.0f));
    g.setGradientFill (band);
    g.fillAll();
}
} // namespace vq
