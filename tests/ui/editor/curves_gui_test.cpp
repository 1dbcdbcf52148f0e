// The crossover band display under a real pointer, in a window drawn with
// Mesa's software OpenGL on a private X server: a crossover marker and two
// band levels dragged the whole way a user's hand takes (XTEST, the server,
// JUCE's X event loop, the peer), with a recording listener on the
// parameters. Then screenshots of the band and curve displays and the page
// decorations in each colour scheme at UI scales 1 and 2, for a person to
// look at.

#include "dsp/DisplayChannel.h"
#include "presets/CorvellPresetManager.h"
#include "processor/ZestrelProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/displays/Bracket.h"
#include "ui/displays/DistortionCurveOGL.h"
#include "ui/displays/FrequencyWidget.h"
#include "ui/displays/LRFilterBankSlider.h"
#include "ui/editor/ArrowComponent.h"
#include "ui/editor/Ellipsis.h"
#include "ui/editor/PathDisplay.h"

#include "tests/ui/displays/DisplayTestSupport.h"
#include "tests/processor/ProcessorTestSupport.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <cstdlib>

using guitest::XTestInput;
using slidertest::ParameterRecorder;
using Bands = LRFilterBankSlider<3, false>;
using P = juce::Point<float>;

namespace
{
// Mesa's software renderer starts a thread per core for each context; gui
// tests run beside many others, so one is enough. Set before anything
// loads OpenGL, unless the environment has chosen already.
const bool fewRenderThreads = (::setenv ("LP_NUM_THREADS", "1", 0) == 0);

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// The page's context with the editor's own running timer source.
using LivePage = displaytest::BasicPageContext<ManagedTimerSource>;

// A band display in a window with room beside it, painted through OpenGL.
class BandWindow : public juce::Component
{
public:
    BandWindow (LivePage& page, displaytest::SectionParameters& section, CorvellLookAndFeel& lookAndFeel)
        : bands (section.lowCrossover.get(), section.highCrossover.get(), page.context,
                 section.low.get(), section.mid.get(), section.high.get())
    {
        addAndMakeVisible (bands);
        bands.setBounds (20, 20, 569, 194);
        setSize (700, 240);
        setLookAndFeel (&lookAndFeel);
        openGL.attachTo (*this);
    }

    ~BandWindow() override
    {
        openGL.detach();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId)); }

    Bands bands;
    juce::OpenGLContext openGL;
};

bool near (float a, float b, float tolerance)
{
    return std::abs (a - b) <= tolerance;
}

class CurvesGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning()) << "Xvfb did not start";
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());
    }
};
} // namespace

TEST_F (CurvesGui, CrossoverAndBandLevelDragsUnderARealPointer)
{
    XTestInput input;
    ASSERT_TRUE (input.isAvailable());

    LivePage page (1.0f);
    displaytest::SectionParameters section;
    CorvellLookAndFeel lnf (page.uiScale.get());
    lnf.setColourScheme (1);

    BandWindow window (page, section, lnf);
    auto& bands = window.bands;
    window.setTopLeftPosition (40, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (false);

    ASSERT_TRUE (guitest::waitFor ([&] { return window.isShowing() && window.getPeer() != nullptr && window.openGL.isAttached(); }))
        << "the window or its OpenGL context never came up";
    ASSERT_TRUE (guitest::waitFor ([&] { return bands.responseRebuilds > 0; })) << "the display never ticked";

    // OpenGL has put the display on the screen: the low crossover marker's
    // left bracket, in the accent, where the display places it.
    const auto accent = lnf.findColour (CorvellLookAndFeel::accentColourId);
    const auto& lowMarker = *bands.crossoverMarkers[0];
    const juce::Point<int> onBracket (lowMarker.getX() + lowMarker.leftBracket.getRight() - 1, lowMarker.getHeight() * 3 / 4);
    EXPECT_TRUE (guitest::waitFor ([&]
    {
        const auto screen = guitest::grabScreen (bands.getScreenBounds());
        return screen.isValid() && uitest::nearColour (screen.getPixelAt (onBracket.x, onBracket.y), accent, 8);
    })) << "the screen never showed the display";

    const auto marker = [&] (int index) { return bands.crossoverMarkers[(size_t) index]->getBounds().toFloat(); };
    const auto& highRange = section.highCrossover->getNormalisableRange();

    // --- The high crossover: hover, press, drag past the right edge, let
    // go outside the marker (and the display).
    {
        ParameterRecorder high (*section.highCrossover), others (*section.lowCrossover);
        const P onMarker = marker (1).getCentre();

        input.moveTo (bands, onMarker);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return bands.hover && bands.crossoverUnderMouse == 1; }))
            << "the pointer never reached the marker";
        EXPECT_TRUE (bands.crossoverMarkers[1]->highlighted);

        input.press (XTestInput::left);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return high.begins == 1; }));

        // In steps, as a hand would, each one waited for.
        for (const float x : { 460.0f, 500.0f, 540.0f })
        {
            input.moveTo (bands, { x, onMarker.y });
            const float expected = highRange.convertTo0to1 (bands.frequencyAt (x));
            ASSERT_TRUE (guitest::waitForInput (window, [&] { return near (section.highCrossover->getValue(), expected, 1.0e-4f); })) << x;
        }

        const P outside ((float) bands.getWidth() + 60.0f, onMarker.y);
        input.moveTo (bands, outside);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return section.highCrossover->getValue() == 1.0f; }));
        EXPECT_FALSE (marker (1).contains (outside));

        input.release (XTestInput::left);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return high.ends == 1; })) << "the gesture was never closed";

        EXPECT_FLOAT_EQ (section.highCrossover->value.load(), 20000.0f);
        EXPECT_EQ (high.begins, 1);
        EXPECT_EQ (high.maxOpenGestures, 1);
        EXPECT_GE (high.writes.size(), 4u);
        EXPECT_EQ (high.writesOutsideGestures(), 0);
        EXPECT_TRUE (others.writes.empty());
        EXPECT_EQ (others.begins, 0);

        // The marker ends centred on the right edge.
        EXPECT_NEAR (marker (1).getCentreX(), (float) bands.getWidth(), 1.0f);
    }

    // --- The mid level from the display's own area, beside its slider.
    {
        ParameterRecorder mid (*section.mid), low (*section.low), high (*section.high);
        const float x = marker (0).getRight() + 6.0f;
        ASSERT_LT (x, (float) bands.bandSliders[1]->getX());

        const auto level = [&] (float y) { return juce::jlimit (0.0f, 1.0f, bands.levelProportionAt (y)); };

        input.moveTo (bands, { x, 120.0f });
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return bands.bandUnderMouse == 1; }));
        input.press (XTestInput::left);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return mid.begins == 1 && near (section.mid->getValue(), level (120.0f), 1.0e-5f); }));

        for (const float y : { 100.0f, 80.0f, 60.0f })
        {
            input.moveTo (bands, { x + 3.0f, y });
            ASSERT_TRUE (guitest::waitForInput (window, [&] { return near (section.mid->getValue(), level (y), 1.0e-5f); })) << y;
        }

        input.release (XTestInput::left);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return mid.ends == 1; }));

        EXPECT_EQ (mid.begins, 1);
        EXPECT_EQ (mid.maxOpenGestures, 1);
        EXPECT_GE (mid.writes.size(), 4u);
        EXPECT_EQ (mid.writesOutsideGestures(), 0);
        EXPECT_TRUE (low.writes.empty() && high.writes.empty());
    }

    // --- The low level on its own slider: the slider's gesture carries the
    // edit, and the display opens no second one inside it.
    {
        auto& slider = *bands.bandSliders[0];
        ASSERT_GT (slider.getWidth(), 0);
        ParameterRecorder low (*section.low), mid (*section.mid);
        const float x = (float) slider.getBounds().getCentreX();
        const auto level = [&] (float y) { return juce::jlimit (0.0f, 1.0f, bands.levelProportionAt (y)); };

        input.moveTo (bands, { x, 110.0f });
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return slider.isMouseOver(); }));
        input.press (XTestInput::left);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return low.begins == 1; }));

        for (const float y : { 90.0f, 70.0f })
        {
            input.moveTo (bands, { x, y });
            ASSERT_TRUE (guitest::waitForInput (window, [&] { return near (section.low->getValue(), level (y), 1.0e-5f); })) << y;
        }

        input.release (XTestInput::left);
        ASSERT_TRUE (guitest::waitForInput (window, [&] { return low.ends == 1; }));

        EXPECT_EQ (low.begins, 1);
        EXPECT_EQ (low.maxOpenGestures, 1);
        EXPECT_FALSE (low.writes.empty());
        EXPECT_EQ (low.writesOutsideGestures(), 0);
        EXPECT_TRUE (mid.writes.empty());
        EXPECT_EQ (mid.begins, 0);
    }

    // The curves follow the new values on a later tick.
    const float lowDb = section.low->value.load();
    ASSERT_TRUE (guitest::waitFor ([&] { return bands.cachedValues[2] == lowDb; }));

    window.removeFromDesktop();
}

namespace
{
// What the effect publishes for the curve: drive dB, shape %, order, gate dB.
struct CurveFeed
{
    std::array<DisplayChannel, 4> channels { DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f),
                                             DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f) };

    CurveFeed (float drive, float shape, float order, float gate)
    {
        const float values[] = { drive, shape, order, gate };

        for (size_t i = 0; i < channels.size(); ++i)
            channels[i].accMax.store (values[i]);
    }
};

// Everything this part of the page draws, laid out at a UI scale: the three
// band displays (the middle one hovered, the last one switched off) with
// their thumbnails, the curve in the linear and the log-log view, and
// every decoration.
class Harness : public juce::Component
{
public:
    Harness (CorvellLookAndFeel& lookAndFeel, LivePage& page, LivePage& logLogPage, float scale)
        : s (scale),
          linear (page.context),
          logLog (logLogPage.context)
    {

        for (size_t i = 0; i < 3; ++i)
        {
            auto& section = sections[i];
            bands[i] = std::make_unique<Bands> (section.lowCrossover.get(), section.highCrossover.get(), page.context,
                                                section.low.get(), section.mid.get(), section.high.get());
            thumbnails[i] = std::make_unique<PathDisplay> (bands[i].get(), page.context);
            add (*bands[i], 10, 10 + 204 * (int) i, 569, 194);
            add (*thumbnails[i], 600, 10 + 204 * (int) i + 87, 60, 20);
        }

        displaytest::setReal (*sections[0].low, 3.0f);
        displaytest::setReal (*sections[0].mid, -4.0f);
        displaytest::setReal (*sections[0].high, -12.0f);
        displaytest::setReal (*sections[1].lowCrossover, 300.0f);
        displaytest::setReal (*sections[1].highCrossover, 2500.0f);
        displaytest::setReal (*sections[1].mid, 6.0f);
        displaytest::setReal (*sections[2].low, -30.0f);
        displaytest::setReal (*sections[2].high, 8.0f);
        bands[0]->sectionOn = true;
        bands[1]->sectionOn = true;
        bands[2]->sectionOn = false;
        bands[2]->bypassOverlay.setVisible (true);

        add (linear, 690, 10, 162, 212);
        add (logLog, 862, 10, 162, 212);

        for (auto* curve : { &linear, &logLog })
            for (auto& channel : feed.channels)
                curve->addSourceLocked (&channel);

        // Styles 0 to 7, then one that draws nothing.
        for (int style = 0; style < 9; ++style)
        {
            auto& bracket = brackets[(size_t) style];
            bracket.style = style < 8 ? style : -1;
            bracket.fade = style == 1 ? 0.5f : 0.25f;
            add (bracket, 690 + 38 * style, 240, 30, 24);
        }

        for (int direction = 0; direction < 4; ++direction)
        {
            arrows[(size_t) direction].direction = direction;
            const bool upright = direction >= 2;
            add (arrows[(size_t) direction], 690 + 50 * direction, 280, upright ? 10 : 40, upright ? 40 : 10);
        }

        add (dots, 900, 280, 70, 30);

        for (size_t i = 0; i < markers.size(); ++i)
            markers[i] = std::make_unique<FrequencyWidget> (crossover.get(), page.context);

        markers[1]->setHighlighted (true);
        add (*markers[0], 690, 340, 90, 20);
        add (*markers[1], 800, 340, 90, 20);
        add (*markers[2], 910, 340, 2, 20);

        setSize (r (1040), r (630));

        // Last, so that every child hears of it.
        setLookAndFeel (&lookAndFeel);
    }

    ~Harness() override { setLookAndFeel (nullptr); }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId)); }

    const float s;
    std::array<displaytest::SectionParameters, 3> sections;
    std::array<std::unique_ptr<Bands>, 3> bands;
    std::array<std::unique_ptr<PathDisplay>, 3> thumbnails;
    CurveFeed feed { 12.0f, 60.0f, 2.0f, -100.0f };
    DistortionCurveOGL linear;
    DistortionCurveOGL logLog;
    std::array<Bracket, 9> brackets;
    std::array<ArrowComponent, 4> arrows;
    Ellipsis dots;
    std::unique_ptr<CorvellParameterFloat> crossover = displaytest::makeFloat ("outxflow", "Tone Freq Low", 20, 1000, 120, " Hz");
    std::array<std::unique_ptr<FrequencyWidget>, 3> markers;

private:
    int r (int v) const { return (int) ((float) v * s); }

    void add (juce::Component& component, int x, int y, int w, int h)
    {
        addAndMakeVisible (component);
        component.setBounds (r (x), r (y), r (w), r (h));
    }
};
} // namespace

TEST_F (CurvesGui, ScreenshotsInEachSchemeAndScale)
{
    // The log-log view comes from the settings file of the page's processor.
    auto processor = std::make_unique<ZestrelProcessor>();
    ASSERT_TRUE (processortest::pumpUntil ([&] { return ! processor->presetManager->isScanning(); }, 20000));
    processor->settings.setValue (DistortionCurveOGL::logLogKey, "1");

    guitest::forEachSchemeAndScale ([&] (int scheme, float scale, const juce::String& stem)
    {
        LivePage page (scale), logLogPage (scale);
        logLogPage.context.processor = processor.get();
        CorvellLookAndFeel lnf (page.uiScale.get());
        lnf.setColourScheme (scheme);

        Harness harness (lnf, page, logLogPage, scale);
        harness.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        harness.setVisible (true);

        // Every display has taken its values from a tick of the timer.
        ASSERT_TRUE (guitest::waitFor ([&]
        {
            return harness.isShowing() && harness.logLog.logLogView
                && std::all_of (harness.bands.begin(), harness.bands.end(), [] (auto& b) { return b->responseRebuilds > 0; });
        }));

        // The middle display hovered over its mid band.
        auto& hovered = *harness.bands[1];
        const P overMid ((hovered.crossoverMarkers[0]->getRight() + hovered.bandSliders[1]->getX()) * 0.5f,
                         (float) hovered.getHeight() * 0.5f);
        hovered.mouseEnter (slidertest::mouseEvent (hovered, overMid));
        ASSERT_EQ (hovered.bandUnderMouse, 1);

        const auto image = harness.createComponentSnapshot (harness.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), harness.getWidth());

        // The band area under the pointer is lit: a little below the mid
        // band's outline the snapshot is no longer the bare background.
        const auto background = lnf.findColour (CorvellLookAndFeel::backgroundColourId);
        const int column = (int) overMid.x;
        const float outline = hovered.yOfGain (hovered.bandResponses[1][(size_t) column]);
        const float below = juce::jmin (outline + 0.1f * (float) hovered.getHeight(), hovered.topMargin + hovered.levelAreaHeight - 2.0f);
        EXPECT_FALSE (uitest::nearColour (image.getPixelAt (hovered.getX() + column, hovered.getY() + (int) below), background, 2));

        const auto file = screenshotFolder().getChildFile ("curves-" + stem + ".png");
        EXPECT_TRUE (guitest::savePng (image, file)) << file.getFullPathName();

        harness.removeFromDesktop();
    });
}
