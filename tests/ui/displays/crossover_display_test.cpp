/*
 * Drives a three-band crossover display through hand-made mouse events and direct parameter
 * writes, then checks its layout, curves, paint and the gestures it opens on its parameters. The
 * expected curves come from a separate double-precision model of the split, so the display is not
 * measured against its own arithmetic. A parameter written without notification reaches the
 * display when the page's timers tick, which the fixture does by hand after building a display and
 * after setting a value. Recorders attached to the parameters count writes and gesture begins and
 * ends, and a recording graphics context lists the fills of a paint. The last test needs no
 * display and checks the real-value setter alone.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/LRFilterBankSlider.h"
#include "ui/displays/ParameterRealValue.h"

#include "DisplayTestSupport.h"
#include "tests/ui/controls/ControlTestSupport.h"

#include <cmath>

using slidertest::mouseEvent;
using slidertest::ParameterRecorder;
using Mods = juce::ModifierKeys;
using P = juce::Point<float>;
using Bands = LRFilterBankSlider<3, false>;

namespace
{
const Mods left (Mods::leftButtonModifier);
const Mods shiftLeft (Mods::leftButtonModifier | Mods::shiftModifier);

// The squared magnitudes of one crossover's first-order bilinear low-pass
// and high-pass, in closed form, in double precision.
struct Crossover
{
    // The tangent prewarps the cutoff so that the bilinear filter halves its power exactly there.
    // With a cutoff of a quarter of the rate, g is 1 and G is 0.5, the denominator becomes 1, and
    // both magnitudes at the cutoff are 0.5.
    explicit Crossover (double cutoff)
    {
        const double g = std::tan (juce::MathConstants<double>::pi * cutoff / rate);
        G = g / (1.0 + g);
    }

    // With p = 2G - 1 this is |1 + p/z|² on the unit circle, where c is the cosine of the angular
    // frequency. Both filters divide by it, and their numerators add up to it, so low-pass and
    // high-pass sum to 1 at every frequency.
    double denominator (double c) const { return 1.0 + 2.0 * (2.0 * G - 1.0) * c + (2.0 * G - 1.0) * (2.0 * G - 1.0); }
    double lowPass (double f) const { const double c = cosine (f); return G * G * 2.0 * (1.0 + c) / denominator (c); }
    double highPass (double f) const { const double c = cosine (f); return (1.0 - G) * (1.0 - G) * 2.0 * (1.0 - c) / denominator (c); }
    static double cosine (double f) { return std::cos (juce::MathConstants<double>::twoPi * f / rate); }

    // The bilinear transform bends the curves towards half the rate, so the expected values belong
    // to this rate alone; another one would move them beyond the tolerances used below.
    static constexpr double rate = 96000.0;
    double G = 0.0;
};

// The three bands of the split at a frequency, before their levels.
std::array<double, 3> bandMagnitudes (double f, double lowCutoff, double highCutoff)
{
    // The low crossover splits first and the high one then splits only what passed its high-pass.
    // As each pair sums to 1, so do the three bands, which is why equal levels give a flat total.
    const Crossover low (lowCutoff), high (highCutoff);
    return { low.lowPass (f), low.highPass (f) * high.lowPass (f), low.highPass (f) * high.highPass (f) };
}

// True when the path's last element closes its sub-path.
bool endsClosed (const juce::Path& path)
{
    // Each element overwrites the flag, so only the last one decides; an empty path gives false.
    bool closed = false;

    for (juce::Path::Iterator i (path); i.next();)
        closed = i.elementType == juce::Path::Iterator::closePath;

    return closed;
}

double gainOf (double db)
{
    return std::pow (10.0, db / 20.0);
}

// The axis spans three decades evenly from 20 Hz.
double frequencyAtColumn (int x, int width)
{
    // Column 0 gives 20 Hz, column 333 of 999 gives 20 * 10 = 200 Hz, and x equal to the width
    // gives 20 kHz.
    return 20.0 * std::pow (1000.0, (double) x / (double) width);
}

// The display is declared last and so is destroyed first, while the parameters, the look-and-feel
// and the timer source it was given still exist. Keep that order when adding members.
struct BandsTest : public ::testing::Test
{
    uitest::FixedDisplayScale display;
    displaytest::PageContext page;
    displaytest::SectionParameters section;
    CorvellLookAndFeel lnf { page.uiScale.get() };
    std::unique_ptr<Bands> bands;

    void SetUp() override { build (569, 100); }

    void TearDown() override
    {
        if (bands != nullptr)
            bands->setLookAndFeel (nullptr);
    }

    // Replaces the display. The new one is constructed before the assignment deletes the old one,
    // so both exist for a moment on the same parameters. Sizing comes before the tick, so the
    // first tick already works on the final width.
    void build (int width, int height)
    {
        if (bands != nullptr)
            bands->setLookAndFeel (nullptr);

        bands = std::make_unique<Bands> (section.lowCrossover.get(), section.highCrossover.get(), page.context,
                                         section.low.get(), section.mid.get(), section.high.get());
        bands->setLookAndFeel (&lnf);
        bands->setSize (width, height);
        page.timers.tick();
    }

    // The tick is what makes the display notice the value, since the write itself notifies nobody.
    void set (CorvellParameter& parameter, float real)
    {
        displaytest::setReal (parameter, real);
        page.timers.tick();
    }

    juce::Rectangle<float> marker (int index) const { return bands->crossoverMarkers[(size_t) index]->getBounds().toFloat(); }

    // These three call the display's handlers directly, bypassing JUCE's search for the component
    // under the pointer. A drag also carries the point where the button went down, and a release
    // carries no modifiers.
    void press (P p, Mods mods = left) { bands->mouseDown (mouseEvent (*bands, p, mods)); }
    void drag (P p, P down, Mods mods = left) { bands->mouseDrag (mouseEvent (*bands, p, mods, down)); }
    void release (P p, P down) { bands->mouseUp (mouseEvent (*bands, p, {}, down)); }
};
} // namespace

TEST_F (BandsTest, TheFrequencyAxisSpansThreeDecadesEvenly)
{
    // The axis ends as pitches: 20 Hz and 20 kHz in cents above 8.1758 Hz.
    EXPECT_NEAR (bands->lowestPitch, 1200.0 * std::log2 (20.0 / (440.0 * std::exp2 (-5.75))), 1.0e-3);
    EXPECT_NEAR (bands->highestPitch, 1200.0 * std::log2 (20000.0 / (440.0 * std::exp2 (-5.75))), 1.0e-3);

    // On 1000 pixels a decade takes 333.33 of them. The middle column is the geometric mean of the
    // ends, sqrt(20 * 20000) = 632.456 Hz.
    bands->setSize (1000, 100);
    EXPECT_NEAR (bands->xOfFrequency (200.0f), 333.33f, 0.01f);
    EXPECT_NEAR (bands->xOfFrequency (2000.0f), 666.67f, 0.01f);
    EXPECT_NEAR (bands->frequencyAt (0.0f), 20.0f, 1.0e-3f);
    EXPECT_NEAR (bands->frequencyAt (500.0f), 632.456f, 0.01f);
    EXPECT_NEAR (bands->frequencyAt (1000.0f), 20000.0f, 0.1f);
}

TEST_F (BandsTest, MarkersSitOnTheirFrequenciesAndSlidersBetweenThem)
{
    // 120 Hz and 4 kHz on 569 pixels: marker width 17.07, height 90.
    EXPECT_EQ (marker (0), juce::Rectangle<float> (139, 0, 17, 90));
    // 4 kHz lies log10(200) / 3 = 0.767 along the axis, at 436.43 pixels. Less half of 17.07 that
    // is 427.89, and 427 is expected, so the edges are cut to whole pixels, not rounded.
    EXPECT_EQ (marker (1), juce::Rectangle<float> (427, 0, 17, 90));

    // Sliders a tenth of the width, centred in each band's room, reaching
    // from above the level area to below the display.
    EXPECT_EQ (bands->bandSliders[0]->getBounds(), juce::Rectangle<int> (41, 0, 56, 110));
    // The room runs between the whole-pixel marker edges, 156 to 427 for the mid band. Its centre
    // 291.5 less half of 56.9 is 263.05, hence 263.
    EXPECT_EQ (bands->bandSliders[1]->getBounds(), juce::Rectangle<int> (263, 0, 56, 110));
    EXPECT_EQ (bands->bandSliders[2]->getBounds(), juce::Rectangle<int> (478, 0, 56, 110));

    // At the ends of the axis the markers are centred on the edges.
    set (*section.lowCrossover, 20.0f);
    set (*section.highCrossover, 20000.0f);
    EXPECT_NEAR (marker (0).getCentreX(), 0.0f, 1.0f);
    EXPECT_NEAR (marker (1).getCentreX(), 569.0f, 1.0f);

    // A low band with no more room than a slider's width gets no slider:
    // its level marker runs from the left edge straight to the crossover.
    set (*section.lowCrossover, 30.0f);
    // 30 Hz lies 33.4 pixels in, so its marker starts at 24, which is less than the 56.9 pixels a
    // slider takes. The empty slider then sits at 24 / 2 = 12.
    ASSERT_LE (marker (0).getX(), 56.9f);
    EXPECT_EQ (bands->bandSliders[0]->getWidth(), 0);
    EXPECT_EQ (bands->bandSliders[0]->getX(), (int) marker (0).getX() / 2);
    EXPECT_EQ (bands->bandSliders[1]->getWidth(), 56);

    const auto base = lnf.findColour (juce::Slider::backgroundColourId);
    // All three levels are still at 0 dB, so their markers share this row; the condition on the
    // segment's end keeps only those left of the low crossover. The row can be compared exactly
    // because it comes from the display's own function.
    const float levelRow = bands->yOfGain (1.0f);
    std::vector<juce::Line<float>> lowSolids;

    for (const auto& fill : displaytest::recordPaint (*bands))
        if (fill.isSegment && fill.colour == base && fill.segment.getStartY() == levelRow && fill.segment.getEndX() <= marker (0).getX())
            lowSolids.push_back (fill.segment);

    // One segment lies on each side of the slider's place. As the slider has no width, they must
    // meet in one point and leave no gap.
    ASSERT_EQ (lowSolids.size(), 2u);
    EXPECT_EQ (lowSolids[0].getStartX(), 0.0f);
    EXPECT_EQ (lowSolids[0].getEndX(), lowSolids[1].getStartX());
    EXPECT_EQ (lowSolids[1].getEndX(), marker (0).getX());
}

TEST_F (BandsTest, BandResponsesMatchTheLinkwitzRileySplit)
{
    // The split at 1 kHz with crossovers at 200 Hz and 2 kHz.
    const auto at1k = bandMagnitudes (1000.0, 200.0, 2000.0);
    // Fixed numbers check the model itself before it is used as the reference. They add up to 1,
    // and the first is close to the analogue value 1 / (1 + 5²) = 0.0385.
    EXPECT_NEAR (at1k[0], 0.0384, 1.0e-4);
    EXPECT_NEAR (at1k[1], 0.7696, 1.0e-4);
    EXPECT_NEAR (at1k[2], 0.1920, 1.0e-4);

    set (*section.lowCrossover, 200.0f);
    set (*section.highCrossover, 2000.0f);
    const float levels[] = { 0.0f, -6.0f, 3.0f };
    set (*section.low, levels[0]);
    set (*section.mid, levels[1]);
    set (*section.high, levels[2]);

    const int width = bands->getWidth();
    // The bands hold one column more than the total, because their filled areas run on past the
    // right edge and need a level there.
    ASSERT_EQ (bands->bandResponses[0].size(), (size_t) width + 1);
    ASSERT_EQ (bands->totalResponse.size(), (size_t) width);

    for (int x = 0; x <= width; ++x)
    {
        SCOPED_TRACE (x);
        const auto magnitudes = bandMagnitudes (frequencyAtColumn (x, width), 200.0, 2000.0);
        double total = 0.0;

        for (int b = 0; b < 3; ++b)
        {
            const double expected = magnitudes[(size_t) b] * gainOf (levels[b]);
            // The tolerance is absolute up to 1 and relative above it, which matters for the high
            // band, whose +3 dB is a gain of 1.41.
            ASSERT_NEAR (bands->bandResponses[(size_t) b][(size_t) x], expected, 2.0e-5 * std::max (1.0, expected));
            total += expected;
        }

        if (x < width)
        {
            ASSERT_NEAR (bands->totalResponse[(size_t) x], total, 2.0e-5);
        }
    }
}

TEST_F (BandsTest, EqualLevelsSumFlatAndTheLowBandHalvesAtItsCrossover)
{
    // 999 pixels put 200 Hz exactly on column 333.
    build (999, 100);
    set (*section.lowCrossover, 200.0f);
    set (*section.highCrossover, 3000.0f);

    for (auto* level : { section.low.get(), section.mid.get(), section.high.get() })
        set (*level, -6.0f);

    for (float value : bands->totalResponse)
        ASSERT_NEAR (value, gainOf (-6.0), 1.0e-5);

    // Starting values outside any possible row, so the first point replaces both.
    float top = 1.0e9f, bottom = -1.0e9f;

    const auto total = uitest::subPathsOf (bands->totalOutline);
    ASSERT_EQ (total.size(), 1u);

    for (const auto& point : total[0])
    {
        top = std::min (top, point.y);
        bottom = std::max (bottom, point.y);
    }

    EXPECT_LT (bottom - top, 1.0e-3f);
    EXPECT_NEAR (top, bands->yOfGain ((float) gainOf (-6.0)), 1.0e-3f);

    // Dividing by the level leaves the filter's own gain. That is 0.5, or -6.02 dB, because the
    // squared magnitude of a first-order filter serves as the amplitude here; a single first-order
    // filter would give -3.01 dB.
    const double atCrossover = bands->bandResponses[0][333] / gainOf (-6.0);
    EXPECT_NEAR (20.0 * std::log10 (atCrossover), -6.02, 0.01);
}

TEST_F (BandsTest, PathsOutlineEachBandAndCloseItsArea)
{
    const int width = bands->getWidth();
    const float bottom = bands->topMargin + bands->levelAreaHeight;

    for (int b = 0; b < 3; ++b)
    {
        SCOPED_TRACE (b);
        const auto& response = bands->bandResponses[(size_t) b];
        const auto outline = uitest::subPathsOf (bands->getPath (b + 1)).at (0);

        // The outline has one starting point below the level area, the first column's level
        // repeated at x = -1, and then a point for each column from 0 to width - 1.
        ASSERT_EQ (outline.size(), (size_t) width + 2);
        EXPECT_EQ (outline[0], P (-1.0f, bottom + 1.0f));
        EXPECT_EQ (outline[1], P (-1.0f, bands->yOfGain (response[0])));
        EXPECT_EQ (outline.back(), P ((float) (width - 1), bands->yOfGain (response[(size_t) width - 1])));

        const auto area = uitest::subPathsOf (bands->bandAreas[(size_t) b]).at (0);
        // The area repeats the outline and adds two points at width + 1, one at the extra column's
        // level and one at the bottom, before closing back to the start.
        ASSERT_EQ (area.size(), outline.size() + 2);
        EXPECT_EQ (area[area.size() - 2], P ((float) width + 1.0f, bands->yOfGain (response[(size_t) width])));
        EXPECT_EQ (area.back(), P ((float) width + 1.0f, bottom));
        EXPECT_TRUE (endsClosed (bands->bandAreas[(size_t) b]));
    }

    // Index 0 is the total, 1 to 3 are the bands from low to high, and an index outside that range
    // gives an empty path instead of failing.
    EXPECT_EQ (uitest::subPathsOf (bands->getPath (0)).at (0).size(), (size_t) width);
    EXPECT_TRUE (bands->getPath (4).isEmpty());
    EXPECT_TRUE (bands->getPath (-1).isEmpty());
    EXPECT_EQ (bands->getPathBounds (2), juce::Rectangle<int> (0, 0, 569, 100));

    // The level scale: 0 at 0.9 of the height, the top of the range at 0.18.
    EXPECT_FLOAT_EQ (bands->yOfGain (0.0f), 90.0f);
    EXPECT_FLOAT_EQ (bands->yOfGain ((float) gainOf (12.0)), 18.0f);
    // The two conversions must be inverse to each other through the parameter's skew. 0 dB is (100
    // / 112)^5 = 0.567 of the range, which puts it 0.567 * 72 = 40.9 pixels above the zero row, at
    // about y = 49.1.
    EXPECT_NEAR (bands->levelProportionAt (bands->yOfGain (1.0f)), section.low->convertTo0to1 (0.0f), 1.0e-5f);
}

TEST_F (BandsTest, CurvesAreRebuiltOnlyAfterAChangeOrAResize)
{
    const int afterStart = bands->responseRebuilds;

    page.timers.tick();
    bands->repaint();
    (void) displaytest::recordPaint (*bands);
    EXPECT_EQ (bands->responseRebuilds, afterStart);

    // Below the threshold, and just above it.
    section.mid->value = section.mid->value.load() + 0.5e-5f;
    // The real value was written straight into the parameter, past the conversion to 0..1 and
    // back, so that the tiny step arrives unaltered.
    page.timers.tick();
    EXPECT_EQ (bands->responseRebuilds, afterStart);

    section.mid->value = section.mid->value.load() + 1.0e-3f;
    page.timers.tick();
    EXPECT_EQ (bands->responseRebuilds, afterStart + 1);
    // A second tick without a new change must find nothing to do, which shows that the rebuild
    // also stored the values it was made from.
    page.timers.tick();
    EXPECT_EQ (bands->responseRebuilds, afterStart + 1);

    set (*section.highCrossover, 5000.0f);
    EXPECT_EQ (bands->responseRebuilds, afterStart + 2);

    bands->setSize (600, 100);
    // A resize rebuilds at once, without waiting for a tick, because the number of columns depends
    // on the width.
    EXPECT_EQ (bands->responseRebuilds, afterStart + 3);
    EXPECT_EQ (bands->bandResponses[2].size(), 601u);
    EXPECT_EQ (bands->totalResponse.size(), 600u);

    // A new display's first tick always rebuilds.
    bands = nullptr;
    build (569, 100);
    // One rebuild comes from the sizing and one from the first tick.
    EXPECT_EQ (bands->responseRebuilds, 2);
}

TEST_F (BandsTest, ModifiedPressesBetweenTheMarkersChangeNothing)
{
    ParameterRecorder mid (*section.mid);
    const float before = section.mid->getValue();

    press ({ 200.0f, 50.0f }, shiftLeft);
    drag ({ 200.0f, 30.0f }, { 200.0f, 50.0f }, shiftLeft);
    release ({ 200.0f, 30.0f }, { 200.0f, 50.0f });

    // The press still chooses the band at x = 200, between the markers; Shift only holds back the
    // write and the gesture.
    EXPECT_EQ (bands->bandUnderMouse, 1);
    EXPECT_FLOAT_EQ (section.mid->getValue(), before);
    EXPECT_TRUE (mid.writes.empty());
    EXPECT_EQ (mid.begins, 0);
}

TEST_F (BandsTest, BandLevelsFromTheDisplaySitInOneGesture)
{
    ParameterRecorder mid (*section.mid);

    // Without modifiers the mid level follows the press's height, within
    // one gesture from press to release.
    press ({ 200.0f, 50.0f });
    EXPECT_NEAR (section.mid->getValue(), (90.0f - 50.0f) / 72.0f, 1.0e-5f);
    drag ({ 210.0f, 30.0f }, { 200.0f, 50.0f });
    EXPECT_NEAR (section.mid->getValue(), (90.0f - 30.0f) / 72.0f, 1.0e-5f);

    // Shift held mid-drag pauses the edit; the gesture stays open.
    drag ({ 210.0f, 70.0f }, { 200.0f, 50.0f }, shiftLeft);
    EXPECT_NEAR (section.mid->getValue(), (90.0f - 30.0f) / 72.0f, 1.0e-5f);
    EXPECT_EQ (mid.ends, 0);

    // Far above the top: the slider keeps it at 1.
    drag ({ 210.0f, -40.0f }, { 200.0f, 50.0f });
    EXPECT_FLOAT_EQ (section.mid->getValue(), 1.0f);
    release ({ 210.0f, -40.0f }, { 200.0f, 50.0f });

    EXPECT_EQ (mid.begins, 1);
    EXPECT_EQ (mid.ends, 1);
    // The press and the two unmodified drags write once each. The drag with Shift and the release
    // add nothing.
    EXPECT_EQ (mid.writes.size(), 3u);
    EXPECT_EQ (mid.writesOutsideGestures(), 0);

    // A press with Shift opens nothing; a drag that drops it opens the
    // gesture with its first write.
    mid.clear();
    press ({ 520.0f, 50.0f }, shiftLeft);
    EXPECT_EQ (mid.begins, 0);
    ParameterRecorder high (*section.high);
    // x = 520 lies right of the second marker, which ends at 444, so this edits the high band.
    drag ({ 520.0f, 40.0f }, { 520.0f, 50.0f });
    release ({ 520.0f, 40.0f }, { 520.0f, 50.0f });
    EXPECT_EQ (high.begins, 1);
    EXPECT_EQ (high.ends, 1);
    EXPECT_EQ (high.writesOutsideGestures(), 0);
    EXPECT_FALSE (high.writes.empty());
}

TEST_F (BandsTest, ACrossoverDragPastTheEdgeReachesTheTopAndClosesOnRelease)
{
    ParameterRecorder high (*section.highCrossover);
    const P onMarker = marker (1).getCentre();

    press (onMarker);
    EXPECT_EQ (bands->crossoverUnderMouse, 1);
    EXPECT_EQ (high.begins, 1);

    drag ({ 500.0f, 40.0f }, onMarker);
    // Column 500 of 569 is about 8.65 kHz.
    EXPECT_NEAR (section.highCrossover->value.load(), bands->frequencyAt (500.0f), 0.5f);
    // The marker follows at once.
    EXPECT_NEAR (marker (1).getCentreX(), 500.0f, 1.0f);

    drag ({ 700.0f, 40.0f }, onMarker);
    release ({ 700.0f, 40.0f }, onMarker);
    EXPECT_FLOAT_EQ (section.highCrossover->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (section.highCrossover->value.load(), 20000.0f);

    EXPECT_EQ (high.begins, 1);
    EXPECT_EQ (high.ends, 1);
    // Only the two drags write. The second, at x = 700, lies beyond the 569 pixels and is held at
    // the end of the range.
    EXPECT_EQ (high.writes.size(), 2u);
    EXPECT_EQ (high.writesOutsideGestures(), 0);

    // The curves follow on the next tick.
    const int rebuilds = bands->responseRebuilds;
    page.timers.tick();
    EXPECT_EQ (bands->responseRebuilds, rebuilds + 1);

    // A press whose release never came (the pointer grabbed elsewhere):
    // the next press closes the old gesture before it opens its own.
    high.clear();
    const P onMarkerNow = marker (1).getCentre();
    press (onMarkerNow);
    press (onMarkerNow);
    // Two begins, one end and never more than one open gesture prove the order: the old one is
    // closed first, then the new one opens.
    EXPECT_EQ (high.begins, 2);
    EXPECT_EQ (high.ends, 1);
    EXPECT_EQ (high.maxOpenGestures, 1);
    release (onMarkerNow, onMarkerNow);
    EXPECT_EQ (high.ends, 2);
}

TEST_F (BandsTest, APressBelowTheHighMarkerSelectsNothing)
{
    ParameterRecorder high (*section.highCrossover), mid (*section.mid), top (*section.high);
    const P below (marker (1).getCentreX(), 95.0f);

    press (below);
    // What is being edited is settled at the press. This drag moves up into the high band's area,
    // yet must not pick up a band on the way.
    drag (below.translated (30.0f, -60.0f), below);
    release (below.translated (30.0f, -60.0f), below);

    EXPECT_EQ (bands->crossoverUnderMouse, -1);
    EXPECT_EQ (bands->bandUnderMouse, -1);

    for (auto* recorder : { &high, &mid, &top })
    {
        EXPECT_TRUE (recorder->writes.empty());
        EXPECT_EQ (recorder->begins, 0);
    }
}

TEST_F (BandsTest, ABandSliderEditsInsideItsOwnGestureInTheDisplaysCoordinates)
{
    // With the low crossover at 20 Hz its marker covers the left edge,
    // where a point in the slider's own coordinates would also lie.
    set (*section.lowCrossover, 20.0f);
    auto& slider = *bands->bandSliders[1];
    ASSERT_GT (slider.getX(), 100);

    ParameterRecorder crossover (*section.lowCrossover), mid (*section.mid);

    const P local (5.0f, 40.0f);
    const auto down = mouseEvent (slider, local, left);
    // The slider and the display both handle each event, in this order, and the event carries the
    // slider's coordinates. The display has to convert them, and the two together may open only
    // one gesture.
    slider.mouseDown (down);
    bands->mouseDown (down);

    EXPECT_EQ (bands->crossoverUnderMouse, -1);
    EXPECT_EQ (bands->bandUnderMouse, 1);

    const P moved (5.0f, 20.0f);
    const auto dragged = mouseEvent (slider, moved, left, local);
    slider.mouseDrag (dragged);
    bands->mouseDrag (dragged);

    // The level is the display's row of the pointer, as on the display.
    EXPECT_NEAR (section.mid->getValue(), bands->levelProportionAt ((float) slider.getY() + moved.y), 1.0e-5f);

    const auto up = mouseEvent (slider, moved, {}, local);
    slider.mouseUp (up);
    bands->mouseUp (up);

    EXPECT_EQ (mid.begins, 1);
    EXPECT_EQ (mid.ends, 1);
    EXPECT_EQ (mid.maxOpenGestures, 1);
    EXPECT_EQ (mid.writesOutsideGestures(), 0);
    EXPECT_TRUE (crossover.writes.empty());
    EXPECT_EQ (crossover.begins, 0);
    EXPECT_FLOAT_EQ (section.lowCrossover->value.load(), 20.0f);
}

TEST_F (BandsTest, ADisplayGoneMidDragClosesItsGesture)
{
    for (const bool onMarker : { true, false })
    {
        SCOPED_TRACE (onMarker ? "crossover" : "band");
        auto& parameter = onMarker ? *section.highCrossover : *section.low;
        ParameterRecorder recorder (parameter);

        // x = 20 lies left of the low marker, so the second pass edits the low band.
        const P start = onMarker ? marker (1).getCentre() : P (20.0f, 50.0f);
        press (start);
        drag (start.translated (10.0f, -10.0f), start);
        EXPECT_EQ (recorder.begins, 1);
        EXPECT_EQ (recorder.ends, 0);

        // The display is destroyed with the button still down. No release will follow, so its
        // destruction has to end the gesture, or the host would keep it open.
        bands->setLookAndFeel (nullptr);
        bands = nullptr;
        EXPECT_EQ (recorder.ends, 1);
        EXPECT_EQ (recorder.writesOutsideGestures(), 0);

        // The next pass needs a live display to take its start point from.
        build (569, 100);
    }
}

TEST_F (BandsTest, HoverHighlightsTheBandOrTheMarkerUnderThePointer)
{
    const auto accent = lnf.findColour (CorvellLookAndFeel::accentColourId);
    const auto foreground = lnf.findColour (CorvellLookAndFeel::foregroundColourId);
    const auto secondary = lnf.findColour (CorvellLookAndFeel::secondaryAccentColourId);

    const auto countFills = [] (const std::vector<displaytest::RecordingContext::Fill>& fills, auto&& predicate)
    {
        return std::count_if (fills.begin(), fills.end(), predicate);
    };

    // Away from the display: only the total and the level markers.
    auto fills = displaytest::recordPaint (*bands);
    // Gradient fills stand for the hovered band's area. The total is the one fill in the secondary
    // accent that is not a line segment; the level markers are segments and are left out of the
    // count.
    EXPECT_EQ (countFills (fills, [] (const auto& f) { return f.gradient; }), 0);
    EXPECT_EQ (countFills (fills, [&] (const auto& f) { return f.colour == foreground; }), 0);
    EXPECT_EQ (countFills (fills, [&] (const auto& f) { return f.colour == secondary && ! f.isSegment; }), 1);

    // Over the mid band: its area filled and outlined in the accent, the
    // other two outlined in the foreground.
    bands->mouseEnter (mouseEvent (*bands, { 200.0f, 50.0f }));
    EXPECT_TRUE (bands->hover);
    EXPECT_EQ (bands->bandUnderMouse, 1);
    fills = displaytest::recordPaint (*bands);
    EXPECT_EQ (countFills (fills, [] (const auto& f) { return f.gradient; }), 1);
    EXPECT_EQ (countFills (fills, [&] (const auto& f) { return f.colour == foreground && ! f.isSegment; }), 2);
    EXPECT_FALSE (bands->crossoverMarkers[0]->highlighted || bands->crossoverMarkers[1]->highlighted);

    // Over the low marker: it lights up and no band is chosen.
    bands->mouseMove (mouseEvent (*bands, marker (0).getCentre()));
    // A marker takes precedence over the bands on either side of it, so the two indices are never
    // both set here.
    EXPECT_EQ (bands->crossoverUnderMouse, 0);
    EXPECT_EQ (bands->bandUnderMouse, -1);
    EXPECT_TRUE (bands->crossoverMarkers[0]->highlighted);
    EXPECT_FALSE (bands->crossoverMarkers[1]->highlighted);

    bands->mouseExit (mouseEvent (*bands, { -5.0f, 50.0f }));
    EXPECT_FALSE (bands->hover);
    EXPECT_FALSE (bands->crossoverMarkers[0]->highlighted);
    fills = displaytest::recordPaint (*bands);
    EXPECT_EQ (countFills (fills, [] (const auto& f) { return f.gradient; }), 0);

    // The band fill is the secondary accent fading out downwards.
    EXPECT_EQ (bands->bandFill.getColour (0), secondary.withAlpha ((juce::uint8) 0x4c));
    EXPECT_EQ (bands->bandFill.getColour (1).getAlpha(), 0);
    EXPECT_EQ (bands->bandFill.point2, P (284.0f, 80.0f));
    (void) accent;
}

TEST_F (BandsTest, AnOffSectionDimsItsThumbnailAndKeepsAnOverlayReady)
{
    const auto secondary = lnf.findColour (CorvellLookAndFeel::secondaryAccentColourId);

    bands->sectionOn = true;
    // The colour is worked out from the flag at each call, so no tick is needed after changing it.
    EXPECT_EQ (bands->getPathColour (0), secondary);

    bands->sectionOn = false;
    EXPECT_EQ (bands->getPathColour (0), secondary.withAlpha ((juce::uint8) juce::roundToInt (secondary.getAlpha() * 0.25f)));

    // The overlay covers the display, hidden until the page shows it.
    EXPECT_FALSE (bands->bypassOverlay.isVisible());
    EXPECT_EQ (bands->bypassOverlay.getBounds(), bands->getLocalBounds());
    // JUCE paints children in order, so the last child lies above the sliders and markers.
    EXPECT_EQ (bands->getChildComponent (bands->getNumChildComponents() - 1), &bands->bypassOverlay);
}

TEST_F (BandsTest, BandSlidersShowOnlyTheirValueBox)
{
    for (auto& slider : bands->bandSliders)
    {
        EXPECT_EQ (slider->decimals, 1);
        // The sliders are hidden by transparent colours and not by visibility, because an
        // invisible component would get no mouse events and show no value box.
        EXPECT_TRUE (slider->isVisible());

        for (int id : { (int) juce::Slider::backgroundColourId, (int) juce::Slider::trackColourId,
                        (int) juce::Slider::textBoxTextColourId })
            EXPECT_EQ (slider->findColour (id).getAlpha(), 0) << id;
    }

    for (auto& marker : bands->crossoverMarkers)
    {
        // Both flags start as true, so the check passes only if the call clears them. With both
        // off, clicks on a marker go through to the display, which does its own hit test.
        bool self = true, children = true;
        marker->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
        EXPECT_EQ (marker->slider.getParentComponent(), nullptr);
    }
}

TEST (ParameterRealValue, ConvertsThroughTheRangeAndNotifiesOnlyWhenAsked)
{
    auto frequency = slidertest::makeFloat ("outxfhigh", "High", 1000, 20000, 4000, " Hz");
    auto level = slidertest::makeFloat ("outlvllow", "Low", -100, 12, 0, " dB", 5.0f);

    struct Case
    {
        CorvellParameterFloat* parameter;
        float real;
        float normalised;
    };

    // The frequency range is linear, so 4 kHz is 3000 / 19000 = 0.158 of it, while the level range
    // is skewed and puts 0 dB at 0.567. Values outside a range end at its nearest limit.
    const Case cases[] = {
        { frequency.get(), 4000.0f, 3000.0f / 19000.0f },
        { frequency.get(), 30000.0f, 1.0f },
        { frequency.get(), 0.0f, 0.0f },
        { level.get(), 0.0f, std::pow (100.0f / 112.0f, 5.0f) },
        { level.get(), -100.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.real);

        for (const bool notify : { false, true })
        {
            // Starts from a value that none of the cases expects, so a setter that did nothing
            // would fail. The recorder is attached afterwards and does not count this write.
            c.parameter->setValue (0.5f);
            ParameterRecorder recorder (*c.parameter);
            setParameterRealValue (c.parameter, notify, c.real);

            EXPECT_NEAR (c.parameter->getValue(), c.normalised, 1.0e-6f);
            EXPECT_EQ (recorder.writes.size(), notify ? 1u : 0u);
        }
    }

    // A null parameter must be accepted and ignored; the test passes by getting past this call.
    setParameterRealValue (nullptr, true, 1.0f);
}
