#pragma once

#include <juce_core/juce_core.h>

#include <string>

// JSON text as the plug-in writes it. The layout is JUCE's: multi-line with
// a 2-space indent, CR LF line breaks and "}" or "]" on a line of their own
// (an empty array stays "[]"), or all on one line with ", " and ": "
// separators; every character outside printable ASCII is escaped, so the
// text is plain ASCII.
//
// It is our own writer rather than juce::JSON::toString for two reasons:
// JUCE writes the bell character as "\a", which no other JSON reader
// accepts; and JUCE writes doubles with 16 significant digits, a few of
// which its own reader drops again for numbers below 0.01, so a state that
// was saved and read back would be written, and hashed, differently. Here a
// double is written with the fewest digits that read back to exactly the
// same double, in a form JUCE's reader takes without losing digits.
namespace JsonWriter
{
juce::String toText (const juce::var& value, bool allOnOneLine);

// Appends the text as toText writes a string: quoted and escaped, in plain
// ASCII. For writers that build a large text in one piece.
void appendString (std::string& out, juce::CharPointer_UTF8 text);

// One double as toText writes it ("null" for infinities and NaN).
juce::String formatDouble (double value);
} // namespace JsonWriter
