#include "AssistantTestSupport.h"
#include "XWindowState.h"

#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"
#include "libvq/window/X11Desktop.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// The assistant's window on an X server without a window manager, in a
// process that keeps Xlib's default error handler, as a host may: any X
// error would end it. Nobody but the library makes the window manager's
// atoms on such a server. The window is shown, used and hidden in a child
// process (a death test) on an X server the child starts itself, so that
// nothing of this program's other tests stands in for the host's handler.
namespace
{
using namespace assistanttest;
using testsupport::BuiltVqLibrary;

// Ends the child with a code that says what went wrong, at once, and with
// it the X server it started.
[[noreturn]] void fail (int code, const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::fflush (stderr);
    guitest::privateXServer().stop();
    std::_Exit (code);
}

// Ends the child that did its work: JUCE shut down first, as a host ends,
// so that its timer thread has stopped before the process's statics go.
[[noreturn]] void finish()
{
    juce::shutdownJuce_GUI();
    std::exit (0);
}

std::vector<guitest::TopLevelWindow> shownWindowsOfThisProcess()
{
    std::vector<guitest::TopLevelWindow> shown;

    for (const auto& window : guitest::topLevelWindows())
        if (window.pid == (int) ::getpid() && window.viewable && window.bounds.getWidth() > 1 && window.bounds.getHeight() > 1)
            shown.push_back (window);

    return shown;
}

// Engines linked in show the assistant's own window.
void useTheAssistantWindow()
{
    vq::VqAssistantServer::setWindowFactory ([] (vq::VqAssistantServer& s, std::unique_ptr<vq::VqLookAndFeel> lookAndFeel,
                                                 std::function<void()> onClose) -> std::unique_ptr<juce::DocumentWindow>
                                             {
                                                 return std::make_unique<vq::AssistantWindow> (s, std::move (lookAndFeel), std::move (onClose));
                                             });
}

// An engine linked in, its window shown; window is null when it was not.
struct ShownAssistant
{
    ShownAssistant()
    {
        useTheAssistantWindow();
        server->setVisible (true);
        window = dynamic_cast<vq::AssistantWindow*> (engine (server).window.get());

        if (window != nullptr && ! guitest::waitFor ([this] { return window->isShowing(); }))
            window = nullptr;
    }

    testsupport::RecordingClient client;
    ApiPointer api = makeApi();
    ServerPointer server = makeServer (api.get(), &client);
    vq::AssistantWindow* window = nullptr;
};

void clickAt (guitest::XTestInput& input, juce::Point<int> point)
{
    input.moveToScreen (point);
    input.press (guitest::XTestInput::left);
    input.release (guitest::XTestInput::left);
}

// A host's round: the built library loaded as a host loads it, the window
// shown, its settings menu opened and closed with the pointer, the window
// moved, hidden, and everything released.
void showUseAndHideThroughTheBuiltLibrary()
{
    if (! guitest::privateXServer().isRunning())
        fail (3, "no X server");

    auto* api = BuiltVqLibrary::createApi ("http://127.0.0.1:9", "http://127.0.0.1:9");

    if (api == nullptr)
        fail (4, "no API object");

    testsupport::RecordingClient client;
    auto* server = BuiltVqLibrary::createServer (api, "P", "", "{}", "", nullptr, testsupport::freeHostText, &client);

    if (server == nullptr)
        fail (4, "no server");

    server->setBounds (50, 60, 420, 430);
    server->setVisible (true);

    if (! vqtest::waitUntil ([] { return shownWindowsOfThisProcess().size() == 1; }, 20000))
        fail (5, "the window was not shown");

    const auto bounds = shownWindowsOfThisProcess().front().bounds;
    guitest::XTestInput input;

    if (! input.isAvailable())
        fail (3, "no XTEST");

    // The settings button, right in the title bar, opens its menu in a
    // window of its own; a click on the title bar closes it. On a slow
    // machine the first click can come before the new window takes input;
    // a person would click again.
    bool menuOpened = false;

    for (int attempt = 0; attempt < 4 && ! menuOpened; ++attempt)
    {
        clickAt (input, { bounds.getRight() - 48, bounds.getY() + 16 });
        menuOpened = vqtest::waitUntil ([] { return shownWindowsOfThisProcess().size() == 2; }, 5000);
    }

    if (! menuOpened)
        fail (5, "the settings menu did not open");

    clickAt (input, { bounds.getX() + 120, bounds.getY() + 16 });

    if (! vqtest::waitUntil ([] { return shownWindowsOfThisProcess().size() == 1; }, 20000))
        fail (5, "the settings menu did not close");

    server->setBounds (70, 80, 400, 410);

    if (! vqtest::waitUntil ([]
                             {
                                 const auto shown = shownWindowsOfThisProcess();
                                 return shown.size() == 1 && shown.front().bounds.getPosition() == juce::Point<int> (70, 80);
                             }, 20000))
        fail (5, "the window did not move");

    server->setVisible (false);

    if (! vqtest::waitUntil ([] { return shownWindowsOfThisProcess().empty(); }, 20000))
        fail (5, "the window was not hidden");

    BuiltVqLibrary::releaseServer (server);
    BuiltVqLibrary::releaseApi (api);
    finish();
}

// The same with the library's code linked in, where the test can ask the
// library how many X errors of its connection it kept from the process's
// handler: none, while it shows, uses and hides its window.
void showUseAndHideLinkedIn()
{
    if (! guitest::privateXServer().isRunning())
        fail (3, "no X server");

    {
        ShownAssistant shown;
        auto* window = shown.window;
        auto& server = shown.server;

        if (window == nullptr)
            fail (5, "the window was not shown");

        const auto desktopWindows = juce::Desktop::getInstance().getNumComponents();
        window->showSettingsMenu();

        if (! guitest::waitFor ([&] { return juce::Desktop::getInstance().getNumComponents() > desktopWindows; }))
            fail (5, "the settings menu did not open");

        juce::PopupMenu::dismissAllActiveMenus();
        window->setBounds (70, 80, 400, 410);

        for (int i = 0; i < 4; ++i)
            window->alwaysOnTop.timerCallback();

        guitest::waitFor ([&] { return ! window->settingsMenuOpen; });
        server->setVisible (false);
        guitest::waitFor ([&] { return ! window->isShowing(); });

        if (vq::xdesktop::droppedErrorCount() != 0)
        {
            std::fprintf (stderr, "%d X errors\n", vq::xdesktop::droppedErrorCount());
            fail (6, "the library's requests failed");
        }

        // An error the library's connection does get (a window that has just
        // gone) stays with the library.
        xstate::causeErrorOnJucesConnection();

        if (vq::xdesktop::droppedErrorCount() != 1)
            fail (7, "the error was not seen");
    }

    finish();
}

class BareXServer : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};
} // namespace

TEST_F (BareXServer, AHostWithXlibsDefaultErrorHandlerShowsUsesAndHidesTheWindowThroughTheBuiltLibrary)
{
    EXPECT_EXIT (showUseAndHideThroughTheBuiltLibrary(), ::testing::ExitedWithCode (0), ::testing::Not (::testing::HasSubstr ("X Error")));
}

TEST_F (BareXServer, TheLibrarysRequestsNameNoMissingAtomAndItsErrorsStayWithIt)
{
    EXPECT_EXIT (showUseAndHideLinkedIn(), ::testing::ExitedWithCode (0), ::testing::Not (::testing::HasSubstr ("X Error")));
}

//==============================================================================
// Without a window manager that says which window is active and changes a
// window's state, the window stays ordinary. Here the root window's hints
// are written by the test, as a window manager would write them.
TEST (BareXServerRootHints, TheWindowIsAboveOnlyWhenTheRootSaysBothAndTheHostIsActive)
{
    ASSERT_TRUE (guitest::privateXServer().isRunning());
    ShownAssistant shown;
    auto* window = shown.window;
    ASSERT_NE (window, nullptr);
    auto* peer = window->getPeer();
    const auto assistant = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();

    const auto host = xstate::makeWindow ({ "host", (int) ::getpid() });
    const auto other = xstate::makeWindow ({ "another application", (int) ::getpid() + 1 });

    struct Case
    {
        juce::StringArray supported;
        unsigned long active;
        bool above;
    };

    const juce::StringArray all { "_NET_WM_STATE", "_NET_ACTIVE_WINDOW", "_NET_WM_STATE_ABOVE" };

    const Case cases[] = {
        { {}, host, false },
        { { "_NET_ACTIVE_WINDOW" }, host, false },
        { { "_NET_WM_STATE" }, host, false },
        { { "_NET_SUPPORTING_WM_CHECK", "_NET_WM_STATE", "_NET_ACTIVE_WINDOW", "_NET_WM_STATE_ABOVE" }, host, true },
        { all, other, false },
        { all, 0, false },
        { all, assistant, true },
        { { "_NET_WM_STATE" }, host, false }, // no longer told: ordinary again
        { all, host, true },
        // A manager without the above state would ignore the request.
        { { "_NET_WM_STATE", "_NET_ACTIVE_WINDOW" }, host, false },
        { all, host, true },
        { {}, host, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.supported.joinIntoString (" ") + " active " + juce::String ((juce::int64) c.active));
        xstate::setRootHints (c.supported, c.active);
        window->alwaysOnTop.timerCallback();
        EXPECT_EQ (xstate::windowStateOf (assistant).contains ("_NET_WM_STATE_ABOVE"), c.above)
            << xstate::windowStateOf (assistant).joinIntoString (" ");
    }

    EXPECT_EQ (window->getPeer(), peer);
    EXPECT_EQ (vq::xdesktop::droppedErrorCount(), 0);
}
