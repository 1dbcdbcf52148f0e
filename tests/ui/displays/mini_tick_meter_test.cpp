// The mini tick meter headless: its even scale, bar ends in both
// orientations, the choice of orientation, the columns' gaps and the reset
// by click.

#include "tests/ui/displays/MeterTestSupport.h"

#include "tests/ui/controls/SliderTestSupport.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/MiniTickMeter.h"

#include <gtest/gtest.h>

using metertest::writeFrame;
using uitest::sameColour;

namespace
{
// The editor's order: the tick reads the sources, then the meter paints
// what it read.
juce::Image tickAndPaint (MiniTickMeter& meter)
{
    meter.managedTimerCallback();
    return uitest::paintComponent (meter);
}

class MiniTickMeterTest : public ::testing::Test
{
protected:
    ~MiniTickMeterTest() override
    {
        meter.reset();
        window.setLookAndFeel (nullptr);
    }

    DisplayChannelDB& ring (float db = -144.0f)
    {
        rings.push_back (std::make_unique<DisplayChannelDB> (1, 0.0f));
        writeFrame (*rings.back(), db, db);
        return *rings.back();
    }

    // A meter with channels of the given kinds in columns 0, 1, ...
    MiniTickMeter& make (std::initializer_list<int> kinds, int width, int height)
    {
        meter = std::make_unique<MiniTickMeter> (nullptr, nullptr);
        window.setBounds (0, 0, 600, 600);
        window.addAndMakeVisible (*meter);

        int column = 0;

        for (int kind : kinds)
            meter->addChannel (&ring(), column++, kind, kind == 1 || kind == 2 ? 3 : 0);

        meter->setBounds (0, 0, width, height);
        window.setLookAndFeel (&lnf);
        return *meter;
    }

    void set (int index, float db)
    {
        writeFrame (static_cast<DisplayChannelDB&> (*meter->sources[(size_t) index]), db, db);
    }

    void click (float x, float y) { meter->mouseDown (slidertest::mouseEvent (*meter, { x, y })); }

    metertest::TwoScreens screens;
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
    juce::Component window;
    std::vector<std::unique_ptr<DisplayChannelDB>> rings;
    std::unique_ptr<MiniTickMeter> meter;
};

const std::vector<int> evenTicks { 6, 46, 86, 126, 166, 206 };
} // namespace

TEST_F (MiniTickMeterTest, OrientationFollowsTheFirstChannel)
{
    struct Case
    {
        std::initializer_list<int> kinds;
        bool horizontal;
    };

    const Case cases[] = {
        { { 0, 0 }, false },
        { { 1, 0, 0 }, false },
        { { 0, 3 }, false },
        { { 2, 3, 3 }, true },
        { { 3, 0 }, true },
    };

    for (const auto& c : cases)
    {
        auto& m = make (c.kinds, 220, 212);
        EXPECT_EQ (m.isHorizontal(), c.horizontal);
        // Along the meter the scale's share is the label height vertically
        // and the label width horizontally: 200 pixels of ticks either way.
        EXPECT_EQ (m.tickPositions, evenTicks);
    }

    // Ticks exist from the first channel on, even before a size.
    meter = std::make_unique<MiniTickMeter> (nullptr, nullptr);
    EXPECT_TRUE (meter->tickPositions.empty());
    meter->addChannel (&ring(), 0, 0, 0);
    EXPECT_EQ (meter->tickPositions.size(), 6u);
}

TEST_F (MiniTickMeterTest, BarEnds)
{
    struct Case
    {
        float db;
        int vertical;
        int horizontal;
        bool clips;
    };

    const Case cases[] = {
        { 0.0f, 6, 206, false },
        { -3.0f, 26, 186, false },   // half of the 0..-6 span
        { -6.0f, 46, 166, false },
        { -18.0f, 106, 106, false },
        { -60.0f, 206, 6, false },
        { -70.0f, 226, -14, false }, // the last slope continues
        { 0.5f, -14, 226, true },    // a whole span per dB above 0
        { 0.02f, 6, 206, false },    // less than a pixel pair
    };

    auto& vertical = make ({ 0, 0 }, 60, 212);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        bool clipped = false;
        EXPECT_EQ (vertical.barPositionFor (c.db, clipped), c.vertical);
        EXPECT_EQ (clipped, c.clips);
    }

    auto& horizontal = make ({ 3, 3 }, 220, 60);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        bool clipped = false;
        EXPECT_EQ (horizontal.barPositionFor (c.db, clipped), c.horizontal);
        EXPECT_EQ (clipped, c.clips);
    }
}

TEST_F (MiniTickMeterTest, VerticalPixelsAndTheClipLine)
{
    auto& m = make ({ 0, 0 }, 60, 212);
    EXPECT_EQ (m.columnWidth, 20);
    const auto unlit = m.colours.unlit;

    set (0, -3.0f);
    set (1, 0.5f);
    auto image = tickAndPaint (m);

    EXPECT_TRUE (sameColour (image.getPixelAt (5, 24), unlit));
    EXPECT_FALSE (sameColour (image.getPixelAt (5, 26), unlit));

    // The clipping column is lit to the top and its clip line stays.
    EXPECT_FALSE (sameColour (image.getPixelAt (25, 6), unlit));
    set (1, -40.0f);
    image = tickAndPaint (m);
    EXPECT_TRUE (sameColour (image.getPixelAt (25, 4), m.colours.meter4));
    EXPECT_TRUE (sameColour (image.getPixelAt (5, 4), unlit));

    // Each column leaves a gap of 3 pixels before the next: columns are
    // told apart. Only the tick rows cross it.
    for (int x : { 17, 18, 19, 37, 38, 39 })
    {
        EXPECT_TRUE (sameColour (image.getPixelAt (x, 100), m.colours.background)) << x;
        EXPECT_FALSE (sameColour (image.getPixelAt (x, 126), m.colours.background)) << x;
    }

    // The scale lies right of the columns.
    EXPECT_TRUE (metertest::hasInk (image, { 40, 0, 20, 212 }, m.colours.background));
}

TEST_F (MiniTickMeterTest, HorizontalPixels)
{
    // A reduction row (kind 2) and a level row (kind 3) under a scale strip.
    meter = std::make_unique<MiniTickMeter> (nullptr, nullptr);
    window.addAndMakeVisible (*meter);
    meter->addChannel (&ring(), 0, 2, 3);
    meter->addChannel (&ring(), 1, 3, 0);
    meter->setBounds (0, 0, 220, 52);
    window.setLookAndFeel (&lnf);

    auto& m = *meter;
    EXPECT_EQ (m.columnWidth, 20);
    set (0, -6.0f);
    set (1, -3.0f);
    const auto image = tickAndPaint (m);
    const auto unlit = m.colours.unlit;

    // The reduction is lit from its end to the right edge, the level from
    // the left edge to its end; rows start below the scale, after a gap.
    EXPECT_TRUE (sameColour (image.getPixelAt (164, 20), unlit));
    EXPECT_FALSE (sameColour (image.getPixelAt (166, 20), unlit));
    EXPECT_FALSE (sameColour (image.getPixelAt (184, 40), unlit));
    EXPECT_TRUE (sameColour (image.getPixelAt (186, 40), unlit));
    EXPECT_TRUE (sameColour (image.getPixelAt (100, 12 + 1), m.colours.background));
    EXPECT_TRUE (metertest::hasInk (image, { 0, 0, 220, 12 }, m.colours.background));
}

TEST_F (MiniTickMeterTest, ResetByClickBesideTheZeroMark)
{
    auto& v = make ({ 0, 0 }, 60, 212);
    set (0, 0.5f);
    tickAndPaint (v);
    ASSERT_TRUE (v.channels[0]->clipped);

    // The level falls; the clip mark and the hold stay until a reset,
    // which restarts them at the level as it is now.
    set (0, -3.0f);
    tickAndPaint (v);
    click (5.0f, 9.0f);
    EXPECT_TRUE (v.channels[0]->clipped);
    click (5.0f, 8.0f);
    EXPECT_FALSE (v.channels[0]->clipped);
    EXPECT_FLOAT_EQ (v.channels[0]->held, -3.0f);

    auto& h = make ({ 3 }, 220, 32);
    set (0, 0.5f);
    tickAndPaint (h);
    ASSERT_TRUE (h.channels[0]->clipped);

    set (0, -3.0f);
    tickAndPaint (h);
    click (209.0f, 20.0f);
    EXPECT_TRUE (h.channels[0]->clipped);
    click (210.0f, 20.0f);
    EXPECT_FALSE (h.channels[0]->clipped);
}

TEST_F (MiniTickMeterTest, LabelsStayEmptyAndImagesFollowSizeAndColourOnly)
{
    auto& m = make ({ 1, 0, 0 }, 80, 212);
    const int built = m.imageBuilds;

    for (float db : { -10.0f, 0.0f, 3.0f })
    {
        for (int i = 0; i < 3; ++i)
            set (i, db);

        tickAndPaint (m);
        m.managedTimerCallback();
    }

    for (auto* channel : m.channels)
    {
        EXPECT_TRUE (channel->valueLabel->getText().isEmpty());
        EXPECT_EQ (channel->valueLabel->getBounds(), juce::Rectangle<int> (channel->column * 20, 0, 18, 12));
    }

    // Not on a move to a denser screen; on a resize and a colour change.
    window.setTopLeftPosition (1200, 0);
    tickAndPaint (m);
    EXPECT_EQ (m.imageBuilds, built);
    m.setSize (80, 300);
    lnf.setColourScheme (1);
    m.sendLookAndFeelChange();
    EXPECT_EQ (m.imageBuilds, built + 2);

    // Without any channel a resize builds nothing and keeps the width.
    meter = std::make_unique<MiniTickMeter> (nullptr, nullptr);
    meter->setSize (100, 100);
    EXPECT_EQ (meter->imageBuilds, 0);
    EXPECT_EQ (meter->columnWidth, 30);
    EXPECT_FALSE (meter->unlitImage.isValid());
}
