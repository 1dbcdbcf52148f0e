#pragma once

#include <juce_core/juce_core.h>

// Reads the XML form of a property set, and nothing else: the text that
// juce::PropertySet::createXml and juce::PropertiesFile write.
//
// Those texts arrive from a host's project ("prop" in the saved state) and
// from a file in the user's folder (the settings), and JUCE's own XML reader
// cannot take them safely: crafted text sends it into an endless loop
// ("<a><?x?>b</a>"), recursive entities and hidden nesting overflow its
// stack. This reader takes exactly one shape: an optional XML declaration,
// one root element of the expected name, and inside it only white space and
// flat "VALUE" elements with "name" and "val" attributes. In attribute
// values it knows the five named entities and numeric references to valid
// code points. No DOCTYPE, entity definition, comment, processing
// instruction, CDATA or other text. It walks the text once, never recurses,
// and allocates only for what it keeps.
namespace PropertiesXml
{
// Far more entries than any property set of ours holds (a handful); the
// names of ours are short words. A property set finds a name by comparing
// it with every other, so both are kept small.
inline constexpr int maxEntries = 512;
inline constexpr int maxNameBytes = 256;
// Longer values (in UTF-8 bytes) are dropped, their entries skipped: nothing
// kept in a property set comes near it, and a state that carried a 10 MB
// value would carry it into every later save.
inline constexpr int maxValueBytes = 65536;

// The entries of a property set written under the element `rootTag`, in
// text order, names compared with case; a later entry of the same name
// replaces an earlier one. An
// element without a non-empty "name", or without "val", is skipped, as
// JUCE's restore skips it. False, with `entries` unspecified, for any other
// text.
bool read (const juce::String& text, const char* rootTag, juce::StringPairArray& entries);
} // namespace PropertiesXml
