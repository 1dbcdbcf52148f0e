#pragma once

// The face the assistant draws its emoji in. macOS has "Apple Color Emoji"
// on every machine; Linux has no such given, so libvq embeds Symbola
// (Debian's fonts-symbola), whose outline glyphs cover the emoji we use.
namespace PlatformFonts
{
#if defined(__APPLE__)
inline constexpr const char* emojiTypefaceName = "Apple Color Emoji";
#else
inline constexpr const char* emojiTypefaceName = "Symbola";
#endif
} // namespace PlatformFonts
