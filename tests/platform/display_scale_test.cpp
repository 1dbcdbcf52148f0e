#include "platform/DisplayScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST (DisplayScale, ReplacedSourceIsUsedAndRestored)
{
    const auto desktop = DisplayScale::primaryScale();

    auto original = DisplayScale::setPrimaryScaleSource ([] { return std::optional<double> (2.0); });
    EXPECT_EQ (DisplayScale::primaryScale(), 2.0);

    DisplayScale::setPrimaryScaleSource ([] { return std::optional<double>(); });
    EXPECT_EQ (DisplayScale::primaryScale(), std::nullopt);

    // An empty function brings JUCE's primary display back.
    DisplayScale::setPrimaryScaleSource (original);
    EXPECT_EQ (DisplayScale::primaryScale(), desktop);
}

TEST (DisplayScale, DefaultIsThePrimaryDisplay)
{
    // Under Xvfb there is one display of scale 1; without an X server none.
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto scale = DisplayScale::primaryScale();

    if (primary == nullptr)
        EXPECT_EQ (scale, std::nullopt);
    else
        EXPECT_EQ (scale, primary->scale);
}
