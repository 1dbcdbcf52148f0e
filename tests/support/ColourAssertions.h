#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Colour checks for drawing tests, shared by the editor's and libvq's.
namespace testsupport
{
// Colours compared as ARGB numbers, so a failure prints both.
inline ::testing::AssertionResult sameColour (juce::Colour actual, juce::Colour expected)
{
    if (actual.getARGB() == expected.getARGB())
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour 0x" << actual.toString() << ", expected 0x" << expected.toString();
}

// Every channel within `tolerance` of the expected one.
inline ::testing::AssertionResult nearColour (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const int pairs[][2] = { { actual.getAlpha(), expected.getAlpha() },
                             { actual.getRed(), expected.getRed() },
                             { actual.getGreen(), expected.getGreen() },
                             { actual.getBlue(), expected.getBlue() } };

    for (const auto& pair : pairs)
        if (std::abs (pair[0] - pair[1]) > tolerance)
            return ::testing::AssertionFailure() << "colour 0x" << actual.toString() << ", expected 0x"
                                                 << expected.toString() << " within " << tolerance;

    return ::testing::AssertionSuccess();
}
} // namespace testsupport
