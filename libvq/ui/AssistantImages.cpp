/*
 * Rasterises an embedded SVG when its accessor is first called and returns a reference to that
 * same image from then on. The accessors differ only in the drawing and the pixel size they pass
 * to render().
 */
#include "libvq/ui/AssistantImages.h"

#include <VqBinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::AssistantImages
{
namespace
{
// Draws the SVG document over the whole image. A document that does not
// parse leaves the image transparent: a missing icon, not a crash.
juce::Image render (const char* data, int size, int width, int height)
{
    // The image is cleared on creation, so whatever the drawing does not cover stays transparent.
    // The software type keeps the pixels in ordinary memory rather than in a platform image.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    if (auto drawable = juce::Drawable::createFromImageData (data, (size_t) size))
    {
        juce::Graphics g (image);
        // stretchToFit ignores the drawing's proportions, so the width and height passed in must
        // match them or the icon is distorted.
        drawable->drawWithin (g, juce::Rectangle<float> ((float) width, (float) height),
                              juce::RectanglePlacement::stretchToFit, 1.0f);
    }

    return image;
}
} // namespace

const juce::Image& emblem()
{
    // The function-local static makes the first call pay for the rendering, and the returned
    // reference stays valid until the statics are destroyed at exit.
    static const auto image = render (VqBinaryData::vqemblem_svg, VqBinaryData::vqemblem_svgSize, 868, 1200);
    return image;
}

const juce::Image& arrow()
{
    static const auto image = render (VqBinaryData::arrow_svg, VqBinaryData::arrow_svgSize, 256, 256);
    return image;
}

const juce::Image& circularArrow()
{
    static const auto image = render (VqBinaryData::circulararrow_svg, VqBinaryData::circulararrow_svgSize, 306, 256);
    return image;
}

const juce::Image& wasteBin()
{
    static const auto image = render (VqBinaryData::wastebin_svg, VqBinaryData::wastebin_svgSize, 512, 512);
    return image;
}

const juce::Image& minus()
{
    static const auto image = render (VqBinaryData::minus_svg, VqBinaryData::minus_svgSize, 256, 256);
    return image;
}

const juce::Image& plus()
{
    static const auto image = render (VqBinaryData::plus_svg, VqBinaryData::plus_svgSize, 256, 256);
    return image;
}

const juce::Image& history()
{
    static const auto image = render (VqBinaryData::history_svg, VqBinaryData::history_svgSize, 306, 256);
    return image;
}

const juce::Image& gear()
{
    static const auto image = render (VqBinaryData::gear_svg, VqBinaryData::gear_svgSize, 256, 256);
    return image;
}
} // namespace vq::AssistantImages
