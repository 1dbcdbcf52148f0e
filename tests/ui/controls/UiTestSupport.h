#pragma once

#include "platform/DisplayScale.h"
#include "processor/parameters/CorvellParameterFloat.h"
#include "tests/support/ColourAssertions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// What the look-and-feel and control tests share: a fixed primary display
// (so the fonts do not depend on the machine), a "uiscale" parameter and
// painting into an image.
namespace uitest
{
// A primary display of scale 1 for the life of the object.
class FixedDisplayScale
{
public:
    explicit FixedDisplayScale (std::optional<double> scale = 1.0)
    {
        previous = DisplayScale::setPrimaryScaleSource ([scale] { return scale; });
    }

    ~FixedDisplayScale() { DisplayScale::setPrimaryScaleSource (previous); }

private:
    DisplayScale::Source previous;
};

// The editor's "uiscale" parameter (0.5 to 4, default 1) at a given value.
inline std::unique_ptr<CorvellParameterFloat> makeUiScale (float value)
{
    auto parameter = std::make_unique<CorvellParameterFloat> (juce::ParameterID ("uiscale", 1), "UI Scale",
                                                              0.5f, 4.0f, 1.0f, "", 1.0f);
    parameter->value = value;
    return parameter;
}

// An image of the given size, cleared to transparent, painted by `paint`.
template <typename Paint>
juce::Image paintImage (int width, int height, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// A component's own painting (not its children), into an image its size.
inline juce::Image paintComponent (juce::Component& component)
{
    return paintImage (component.getWidth(), component.getHeight(), [&] (juce::Graphics& g) { component.paint (g); });
}

// True when both images have the same size and pixels.
inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// True when any pixel in the area is not fully transparent.
inline bool anyInk (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return true;

    return false;
}

// The points of each sub-path, in order.
using SubPaths = std::vector<std::vector<juce::Point<float>>>;

inline SubPaths subPathsOf (const juce::Path& path)
{
    SubPaths result;

    for (juce::Path::Iterator i (path); i.next();)
    {
        if (i.elementType == juce::Path::Iterator::startNewSubPath)
            result.push_back ({ { i.x1, i.y1 } });
        else if (i.elementType == juce::Path::Iterator::lineTo && ! result.empty())
            result.back().push_back ({ i.x1, i.y1 });
    }

    return result;
}

using testsupport::nearColour;
using testsupport::sameColour;
} // namespace uitest
