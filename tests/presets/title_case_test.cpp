#include "presets/TitleCase.h"

#include <gtest/gtest.h>

TEST (TitleCase, WordsAreCapitalisedAndSpacesKept)
{
    const std::pair<juce::String, juce::String> cases[] = {
        { "hip  hop", "Hip  Hop" },
        { "ROCK", "Rock" },
        { "dj's tools", "Dj's Tools" },
        { "lo-fi", "Lo-fi" },
        { " lead", " Lead" },
        { "pad ", "Pad " },
        { "   ", "   " },
        { "", "" },
        { "EDM", "Edm" },
        { "warm", "Warm" },
        // A double-quoted stretch is one word.
        { "the \"BIG ONE\" bass", "The \"big one\" Bass" },
        { "x", "X" },
        // The first character is a whole code point, kept whole.
        { juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80" "BASS")), juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80" "bass")) },
        // Only spaces split: tabs and newlines are inside words.
        { "a\tb c", "A\tb C" },
    };

    for (const auto& [input, expected] : cases)
        EXPECT_EQ (toTitleCase (input), expected) << '"' << input << '"';
}
