/*
 * The tests replace the functions that DisplayScale asks for the primary scale and the display
 * list, and compare its answers with fixed areas or with JUCE's desktop. Each setter returns the
 * source it replaces. A test keeps the first one and hands it back at the end, because the sources
 * are shared by the whole process.
 */
#include "platform/DisplayScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

TEST (DisplayScale, ReplacedSourceIsUsedAndRestored)
{
    // Read before anything is replaced, to compare with after the restore.
    const auto desktop = DisplayScale::primaryScale();

    auto original = DisplayScale::setPrimaryScaleSource ([] { return std::optional<double> (2.0); });
    EXPECT_EQ (DisplayScale::primaryScale(), 2.0);

    // The returned source is dropped here: it is the 2.0 function, while original still holds the
    // one to restore.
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

TEST (DisplayScale, DisplayForPointFollowsTheDesktopsRule)
{
    using Area = DisplayScale::Area;
    // The user area starts 30 pixels down, so the point (0, 0) lies only in the total area.
    // Finding this display for it shows that the total area is searched.
    const Area left { { 0, 0, 1000, 800 }, { 0, 30, 1000, 770 } };
    const Area right { { 1000, 0, 1000, 800 }, { 1000, 0, 1000, 760 }, 2.0 };
    const Area far { { 3000, 0, 200, 200 }, { 3000, 0, 200, 200 } };

    // The function refers to local variables, so it must be replaced before the test returns.
    auto original = DisplayScale::setDisplaysSource ([&] { return std::vector<Area> { left, right, far }; });

    struct Case
    {
        juce::Point<int> point;
        std::optional<Area> expected;
    };

    // Points outside all areas go by distance to the centres: (1550, 900) is about 502 from
    // right's centre (1500, 400) and about 1163 from left's (500, 400).
    const Case cases[] = {
        { { 0, 0 }, left },        // top-left corner is inside
        { { 999, 799 }, left },
        { { 1000, 0 }, right },    // the right edge of `left` is outside it
        { { 500, 800 }, left },    // below both: nearest centre
        { { 2500, 100 }, far },    // centres 1000 and 600 away
        { { 1550, 900 }, right },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.point.toString());
        const auto found = DisplayScale::displayForPoint (c.point);
        ASSERT_TRUE (found.has_value());
        EXPECT_EQ (found->totalArea, c.expected->totalArea);
        EXPECT_EQ (found->userArea, c.expected->userArea);
        EXPECT_EQ (found->scale, c.expected->scale);
    }

    // On equal distance the later display wins, as on the desktop.
    const Area a { { 0, 0, 100, 100 }, { 0, 0, 100, 100 } };
    // The point (150, 50) is 100 away from both centres, (50, 50) and (250, 50).
    const Area b { { 200, 0, 100, 100 }, { 200, 0, 100, 100 } };
    DisplayScale::setDisplaysSource ([&] { return std::vector<Area> { a, b }; });
    EXPECT_EQ (DisplayScale::displayForPoint ({ 150, 50 })->totalArea, b.totalArea);

    DisplayScale::setDisplaysSource ([] { return std::vector<Area>(); });
    EXPECT_FALSE (DisplayScale::displayForPoint ({ 0, 0 }).has_value());

    DisplayScale::setDisplaysSource (original);
}

TEST (DisplayScale, DefaultAreasAreTheDesktopsAndSearchTheSameWay)
{
    const auto& desktop = juce::Desktop::getInstance().getDisplays();
    const auto areas = DisplayScale::displays();
    // Fatal, because the loop uses the same index on both lists.
    ASSERT_EQ ((int) areas.size(), desktop.displays.size());

    for (size_t i = 0; i < areas.size(); ++i)
    {
        EXPECT_EQ (areas[i].totalArea, desktop.displays.getReference ((int) i).totalArea);
        EXPECT_EQ (areas[i].userArea, desktop.displays.getReference ((int) i).userArea);
        EXPECT_EQ (areas[i].scale, desktop.displays.getReference ((int) i).scale);
    }

    // The last two points lie far outside usual desktops, so they compare the nearest-display
    // fallback and not just the hit test.
    for (auto point : { juce::Point<int> (0, 0), juce::Point<int> (-5000, 40), juce::Point<int> (100000, 100000) })
    {
        const auto* expected = desktop.getDisplayForPoint (point);
        const auto found = DisplayScale::displayForPoint (point);
        ASSERT_EQ (found.has_value(), expected != nullptr);

        if (expected != nullptr)
        {
            EXPECT_EQ (found->totalArea, expected->totalArea);
        }
    }
}
