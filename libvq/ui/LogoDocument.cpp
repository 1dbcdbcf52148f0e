/*
 * Parses the embedded SVG anew on each call; the outline comes from a temporary drawable, so a
 * caller that needs either repeatedly should keep the result.
 */
#include "libvq/ui/LogoDocument.h"

#include <VqBinaryData.h>

namespace vq::LogoDocument
{
std::unique_ptr<juce::Drawable> createDrawable()
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (VqBinaryData::vqlogo_svg, VqBinaryData::vqlogo_svgSize));

    if (xml == nullptr)
        return nullptr;

    return juce::Drawable::createFromSVG (*xml);
}

juce::Path createOutline()
{
    const auto drawable = createDrawable();
    return drawable != nullptr ? drawable->getOutlineAsPath() : juce::Path();
}
} // namespace vq::LogoDocument
