#include "AssistantTestSupport.h"
#include "XWindowState.h"

#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XTestInput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

// The assistant's window follows the host's focus under a real window
// manager (openbox on the test's own X server): "above" while a window of
// the host's process is the active one, an ordinary window while another
// application's is. The test process is the host; its windows are plain X
// windows of its own connection, as a host's toolkit makes them, and the
// other application is a separate process. The test keeps Xlib's default
// error handler, as a host may.
namespace
{
using namespace assistanttest;

xstate::WindowManager& windowManager()
{
    static xstate::WindowManager manager;
    return manager;
}

// Another process with one top-level window, for as long as it lives.
class OtherApplication
{
public:
    OtherApplication()
    {
        if (! process.start (juce::StringArray { CORVELL_TEST_PYTHON3, VQ_TEST_OTHER_WINDOW_SCRIPT }, juce::ChildProcess::wantStdOut))
            return;

        juce::String line;
        char c = 0;

        while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
            line += c;

        window = (unsigned long) line.getLargeIntValue();
    }

    ~OtherApplication() { process.kill(); }

    juce::ChildProcess process;
    unsigned long window = 0;
};

const char* const above = "_NET_WM_STATE_ABOVE";

class AssistantWindowFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        ASSERT_TRUE (windowManager().isRunning());
        vq::VqAssistantServer::setWindowFactory ([] (vq::VqAssistantServer& s, std::unique_ptr<vq::VqLookAndFeel> lookAndFeel,
                                                     std::function<void()> onClose) -> std::unique_ptr<juce::DocumentWindow>
                                                 {
                                                     return std::make_unique<vq::AssistantWindow> (s, std::move (lookAndFeel), std::move (onClose));
                                                 });
        api = makeApi();
        server = makeServer (api.get(), &client);
        ASSERT_NE (server, nullptr);
    }

    void TearDown() override
    {
        server.reset();
        api.reset();
    }

    vq::AssistantWindow& show()
    {
        server->setVisible (true);
        auto* window = dynamic_cast<vq::AssistantWindow*> (engine (server).window.get());
        EXPECT_NE (window, nullptr);
        EXPECT_TRUE (guitest::waitFor ([&] { return window->getPeer() != nullptr && xstate::isManaged (xWindowOf (*window)); }));
        return *window;
    }

    static unsigned long xWindowOf (juce::Component& window)
    {
        return (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    }

    // Runs the loop (and with it the window's timer) for a while.
    static void pumpFor (int milliseconds)
    {
        const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        guitest::waitFor ([&] { return juce::Time::getMillisecondCounter() >= until; });
    }

    testsupport::RecordingClient client;
    ApiPointer api;
    ServerPointer server;
};
} // namespace

TEST_F (AssistantWindowFocus, AboveExactlyWhileAWindowOfTheHostsProcessIsActive)
{
    const auto self = (int) ::getpid();
    const auto host = xstate::makeWindow ({ "host", self, 0, 0, { 40, 40, 500, 400 } });
    // Windows that name no process of their own, but a host's window.
    const auto hostDialog = xstate::makeWindow ({ "host's dialog", 0, host, 0, { 80, 80, 300, 200 } });
    const auto hostPanel = xstate::makeWindow ({ "host's panel", 0, 0, host, { 120, 120, 300, 200 } });
    OtherApplication other;
    ASSERT_NE (other.window, 0u);

    auto& window = show();
    auto* peer = window.getPeer();
    const auto assistant = xWindowOf (window);
    ASSERT_TRUE (guitest::waitFor ([&]
    {
        return xstate::isManaged (host) && xstate::isManaged (hostDialog) && xstate::isManaged (hostPanel) && xstate::isManaged (other.window);
    }));

    struct Case
    {
        const char* name;
        unsigned long active;
        bool above;
    };

    const Case cases[] = {
        { "the host's window", host, true },
        { "another application", other.window, false },
        { "the assistant itself", assistant, true },
        { "another application again", other.window, false },
        { "a dialog transient for the host's window", hostDialog, true },
        { "another application once more", other.window, false },
        { "a window whose client leader is the host's", hostPanel, true },
        { "the host's window again", host, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        xstate::activate (c.active);
        ASSERT_TRUE (guitest::waitFor ([&] { return xstate::activeWindow() == c.active; }));

        // One tick sees it.
        window.alwaysOnTop.timerCallback();
        EXPECT_TRUE (guitest::waitFor ([&] { return xstate::windowStateOf (assistant).contains (above) == c.above; }))
            << xstate::windowStateOf (assistant).joinIntoString (" ");

        // And the timer keeps it so.
        pumpFor (600);
        EXPECT_EQ (xstate::windowStateOf (assistant).contains (above), c.above);

        // In front of the host's windows and the other application's, as the
        // window manager stacks them.
        if (c.above)
        {
            const auto order = xstate::stackingOrder();
            const auto position = [&] (unsigned long w) { return std::find (order.begin(), order.end(), w) - order.begin(); };
            EXPECT_LT (position (assistant), (long) order.size());

            for (auto w : { host, hostDialog, hostPanel, other.window })
                EXPECT_GT (position (assistant), position (w));
        }
    }

    // All along the same X window, changed in place.
    EXPECT_EQ (window.getPeer(), peer);
    EXPECT_EQ (xWindowOf (window), assistant);
}
