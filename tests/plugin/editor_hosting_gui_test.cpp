// The built plug-in showing its editor as hosts show it, on a private X
// server: the VST3 bundle loaded through JUCE's own hosting classes, its
// editor in a window of the host; and the Standalone program started as a
// user starts it. What the screen shows is read back through Xlib.

#include "processor/ProcessorTestSupport.h"
#include "processor/SharedSettings.h"
#include "tests/presets/PresetFiles.h"

#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"
#include "tests/ui/presets/BrowserGuiSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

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

// Starts the Standalone program, which inherits this test's private display
// and home, and waits for its window: the new one on the server, at least
// as large as the editor. Its bounds, or an empty rectangle.
juce::Rectangle<int> startStandalone (juce::ChildProcess& standalone)
{
    const juce::File program (ZESTREL_STANDALONE_BINARY);

    if (! program.existsAsFile())
        return {};

    const auto windowsBefore = guitest::topLevelWindows().size();

    if (! standalone.start (program.getFullPathName(), 0))
        return {};

    juce::Rectangle<int> found;

    guitest::waitFor ([&]
    {
        const auto windows = guitest::topLevelWindows();

        for (size_t i = windowsBefore; i < windows.size(); ++i)
        {
            const auto& candidate = windows[i];

            if (candidate.viewable && candidate.bounds.getWidth() >= 767 && candidate.bounds.getHeight() >= 952)
            {
                found = candidate.bounds;
                return true;
            }
        }

        return false;
    });

    return found;
}

juce::String describeWindows()
{
    juce::String windows;

    for (const auto& w : guitest::topLevelWindows())
        windows << "\n  \"" << w.name << "\" " << w.bounds.toString() << (w.viewable ? " viewable" : "");

    return windows;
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
    ASSERT_TRUE (juce::File (ZESTREL_STANDALONE_BINARY).existsAsFile());

    juce::ChildProcess standalone;
    const auto window = startStandalone (standalone);
    const bool shown = ! window.isEmpty();
    juce::Image image;

    if (shown)
    {
        // The editor fills most of the window: the rest is the program's
        // title bar and its notice about the muted input. The control page
        // covers much of the main page, which shows its background around
        // the page's sections.
        EXPECT_TRUE (guitest::waitFor ([&]
        {
            image = guitest::grabScreen (window);
            return image.isValid() && countPixels (image, background) > 700 * 200 && countPixels (image, panel) > 700 * 25;
        }));
        guitest::savePng (image, screenshotFolder().getChildFile ("standalone-editor.png"));
    }

    EXPECT_TRUE (shown) << "no new window of at least 767 x 952 among:" << describeWindows();

    if (standalone.isRunning())
        standalone.kill();
    else
        ADD_FAILURE() << "the program ended: " << standalone.readAllProcessOutput();
}

namespace
{
// Where the editor sits in a grab of the program's window: its navigation
// bar's top row is the first row with a run of at least 760 pixels in the
// panel colour, and the run starts at the editor's left edge.
std::optional<juce::Point<int>> findEditor (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
    {
        int run = 0;

        for (int x = 0; x < image.getWidth(); ++x)
        {
            run = image.getPixelAt (x, y) == panel ? run + 1 : 0;

            if (run >= 760)
                return juce::Point<int> (x - run + 1, y);
        }
    }

    return std::nullopt;
}

// The share of an area that looks the same in two grabs.
double sameShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    return browsergui::shareMatching (a.getClippedImage (area), b.getClippedImage (area).createCopy());
}

} // namespace

// The user's way through the program's pages with the mouse: Library, its
// exit, Save, its exit, Settings, its exit, and a preset chosen from the
// preset menu. The program is another process, so what each click did is
// read from the screen. Places are the preset bar's layout at scale 1.
TEST_F (EditorHosting, StandalonePagesAndPresetMenuAnswerRealClicks)
{
    const auto presetRoot = ProductFolders::getPresetRoot ("Zestrel");

    for (int i = 0; i < 4; ++i)
        presettest::writePreset (presetRoot, "User/Clicked " + juce::String (i) + ".crv", 3.0f * (float) i);

    guitest::XTestInput input;
    ASSERT_TRUE (input.isAvailable());

    juce::ChildProcess standalone;
    const auto window = startStandalone (standalone);
    ASSERT_FALSE (window.isEmpty()) << describeWindows();

    const auto grab = [&] { return guitest::grabScreen (window); };

    // The editor once its bar and page are drawn and the start-up scan
    // has put a preset name's place in the bar.
    juce::Point<int> origin;
    juce::Image main;
    ASSERT_TRUE (guitest::waitFor ([&]
    {
        main = grab();
        const auto found = findEditor (main);

        if (! found.has_value() || countPixels (main, background) < 700 * 200)
            return false;

        origin = *found;
        return true;
    })) << "the editor never showed";

    // The first frames come before the program takes input (a click then
    // is lost): it is running once its editor's picture holds still, the
    // same in two grabs two seconds apart.
    const juce::Rectangle<int> editorArea (origin.x, origin.y, 767, 900);
    ASSERT_TRUE (guitest::waitFor ([&]
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
        const auto later = grab();
        const bool still = sameShare (later, main, editorArea) > 0.999;
        main = later;
        return still;
    })) << "the editor never held still";

    const auto at = [&] (int x, int y) { return window.getTopLeft() + origin + juce::Point<int> (x, y); };
    const auto click = [&] (juce::Point<int> point)
    {
        input.moveToScreen (point);
        input.press (guitest::XTestInput::left);
        input.release (guitest::XTestInput::left);
    };

    const juce::Rectangle<int> wholeBar (origin.x, origin.y, 767, 32);
    const juce::Rectangle<int> leftOfBar (origin.x, origin.y, 200, 32);
    const juce::Rectangle<int> libraryButton (origin.x + 233, origin.y + 6, 24, 20);
    const juce::Rectangle<int> page (origin.x, origin.y + 40, 767, 900);
    const auto exitButton = at (755, 16);

    // On a loaded machine a click can be lost: one that comes while the
    // program finishes starting (even after its picture held still) or
    // while it is still leaving a page. A click is repeated only after a
    // full wait showed none of what it should bring.
    const auto clickUntil = [&] (juce::Point<int> point, const std::function<bool()>& arrived)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            click (point);

            if (guitest::waitFor (arrived))
                return true;
        }

        return false;
    };

    // Back on the main page: the bar as it first was.
    const auto backOnMain = [&] { return sameShare (grab(), main, wholeBar) > 0.99; };

    // A page without the preset bar: its left end is bare panel.
    const auto presetBarHidden = [&] (juce::Image& shot)
    {
        return [image = &shot, &grab, &leftOfBar]
        {
            *image = grab();
            return countPixels (image->getClippedImage (leftOfBar), panel) == leftOfBar.getWidth() * leftOfBar.getHeight();
        };
    };

    // Library: the button lights up, the bar stays.
    juce::Image library;
    const bool lit = clickUntil (at (245, 16), [&]
    {
        library = grab();
        return sameShare (library, main, libraryButton) < 0.5 && sameShare (library, main, leftOfBar) > 0.99;
    });

    EXPECT_TRUE (lit) << "Library did not light up";
    guitest::savePng (library, screenshotFolder().getChildFile ("standalone-library.png"));
    EXPECT_TRUE (clickUntil (exitButton, backOnMain)) << "the library's exit did not come back";

    // Save and Settings hide the bar; two different pages.
    juce::Image save;
    EXPECT_TRUE (clickUntil (at (565, 16), presetBarHidden (save))) << "Save did not show its page";
    guitest::savePng (save, screenshotFolder().getChildFile ("standalone-save.png"));
    EXPECT_TRUE (clickUntil (exitButton, backOnMain)) << "the save page's exit did not come back";

    juce::Image settings;
    EXPECT_TRUE (clickUntil (at (749, 16), presetBarHidden (settings))) << "Settings did not show its page";
    EXPECT_LT (sameShare (settings, save, page), 0.9) << "Settings showed the save page";
    guitest::savePng (settings, screenshotFolder().getChildFile ("standalone-settings.png"));
    EXPECT_TRUE (clickUntil (exitButton, backOnMain)) << "the settings page's exit did not come back";

    // The menu is a window of its own below the name; hovering its first
    // row (All) opens the submenu, another window to its right.
    const juce::Rectangle<int> name (origin.x + 263, origin.y + 6, 240, 20);
    const auto before = guitest::topLevelWindows().size();

    const auto newWindows = [&]
    {
        std::vector<juce::Rectangle<int>> found;
        const auto windows = guitest::topLevelWindows();

        for (size_t i = before; i < windows.size(); ++i)
            if (windows[i].viewable)
                found.push_back (windows[i].bounds);

        return found;
    };

    ASSERT_TRUE (clickUntil (at (383, 16), [&] { return newWindows().size() == 1; })) << describeWindows();
    const auto menu = newWindows().front();
    EXPECT_NEAR (menu.getX(), window.getX() + name.getX(), 8);
    guitest::savePng (guitest::grabScreen (window.getUnion (menu)), screenshotFolder().getChildFile ("standalone-menu.png"));

    input.moveToScreen (menu.getTopLeft() + juce::Point<int> (60, 10));
    ASSERT_TRUE (guitest::waitFor ([&] { return newWindows().size() == 2; })) << describeWindows();
    const auto submenu = newWindows().back();

    // Its second row. A menu takes a release as a choice only once it saw
    // the button down over a highlighted row, and not while it is new; a
    // click it did not take leaves it open, so the click is repeated until
    // the menus close.
    const auto row = submenu.getTopLeft() + juce::Point<int> (60, 30);
    input.moveToScreen (row);
    const auto nameBefore = grab();
    bool chosen = false;

    for (int attempt = 0; attempt < 20 && ! chosen; ++attempt)
    {
        input.press (guitest::XTestInput::left);
        input.release (guitest::XTestInput::left);
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;

        while (! (chosen = newWindows().empty()) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    ASSERT_TRUE (chosen) << "the menu never took the click";

    // The bar shows the chosen preset's name in place of the old text.
    EXPECT_TRUE (guitest::waitFor ([&] { return sameShare (grab(), nameBefore, name) < 0.95; }));
    guitest::savePng (grab(), screenshotFolder().getChildFile ("standalone-chosen.png"));

    if (standalone.isRunning())
        standalone.kill();
    else
        ADD_FAILURE() << "the program ended: " << standalone.readAllProcessOutput();
}
