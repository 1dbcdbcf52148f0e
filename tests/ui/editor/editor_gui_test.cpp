// The editor in real windows on a private X server with Mesa's software
// OpenGL: the OpenGL mode as the screen shows it, many opens and closes
// with OpenGL, the resize corner and the sync overlay's buttons under a
// real pointer, COPY DETAILS read back from the X clipboard by another
// client, and screenshots of the empty editor and the overlay in each
// colour scheme.

#include "EditorGuiSupport.h"

#include "presets/FactorySync.h"
#include "processor/ZestrelProcessorParametersDefault.h"
#include "tests/presets/FactorySyncLayout.h"
#include "tests/support/TempFolder.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/editor/CorvellResizableCornerComponent.h"
#include "ui/editor/SyncErrorOverlay.h"
#include "ui/editor/ZestrelMainPage.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace editorgui;
using guitest::XTestInput;

namespace
{
const char* schemeNames[] = { "corvell", "modern", "tandem-glow" };

class EditorGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning()) << "Xvfb did not start";
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());
    }
};

// A failure of the real factory sync: the preset root is a file.
FactorySyncResult unwritablePresetFolder (const juce::File& base)
{
    syncfixture::Layout layout (base);
    layout.staging.createDirectory();
    layout.staging.getChildFile ("payload.json").replaceWithText (R"({"folder_name": "Zestrel", "payload_version": "4.0"})");
    layout.root.getParentDirectory().createDirectory();
    layout.root.replaceWithText ("not a folder");

    auto context = layout.makeContext();
    std::atomic<bool> stop { false };
    return runFactorySync (context, stop);
}

void settle (int milliseconds)
{
    controltest::pumpUntil ([] { return false; }, milliseconds);
}
} // namespace

TEST_F (EditorGui, WithOpenGLWantedTheContextPaintsTheComponentsOnRequestOnly)
{
    auto processor = makeProcessor();
    setReal (*processor, "useOGL", 1.0f);
    setReal (*processor, "colorscheme", 1.0f);

    auto editor = std::make_unique<ZestrelEditor> (*processor);

    // The shell alone, its main page without the control page, whose
    // displays ask for a frame on every tick of their own.
    crv::Zestrel::ProcessorParametersDefault<2, false>::setPageBuilders (nullptr, nullptr);
    ASSERT_TRUE (editor->useOpenGL);
    ASSERT_NE (editor->tester, nullptr);
    ASSERT_NE (editor->tester->context, nullptr);
    ASSERT_TRUE (showOnDesktop (*editor));
    ASSERT_TRUE (waitForPages (*editor));

    // OpenGL mode: the editor's own context, the processor told of it.
    ASSERT_NE (editor->context, nullptr);
    EXPECT_TRUE (editor->context->isAttached());
    EXPECT_EQ (processor->renderer, static_cast<ManagedOpenGLRenderer*> (editor.get()));
    auto* main = dynamic_cast<ZestrelMainPage*> (editor->mainPage.get());
    ASSERT_NE (main, nullptr);
    EXPECT_TRUE (main->usingOpenGL);

    // The main page set the clear colour to its background when shown.
    const auto background = editor->lookAndFeel->findColour (CorvellLookAndFeel::backgroundColourId);
    EXPECT_EQ (editor->getClearColour(), (std::array<float, 4> { background.getRed() / 256.0f, background.getGreen() / 256.0f,
                                                                 background.getBlue() / 256.0f, background.getAlpha() / 256.0f }));

    // The components are painted over the clear: the bar's panel colour is
    // on screen, the page (which paints nothing with OpenGL) shows the
    // clear. Within the 8-bit rounding of x / 256.
    const auto panel = editor->lookAndFeel->findColour (CorvellLookAndFeel::panelColourId);
    EXPECT_TRUE (screenShows (*editor, { 200, 10 }, panel));
    const auto image = grabEditor (*editor);
    EXPECT_TRUE (uitest::nearColour (image.getPixelAt (300, 500), background, 1));
    guitest::savePng (image, screenshotFolder().getChildFile ("editor-empty-opengl-modern.png"));

    // Frames only when something asks for one.
    FrameCounter counter;
    editor->addOpenGLComponent (&counter);
    editor->mainPage->repaint();
    ASSERT_TRUE (guitest::waitFor ([&] { return counter.frames.load() > 0; }));
    settle (200);
    const int idle = counter.frames.load();
    settle (400);
    EXPECT_LE (counter.frames.load() - idle, 1);

    editor->mainPage->repaint();
    EXPECT_TRUE (guitest::waitFor ([&] { return counter.frames.load() > idle; }));

    // A scheme change reaches the clear colour.
    setReal (*processor, "colorscheme", 0.0f);
    editor->actionListenerCallback ("color_scheme_changed");
    EXPECT_EQ (editor->getClearColour()[0], 250.0f / 256.0f);

    editor.reset();
    EXPECT_EQ (processor->renderer, nullptr);
}

TEST_F (EditorGui, FiftyOpensAndClosesWithOpenGL)
{
    auto processor = makeProcessor();
    setReal (*processor, "useOGL", 1.0f);

    // One open first, so that what OpenGL starts once per process (Mesa's
    // worker threads) is counted in the baseline.
    const auto openWithFrames = [&]
    {
        auto editor = std::make_unique<ZestrelEditor> (*processor);
        ASSERT_TRUE (showOnDesktop (*editor));
        ASSERT_TRUE (waitForPages (*editor));
        ASSERT_NE (editor->context, nullptr);

        FrameCounter counter;
        editor->addOpenGLComponent (&counter);
        editor->repaint();
        ASSERT_TRUE (guitest::waitFor ([&] { return counter.frames.load() > 0; }));
        editor->removeOpenGLComponent (&counter);
    };

    openWithFrames();
    settle (200);
    const auto threadsBefore = threadCount();
    const auto windowsBefore = guitest::topLevelWindows().size();

    for (int round = 0; round < 50; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = std::make_unique<ZestrelEditor> (*processor);
        ASSERT_TRUE (showOnDesktop (*editor));

        // Closed at different moments: before the report, right after it,
        // and after frames were drawn.
        if (round % 3 == 0)
            continue;

        if (round % 3 == 2)
        {
            editor.reset();
            openWithFrames();
            continue;
        }

        ASSERT_TRUE (waitForPages (*editor));
        ASSERT_NE (editor->context, nullptr);
    }

    EXPECT_EQ (processor->renderer, nullptr);

    // Every context's thread and every window went with its editor.
    EXPECT_TRUE (guitest::waitFor ([&] { return threadCount() <= threadsBefore; })) << threadCount() << " threads, " << threadsBefore << " before";
    EXPECT_TRUE (guitest::waitFor ([&] { return guitest::topLevelWindows().size() <= windowsBefore; }));
}

TEST_F (EditorGui, EmptyEditorInEachScheme)
{
    auto processor = makeProcessor();
    setReal (*processor, "useOGL", 0.0f);

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        SCOPED_TRACE (schemeNames[scheme]);
        setReal (*processor, "colorscheme", (float) scheme);
        auto editor = std::make_unique<ZestrelEditor> (*processor);
        ASSERT_TRUE (showOnDesktop (*editor));
        ASSERT_TRUE (waitForPages (*editor));
        EXPECT_EQ (editor->context, nullptr);

        const auto& theme = editor->lookAndFeel->currentColours;
        // Repaints reach the screen region by region; wait until the whole
        // window is drawn, then check it.
        juce::Image image;
        guitest::waitFor ([&]
        {
            image = grabEditor (*editor);
            return image.isValid()
                && uitest::sameColour (image.getPixelAt (300, 500), theme.background)
                && uitest::sameColour (image.getPixelAt (200, 10), theme.panel)
                && ! uitest::nearColour (image.getPixelAt (766, 948), theme.background, 8);
        });
        ASSERT_TRUE (image.isValid());
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (300, 500), theme.background));
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (200, 10), theme.panel));
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (766, 951 - 10), theme.background));
        // The corner's outermost line, and the gap before the next one.
        EXPECT_FALSE (uitest::nearColour (image.getPixelAt (766, 948), theme.background, 8));
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (766, 945), theme.background));
        guitest::savePng (image, screenshotFolder().getChildFile (juce::String ("editor-empty-") + schemeNames[scheme] + ".png"));
    }
}

TEST_F (EditorGui, CornerDragWritesAScaleThatKeepsTheWidth)
{
    XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    auto processor = makeProcessor();
    setScale (*processor, 1.0f);

    auto editor = std::make_unique<ZestrelEditor> (*processor);
    ASSERT_TRUE (showOnDesktop (*editor));
    ASSERT_TRUE (waitForPages (*editor));

    auto& corner = *editor->resizableCorner;
    input.moveTo (corner, { 13.0f, 13.0f });
    settle (50);
    input.press (XTestInput::left);
    settle (50);

    // Up and to the left, in steps, as a hand would.
    for (int step = 1; step <= 10; ++step)
    {
        input.moveTo (*editor, { 754.0f - 9.0f * (float) step, 939.0f - 9.0f * (float) step });
        settle (20);
    }

    input.release (XTestInput::left);

    // The drag and the processor's answer agree on the width, which the
    // written scale gives back exactly.
    ASSERT_TRUE (guitest::waitFor ([&] { return editor->getWidth() < 767; }));
    settle (200);
    const int width = editor->getWidth();
    EXPECT_EQ ((int) (767.0f * uiScale (*processor).value.load()), width);
    EXPECT_EQ (editor->getHeight(), (int) (952.0f * uiScale (*processor).value.load()));
    EXPECT_EQ (editor->navBar->getWidth(), width);
}

TEST_F (EditorGui, OverlayButtonsUnderARealPointerAndTheClipboardReadBack)
{
    XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    testsupport::TempFolder folder ("zestrel-editor-gui-sync");
    const auto failure = unwritablePresetFolder (folder.get());
    ASSERT_EQ (failure.state, FactorySyncResult::failed);

    auto processor = makeProcessor();
    setScale (*processor, 1.0f);

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        SCOPED_TRACE (schemeNames[scheme]);
        clearAcknowledgement (*processor);
        setReal (*processor, "colorscheme", (float) scheme);
        setSyncResult (*processor, failure);

        auto editor = std::make_unique<ZestrelEditor> (*processor);
        ASSERT_TRUE (showOnDesktop (*editor));
        ASSERT_TRUE (waitForPages (*editor));
        ASSERT_TRUE (guitest::waitFor ([&] { return editor->syncErrorOverlay != nullptr && editor->syncErrorOverlay->isVisible(); }));
        auto& overlay = *editor->syncErrorOverlay;

        // On screen: the dimmed page around the panel, the panel, the title
        // strip.
        const auto& theme = editor->lookAndFeel->currentColours;
        // (Where the main page shows its own background: below the header's
        // rule, above the control page.)
        ASSERT_TRUE (screenShows (*editor, { 400, 82 }, theme.background.overlaidWith (juce::Colour (0xcc000000u)), 1));
        EXPECT_TRUE (screenShows (*editor, { 150, 620 }, theme.background));
        EXPECT_TRUE (screenShows (*editor, { 150, 330 }, theme.background.interpolatedWith (theme.foreground, 0.2f)));
        guitest::savePng (grabEditor (*editor), screenshotFolder().getChildFile (juce::String ("sync-overlay-") + schemeNames[scheme] + ".png"));

        if (scheme != 1)
            continue;

        // COPY DETAILS: another X client reads the report off the clipboard.
        input.moveTo (overlay.copyButton, overlay.copyButton.getLocalBounds().getCentre().toFloat());
        settle (50);
        input.press (XTestInput::left);
        settle (50);
        input.release (XTestInput::left);
        settle (200);

        const auto copied = guitest::readClipboard ([] { settle (10); });
        EXPECT_EQ (copied, SyncErrorOverlay::buildReport (failure));
        EXPECT_TRUE (copied.contains ("support code: CV-SYNC-002\n"));

        // A click on the dimmed editor around the panel does nothing.
        input.moveTo (*editor, { 40.0f, 300.0f });
        settle (50);
        input.press (XTestInput::left);
        input.release (XTestInput::left);
        settle (100);
        EXPECT_TRUE (overlay.isVisible());

        // OK hides it and remembers the failure.
        input.moveTo (overlay.okButton, overlay.okButton.getLocalBounds().getCentre().toFloat());
        settle (50);
        input.press (XTestInput::left);
        settle (50);
        input.release (XTestInput::left);
        ASSERT_TRUE (guitest::waitFor ([&] { return ! overlay.isVisible(); }));
        EXPECT_EQ (processor->settings.getValue (ScalableMultiPageOpenGLEditor::syncErrorAcknowledgedKey), "CV-SYNC-002@4.0");
        EXPECT_TRUE (screenShows (*editor, { 400, 82 }, theme.background));
    }
}
