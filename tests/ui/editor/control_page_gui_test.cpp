// The control page that the parameter set builds, in a real window on a
// private X server, drawn in software and through an OpenGL context
// (Mesa), while a thread plays a tone through the processor; the
// modulation destination strips of a showing page; and screenshots of the
// control page on each tone page and of the parameter page in every
// colour scheme.

#include "ControlPageTestSupport.h"
#include "EditorGuiSupport.h"

#include "ui/editor/MacroPatchKnob.h"

#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace controlpagetest;
using namespace editorgui;

namespace
{
const char* schemeNames[] = { "corvell", "modern", "tandem-glow" };

class ControlPageGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning()) << "Xvfb did not start";
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());
    }
};

// A window holding one page as the main page would: the editor's
// look-and-feel around it and, when asked, an OpenGL context painting it.
class PageWindow : public juce::Component
{
public:
    PageWindow (ContextRig& rig, std::unique_ptr<juce::Component> shownPage, bool openGL)
        : lookAndFeel (rig.context.uiScale),
          page (std::move (shownPage))
    {
        setLookAndFeel (&lookAndFeel);
        setOpaque (true);
        addAndMakeVisible (*page);
        // As the editor does when it shows a page.
        setScheme (1);

        if (openGL)
        {
            context = std::make_unique<juce::OpenGLContext>();
            context->setComponentPaintingEnabled (true);
            context->attachTo (*this);
        }
    }

    ~PageWindow() override
    {
        if (context != nullptr)
            context->detach();

        removeChildComponent (page.get());
        page.reset();
        setLookAndFeel (nullptr);
    }

    void setScheme (int scheme)
    {
        lookAndFeel.setColourScheme (scheme);
        sendLookAndFeelChange();
    }

    void paint (juce::Graphics& g) override { g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId)); }
    void resized() override { page->setBounds (getLocalBounds()); }

    CorvellLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Component> page;
    std::unique_ptr<juce::OpenGLContext> context;
};

// Plays a tone whose level swells and fades twice a second through the
// processor, in blocks at about the pace of a real audio device.
class ToneFeeder : public juce::Thread
{
public:
    explicit ToneFeeder (ZestrelProcessor& target) : juce::Thread ("tone feeder"), processor (target) {}
    ~ToneFeeder() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0, time = 0.0;

        while (! threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const double envelope = 0.5 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * time);
                const float sample = (float) (envelope * std::sin (phase));
                buffer.setSample (0, i, sample);
                buffer.setSample (1, i, sample * 0.8f);
                phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate;
                time += 1.0 / sampleRate;
            }

            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
            wait (8);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    ZestrelProcessor& processor;
    std::atomic<int> blocks { 0 };
};

juce::Image grabArea (juce::Component& window, juce::Rectangle<int> area)
{
    return grabEditor (window).getClippedImage (area);
}

bool differ (const juce::Image& a, const juce::Image& b)
{
    return a.isValid() && b.isValid() && ! uitest::sameImage (a, b);
}

void settle (int milliseconds)
{
    controltest::pumpUntil ([] { return false; }, milliseconds);
}
} // namespace

// Silence first, then the tone: the level meters, the waveform and the
// transfer curve all change on screen.
static void checkDisplaysMoveWithATone (bool openGL)
{
    ContextRig rig;
    rig.processor->prepareToPlay (ToneFeeder::sampleRate, ToneFeeder::blockSize);
    rig.timers.startTimer (50);

    auto built = rig.makeControlPage();
    ASSERT_NE (built, nullptr);
    auto* page = built.get();
    PageWindow window (rig, std::move (built), openGL);
    window.setSize (757, 864);
    ASSERT_TRUE (showOnDesktop (window));

    if (openGL)
    {
        ASSERT_TRUE (guitest::waitFor ([&] { return window.context->isAttached(); })) << "no OpenGL context";
    }

    settle (400);

    const auto input = page->inputMeter.getBounds();
    const auto waveform = page->waveformDisplay.getBounds();
    const auto curve = page->curveDisplay.getBounds();
    const auto silentInput = grabArea (window, input);
    const auto silentWaveform = grabArea (window, waveform);
    const auto silentCurve = grabArea (window, curve);
    guitest::savePng (grabEditor (window), screenshotFolder().getChildFile (juce::String ("control-page-silent-")
                                                                            + (openGL ? "opengl" : "software") + ".png"));

    ToneFeeder feeder (*rig.processor);
    feeder.startThread();

    EXPECT_TRUE (guitest::waitFor ([&] { return differ (silentInput, grabArea (window, input)); })) << "input meter";
    EXPECT_TRUE (guitest::waitFor ([&] { return differ (silentWaveform, grabArea (window, waveform)); })) << "waveform";
    EXPECT_TRUE (guitest::waitFor ([&] { return differ (silentCurve, grabArea (window, curve)); })) << "curve";

    // And they keep moving with the tone's swell.
    const auto playingWaveform = grabArea (window, waveform);
    EXPECT_TRUE (guitest::waitFor ([&] { return differ (playingWaveform, grabArea (window, waveform)); }));
    EXPECT_GT (feeder.blocks.load(), 0);

    guitest::savePng (grabEditor (window), screenshotFolder().getChildFile (juce::String ("control-page-playing-")
                                                                            + (openGL ? "opengl" : "software") + ".png"));
    feeder.stopThread (5000);
    window.removeFromDesktop();
    rig.timers.stopTimer();
    rig.processor->releaseResources();
}

TEST_F (ControlPageGui, MetersWaveformAndCurveMoveWhileATonePlaysInSoftware)
{
    checkDisplaysMoveWithATone (false);
}

TEST_F (ControlPageGui, MetersWaveformAndCurveMoveWhileATonePlaysWithOpenGL)
{
    checkDisplaysMoveWithATone (true);
}

// Arming goes to one strip of a showing page at a time; another strip's
// click moves it there, and a strip that stops showing gives it up, each
// seen within one tick.
TEST_F (ControlPageGui, OneArmedDestinationFollowsClicksAndVisibility)
{
    ContextRig rig;
    auto knob = [&] (const char* id)
    {
        return std::make_unique<MacroPatchKnob> (dynamic_cast<CorvellParameterFloat*> (&rig.parameter (id)),
                                                 &rig.timers, rig.context.uiScale, &rig.modulationPage,
                                                 rig.context.midiLearn, 0);
    };

    auto holder = std::make_unique<juce::Component>();
    auto first = knob ("shape");
    auto second = knob ("gate");
    holder->addAndMakeVisible (*first);
    holder->addAndMakeVisible (*second);
    first->setBounds (0, 0, 100, 140);
    second->setBounds (100, 0, 100, 140);

    PageWindow window (rig, std::move (holder), false);
    window.setSize (200, 140);
    ASSERT_TRUE (showOnDesktop (window));

    auto& a = *first->patcher;
    auto& b = *second->patcher;
    auto& armed = rig.modulationPage.armedDestination;

    a.buttonClicked (&a.button);
    EXPECT_EQ (armed, &a.button);
    rig.timers.tick();
    EXPECT_TRUE (a.armed && a.button.patchingActive);
    EXPECT_FALSE (b.armed || b.button.patchingActive);

    b.buttonClicked (&b.button);
    EXPECT_EQ (armed, &b.button);
    rig.timers.tick();
    EXPECT_FALSE (a.armed || a.button.patchingActive);
    EXPECT_TRUE (b.armed && b.button.patchingActive);

    // A second click on the armed one disarms the page.
    b.buttonClicked (&b.button);
    EXPECT_EQ (armed, nullptr);
    rig.timers.tick();
    EXPECT_FALSE (b.armed || b.button.patchingActive);

    // Hidden while armed: cleared at the next tick.
    a.buttonClicked (&a.button);
    rig.timers.tick();
    ASSERT_TRUE (a.button.patchingActive);
    first->setVisible (false);
    EXPECT_FALSE (a.isVisible());
    rig.timers.tick();
    EXPECT_EQ (armed, nullptr);
    EXPECT_FALSE (a.armed || a.button.patchingActive);

    // A strip going away leaves nothing armed behind it.
    b.buttonClicked (&b.button);
    second->getParentComponent()->removeChildComponent (second.get());
    second.reset();
    EXPECT_EQ (armed, nullptr);

    window.removeFromDesktop();
}

// Screenshots to look at: each tone page with the tone playing, in every
// scheme at scales 1 and 2, and the parameter page.
TEST_F (ControlPageGui, ScreenshotsOfBothPagesInEachScheme)
{
    ContextRig rig;
    rig.processor->prepareToPlay (ToneFeeder::sampleRate, ToneFeeder::blockSize);

    ToneFeeder feeder (*rig.processor);
    feeder.startThread();
    rig.timers.startTimer (50);

    guitest::forEachSchemeAndScale ([&] (int scheme, float scale, const juce::String& stem)
    {
        rig.setReal ("uiscale", scale);

        auto built = rig.makeControlPage();
        auto* page = built.get();
        PageWindow window (rig, std::move (built), false);
        window.setScheme (scheme);
        window.setSize ((int) (757 * scale), (int) (864 * scale));
        ASSERT_TRUE (showOnDesktop (window, { 0, 0 }));

        for (int tone = 0; tone < 3; ++tone)
        {
            rig.setReal ("toneselect", (float) tone);
            ASSERT_TRUE (guitest::waitFor ([&] { return page->tonePage == tone; }));
            settle (600);

            const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile ("control-page-" + stem + "-tone"
                                                                                  + juce::String (tone) + ".png")));
        }

        window.removeFromDesktop();
    });

    rig.setReal ("uiscale", 1.0f);

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        auto page = rig.makeParameterPage();
        PageWindow window (rig, std::move (page), false);
        window.setScheme (scheme);
        window.setSize (700, 200);
        ASSERT_TRUE (showOnDesktop (window, { 0, 0 }));
        settle (400);

        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile (juce::String ("parameter-page-")
                                                                              + schemeNames[scheme] + ".png")));
        window.removeFromDesktop();
    }

    feeder.stopThread (5000);
    rig.timers.stopTimer();
    rig.processor->releaseResources();
}
