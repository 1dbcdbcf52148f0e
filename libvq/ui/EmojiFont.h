#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vq
{
// The emoji face (PlatformFonts::emojiTypefaceName), parsed from the
// library's embedded copy once for all holders alive at the same time.
// Hold it through a juce::SharedResourcePointer.
class EmojiFont
{
public:
    EmojiFont();

    // The face at this height, plain.
    juce::Font withHeight (float height) const;

    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE (EmojiFont)
};
} // namespace vq
