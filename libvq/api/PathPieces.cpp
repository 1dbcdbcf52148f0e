/*
 * Escapes request text, with path segments reusing the query escaping.
 */
#include "libvq/api/PathPieces.h"

namespace vq
{
juce::String pathSegment (const juce::String& text)
{
    // Escaping keeps dots, so ".." becomes "%2E%2E" here.
    if (text.isNotEmpty() && text.containsOnly ("."))
        return juce::String::repeatedString ("%2E", text.length());

    return queryValue (text);
}

juce::String queryValue (const juce::String& text)
{
    return juce::URL::addEscapeChars (text, true);
}
} // namespace vq
