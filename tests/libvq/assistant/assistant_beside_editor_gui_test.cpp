#include "libvq/LibvqTestSupport.h"
#include "processor/SharedSettings.h"
#include "platform/ProductFolders.h"
#include "support/AssistantTestHost.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"
#include "XWindowState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>

// A host with the product's editor and the assistant's window open at once,
// as a user has them: the built VST3 with its own JUCE, and the built libvq
// with another, each on its own X connection, beside the test's own.
namespace
{
std::atomic<int> xErrors { 0 };
std::atomic<int> lastErrorCode { 0 }, lastRequestCode { 0 };

// Counts what the X server refuses, for every JUCE copy in the process
// (they share Xlib and with it the one handler).
void countXErrors()
{
    juce::Desktop::getInstance(); // loads Xlib

    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void* event)
            {
                // XErrorEvent: error_code and request_code follow type,
                // display, resourceid and serial.
                const auto* bytes = static_cast<const unsigned char*> (event);
                const auto at = sizeof (long) * 4;
                lastErrorCode = bytes[at];
                lastRequestCode = bytes[at + 1];
                ++xErrors;
                return 0;
            });

        ::dlclose (xlib);
    }
}

// The assistant's window on the screen: this process's only top-level
// window of its size.
std::optional<guitest::TopLevelWindow> windowOfSize (int width, int height)
{
    for (const auto& window : guitest::topLevelWindows())
        if (window.pid == (int) ::getpid() && window.viewable && window.bounds.getWidth() == width
            && window.bounds.getHeight() == height)
            return window;

    return std::nullopt;
}

// Whether the area shows anything brighter than the black of an unpainted
// X window.
bool painted (juce::Rectangle<int> area)
{
    const auto image = guitest::grabScreen (area);

    if (! image.isValid())
        return false;

    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (image.getPixelAt (x, y).getBrightness() > 0.2f)
                return true;

    return false;
}

TEST (AssistantBesideTheEditor, BothWindowsPaintAndCloseWithoutAnXError)
{
    ASSERT_TRUE (guitest::privateXServer().isRunning());

    // A bare Xvfb has no window manager to make the atoms JUCE reads its
    // windows' state by; asking for one that does not exist is an error.
    // Made here first, the errors left are real ones.
    ASSERT_TRUE (xstate::internAtoms ({ "WM_STATE", "WM_CHANGE_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                        "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR",
                                        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                        "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_NET_ACTIVE_WINDOW", "_NET_WM_USER_TIME",
                                        "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
                                        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW",
                                        "_NET_WM_PING", "_NET_WM_PID", "_XEMBED", "_XEMBED_INFO", "XdndAware", "XdndEnter",
                                        "XdndLeave", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
                                        "XdndTypeList", "XdndActionList", "XdndActionCopy", "XdndActionPrivate",
                                        "XdndActionDescription", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                        "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_NAME", "UTF8_STRING" }));
    countXErrors();

    // A user who has seen the product's tutorial, so that its editor opens
    // on its page.
    auto settings = SharedSettings::getFor (ProductFolders::getSettingsFile ("Zestrel"));
    settings->setValue ("hasSeenZestrelTutorial", true);
    ASSERT_TRUE (settings->saveNow());

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    const auto bundle = juce::File (ZESTREL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    format.findAllTypesForFile (found, bundle.getFullPathName());
    ASSERT_FALSE (found.isEmpty());

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (30, 30);
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The assistant, from the host's thread; its window lives on the
    // library's own.
    auto* api = testsupport::BuiltVqLibrary::createApi ("http://127.0.0.1:9", "http://127.0.0.1:9");
    ASSERT_NE (api, nullptr);
    testsupport::RecordingClient client;
    auto* server = testsupport::BuiltVqLibrary::createServer (api, "zstl", "", "{}", "", nullptr, testsupport::freeHostText, &client);
    ASSERT_NE (server, nullptr);
    server->setBounds (900, 40, 500, 500);
    server->setVisible (true);

    const auto& displays = juce::Desktop::getInstance().getDisplays();
    EXPECT_TRUE (guitest::waitFor ([&] { return editor->isShowing() && painted (displays.logicalToPhysical (editor->getScreenBounds())); }));
    EXPECT_TRUE (guitest::waitFor ([&]
    {
        const auto window = windowOfSize (500, 500);
        return window.has_value() && painted (window->bounds);
    }));

    const auto both = displays.logicalToPhysical (editor->getScreenBounds()).getUnion (juce::Rectangle<int> (900, 40, 500, 500));
    juce::File screenshots (CORVELL_SCREENSHOT_DIR);
    screenshots.createDirectory();
    guitest::savePng (guitest::grabScreen (both), screenshots.getChildFile ("assistant-beside-editor.png"));

    // Both close: the assistant's window goes with its server, the editor
    // with the host's window.
    server->setVisible (false);
    EXPECT_TRUE (guitest::waitFor ([&] { return ! windowOfSize (500, 500).has_value(); }));
    testsupport::BuiltVqLibrary::releaseServer (server);
    testsupport::BuiltVqLibrary::releaseApi (api);
    editor.reset();
    plugin.reset();

    const auto until = juce::Time::getMillisecondCounter() + 300;
    guitest::waitFor ([&] { return juce::Time::getMillisecondCounter() > until; });
    EXPECT_EQ (xErrors.load(), 0) << "last: error " << lastErrorCode.load() << " on request " << lastRequestCode.load();
}
} // namespace
