// The waveform display headless: the rectangles a paint fills (recorded by
// a graphics context of the tests' own), the switches it follows on its
// tick, and its source list with the parallel arrays.

#include "tests/ui/displays/DisplayTestSupport.h"
#include "tests/ui/displays/MeterTestSupport.h"

#include "ui/displays/WaveformDisplayOGL.h"

#include <gtest/gtest.h>

using Fill = displaytest::RecordingContext::Fill;
using displaytest::recordPaint;
using metertest::writeFrame;

namespace
{
const juce::Colour trace { 0xff30c0a0 };

class WaveformTest : public ::testing::Test
{
protected:
    WaveformTest() { display = std::make_unique<WaveformDisplayOGL> (page.context); }

    // A ring of `frames` frames, every one written once (oldest first) and
    // then `more` written over the oldest, so the write position is `more`.
    DisplayChannelDB& ring (int frames, float db = -50.0f, int more = 0)
    {
        rings.push_back (std::make_unique<DisplayChannelDB> (frames, 0.0f));

        for (int i = 0; i < frames + more; ++i)
            writeFrame (*rings.back(), db, db);

        return *rings.back();
    }

    // As the control page sets it up: range -80..+6, the gradient area;
    // then the first tick, which takes the ring's values.
    void pageSetup (DisplayChannelDB& source, int width, int height, int style = 4)
    {
        display->addSourceLocked (&source, trace);
        display->setRange (-80.0f, 6.0f);
        display->setFillStyle (0, style);
        display->setSize (width, height);
        tick();
    }

    void tick() { page.timers.tick(); }

    displaytest::PageContext page;
    CorvellParameterBool* const showMeters = page.showMeters.get();
    CorvellParameterFloat* const brightness = page.brightness.get();
    std::vector<std::unique_ptr<DisplayChannelDB>> rings;
    std::unique_ptr<WaveformDisplayOGL> display;
};

std::vector<Fill> linesOf (const std::vector<Fill>& fills)
{
    std::vector<Fill> lines;

    for (const auto& fill : fills)
        if (! fill.gradient)
            lines.push_back (fill);

    return lines;
}
} // namespace

TEST_F (WaveformTest, OldestFrameAtTheLeftNewestAtTheRight)
{
    // 256 frames on 512 pixels: a step of 2. The newest frame, at -1 dB,
    // was written after 265 frames at -50.
    auto& source = ring (256, -50.0f, 9);
    writeFrame (source, -1.0f, -1.0f);
    ASSERT_EQ (source.getWritePosition(), 10);
    pageSetup (source, 512, 86, 0);

    const auto fills = recordPaint (*display);
    ASSERT_EQ (fills.size(), 255u); // the oldest, at x 0, is not drawn

    for (size_t k = 0; k < fills.size(); ++k)
    {
        EXPECT_FLOAT_EQ (fills[k].bounds.getX(), 2.0f * (float) (k + 1));
        EXPECT_FLOAT_EQ (fills[k].bounds.getWidth(), 4.0f);
        EXPECT_EQ (fills[k].colour, trace);
    }

    // Equal neighbours: a 2-pixel line at the value; the jump to the newest
    // frame: a bar from one value to the other.
    EXPECT_NEAR (fills[253].bounds.getY(), 56.0f, 1e-3);
    EXPECT_FLOAT_EQ (fills[253].bounds.getHeight(), 2.0f);
    EXPECT_FLOAT_EQ (fills.back().bounds.getX(), 510.0f);
    EXPECT_NEAR (fills.back().bounds.getY(), 7.0f, 1e-3);
    EXPECT_NEAR (fills.back().bounds.getBottom(), 56.0f, 1e-3);
}

TEST_F (WaveformTest, ThePageRingOnANarrowDisplayScrollsByAQuarterPixel)
{
    // 1,024 frames on 256 pixels: step 0.25; each drawn frame is an area
    // 0.3125 wide in the gradient and a line 0.5 wide on top of it.
    auto& source = ring (1024, -50.0f);
    writeFrame (source, -10.0f, -10.0f);
    writeFrame (source, -50.0f, -50.0f);
    pageSetup (source, 256, 86);

    auto fills = recordPaint (*display);
    ASSERT_EQ (fills.size(), 2u * 1023u);

    for (size_t i = 0; i < fills.size(); i += 2)
    {
        ASSERT_TRUE (fills[i].gradient);
        ASSERT_FALSE (fills[i + 1].gradient);
        ASSERT_FLOAT_EQ (fills[i].bounds.getWidth(), 0.3125f);
        ASSERT_FLOAT_EQ (fills[i + 1].bounds.getWidth(), 0.5f);
        ASSERT_FLOAT_EQ (fills[i].bounds.getX(), fills[i + 1].bounds.getX());
        ASSERT_FLOAT_EQ (fills[i].bounds.getBottom(), 86.0f);
    }

    // The peak's line is the highest one; a frame later it is 0.25 further
    // left.
    const auto highestLineX = [] (const std::vector<Fill>& all)
    {
        const auto lines = linesOf (all);
        return std::min_element (lines.begin(), lines.end(), [] (const Fill& a, const Fill& b)
                                 { return a.bounds.getY() < b.bounds.getY(); })->bounds.getX();
    };

    const float before = highestLineX (fills);
    EXPECT_FLOAT_EQ (before, 255.5f);
    writeFrame (source, -50.0f, -50.0f);
    EXPECT_FLOAT_EQ (highestLineX (recordPaint (*display)), before); // not before the tick
    tick();
    EXPECT_FLOAT_EQ (highestLineX (recordPaint (*display)), before - 0.25f);
}

TEST_F (WaveformTest, RangeMapsValuesToHeights)
{
    struct Case
    {
        float db;
        float y;
        bool drawn;
    };

    // Range -80..+6 at height 86.
    const Case cases[] = {
        { -80.0f, 86.0f, true },
        { -120.0f, 86.0f, true }, // below the scale: on the bottom edge
        { 0.0f, 6.0f, true },
        { -43.0f, 49.0f, true },
        { 6.0f, 0.0f, false },    // exactly on the top edge: not drawn
        { 10.0f, -4.0f, true },   // above it, clipped by the display
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.db);
        display->removeAllSources();
        pageSetup (ring (4, c.db), 64, 86, 0);

        const auto fills = recordPaint (*display);
        ASSERT_EQ (fills.size(), c.drawn ? 3u : 0u);

        for (const auto& fill : fills)
        {
            EXPECT_NEAR (fill.bounds.getY(), c.y, 1e-4);
            EXPECT_FLOAT_EQ (fill.bounds.getHeight(), 2.0f);
        }
    }
}

TEST_F (WaveformTest, ValueModesPickLowHighOrMean)
{
    auto& source = ring (4);

    for (int i = 0; i < 4; ++i)
        writeFrame (source, -40.0f, -10.0f);

    pageSetup (source, 64, 86, 0);

    const std::pair<int, float> cases[] = { { 0, 46.0f }, { 2, 16.0f }, { 1, 31.0f }, { 7, 31.0f } };

    for (const auto& [mode, y] : cases)
    {
        SCOPED_TRACE (mode);
        display->valueModes[0] = mode;
        tick();
        const auto fills = recordPaint (*display);
        ASSERT_FALSE (fills.empty());
        EXPECT_NEAR (fills.front().bounds.getY(), y, 1e-4);
    }

    // Styles other than 0, 2 and 4 draw nothing; 2 draws the area down to
    // the bottom in the trace's colour.
    display->setFillStyle (0, 3);
    EXPECT_TRUE (recordPaint (*display).empty());
    display->setFillStyle (0, 2);
    const auto area = recordPaint (*display);
    ASSERT_EQ (area.size(), 3u);
    EXPECT_FLOAT_EQ (area[0].bounds.getWidth(), 16.0f * 1.25f);
    EXPECT_NEAR (area[0].bounds.getBottom(), 86.0f, 1e-4);
    EXPECT_EQ (area[0].colour, trace);
}

TEST_F (WaveformTest, SwitchesActOnTheNextTick)
{
    pageSetup (ring (16, -20.0f), 64, 86);
    display->setColour (trace);
    EXPECT_FALSE (recordPaint (*display).empty());

    showMeters->value = 0.0f;
    EXPECT_FALSE (recordPaint (*display).empty()); // not before the tick
    tick();
    EXPECT_TRUE (recordPaint (*display).empty());
    showMeters->value = 1.0f;
    tick();
    EXPECT_FALSE (recordPaint (*display).empty());

    // Half brightness: the line at alpha 128, each gradient stop at half.
    brightness->value = 50.0f;
    tick();
    const auto fills = recordPaint (*display);
    ASSERT_GE (fills.size(), 2u);
    EXPECT_EQ (fills[1].colour, trace.withAlpha ((juce::uint8) 128));
    ASSERT_TRUE (fills[0].gradient);
    EXPECT_EQ (fills[0].firstStop, trace.withAlpha ((juce::uint8) 13));
    EXPECT_EQ (fills[0].lastStop, trace.withAlpha ((juce::uint8) 64));

    brightness->value = 0.5f;
    tick();
    EXPECT_TRUE (recordPaint (*display).empty());
}

TEST_F (WaveformTest, NoBrightnessFromTheStartDrawsNothing)
{
    brightness->value = 0.0f;
    pageSetup (ring (16, -20.0f), 64, 86);
    tick();
    EXPECT_TRUE (recordPaint (*display).empty());
}

TEST_F (WaveformTest, AreaUnderTheTraceIsTranslucentAndTheLineOpaque)
{
    pageSetup (ring (64, -20.0f), 128, 86);
    display->setColour (trace);
    tick();

    const auto image = uitest::paintComponent (*display);
    EXPECT_TRUE (uitest::sameColour (image.getPixelAt (60, 26), trace));   // the line at -20 dB
    EXPECT_EQ (image.getPixelAt (60, 10).getAlpha(), 0);                   // above it nothing
    // x 61 lies under one area rectangle only (they overlap by a quarter
    // step, where their alphas add up).
    const int nearTop = image.getPixelAt (61, 30).getAlpha();
    const int nearBottom = image.getPixelAt (61, 84).getAlpha();
    EXPECT_GT (nearTop, nearBottom);
    EXPECT_NEAR (nearBottom, 0x1a, 3);
    EXPECT_LT (nearTop, 0x80);

    // Painted into a cached image, so the page's repaints reuse it.
    EXPECT_NE (display->getCachedComponentImage(), nullptr);
}

TEST_F (WaveformTest, SourcesAndTheirParallelArrays)
{
    auto& first = ring (1024);
    auto& second = ring (64);
    display->setSize (200, 100);

    // A ring of 65,536 frames is refused; the page's 1,024 and others pass.
    DisplayChannelDB huge (65536, 0.0f);
    display->addSourceLocked (&huge, trace);
    display->addSourceLocked (nullptr, trace);
    EXPECT_EQ (display->sourceCount, 0);
    EXPECT_TRUE (display->sources.empty());

    display->addSourceLocked (&first, juce::Colours::red);
    display->addSourceLocked (&second, juce::Colours::blue);
    ASSERT_EQ (display->sourceCount, 2);
    EXPECT_EQ (display->fillStyles, (std::vector<int> { 0, 0 }));
    EXPECT_EQ (display->valueModes, (std::vector<int> { 1, 1 }));
    EXPECT_EQ (display->fillGradients[1].point1, juce::Point<float> (100.0f, 100.0f));
    EXPECT_EQ (display->fillGradients[1].point2, juce::Point<float> (100.0f, 0.0f));
    EXPECT_EQ (display->fillGradients[1].getColour (0), juce::Colours::blue.withAlpha ((juce::uint8) 0x1a));
    EXPECT_EQ (display->fillGradients[1].getColour (1), juce::Colours::blue.withAlpha ((juce::uint8) 0x1a));

    // The colour goes to the first source only.
    display->setColour (trace);
    EXPECT_EQ (display->colours[0], trace);
    EXPECT_EQ (display->fillGradients[0].getColour (1), trace.withAlpha ((juce::uint8) 0x80));
    EXPECT_EQ (display->colours[1], juce::Colours::blue);

    // A resize moves every gradient to the new middle.
    display->setSize (301, 50);
    EXPECT_EQ (display->fillGradients[0].point1, juce::Point<float> (150.0f, 50.0f));

    display->setFillStyle (1, 4);
    display->setFillStyle (2, 4);
    EXPECT_FALSE (display->removeSource (-1));
    EXPECT_FALSE (display->removeSource (2));
    EXPECT_TRUE (display->removeSource (0));
    EXPECT_EQ (display->sources, (std::vector<DisplayChannelMutableBase*> { &second }));
    EXPECT_EQ (display->colours, (std::vector<juce::Colour> { juce::Colours::blue }));
    EXPECT_EQ (display->fillStyles, (std::vector<int> { 4 }));
    EXPECT_EQ (display->sourceCount, 1);

    // Removing all and adding one starts afresh.
    EXPECT_TRUE (display->removeAllSources());
    EXPECT_EQ (display->sourceCount, 0);
    display->addSourceLocked (&first, trace);
    EXPECT_EQ (display->sources, (std::vector<DisplayChannelMutableBase*> { &first }));
    EXPECT_EQ (display->fillStyles, (std::vector<int> { 0 }));
    EXPECT_EQ (display->fillGradients.size(), 1u);

    EXPECT_FALSE (display->clearSources());
    EXPECT_TRUE (display->colours.empty());
    EXPECT_TRUE (display->fillGradients.empty());
    display->setColour (trace); // nothing to colour
    EXPECT_TRUE (recordPaint (*display).empty());
}

// On the software renderer at one pixel per unit the display blends its
// strips into pixels of its own; the picture must be the one the renderer
// gives for the same fills. The reference replays the
// fills a paint hands a graphics context (the page's ring on its narrow
// display, values that jump, sit on the edges and lie above the scale,
// a flat trace, strips that fall on the pixels in hundreds of different
// ways, and a plain area)
// through the renderer itself; they must agree pixel for pixel.
TEST_F (WaveformTest, OwnPixelsMatchTheRenderersFills)
{
    struct Case
    {
        int frames, width, height, style;
        float brightness;
        bool flat = false;
    };

    for (const auto& c : { Case { 1024, 256, 86, 4, 100.0f }, Case { 1024, 512, 172, 4, 100.0f },
                           Case { 64, 300, 86, 4, 37.0f }, Case { 8, 100, 40, 4, 100.0f },
                           Case { 1024, 256, 86, 4, 100.0f, true }, Case { 1024, 300, 86, 4, 100.0f },
                           Case { 100, 333, 90, 2, 100.0f } })
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames on " + juce::String (c.width) + " x " + juce::String (c.height));
        display = std::make_unique<WaveformDisplayOGL> (page.context);
        brightness->value = c.brightness;

        auto& source = ring (c.frames, -144.0f);
        juce::Random random (7);

        for (int i = 0; i < c.frames; ++i)
        {
            const float v = c.flat ? -30.3f : i % 9 == 0 ? 10.0f : (i % 7 == 0 ? -144.0f : random.nextFloat() * 84.0f - 80.0f);
            writeFrame (source, v, v + random.nextFloat() * 3.0f);
        }

        pageSetup (source, c.width, c.height, c.style);
        display->setColour (trace);

        // Three paints of one display: the first, one after new frames
        // scrolled in (the columns it worked out are kept), and one at
        // another brightness (they are worked out again).
        for (const auto* step : { "first paint", "after new frames", "at another brightness" })
        {
            SCOPED_TRACE (step);

            if (juce::String (step) == "after new frames")
                for (int i = 0; i < c.frames / 3 + 1; ++i)
                {
                    const float v = c.flat ? -30.3f : random.nextFloat() * 84.0f - 80.0f;
                    writeFrame (source, v, v + random.nextFloat() * 3.0f);
                }

            if (juce::String (step) == "at another brightness")
                brightness->value = c.brightness * 0.6f;

            tick();

            juce::Image own (juce::Image::ARGB, c.width, c.height, true);
            {
                juce::Graphics g (own);
                display->paint (g);
            }

            juce::Image reference (juce::Image::ARGB, c.width, c.height, true);
            {
                juce::Graphics g (reference);
                const auto x = (float) (c.width / 2);

                for (const auto& fill : recordPaint (*display))
                {
                    if (fill.gradient)
                        g.setGradientFill ({ fill.firstStop, x, (float) c.height, fill.lastStop, x, 0.0f, false });
                    else
                        g.setColour (fill.colour);

                    g.fillRect (fill.bounds);
                }
            }

            // Premultiplied, as the pixels are stored: a faint pixel's
            // colour taken apart from its alpha would magnify its rounding.
            const juce::Image::BitmapData ownPixels (own, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData referencePixels (reference, juce::Image::BitmapData::readOnly);
            int worst = 0;
            juce::Point<int> where;

            for (int y = 0; y < c.height; ++y)
            {
                for (int x = 0; x < c.width; ++x)
                {
                    const auto a = *reinterpret_cast<const juce::PixelARGB*> (ownPixels.getPixelPointer (x, y));
                    const auto b = *reinterpret_cast<const juce::PixelARGB*> (referencePixels.getPixelPointer (x, y));
                    const int d = juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                                              std::abs ((int) a.getRed() - (int) b.getRed()),
                                              std::abs ((int) a.getGreen() - (int) b.getGreen()),
                                              std::abs ((int) a.getBlue() - (int) b.getBlue()));

                    if (d > worst)
                    {
                        worst = d;
                        where = { x, y };
                    }
                }
            }

            EXPECT_LE (worst, 0) << "at " << where.x << ", " << where.y << ": " << own.getPixelAt (where.x, where.y).toString()
                                 << " drawn by the display, " << reference.getPixelAt (where.x, where.y).toString() << " by the renderer";
        }
    }
}
