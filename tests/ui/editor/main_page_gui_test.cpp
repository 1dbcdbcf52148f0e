// The main page, its tutorial and the settings page in the real editor on a
// private X server, in software and in OpenGL (Mesa) mode: the tutorial on
// the live page only, driven by a real pointer, and not again once seen;
// the product page's meters moving while a thread feeds the processor; and
// snapshots of every page, bypass and tutorial step in each colour scheme
// at scales 1 and 2 (scale 2 painted off screen: the screen fits about 1).

#include "EditorGuiSupport.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/editor/ZestrelMainPage.h"
#include "ui/editor/ZestrelSettingsPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace editortest;
using namespace editorgui;
using guitest::XTestInput;
using guitest::waitForInput;

namespace
{
class MainPageGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning()) << "Xvfb did not start";
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());
    }
};

ZestrelMainPage& mainPageOf (ScalableMultiPageOpenGLEditor& editor)
{
    return *dynamic_cast<ZestrelMainPage*> (editor.mainPage.get());
}

// A click as a user makes it. Each step waits until the window has seen the
// one before: the pointer over the component, the button down, the button
// up. Other tests may keep the machine busy, so nothing is timed.
::testing::AssertionResult click (XTestInput& input, juce::Component& component, juce::Point<float> where)
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    input.moveTo (component, where);

    if (! waitForInput (component, [&] { return component.isMouseOver (true); }))
        return ::testing::AssertionFailure() << "the pointer never reached \"" << component.getName() << "\"";

    input.press (XTestInput::left);

    if (! waitForInput (component, [&] { return mouse.isDragging(); }))
        return ::testing::AssertionFailure() << "the press never arrived";

    input.release (XTestInput::left);

    if (! waitForInput (component, [&] { return ! mouse.isDragging(); }))
        return ::testing::AssertionFailure() << "the release never arrived";

    return ::testing::AssertionSuccess();
}

::testing::AssertionResult clickCentre (XTestInput& input, juce::Component& component)
{
    return click (input, component, component.getLocalBounds().getCentre().toFloat());
}

// Whether the screen shows the whole page with the tutorial's bubble: the
// bubble's text, and both logos in the foreground colour (under the
// overlay's light tint).
bool tutorialOnScreen (juce::Component& editor, ZestrelMainPage& page)
{
    auto* overlay = page.tutorial.overlay.get();

    if (overlay == nullptr || overlay->bubble == nullptr)
        return false;

    auto& bubble = *overlay->bubble;
    const auto image = grabEditor (editor);

    if (! image.isValid())
        return false;

    const auto background = page.findColour (CorvellLookAndFeel::backgroundColourId);
    const auto showsInk = [&] (juce::Component& component, juce::Rectangle<int> area, juce::Colour ink)
    {
        const auto inEditor = editor.getLocalArea (&component, area).getIntersection (image.getBounds());
        return ! inEditor.isEmpty() && uitest::nearColour (controltest::mostDifferentPixel (image, inEditor, background), ink, 60);
    };

    const auto foreground = page.findColour (CorvellLookAndFeel::foregroundColourId);
    return showsInk (bubble, bubble.textArea, bubble.findColour (CorvellLookAndFeel::textColourId))
        && showsInk (page.leftLogo, page.leftLogo.getLocalBounds(), foreground)
        && showsInk (page.rightLogo, page.rightLogo.getLocalBounds(), foreground);
}
} // namespace

TEST_F (MainPageGui, TutorialOnTheLivePageOnlyUnderARealPointerAndNotAgainOnceSeen)
{
    XTestInput input;
    ASSERT_TRUE (input.isAvailable());

    for (const bool openGL : { false, true })
    {
        SCOPED_TRACE (openGL ? "OpenGL" : "software");
        auto processor = makeProcessor (true);
        setScale (*processor, 1.0f);
        setReal (*processor, "useOGL", openGL ? 1.0f : 0.0f);
        setReal (*processor, "clip", 0.0f);

        auto editor = std::make_unique<ZestrelEditor> (*processor);
        ASSERT_TRUE (showOnDesktop (*editor));
        ASSERT_TRUE (waitForPages (*editor));
        EXPECT_EQ (editor->context != nullptr, openGL);
        auto& page = mainPageOf (*editor);

        // Step 1, centred, on the screen.
        ASSERT_TRUE (guitest::waitFor ([&] { return page.tutorial.currentStep == 0 && tutorialOnScreen (*editor, page); }));
        guitest::savePng (grabEditor (*editor), screenshotFolder().getChildFile (juce::String ("tutorial-live-") + (openGL ? "opengl" : "software") + ".png"));

        // The previews never start one, nor wait to.
        for (auto* preview : { editor->navBar->presetBar.libraryPreview, editor->navBar->presetBar.savePreview })
        {
            auto& previewPage = *dynamic_cast<ZestrelMainPage*> (preview);
            EXPECT_EQ (previewPage.tutorial.overlay, nullptr);
            EXPECT_FALSE (previewPage.tutorial.startPending);
            EXPECT_FALSE (previewPage.tutorial.isTimerRunning());
        }

        // Next under the pointer: step 2 points at the Active button from
        // below it.
        ASSERT_TRUE (clickCentre (input, page.tutorial.overlay->bubble->nextButton));
        ASSERT_TRUE (guitest::waitFor ([&] { return page.tutorial.currentStep == 1 && tutorialOnScreen (*editor, page); }));
        EXPECT_EQ (page.tutorial.overlay->bubble->getPosition(), juce::Point<int> (238, 40));

        // A click beside the bubble reaches the page: Hard Limit switches on.
        ASSERT_TRUE (clickCentre (input, page.hardLimitButton));
        EXPECT_TRUE (guitest::waitFor ([&] { return processor->clipParameter->value.load() >= 0.5f; }));
        EXPECT_EQ (page.tutorial.currentStep, 1);

        // A click on the bubble's text does not reach the page below it.
        auto& bubble = *page.tutorial.overlay->bubble;
        const auto activeBefore = processor->activeParameter->value.load();
        ASSERT_TRUE (click (input, bubble, bubble.textArea.getCentre().toFloat()));
        EXPECT_EQ (processor->activeParameter->value.load(), activeBefore);

        // Exit ends it and remembers it.
        ASSERT_TRUE (clickCentre (input, page.tutorial.overlay->bubble->exitButton));
        ASSERT_TRUE (guitest::waitFor ([&] { return page.tutorial.overlay == nullptr; }));
        EXPECT_TRUE (processor->settings.getBoolValue (ZestrelMainPage::hasSeenTutorialKey, false));

        // The next editor of the same user shows none.
        editor.reset();
        auto again = std::make_unique<ZestrelEditor> (*processor);
        ASSERT_TRUE (showOnDesktop (*again));
        ASSERT_TRUE (waitForPages (*again));
        ASSERT_TRUE (guitest::waitFor ([&] { return mainPageOf (*again).isShowing(); }));
        EXPECT_EQ (mainPageOf (*again).tutorial.overlay, nullptr);
        EXPECT_FALSE (mainPageOf (*again).tutorial.startPending);
    }
}

TEST_F (MainPageGui, ProductPageMetersMoveWhileAThreadFeedsATone)
{
    auto processor = makeProcessor();
    setScale (*processor, 1.0f);
    setReal (*processor, "useOGL", 0.0f);
    setReal (*processor, "showmeters", 1.0f);

    auto editor = std::make_unique<ZestrelEditor> (*processor);
    ASSERT_TRUE (showOnDesktop (*editor));
    ASSERT_TRUE (waitForPages (*editor));
    auto& page = mainPageOf (*editor);

    if (page.productPage == nullptr)
        GTEST_SKIP() << "the parameter set builds no product page yet";

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    processor->prepareToPlay (sampleRate, blockSize);

    // The silent page once it is wholly drawn: drawn at all, and the same
    // in two grabs in a row.
    const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical (page.productPage->getScreenBounds());
    juce::Image silent;
    ASSERT_TRUE (guitest::waitFor ([&]
    {
        const auto now = guitest::grabScreen (area);
        const auto corner = now.getPixelAt (0, 0);
        const bool drawn = ! uitest::nearColour (controltest::mostDifferentPixel (now, now.getBounds(), corner), corner, 8);
        const bool settled = drawn && silent.isValid() && uitest::sameImage (now, silent);
        silent = now;
        return settled;
    }));

    // The host's audio thread, in miniature: blocks of a loud tone.
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;

        while (running.load())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = (float) (0.7 * std::sin (phase));
                phase += juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
                buffer.setSample (0, i, value);
                buffer.setSample (1, i, value);
            }

            processor->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    const bool moved = guitest::waitFor ([&] { return ! uitest::sameImage (guitest::grabScreen (area), silent); });
    running = false;
    audio.join();

    EXPECT_TRUE (moved);
    processor->releaseResources();
}

// Every page in every scheme at scales 1 and 2, painted off screen: the
// main page, bypassed, each tutorial step, and the settings page, also with
// the warning of a failed save.
TEST_F (MainPageGui, SnapshotsOfThePagesInEachSchemeAndScale)
{
    FixedDisplays displays (4000, 4000);

    guitest::forEachSchemeAndScale ([] (int scheme, float scale, const juce::String& stem)
    {
        auto processor = makeProcessor (true);
        setReal (*processor, "useOGL", 0.0f);
        setReal (*processor, "colorscheme", (float) scheme);
        setReal (*processor, "active", 1.0f);
        setScale (*processor, scale);

        auto editor = openBuiltEditor (*processor);
        ASSERT_EQ (editor->getWidth(), (int) (767.0f * scale));
        auto& page = mainPageOf (*editor);
        const auto save = [&] (const juce::String& what)
        {
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile (what + "-" + stem + ".png")));
        };

        page.tutorial.stop (false);
        save ("main-page");

        setReal (*processor, "active", 0.0f);
        editor->timerCallback();
        editor->timerCallback();
        ASSERT_TRUE (page.bypassOverlayTop.isVisible());
        save ("main-page-bypassed");
        setReal (*processor, "active", 1.0f);
        editor->timerCallback();
        editor->timerCallback();

        page.tutorial.start();

        for (int step = 0; step < (int) page.tutorial.steps.size(); ++step)
        {
            page.tutorial.showStep (step);
            save ("tutorial-step" + juce::String (step + 1));
        }

        page.tutorial.stop (false);
        editor->setCurrentPage (editor->navBar->presetBar.settingsPage.get());
        save ("settings-page");

        auto& settings = *dynamic_cast<ZestrelSettingsPage*> (editor->navBar->presetBar.settingsPage.get());
        settings.warningBox.show (settings, ZestrelSettingsPage::saveFailedTitle, ZestrelSettingsPage::saveFailedMessage);
        save ("settings-page-save-failed");
        settings.warningBox.dismiss();
    });
}
