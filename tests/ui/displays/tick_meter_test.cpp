// The tick meter headless: its scale, where values put the bar ends, the
// pixels of the bars, the read-outs, the reset by click, and when it builds
// its images. Meters are painted into images and clicked by calling their
// handlers; their channels are real meter rings.

#include "tests/ui/displays/MeterTestSupport.h"

#include "tests/ui/controls/SliderTestSupport.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/TickMeter.h"

#include <gtest/gtest.h>

using metertest::writeFrame;
using uitest::sameColour;

namespace
{
class TickMeterTest : public ::testing::Test
{
protected:
    TickMeterTest()
    {
        // The editor's window, on the first screen.
        window.setBounds (20, 20, 900, 900);
    }

    ~TickMeterTest() override
    {
        meter.reset();
        window.setLookAndFeel (nullptr);
    }

    // A one-frame ring, as the meter record's level channels are, reading
    // `db` until written.
    DisplayChannelDB& ring (float db = -144.0f)
    {
        rings.push_back (std::make_unique<DisplayChannelDB> (1, 0.0f));
        writeFrame (*rings.back(), db, db);
        return *rings.back();
    }

    TickMeter& make (int side)
    {
        meter = std::make_unique<TickMeter> (side, nullptr, uiScale.get());
        window.addAndMakeVisible (*meter);
        return *meter;
    }

    // The input meter of the control page with one stereo pair of peak
    // and RMS channels, at the page's proportions.
    TickMeter& makeInputMeter (int width = 80, int height = 400)
    {
        auto& m = make (0);
        m.addChannel (&ring(), 0, 0, 0, 0);
        m.addChannel (&ring(), 0, 1, 0, 0);
        m.addChannel (&ring(), 1, 0, 0, 0);
        m.addChannel (&ring(), 1, 1, 0, 0);
        place (width, height);
        return m;
    }

    // The output meter: the gain change after the mix as a reduction
    // column, then the level columns.
    TickMeter& makeOutputMeter (int width = 110, int height = 400)
    {
        auto& m = make (1);
        m.addChannel (&ring(), 1, 0, 0, 0);
        m.addChannel (&ring(), 1, 1, 0, 0);
        m.addChannel (&ring(), 2, 0, 0, 0);
        m.addChannel (&ring(), 2, 1, 0, 0);
        m.addChannel (&ring (0.0f), 0, 0, 1, 3);
        place (width, height);
        return m;
    }

    // Bounds after the channels, then the page's look-and-feel, as the
    // control page does it.
    void place (int width, int height)
    {
        meter->setBounds (10, 10, width, height);

        if (&window.getLookAndFeel() == &lnf)
            meter->sendLookAndFeelChange();
        else
            window.setLookAndFeel (&lnf);
    }

    DisplayChannelDB& source (int index) { return static_cast<DisplayChannelDB&> (*meter->sources[(size_t) index]); }

    void set (int index, float db) { writeFrame (source (index), db, db); }

    // The editor's order: the tick reads the sources, then the meter paints
    // what it read.
    juce::Image paint()
    {
        meter->managedTimerCallback();
        return uitest::paintComponent (*meter);
    }

    juce::String readOut (int index) const { return meter->channels[index]->valueLabel->getText(); }
    juce::Colour readOutColour (int index) const { return meter->channels[index]->valueLabel->findColour (juce::Label::textColourId); }

    void click (float y) { meter->mouseDown (slidertest::mouseEvent (*meter, { 30.0f, y })); }

    int t (int i) const { return meter->tickPositions[(size_t) i]; }

    metertest::TwoScreens screens;
    std::unique_ptr<CorvellParameterFloat> uiScale = uitest::makeUiScale (1.0f);
    CorvellLookAndFeel lnf { uiScale.get() };
    juce::Component window;
    std::vector<std::unique_ptr<DisplayChannelDB>> rings;
    std::unique_ptr<TickMeter> meter;
};
} // namespace

TEST_F (TickMeterTest, TicksAtHeight400)
{
    makeInputMeter();
    EXPECT_EQ (meter->tickPositions, (std::vector<int> { 38, 66, 102, 146, 210, 274, 336, 372 }));
}

TEST_F (TickMeterTest, EveryTickLiesOnASegmentAtAnySizeAndScale)
{
    auto& m = makeInputMeter();

    for (float scale : { 0.5f, 1.0f, 1.25f, 2.0f, 3.0f })
    {
        for (int height : { 0, 60, 213, 400, 777, 1600 })
        {
            SCOPED_TRACE (juce::String (scale) + " " + juce::String (height));
            uiScale->value = scale;
            m.setSize (80, height);

            EXPECT_EQ (t (0), juce::roundToInt (12.0 * 3.2 * scale));

            for (int i = 1; i < 8; ++i)
                EXPECT_EQ ((t (i) - t (0)) % 2, 0) << i;
        }
    }
}

TEST_F (TickMeterTest, ValuesToBarEnds)
{
    auto& m = makeInputMeter();
    const int h = m.getHeight();

    struct Case
    {
        float db;
        int position;
        bool clips;
    };

    const Case cases[] = {
        { 0.0f, 38, false },
        { -1.0f, 66, false },      // exactly on t1
        { -3.0f, 102, false },
        { -6.0f, 146, false },
        { -12.0f, 210, false },
        { -60.0f, 372, false },    // exactly on t7
        { -62.0f, 386, false },
        { -64.0f, h, false },      // the level bar is empty
        { -80.0f, 372 + 28 * 5, false },
        { 0.05f, 38, false },      // d = -1.4 -> -1 -> 0: no clip yet
        { 0.1f, 36, true },        // d = -2.8 -> -2
        { 6.0f, 38 - 168, true },
        { -2.0f, 84, false },      // d = 14 * 1.0 + ...: halfway from t1 to t2
        { std::numeric_limits<float>::infinity(), 38 - 28000, true },
        { std::numeric_limits<float>::quiet_NaN(), 372 + 28 * 235, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        bool clipped = false;
        EXPECT_EQ (m.barPositionFor (c.db, clipped), c.position);
        EXPECT_EQ (clipped, c.clips);
    }
}

TEST_F (TickMeterTest, LevelBarPixels)
{
    auto& m = makeInputMeter();
    const auto unlit = m.colours.unlit;
    const int x = 30; // inside the first column's bar

    // Even rows are segments; the bar is lit from its end down.
    set (0, -1.0f);
    auto image = paint();
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 64), unlit));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 66), unlit));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 67), m.colours.background)); // a gap

    set (0, -60.0f);
    image = paint();
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 370), unlit));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 372), unlit));

    set (0, -64.0f);
    image = paint();
    for (int y = 38; y < 400; y += 2)
        ASSERT_TRUE (sameColour (image.getPixelAt (x, y), unlit)) << y;
}

TEST_F (TickMeterTest, ClipLineLightsAboveTheMarkAndStays)
{
    auto& m = makeInputMeter();
    const int x = 30;
    const int above = t (0) - 2;

    set (0, 0.05f);
    paint();
    set (0, -20.0f);
    EXPECT_TRUE (sameColour (paint().getPixelAt (x, above), m.colours.unlit));

    set (0, 0.1f);
    EXPECT_TRUE (sameColour (paint().getPixelAt (x, above), m.colours.meter4));
    set (0, -20.0f);
    EXPECT_TRUE (sameColour (paint().getPixelAt (x, above), m.colours.meter4));
    EXPECT_TRUE (m.channels[0]->clipped);

    // The other column never clipped.
    EXPECT_TRUE (sameColour (paint().getPixelAt (x + m.columnWidth, above), m.colours.unlit));
}

TEST_F (TickMeterTest, ReadOutTextsAndColours)
{
    auto& m = makeInputMeter();
    const auto meter4 = m.colours.meter4;
    const auto foreground = m.colours.foreground;

    struct Case
    {
        float db;
        const char* peak;
        const char* average;
        bool peakLit, averageLit;
    };

    const Case cases[] = {
        { -3.25f, "-3.2", "-3", false, false },
        { -3.35f, "-3.3", "-3", false, false },
        { -0.4f, "-0.4", "0", false, false }, // never a minus zero
        { 0.0f, "0.0", "0", true, true },
        { 1.26f, "1.3", "1", true, true },
        { -64.6f, "-64.6", "-65", false, false },
        { -65.0f, "-65.0", "-\xe2\x88\x9e", false, false },
        { -79.9f, "-79.9", "-\xe2\x88\x9e", false, false },
        { -80.0f, "-\xe2\x88\x9e", "-\xe2\x88\x9e", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        set (0, c.db);
        set (1, c.db);
        click (0.0f); // the hold starts from the level now
        paint();

        EXPECT_EQ (readOut (0), juce::String::fromUTF8 (c.peak));
        EXPECT_EQ (readOut (1), juce::String::fromUTF8 (c.average));
        EXPECT_TRUE (sameColour (readOutColour (0), c.peakLit ? meter4 : foreground));
        EXPECT_TRUE (sameColour (readOutColour (1), c.averageLit ? meter4 : foreground));
    }

    // Peaks above, averages below.
    EXPECT_EQ (m.channels[0]->valueLabel->getBounds(), juce::Rectangle<int> (20, 0, m.columnWidth - 2, 12));
    EXPECT_EQ (m.channels[1]->valueLabel->getBounds(), juce::Rectangle<int> (20, 18, m.columnWidth - 2, 12));
    EXPECT_EQ (m.channels[2]->valueLabel->getX(), 20 + m.columnWidth);
}

TEST_F (TickMeterTest, PeakHoldsUntilAClickOnTheReadOuts)
{
    makeInputMeter();

    set (0, -3.0f);
    paint();
    set (0, -20.0f);
    paint();
    EXPECT_EQ (readOut (0), "-3.0");

    // Below the read-out area nothing happens.
    click ((float) t (0) + 3.0f);
    paint();
    EXPECT_EQ (readOut (0), "-3.0");

    // The reset reads the sources again before it draws: the current level.
    click ((float) t (0) + 2.0f);
    paint();
    EXPECT_EQ (readOut (0), "-20.0");

    set (0, -90.0f);
    paint();
    EXPECT_EQ (readOut (0), "-20.0");
    click (1.0f);
    paint();
    EXPECT_EQ (readOut (0), "-\xe2\x88\x9e");
}

TEST_F (TickMeterTest, ResetSkipsFramesNotYetRead)
{
    // A longer ring: frames written since the last paint are dropped by a
    // reset, so a peak the user has not seen yet does not come back.
    auto& m = make (0);
    rings.push_back (std::make_unique<DisplayChannelDB> (8, 0.0f));
    auto& eight = *rings.back();
    m.addChannel (&eight, 0, 0, 0, 0);
    place (80, 400);

    writeFrame (eight, -30.0f, -30.0f);
    paint();
    writeFrame (eight, -1.0f, -1.0f);
    writeFrame (eight, -40.0f, -40.0f);
    click (5.0f);
    paint();
    EXPECT_EQ (readOut (0), "-40.0");
}

TEST_F (TickMeterTest, ReductionColumn)
{
    auto& m = makeOutputMeter();
    const int gr = 4; // the reduction channel's index
    const int x = 5;  // column 0, the scale is on the right
    const auto lit = tickmeter::lightShade (m.colours.mark3);

    // At rest: 0.0 in meter colour 4; only the upper line of the mark lit.
    auto image = paint();
    EXPECT_EQ (readOut (gr), "0.0");
    EXPECT_TRUE (sameColour (readOutColour (gr), m.colours.meter4));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, t (0) - 2), lit));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, t (0)), m.colours.unlit));

    // 6 dB of reduction: lit from the top down to the -6 tick.
    set (gr, -6.0f);
    image = paint();
    EXPECT_FALSE (sameColour (image.getPixelAt (x, t (3) - 2), m.colours.unlit));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, t (0) + 2), m.colours.unlit));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, t (3)), m.colours.unlit));

    // The hold keeps the deepest reduction until a reset.
    set (gr, -3.25f);
    click (0.0f);
    paint();
    EXPECT_EQ (readOut (gr), "-3.2");
    EXPECT_TRUE (sameColour (readOutColour (gr), m.colours.foreground));
    set (gr, 0.0f);
    paint();
    EXPECT_EQ (readOut (gr), "-3.2");
    click (0.0f);
    paint();
    EXPECT_EQ (readOut (gr), "0.0");

    // The scale on the right, after the three columns.
    EXPECT_EQ (m.columnWidth, 30);
    EXPECT_EQ (m.channels[0]->valueLabel->getX(), m.columnWidth);
}

TEST_F (TickMeterTest, AverageBarStopsJustAboveTheZeroTick)
{
    auto& m = make (0);
    m.addChannel (&ring (6.0f), 0, 1, 0, 0);
    m.addChannel (&ring (6.0f), 1, 0, 0, 0);
    place (80, 400);

    // The average bar starts at the 0 dB tick; nothing of it above.
    const auto image = paint();
    const int averageX = 20 + 3 + 4; // the column, the bar's offset and the inset
    EXPECT_EQ (m.averageWidth, 19);
    EXPECT_FALSE (metertest::hasInk (image, { averageX, 0, m.averageWidth, t (0) }, m.colours.background));
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (averageX, t (0)), m.colours.meter3, 3));
    EXPECT_TRUE (sameColour (image.getPixelAt (averageX - 1, t (0) + 1), m.colours.background));

    // The peak bar's end is not held back.
    EXPECT_LT (m.channels[1]->barPosition, 0);
}

TEST_F (TickMeterTest, WithoutChannelsOnlyTheScale)
{
    for (int side : { 0, 1 })
    {
        SCOPED_TRACE (side);
        auto& m = make (side);
        place (80, 400);
        EXPECT_EQ (m.columnWidth, 0);
        EXPECT_EQ (m.averageWidth, 0);

        const auto image = paint();
        EXPECT_TRUE (metertest::hasInk (image, { 0, 0, 20, 400 }, m.colours.background));

        for (int y = 0; y < 400; y += 3)
            for (int x = 20; x < 80; x += 7)
                ASSERT_TRUE (sameColour (image.getPixelAt (x, y), m.colours.background)) << x << " " << y;

        // A null channel is refused and changes nothing.
        m.addChannel (nullptr, 2, 0, 0, 0);
        EXPECT_EQ (m.columnCount, 0);
        EXPECT_TRUE (m.sources.empty());
    }
}

TEST_F (TickMeterTest, ImagesAreBuiltOnlyWhenSomethingChanged)
{
    auto& m = makeInputMeter();
    const int built = m.imageBuilds;

    for (int i = 0; i < 5; ++i)
    {
        set (0, -3.0f * (float) i);
        paint();
        m.managedTimerCallback();
    }
    EXPECT_EQ (m.imageBuilds, built);

    m.setSize (90, 400);
    EXPECT_EQ (m.imageBuilds, built + 1);

    lnf.setColourScheme (2);
    window.sendLookAndFeelChange();
    EXPECT_EQ (m.imageBuilds, built + 2);
    EXPECT_TRUE (sameColour (m.colours.meter1, lnf.findColour (CorvellLookAndFeel::meterColour1Id)));

    // The window moves to the high-density screen: the next paint rebuilds
    // at scale 2, once.
    window.setTopLeftPosition (1100, 20);
    paint();
    EXPECT_EQ (m.imageBuilds, built + 3);
    EXPECT_EQ (m.imageScale, 2.0f);
    EXPECT_EQ (m.levelImage.getWidth(), 180);
    paint();
    EXPECT_EQ (m.imageBuilds, built + 3);

    // A change of 0.005 is not worth it; one of 0.02 is.
    screens.secondScale = 2.005;
    paint();
    EXPECT_EQ (m.imageBuilds, built + 3);
    screens.secondScale = 2.02;
    paint();
    EXPECT_EQ (m.imageBuilds, built + 4);
}

TEST_F (TickMeterTest, TheScreenIsFoundByTheMetersPlaceOnIt)
{
    // The meter is near its parent's top-left corner, which as a point of
    // the first screen would say scale 1; the window is on the second.
    window.setTopLeftPosition (1200, 40);
    auto& m = makeInputMeter();
    EXPECT_EQ (m.imageScale, 2.0f);
    EXPECT_EQ (m.levelImage.getHeight(), 800);
    EXPECT_EQ (m.tickLabelImage.getWidth(), 40);
}

TEST_F (TickMeterTest, SegmentsStaySharpAtScale2)
{
    window.setTopLeftPosition (1200, 40);
    auto& m = makeInputMeter();
    set (0, 0.0f);

    const auto image = metertest::paintAtScale (m, 2.0f);
    const auto background = m.colours.background;
    const int x = 2 * 30;

    // Every component row is two device rows, both exactly the background
    // in a gap and neither of them in a segment: no edge is blurred.
    for (int y = t (0); y < 400; ++y)
    {
        const bool gap = ((y - t (0)) & 1) != 0;

        for (int row : { 2 * y, 2 * y + 1 })
            ASSERT_EQ (image.getPixelAt (x, row).getARGB() == background.getARGB(), gap) << y;
    }

    // The scale's text is drawn at the screen's density.
    EXPECT_TRUE (metertest::hasInk (image, { 0, 2 * t (4) - 12, 40, 24 }, background));
}
