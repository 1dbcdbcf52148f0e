#pragma once

// What the tests of libvq's look-and-feel and controls share: painting into
// images, reading pixels, mouse events without a window, and a clock the
// animations can be stepped with.

#include "libvq/ui/LogoClock.h"
#include "tests/support/ColourAssertions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

namespace vquitest
{
// An image of the given size, cleared to transparent, painted by `paint`.
inline juce::Image paintImage (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// The component's own painting (not its children), into an image its size.
inline juce::Image paintOwn (juce::Component& component)
{
    return paintImage (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g) { component.paint (g); });
}

// The component with its children, into an image its size.
inline juce::Image paintAll (juce::Component& component)
{
    return paintImage (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
}

// The bounds of every pixel for which `inked` holds; empty when none does.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, const std::function<bool (juce::Colour)>& inked)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (inked (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            }

    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

inline bool hasAlpha (juce::Colour c) { return c.getAlpha() != 0; }

// Whether a label shows its whole text: the text in the font the
// look-and-feel draws it with is no wider than the label less the border
// the look-and-feel draws inside (a longer text is cut, never squeezed).
inline bool showsWholeText (juce::Label& label)
{
    auto& lookAndFeel = label.getLookAndFeel();
    const auto room = lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).getWidth();
    return lookAndFeel.getLabelFont (label).getStringWidthFloat (label.getText()) <= (float) room;
}

// The same for a table title, which draws its text over its whole width.
inline bool fitsTitle (juce::Label& title)
{
    return title.getLookAndFeel().getLabelFont (title).getStringWidthFloat (title.getText()) <= (float) title.getWidth();
}

inline juce::Rectangle<int> alphaBounds (const juce::Image& image)
{
    return inkBounds (image, hasAlpha);
}

// How many pixels satisfy `test`.
inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;

    return count;
}

// How many pixels differ between two images of one size (every pixel when
// the sizes differ).
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return juce::jmax (a.getWidth() * a.getHeight(), b.getWidth() * b.getHeight());

    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

inline int maxAlpha (const juce::Image& image)
{
    int most = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getAlpha());

    return most;
}

using testsupport::nearColour;
using testsupport::sameColour;

// `top` drawn over `bottom` at `alpha`, as the renderer mixes them.
inline juce::Colour over (juce::Colour bottom, juce::Colour top, float alpha)
{
    return bottom.interpolatedWith (top.withAlpha (1.0f), alpha);
}

// A mouse event on `component` at `position`.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position = {})
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

// The animations' clock, stepped by the test while the object lives.
class SteppedClock
{
public:
    explicit SteppedClock (juce::uint32 start = 1000) : now (start)
    {
        previous = vq::LogoClock::setSource ([this] { return now; });
    }

    ~SteppedClock() { vq::LogoClock::setSource (previous); }

    void advance (juce::uint32 milliseconds) { now += milliseconds; }

    juce::uint32 now;

private:
    vq::LogoClock::Source previous;
};
} // namespace vquitest
