// The level displays of the control and parameter pages fed a sine sweep:
// screenshots in each colour scheme at UI scales 1 and 2 (and on a screen
// of twice the density) for a person to look at, and the displays in a real
// window drawn through OpenGL (Mesa's software renderer under Xvfb).

#include "tests/ui/displays/DisplayTestSupport.h"
#include "tests/ui/displays/MeterHarness.h"
#include "tests/ui/displays/MeterTestSupport.h"

#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "ui/displays/ManagedOpenGLRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
// Mesa's software renderer starts a thread per core for each context; one
// is enough beside the other tests. Set before anything loads OpenGL.
const bool fewRenderThreads = (::setenv ("LP_NUM_THREADS", "1", 0) == 0);

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// A few seconds of the sweep, with the editor's tick and a paint after
// every 50 ms of audio, so the read-outs hold what passed and the
// waveform's cached trace is redrawn as on the page.
void runSweep (metertest::SweepWriter& sweep, displaytest::HandTickedTimers& timers, juce::Component& harness, int milliseconds)
{
    juce::Image scratch (juce::Image::ARGB, harness.getWidth(), harness.getHeight(), true);

    for (int elapsed = 0; elapsed < milliseconds; elapsed += 50)
    {
        sweep.write (2400);
        timers.tick();
        juce::Graphics g (scratch);
        harness.paintEntireComponent (g, true);
    }
}

// The editor's role: a window whose renderer runs the OpenGL test and then
// paints the component tree through the context.
class OpenGLWindow : public juce::Component,
                     public ManagedOpenGLRenderer
{
public:
    OpenGLWindow() : ManagedOpenGLRenderer (this, nullptr, true) {}
    ~OpenGLWindow() override { releaseOpenGLContext(); }

    void renderingModeChosen (bool usingOpenGL) override { mode = usingOpenGL ? 1 : 0; }

    int mode = -1;
};
} // namespace

TEST (MetersGui, ScreenshotsInEachSchemeAndScale)
{
    ASSERT_TRUE (fewRenderThreads);
    ASSERT_TRUE (screenshotFolder().createDirectory());

    guitest::forEachSchemeAndScale ([] (int scheme, float scale, const juce::String& stem)
    {
        metertest::TwoScreens screens;
        crv::Zestrel::DspMeters<2> meters;
        displaytest::PageContext page (scale);
        CorvellLookAndFeel lnf (page.uiScale.get());
        lnf.setColourScheme (scheme);

        metertest::MeterHarness harness (meters, page.context);
        harness.setLookAndFeel (&lnf);

        metertest::SweepWriter sweep (meters);
        runSweep (sweep, page.timers, harness, 3500);

        const auto image = harness.createComponentSnapshot (harness.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile ("meters-" + stem + ".png")));

        // The same on the denser screen: the meters rebuild their images
        // at scale 2 and are drawn at twice the pixels.
        if (scale == 1.0f)
        {
            harness.setTopLeftPosition (1100, 0);
            const auto dense = harness.createComponentSnapshot (harness.getLocalBounds(), true, 2.0f);
            EXPECT_EQ (harness.input.imageScale, 2.0f);
            EXPECT_TRUE (guitest::savePng (dense, screenshotFolder().getChildFile ("meters-" + stem + "-density2.png")));
        }

        harness.setLookAndFeel (nullptr);
    });
}

TEST (MetersGui, InARealWindowThroughOpenGL)
{
    ASSERT_TRUE (fewRenderThreads);
    guitest::ignoreXErrors();
    ASSERT_TRUE (screenshotFolder().createDirectory());

    crv::Zestrel::DspMeters<2> meters;
    // The editor's running 50 ms timer.
    displaytest::BasicPageContext<ManagedTimerSource> page;
    CorvellLookAndFeel lnf (page.uiScale.get());
    lnf.setColourScheme (2);

    OpenGLWindow window;
    metertest::MeterHarness harness (meters, page.context);
    window.addAndMakeVisible (harness);
    window.setSize (harness.getWidth(), harness.getHeight());
    window.setLookAndFeel (&lnf);
    window.setClearColour (lnf.findColour (CorvellLookAndFeel::backgroundColourId));
    window.setTopLeftPosition (20, 20);
    window.addToDesktop (0);
    window.setVisible (true);

    ASSERT_TRUE (guitest::waitFor ([&] { return window.mode != -1; }));
    ASSERT_EQ (window.mode, 1) << "Mesa's OpenGL was not usable";
    ASSERT_NE (window.context, nullptr);
    EXPECT_TRUE (window.context->isAttached());

    // The audio thread writes while the editor's 50 ms tick repaints, and
    // stops by itself once the level has risen to the middle of the scale:
    // however the writer and the ticks fall behind on a loaded machine, the
    // input's bar then ends where the checks below see both sides of its
    // end, below the top tick and above the floor.
    std::atomic<bool> written { false };
    std::thread writer ([&]
    {
        metertest::SweepWriter sweep (meters);
        auto next = std::chrono::steady_clock::now();

        while (sweep.inputLevelDb() < -20.0f)
        {
            sweep.write (480);
            next += std::chrono::milliseconds (10);
            std::this_thread::sleep_until (next);
        }

        written = true;
    });

    struct Joiner
    {
        std::thread& thread;
        ~Joiner() { thread.join(); }
    } joiner { writer };

    auto& input = harness.input;
    const auto grab = [&]
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        return guitest::grabScreen (displays.logicalToPhysical (window.getScreenBounds()));
    };

    // The input's peak bar stands still once a tick has read all that was
    // written: from then on every tick reads the last frame again.
    ASSERT_TRUE (guitest::waitFor ([&]
    {
        const auto& ring = meters.inputPeak[0];
        const auto& channel = *input.channels[0];
        const int end = ring.getWritePosition();
        const int last = (end - 1) & (ring.getFrameCount() - 1);
        return written.load() && channel.readPosition == end && channel.value == ring.getFrameHigh (last);
    }));
    EXPECT_GT (input.channels[0]->held, -40.0f);

    // With the writer stopped the picture stands still. Wait until the
    // whole of it has reached the screen: the window's pixels match the
    // same component tree painted in software (OpenGL may shade an edge or
    // a glyph a little differently, not more).
    juce::Image image, expected;
    int differing = -1;

    const bool shown = guitest::waitFor ([&]
    {
        expected = harness.createComponentSnapshot (harness.getLocalBounds(), true, 1.0f);
        image = grab();

        if (! image.isValid() || image.getBounds() != expected.getBounds())
            return false;

        differing = metertest::differingPixels (image, expected, 24);
        return differing * 200 <= image.getWidth() * image.getHeight();
    });
    EXPECT_TRUE (shown) << differing << " pixels differ from the software rendering";
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile ("meters-opengl-tandem-glow-x1.png")));

    // What it shows: above the input's bar end the segments unlit with gap
    // rows in the background between them, the lit bar below its end.
    const auto background = input.colours.background;
    const auto unlit = input.colours.unlit;
    const int x = input.getX() + 20 + 8;
    const int t0 = input.tickPositions[0];
    const int end = input.channels[0]->barPosition;
    ASSERT_GT (end, t0 + 6);
    ASSERT_LT (end, input.getHeight() - 4);
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (x, input.getY() + t0 + 2), unlit, 2));
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (x, input.getY() + t0 + 3), background, 2));
    const auto lit = image.getPixelAt (x, input.getY() + end + 2);
    EXPECT_FALSE (uitest::nearColour (lit, unlit, 8));
    EXPECT_FALSE (uitest::nearColour (lit, background, 8));

    // The waveform's trace and area are on screen.
    EXPECT_TRUE (metertest::hasInk (image, harness.waveform.getBounds(), background));

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}
