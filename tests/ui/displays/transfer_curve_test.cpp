#include "dsp/DisplayChannel.h"
#include "dsp/GBusCompModuleDSP.h"
#include "dsp/SlowDrive2ModuleDSP.h"
#include "presets/CorvellPresetManager.h"
#include "processor/ZestrelProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/DistortionCurveOGL.h"

#include "DisplayTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/support/AllocationCounter.h"
#include "tests/ui/controls/ControlTestSupport.h"

#include <array>
#include <cmath>

using displaytest::RecordingContext;
using Fill = RecordingContext::Fill;

namespace
{
// The curve section of the control page at scale 1.
constexpr int sectionWidth = 162;
constexpr int sectionHeight = 212;

// What the effect publishes: drive dB, shape %, order, gate threshold dB,
// and the further values a richer effect would add.
struct Channels
{
    std::array<DisplayChannel, 9> channels { DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f),
                                             DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f),
                                             DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f) };

    // The latest value of a channel is the running high of its open frame.
    void set (int index, float value) { channels[(size_t) index].accMax.store (value); }
};

struct CurveTest : public ::testing::Test
{
    uitest::FixedDisplayScale display;
    displaytest::PageContext page;
    CorvellLookAndFeel lnf { page.uiScale.get() };
    Channels feed;
    std::unique_ptr<DistortionCurveOGL> curve;

    void SetUp() override
    {
        feed.set (0, 12.0f);
        feed.set (1, 60.0f);
        feed.set (2, 2.0f);
        feed.set (3, -100.0f);

        curve = std::make_unique<DistortionCurveOGL> (page.context);
        curve->setLookAndFeel (&lnf);
        curve->setSize (sectionWidth, sectionHeight);
        useSources (4);
    }

    void TearDown() override
    {
        curve->setLookAndFeel (nullptr);
        curve.reset();
    }

    void useSources (int count)
    {
        curve->removeAllSources();

        for (int i = 0; i < count; ++i)
            curve->addSourceLocked (&feed.channels[(size_t) i]);
    }

    std::vector<Fill> paintOnce() { return displaytest::recordPaint (*curve); }
};

// The drawn segments of one pass, in drawing order (upper, lower per point).
std::vector<Fill> passSegments (const std::vector<Fill>& fills, int pass, int points)
{
    const size_t perPass = (size_t) (2 * (points - 1));
    return { fills.begin() + (long) (perPass * (size_t) pass), fills.begin() + (long) (perPass * (size_t) (pass + 1)) };
}

// The rows of the curve itself: the last pass's upper segments.
std::vector<float> curveRows (const std::vector<Fill>& fills, int points)
{
    std::vector<float> rows;
    const auto last = passSegments (fills, DistortionCurveOGL::numPasses - 1, points);

    for (size_t i = 0; i < last.size(); i += 2)
    {
        if (i == 0)
            rows.push_back (last[i].segment.getStartY());

        rows.push_back (last[i].segment.getEndY());
    }

    return rows;
}
} // namespace

TEST_F (CurveTest, DrawsOnlyWhenShownBrightAndFedAndRepaintsOnlyWhenThatMoves)
{
    struct Case
    {
        int sources;
        bool showMeters;
        float brightness;
        bool draws;
    };

    const Case cases[] = {
        { 4, true, 100.0f, true },
        { 3, true, 100.0f, false },
        { 0, true, 100.0f, false },
        { 4, false, 100.0f, false },
        { 4, true, 0.5f, false },
        { 4, true, 1.0f, true },
        { 9, true, 100.0f, true },
    };

    auto* repaints = controltest::countRepaints (*curve);
    bool drew = false;
    int sourcesBefore = -1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sources << " sources, meters " << c.showMeters << ", brightness " << c.brightness);
        useSources (c.sources);
        displaytest::setReal (*page.showMeters, c.showMeters ? 1.0f : 0.0f);
        displaytest::setReal (*page.brightness, c.brightness);

        // A tick repaints when the picture may have moved: from or to a
        // drawn curve, or with other sources. Hidden before and after, with
        // the same sources, there is nothing to redraw.
        const bool moved = c.draws || drew || c.sources != sourcesBefore;
        const int expected = repaints->count + (moved ? 1 : 0);
        sourcesBefore = c.sources;
        page.timers.tick();
        EXPECT_EQ (repaints->count, expected);
        EXPECT_EQ (! paintOnce().empty(), c.draws);
        drew = c.draws;

        // Nothing moved: the next ticks repaint nothing.
        for (int i = 0; i < 3; ++i)
            page.timers.tick();

        EXPECT_EQ (repaints->count, expected);
    }

    // A source's value moves: the curve is drawn again on the next tick.
    const int before = repaints->count;
    feed.set (1, 77.0f);
    page.timers.tick();
    EXPECT_EQ (repaints->count, before + 1);
}

TEST_F (CurveTest, BrightnessIsTakenOnlyWhenItChanges)
{
    displaytest::setReal (*page.brightness, 50.0f);
    page.timers.tick();
    EXPECT_FLOAT_EQ (curve->opacity, 0.5f);
    EXPECT_TRUE (curve->brightEnough);

    // The same brightness again: the opacity is left alone.
    curve->opacity = 0.9f;
    page.timers.tick();
    EXPECT_FLOAT_EQ (curve->opacity, 0.9f);

    displaytest::setReal (*page.brightness, 0.5f);
    page.timers.tick();
    EXPECT_FALSE (curve->brightEnough);
    EXPECT_TRUE (paintOnce().empty());
}

TEST_F (CurveTest, ZeroBrightnessFromTheFirstTickDrawsNothing)
{
    // The brightness has been 0 since before the display existed: the first
    // tick takes it although it never changed.
    displaytest::setReal (*page.brightness, 0.0f);
    page.timers.tick();

    EXPECT_FALSE (curve->brightEnough);
    EXPECT_TRUE (paintOnce().empty());
}

TEST_F (CurveTest, SixteenPassesFadeInToTheCurveAtFullBrightness)
{
    page.timers.tick();
    const auto fills = paintOnce();
    const int n = sectionWidth;

    ASSERT_EQ (fills.size(), (size_t) (DistortionCurveOGL::numPasses * 2 * (n - 1)));

    const auto colour = lnf.findColour (CorvellLookAndFeel::curveColour1Id);

    for (int pass = 0; pass < DistortionCurveOGL::numPasses; ++pass)
    {
        SCOPED_TRACE (pass);
        const bool last = pass == DistortionCurveOGL::numPasses - 1;
        const int alpha = last ? 255 : juce::roundToInt (255.0f * (float) (pass + 1) / 32.0f);

        for (const auto& fill : passSegments (fills, pass, n))
        {
            ASSERT_TRUE (fill.isSegment);
            ASSERT_EQ (fill.colour.getAlpha(), alpha);
            ASSERT_EQ (fill.colour.withAlpha ((juce::uint8) 255), colour.withAlpha ((juce::uint8) 255));
            ASSERT_NEAR (fill.thickness, last ? 1.5f : 0.5f, 1.0e-4f);
        }
    }

    // Pass 0 starts with the segment between the first two points.
    EXPECT_FLOAT_EQ (fills.front().segment.getStartX(), 0.0f);
    EXPECT_FLOAT_EQ (fills.front().segment.getEndX(), 1.0f);

    // Half brightness halves every pass.
    displaytest::setReal (*page.brightness, 50.0f);
    page.timers.tick();
    const auto dimmer = paintOnce();
    EXPECT_EQ (dimmer.back().colour.getAlpha(), 128);
    EXPECT_EQ (dimmer.front().colour.getAlpha(), juce::roundToInt (255.0f * 0.5f / 32.0f));
}

TEST_F (CurveTest, CopiesAreShiftedAlongAndAcrossTheCurve)
{
    page.timers.tick();
    const auto fills = paintOnce();
    const int n = sectionWidth;
    const float rowsPerUnit = (float) sectionHeight / 2.4f;

    // Pass 0 is the farthest pair: 15 spread steps (width / 32 points)
    // ahead and behind, 15 offset steps up and down. At a point far enough
    // from both ends, the upper copy sits over the curve value 15 steps
    // ahead, the lower one under the value 15 steps behind.
    const auto rows = curveRows (fills, n);
    const auto first = passSegments (fills, 0, n);
    const int j = 80;
    const float spread = 15.0f * (float) sectionWidth / 32.0f;
    const auto ahead = (size_t) (int) ((float) j + spread);  // 155
    const auto behind = (size_t) (int) ((float) j - spread); // 4

    const float upper = first[(size_t) (2 * (j - 1))].segment.getEndY();
    const float lower = first[(size_t) (2 * (j - 1) + 1)].segment.getEndY();
    EXPECT_NEAR (upper, rows[ahead] - 15.0f * 0.125f * rowsPerUnit, 1.0e-3f);
    EXPECT_NEAR (lower, rows[behind] + 15.0f * 0.125f * rowsPerUnit, 1.0e-3f);

    // Near the ends the index is held at the first and last point.
    const float lowerAtStart = first[1].segment.getEndY();
    EXPECT_NEAR (lowerAtStart, rows[0] + 15.0f * 0.125f * rowsPerUnit, 1.0e-3f);
}

TEST_F (CurveTest, TheCurveIsTheModulesOwnForTheSourcesValues)
{
    struct Case
    {
        const char* name;
        int sources;
        std::array<float, 9> values;
        // Which module and arguments a direct call takes.
        bool compressor;
        int mode, variant;
        float ratio, compressorFirst;
    };

    // drive dB, shape %, order, gate dB, ratio, variant, compressor switch, -, compressor parameter
    const Case cases[] = {
        { "order 2.5 rounds up", 4, { 6, 40, 2.5f, -100, 0, 0, 0, 0, 0 }, false, 3, 0, 0.0f, 0.0f },
        { "order 2.4 rounds down", 4, { 6, 40, 2.4f, -100, 0, 0, 0, 0, 0 }, false, 2, 0, 0.0f, 0.0f },
        { "ratio and variant from sources 4 and 5", 6, { 6, 40, 2, -100, 3, 0.6f, 0, 0, 0 }, false, 2, 1, 3.0f, 0.0f },
        { "switch 4 keeps the drive", 7, { 6, 40, 2, -100, 3, 1, 4, 0, 0 }, false, 2, 1, 3.0f, 0.0f },
        { "switch 1 with seven sources", 7, { 6, 40, 2, -30, 3, 1, 1, 0, 0 }, true, 0, 0, 0.0f, 4.0f },
        { "switch 1 with nine sources", 9, { 6, 40, 2, -30, 3, 1, 1.2f, 0, 2 }, true, 0, 0, 0.0f, 2.0f },
    };

    page.timers.tick();
    const int n = sectionWidth;

    for (const bool logLog : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << (logLog ? ", log-log" : ", linear"));
            useSources (c.sources);

            for (int i = 0; i < 9; ++i)
                feed.set (i, c.values[(size_t) i]);

            // The tick takes the values; the view is set after it, since
            // the tick reads the view from the settings file.
            page.timers.tick();
            curve->logLogView = logLog;
            ASSERT_FALSE (paintOnce().empty());

            std::vector<float> expected ((size_t) n);
            float mean = 0.0f;

            if (c.compressor)
            {
                GBusCompModuleDSP<1> module;
                (module.*(logLog ? &GBusCompModuleDSP<1>::computeCurveLogLog : &GBusCompModuleDSP<1>::computeCurveLinear)) (
                    n, expected.data(), &mean, c.compressorFirst, c.values[1], c.values[2], c.values[3]);
            }
            else
            {
                SlowDrive2ModuleDSP<1, 0> module;
                (module.*(logLog ? &SlowDrive2ModuleDSP<1, 0>::computeCurveLogLog : &SlowDrive2ModuleDSP<1, 0>::computeCurveLinear)) (
                    c.mode, c.variant, n, expected.data(), &mean, c.values[0], c.values[1], c.values[3], c.ratio);
            }

            for (int i = 0; i < n; ++i)
                ASSERT_EQ (curve->curve[(size_t) i], expected[(size_t) i]) << "point " << i;
        }
    }

    // The rounding matters: orders 2 and 3 are different curves.
    SlowDrive2ModuleDSP<1, 0> module;
    std::vector<float> two ((size_t) n), three ((size_t) n);
    float mean = 0.0f;
    module.computeCurveLinear (2, 0, n, two.data(), &mean, 6, 40, -100, 0);
    module.computeCurveLinear (3, 0, n, three.data(), &mean, 6, 40, -100, 0);
    EXPECT_NE (two, three);
}

TEST_F (CurveTest, TheWidthDecidesThePointsAndTheBuffer)
{
    page.timers.tick();

    struct Case
    {
        int width;
        size_t buffer;
        size_t segments;
    };

    for (const auto& c : { Case { 0, 1, 0 }, Case { 1, 8, 0 }, Case { 2, 16, 32 }, Case { 3, 24, 64 } })
    {
        SCOPED_TRACE (c.width);
        curve->setSize (c.width, sectionHeight);
        EXPECT_EQ (curve->curve.size(), c.buffer);
        EXPECT_FLOAT_EQ (curve->spreadStep, (float) c.width / 32.0f);
        EXPECT_EQ (paintOnce().size(), c.segments);
    }

    // Two points: every pass joins x 0 to x 1.
    curve->setSize (2, sectionHeight);

    for (const auto& fill : paintOnce())
    {
        EXPECT_FLOAT_EQ (fill.segment.getStartX(), 0.0f);
        EXPECT_FLOAT_EQ (fill.segment.getEndX(), 1.0f);
    }
}

TEST_F (CurveTest, PaintAllocatesNothing)
{
    page.timers.tick();
    const auto* buffer = curve->curve.data();

    RecordingContext context (100000);
    juce::Graphics g (context);
    curve->paint (g);
    context.fills.clear();

    {
        testsupport::AllocationCounter allocations;
        curve->paint (g);
        EXPECT_EQ (allocations.count(), 0u);
    }

    EXPECT_EQ (context.fills.size(), (size_t) (DistortionCurveOGL::numPasses * 2 * (sectionWidth - 1)));
    EXPECT_EQ (curve->curve.data(), buffer);
}

TEST_F (CurveTest, SourcesChangeUnderTheLockAndColoursComeFromTheLookAndFeel)
{
    curve->addSourceLocked (nullptr);
    EXPECT_EQ (curve->sourceCount, 4);
    EXPECT_FALSE (curve->removeSource (4));
    EXPECT_TRUE (curve->removeSource (0));
    EXPECT_EQ (curve->sourceCount, 3);
    EXPECT_EQ (curve->sources[0], &feed.channels[1]);
    EXPECT_TRUE (curve->removeAllSources());
    EXPECT_EQ (curve->sourceCount, 0);

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        lnf.setColourScheme (scheme);
        curve->sendLookAndFeelChange();

        const auto background = lnf.findColour (CorvellLookAndFeel::backgroundColourId);
        EXPECT_EQ (curve->curveColour, lnf.findColour (CorvellLookAndFeel::curveColour1Id));
        EXPECT_EQ (curve->backgroundColour, background);
        EXPECT_FLOAT_EQ (curve->backgroundColourFloats[0], (float) background.getRed() / 256.0f);
        EXPECT_FLOAT_EQ (curve->backgroundColourFloats[3], (float) background.getAlpha() / 256.0f);
    }
}

TEST (CurveViews, TheSettingsFileChoosesLogLogAxesFromTheNextTick)
{
    auto processor = std::make_unique<ZestrelProcessor>();
    ASSERT_TRUE (processortest::pumpUntil ([&] { return ! processor->presetManager->isScanning(); }, 20000));
    auto& settings = processor->settings;

    displaytest::PageContext page;
    page.context.processor = processor.get();
    CorvellLookAndFeel lnf (page.uiScale.get());

    Channels feed;
    feed.set (0, 12.0f);
    feed.set (1, 60.0f);
    feed.set (2, 2.0f);
    feed.set (3, -100.0f);

    DistortionCurveOGL curve (page.context);
    curve.setLookAndFeel (&lnf);
    curve.setSize (sectionWidth, sectionHeight);

    for (int i = 0; i < 4; ++i)
        curve.addSourceLocked (&feed.channels[(size_t) i]);

    const float H = (float) sectionHeight;
    const int n = sectionWidth;

    struct Case
    {
        const char* text; // null: no such key
        bool logLog;
    };

    for (const auto& c : { Case { "1", true }, Case { "0", false }, Case { nullptr, false }, Case { "7", true } })
    {
        SCOPED_TRACE (c.text == nullptr ? "missing" : c.text);

        if (c.text == nullptr)
            settings.removeValue (DistortionCurveOGL::logLogKey);
        else
            settings.setValue (DistortionCurveOGL::logLogKey, c.text);

        page.timers.tick();
        ASSERT_EQ (curve.logLogView, c.logLog);

        const auto rows = curveRows (displaytest::recordPaint (curve), n);
        ASSERT_EQ (rows.size(), (size_t) n);

        if (c.logLog)
        {
            // -60 dB at the bottom edge, +30 dB at the top, nothing centred.
            for (int j : { 0, n / 2, n - 1 })
                EXPECT_NEAR (rows[(size_t) j], H * (1.0f - (curve.curve[(size_t) j] + 60.0f) / 90.0f), 1.0e-3f) << j;
        }
        else
        {
            // Centred on the mean, which a linear map takes to the middle.
            double sum = 0.0;

            for (float row : rows)
                sum += row;

            EXPECT_NEAR (sum / n, H * 0.5, 0.01);
            EXPECT_NEAR (rows[0] - rows[1], -(curve.curve[0] - curve.curve[1]) * H / 2.4f, 1.0e-3f);
        }
    }

    curve.setLookAndFeel (nullptr);
}
