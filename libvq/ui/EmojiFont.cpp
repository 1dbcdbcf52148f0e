/*
 * Builds the typeface from the embedded font data when constructed and makes fonts of any height
 * from it, falling back to a lookup by typeface name if it is null.
 */
#include "libvq/ui/EmojiFont.h"

#include "platform/EmojiFont.h"

#include <VqBinaryData.h>

namespace vq
{
EmojiFont::EmojiFont()
    : typeface (juce::Typeface::createSystemTypefaceFor (VqBinaryData::Symbola_hint_ttf,
                                                         (size_t) VqBinaryData::Symbola_hint_ttfSize))
{
}

juce::Font EmojiFont::withHeight (float height) const
{
    if (typeface == nullptr)
        return juce::Font (PlatformFonts::emojiTypefaceName, height, juce::Font::plain);

    return juce::Font (typeface).withHeight (height);
}
} // namespace vq
