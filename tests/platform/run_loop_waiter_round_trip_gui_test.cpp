// The waiting loop with another thread making round trips on the same X
// connection, as JUCE's OpenGL thread does: the events that arrive while
// that thread waits for its reply are read into Xlib's queue by it, the
// connection is no longer readable, and a loop asleep on the connection
// would sleep with them for as long as nothing else woke it.

// JUCE's X11 declarations (its display, its Xlib entry points) come with
// these headers only, included first; this file is compiled without the
// shared precompiled header for that reason.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

// Xlib's macro would stand for GoogleTest's type of the same name.
#undef None
#undef Bool

#include "support/OurLoopPump.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// A window of ours that is on the desktop but not shown: no refresh timer
// of its own wakes the loop, only its X events do.
class Unshown : public juce::Component
{
public:
    Unshown()
    {
        setBounds (100, 100, 200, 150);
        addToDesktop (0);
    }
};

// Another connection to the same server, as another program (a window
// manager, a pager) has.
struct OtherClient
{
    OtherClient() : display (juce::X11Symbols::getInstance()->xOpenDisplay (nullptr)) {}
    ~OtherClient()
    {
        if (display != nullptr)
            juce::X11Symbols::getInstance()->xCloseDisplay (display);
    }

    void resize (::Window window, int width, int height) const
    {
        auto* x = juce::X11Symbols::getInstance();
        x->xResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
        x->xSync (display, 0);
    }

    ::Display* display = nullptr;
};
} // namespace

TEST (RunLoopWaiterRoundTrips, AnotherThreadsRoundTripDoesNotLeaveTheLoopAsleepWithItsEvents)
{
    ASSERT_TRUE (guitest::privateXServer().isRunning());
    guitest::ignoreXErrors();

    Unshown window;
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    OtherClient other;
    ASSERT_NE (other.display, nullptr);

    // Round trips on our connection, one after another, from a thread of
    // its own: whichever event arrives while it waits for a reply, it reads.
    std::atomic<bool> stop { false };
    std::thread roundTrips ([&]
    {
        while (! stop)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            juce::X11Symbols::getInstance()->xSync (display, 0);
        }
    });

    // Each size comes as an event on our connection while the loop sleeps;
    // the window takes it once the loop has handled it.
    int late = 0;
    constexpr int rounds = 40;

    for (int round = 0; round < rounds; ++round)
    {
        const auto width = 200 + 2 * (round % 2 == 0 ? round + 1 : -round - 1) + 100;
        testsupport::pumpLikeOurLoops ([] { return false; }, 20);
        other.resize (handle, width, 150);

        // The loop gives up its sleep after 2 s (and then finds the events);
        // with nothing stuck a size is taken within a few milliseconds.
        const auto start = juce::Time::getMillisecondCounter();
        testsupport::pumpLikeOurLoops ([&] { return window.getWidth() == width; }, 2000);

        if (window.getWidth() != width || juce::Time::getMillisecondCounter() - start > 500)
            ++late;
    }

    stop = true;
    roundTrips.join();

    EXPECT_EQ (late, 0) << late << " of " << rounds << " sizes waited more than half a second for the loop";
}
