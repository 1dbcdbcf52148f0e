#pragma once

#include <juce_core/juce_core.h>

// JSON from outside the plug-in (preset files, the host's state block, index
// and payload files, service replies) goes through here rather than straight
// to juce::JSON::parse, which a hostile or damaged text can hurt in several
// ways:
// - it recurses once per nested array or object without a limit, so a few
//   hundred thousand '[' overflow the stack of whichever thread reads them;
// - it builds every object by looking each new key up among the ones before
//   it, and pools every key name in one sorted process-wide list, so an
//   object of a few hundred thousand keys keeps it busy for minutes;
// - it reads an integer into a signed 64-bit value without an overflow
//   check (20 digits are undefined behaviour), and its number reader does the
//   same with an int for the exponent.
// So the text is measured first, in one flat loop: too deep, too many keys
// in one object or in all, too many elements in one array or values in all,
// and it is refused unparsed. Far above anything the plug-in or its services
// write. Numbers JUCE would overflow on are handed to it rewritten as the
// same number in a form it reads safely (one digit before the point, a
// short exponent), so they read as the double they are.
namespace BoundedJson
{
// Deepest nesting of arrays and objects accepted; "{}" is one level.
inline constexpr int maxDepth = 64;
// Members of one object, and distinct member names in the whole text.
inline constexpr int maxKeysPerObject = 4096;
inline constexpr int maxDistinctKeys = 16384;
// Elements of one array, and values of every kind in the whole text.
inline constexpr int maxElementsPerArray = 200000;
inline constexpr int maxValues = 1000000;

// True when the text can go to JUCE's parser as it stands: it keeps within
// the limits above (with `limit` for the depth) and holds no number that
// JUCE would overflow on. Brackets inside quoted strings (double or single
// quotes, as JUCE's parser accepts both) and escaped characters are not
// counted. A '-' outside a string must be followed directly by a digit, as
// JSON requires: JUCE's parser would take whatever character follows a minus
// sign as the number's first digit, a quote or bracket included, and the
// count here could no longer follow it.
bool isSafeToParse (const juce::String& text, int limit = maxDepth);

// juce::JSON::parse of the text, or a void value when the text breaks a
// limit above (with `limit` for the depth) or does not parse. Numbers too
// large for JUCE's integer reading come back as doubles. JUCE's parser turns
// the escape of a character beyond U+FFFF ("\ud83d\ude00", as every JSON
// writer escapes an emoji) into two lone surrogate halves, which is no valid
// text; such pairs are joined into the one character here, in values and in
// names alike, and a lone half becomes U+FFFD.
juce::var parse (const juce::String& text, int limit = maxDepth);

// The number at the start of the text, read as juce::String::getDoubleValue
// reads it (white space, a sign, digits, a point, an exponent; "inf" and
// "nan" too; 0 for no number), but safe for any digits: JUCE's reader keeps
// the exponent in an int without an overflow check.
double readNumber (const juce::String& text);

// The whole file into `data` (see RegularFile::readAll: only a regular file,
// opened without blocking, of at most maxBytes). Shared by every reader of
// files that lie where anybody can write.
bool readFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

// Reads at most maxBytes of the file and parses them as above. A missing or
// unreadable file, one that is no regular file, or one longer than maxBytes
// gives a void value without being read any further.
juce::var parseFile (const juce::File& file, juce::int64 maxBytes);
} // namespace BoundedJson
