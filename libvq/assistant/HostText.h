#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// A text a host hands over: UTF-8, or, when the bytes are not valid UTF-8,
// one character per byte (Latin-1). Null reads as the empty text.
juce::String readHostText (const char* text);

// A JSON text a host hands over, read as above and parsed with the same
// depth limit as the service's replies. Void for null or malformed text.
juce::var parseHostJson (const char* text);
} // namespace vq
