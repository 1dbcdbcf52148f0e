#pragma once

#include <juce_core/juce_core.h>

// JSON from outside the plug-in (preset files, the host's state block, index
// and payload files) goes through here rather than straight to
// juce::JSON::parse. JUCE's parser recurses once per nested array or object
// without a limit, so a hostile or corrupt file with a few hundred thousand
// '[' would overflow the stack of whichever thread reads it. The nesting is
// measured first, in a flat loop, and too deep a text is refused unparsed.
namespace BoundedJson
{
// Deepest nesting of arrays and objects accepted; "{}" is one level.
inline constexpr int maxDepth = 64;

// True when the text can go to JUCE's parser without deep recursion: no array
// or object in it lies more than `limit` levels deep. Brackets inside quoted
// strings (double or single quotes, as JUCE's parser accepts both) and
// escaped characters are not counted. A '-' outside a string must be
// followed directly by a digit, as JSON requires: JUCE's parser would take
// whatever character follows a minus sign as the number's first digit, a
// quote or bracket included, and the count here could no longer follow it.
bool isSafeToParse (const juce::String& text, int limit = maxDepth) noexcept;

// juce::JSON::parse of the text, or a void value when the text is nested
// deeper than `limit` or does not parse. JUCE's parser turns the escape of
// a character beyond U+FFFF ("\ud83d\ude00", as every JSON writer escapes
// an emoji) into two lone surrogate halves, which is no valid text; such
// pairs are joined into the one character here, in values and in names
// alike, and a lone half becomes U+FFFD.
juce::var parse (const juce::String& text, int limit = maxDepth);

// The whole file into `data`, reading at most maxBytes + 1 bytes so that a
// file that grew after any size check is still caught. False, with `data`
// unspecified, for a missing or unreadable file or one longer than maxBytes.
// Shared by every reader of files that lie where anybody can write.
bool readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

// Reads at most maxBytes of the file and parses them as above. A missing or
// unreadable file, or one longer than maxBytes, gives a void value without
// being read any further.
juce::var parseFile (const juce::File& file, juce::int64 maxBytes);
} // namespace BoundedJson
