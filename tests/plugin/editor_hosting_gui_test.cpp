// The built plug-in showing its editor as hosts show it, on a private X
// server: the VST3 bundle loaded through JUCE's own hosting classes, its
// editor in a window of the host; and the Standalone program started as a
// user starts it. What the screen shows is read back through Xlib.

#include "processor/ProcessorTestSupport.h"
#include "processor/SharedSettings.h"

#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// The empty editor in its default colours: MODERN's background below a
// bar in the panel colour.
const juce::Colour background { 0xff1a1a1au };
const juce::Colour panel { 0xff172729u };

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// How many pixels of an image have exactly this colour.
int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == colour.getARGB())
                ++count;

    return count;
}

class EditorHosting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning()) << "Xvfb did not start";
        guitest::ignoreXErrors();
        ASSERT_TRUE (screenshotFolder().createDirectory());

        // A user who has been through the first-run tutorial: its bubble
        // and tint would cover the page these tests look at. The plug-in
        // (in this process or started from it) reads the same file.
        auto settings = SharedSettings::getFor (ProductFolders::getSettingsFile ("Zestrel"));
        settings->setValue ("hasSeenZestrelTutorial", true);
        ASSERT_TRUE (settings->saveNow());
    }
};
} // namespace

TEST_F (EditorHosting, Vst3ShowsItsEditorInTheHostsWindow)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    const auto bundle = juce::File (ZESTREL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_FALSE (found.isEmpty());

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 767);
    EXPECT_EQ (editor->getHeight(), 952);

    editor->setTopLeftPosition (30, 30);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (guitest::waitFor ([&] { return editor->isShowing(); }));

    // The plug-in draws into its own window inside the host's: its page
    // and bar reach the screen once its OpenGL test has reported.
    const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->getScreenBounds());
    juce::Image image;
    EXPECT_TRUE (guitest::waitFor ([&]
    {
        image = guitest::grabScreen (area);
        return image.isValid() && image.getPixelAt (300, 500) == background && image.getPixelAt (200, 10) == panel;
    }));
    guitest::savePng (image, screenshotFolder().getChildFile ("vst3-host-editor.png"));

    editor.reset();
    plugin.reset();
}

TEST_F (EditorHosting, StandaloneShowsTheEditorInItsWindow)
{
    const juce::File program (ZESTREL_STANDALONE_BINARY);
    ASSERT_TRUE (program.existsAsFile());

    // The program inherits this test's private display and home. Its window
    // is the new one on the server.
    const auto windowsBefore = guitest::topLevelWindows().size();
    juce::ChildProcess standalone;
    ASSERT_TRUE (standalone.start (program.getFullPathName(), 0));

    guitest::TopLevelWindow window;
    const bool shown = guitest::waitFor ([&]
    {
        const auto windows = guitest::topLevelWindows();

        for (size_t i = windowsBefore; i < windows.size(); ++i)
        {
            const auto& candidate = windows[i];

            if (candidate.viewable && candidate.bounds.getWidth() >= 767 && candidate.bounds.getHeight() >= 952)
            {
                window = candidate;
                return true;
            }
        }

        return false;
    });

    juce::Image image;

    if (shown)
    {
        // The editor fills most of the window: the rest is the program's
        // title bar and its notice about the muted input. The control page
        // covers much of the main page, which shows its background around
        // the page's sections.
        EXPECT_TRUE (guitest::waitFor ([&]
        {
            image = guitest::grabScreen (window.bounds);
            return image.isValid() && countPixels (image, background) > 700 * 200 && countPixels (image, panel) > 700 * 25;
        }));
        guitest::savePng (image, screenshotFolder().getChildFile ("standalone-editor.png"));
    }

    juce::String windows;

    for (const auto& w : guitest::topLevelWindows())
        windows << "\n  \"" << w.name << "\" " << w.bounds.toString() << (w.viewable ? " viewable" : "");

    EXPECT_TRUE (shown) << "no new window of at least 767 x 952 among:" << windows;

    if (standalone.isRunning())
        standalone.kill();
    else
        ADD_FAILURE() << "the program ended: " << standalone.readAllProcessOutput();
}
