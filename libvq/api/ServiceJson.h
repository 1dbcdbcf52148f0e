#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// Deepest nesting of a service reply or session file that is parsed at all;
// nothing the services send comes near it.
inline constexpr int maxServiceJsonDepth = 256;

// Every JSON text the library receives (replies, token answers, the session
// file) is parsed here: nested deeper than maxServiceJsonDepth is not JSON,
// since JUCE's parser would recurse once per level on a pool thread's stack.
// Void for text that does not parse.
juce::var parseServiceJson (const juce::String& text);
} // namespace vq
