#pragma once

// What the editor's gui tests share: the editor in a window of its own on
// the private X server, the screen read back, and screenshots.

#include "EditorTestSupport.h"
#include "processor/ZestrelProcessorParametersDefault.h"

#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include "ui/displays/ManagedOpenGLComponent.h"

#include <atomic>
#include <cstdlib>

namespace editorgui
{
// Mesa's software renderer starts a thread per core for each context;
// gui tests run beside many others, so one is enough. Set before anything
// loads OpenGL, and only when the environment has not chosen already.
inline const bool fewRenderThreads = (::setenv ("LP_NUM_THREADS", "1", 0) == 0);

inline juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// Counts the frames the editor's context renders.
struct FrameCounter : public ManagedOpenGLComponent
{
    void renderOpenGL() override { frames.fetch_add (1); }
    std::atomic<int> frames { 0 };
};

// Puts the editor on the desktop at a fixed place and waits until it shows.
inline ::testing::AssertionResult showOnDesktop (juce::Component& editor, juce::Point<int> position = { 20, 20 })
{
    editor.setTopLeftPosition (position);
    editor.addToDesktop (0);
    editor.setVisible (true);

    if (! guitest::waitFor ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }))
        return ::testing::AssertionFailure() << "the editor's window never showed";

    editor.toFront (false);
    return ::testing::AssertionSuccess();
}

// Waits until the editor has chosen its mode and built its pages.
inline bool waitForPages (ScalableMultiPageOpenGLEditor& editor)
{
    return guitest::waitFor ([&] { return editor.mainPage != nullptr; });
}

// The editor's pixels as the screen shows them.
inline juce::Image grabEditor (juce::Component& editor)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    return guitest::grabScreen (displays.logicalToPhysical (editor.getScreenBounds()));
}

// Waits until the screen shows `colour` at a point of the editor, each
// channel within `tolerance`.
inline bool screenShows (juce::Component& editor, juce::Point<int> point, juce::Colour colour, int tolerance = 0)
{
    return guitest::waitFor ([&]
    {
        const auto image = grabEditor (editor);
        return image.isValid() && uitest::nearColour (image.getPixelAt (point.x, point.y), colour, tolerance);
    });
}

// The number of threads of this process.
inline int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}
// Switches the colour scheme as the settings page does.
inline void switchScheme (ZestrelProcessor& processor, ZestrelEditor& editor, int scheme)
{
    editortest::setReal (processor, "colorscheme", (float) scheme);
    editor.actionListenerCallback ("color_scheme_changed");
}

// The editor at scale 1 in software mode, on the desktop with its pages
// built, whose main pages have no control page: its meters move on every
// tick, so the screen would never settle on one painted picture. (The
// editor installs the page builders as it is made, so they are taken away
// after.) Null when the window never showed.
inline std::unique_ptr<ZestrelEditor> showStillEditor (ZestrelProcessor& processor)
{
    editortest::setReal (processor, "useOGL", 0.0f);
    editortest::setScale (processor, 1.0f);

    auto editor = std::make_unique<ZestrelEditor> (processor);
    crv::Zestrel::ProcessorParametersDefault<2, false>::setPageBuilders (nullptr, nullptr);

    if (! showOnDesktop (*editor) || ! waitForPages (*editor))
        return {};

    return editor;
}
} // namespace editorgui
