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

#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// This program's poll stands between the loop and the kernel. When armed
// for a thread, the next sleeping poll on it (a non-zero timeout: JUCE's
// own dispatch polls with none) first runs the armed step to its end, as
// if the scheduler had taken the thread off the processor just after its
// last look at Xlib's queue. Every other call goes straight through.
namespace
{
struct PollInterposer
{
    std::mutex lock;
    std::thread::id armedThread;
    std::function<void()> step;
};

PollInterposer& pollInterposer()
{
    static PollInterposer interposer;
    return interposer;
}

using PollFunction = int (*) (::pollfd*, ::nfds_t, int);

PollFunction realPoll()
{
    static const auto function = reinterpret_cast<PollFunction> (::dlsym (RTLD_NEXT, "poll"));
    return function;
}
} // namespace

extern "C" int poll (::pollfd* fds, ::nfds_t count, int timeoutMs)
{
    if (timeoutMs != 0)
    {
        std::function<void()> step;

        {
            auto& interposer = pollInterposer();
            const std::lock_guard<std::mutex> guard (interposer.lock);

            if (interposer.step != nullptr && interposer.armedThread == std::this_thread::get_id())
                step = std::exchange (interposer.step, nullptr);
        }

        if (step != nullptr)
            step();
    }

    return realPoll() (fds, count, timeoutMs);
}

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
// Our unshown window, its X handle and connection, and another program's
// connection that resizes it.
class RunLoopWaiterRoundTrips : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        guitest::ignoreXErrors();
        unshown = std::make_unique<Unshown>();
        otherClient = std::make_unique<OtherClient>();
        ASSERT_NE (window().getPeer(), nullptr);
        ASSERT_NE (other().display, nullptr);
        handle = (::Window) (juce::pointer_sized_uint) window().getPeer()->getNativeHandle();
        display = juce::XWindowSystem::getInstance()->getDisplay();
    }

    Unshown& window() { return *unshown; }
    OtherClient& other() { return *otherClient; }

    // Made once the test's X server is there.
    std::unique_ptr<Unshown> unshown;
    std::unique_ptr<OtherClient> otherClient;
    ::Window handle = 0;
    ::Display* display = nullptr;
};
} // namespace

// The race at its narrowest: the loop has looked at Xlib's queue, found it
// empty and is about to sleep, when an event arrives and another thread's
// round trip reads it in. The connection is then no longer readable; only
// that thread can tell the loop.
TEST_F (RunLoopWaiterRoundTrips, ARoundTripBetweenTheLoopsLastLookAndItsSleepWakesIt)
{
    // The other thread's part, run while the loop stands before its sleep:
    // a resize by another program, then round trips on our connection until
    // one of them has read the resize's event into Xlib's queue.
    const auto resizeAndReadItIn = [&] (int width)
    {
        std::thread roundTrips ([&]
        {
            other().resize (handle, width, 150);
            auto* x = juce::X11Symbols::getInstance();

            for (int attempt = 0; attempt < 1000; ++attempt)
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                x->xSync (display, 0);

                if (x->xEventsQueued (display, QueuedAlready) > 0)
                    break;
            }
        });

        roundTrips.join();
    };

    int late = 0;
    bool everQueued = true;
    constexpr int rounds = 10;

    for (int round = 0; round < rounds; ++round)
    {
        const auto width = 260 + 10 * round;
        testsupport::pumpLikeOurLoops ([] { return false; }, 20);

        {
            auto& interposer = pollInterposer();
            const std::lock_guard<std::mutex> guard (interposer.lock);
            interposer.armedThread = std::this_thread::get_id();
            interposer.step = [&, width]
            {
                resizeAndReadItIn (width);
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                everQueued = everQueued && juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
            };
        }

        // Left asleep, the loop would find the event only when its sleep
        // ends (2 s here); woken, it takes the size within milliseconds.
        const auto start = juce::Time::getMillisecondCounter();
        testsupport::pumpLikeOurLoops ([&] { return window().getWidth() == width; }, 2000);
        const auto waited = juce::Time::getMillisecondCounter() - start;

        {
            auto& interposer = pollInterposer();
            const std::lock_guard<std::mutex> guard (interposer.lock);
            interposer.step = nullptr;
        }

        if (window().getWidth() != width || waited > 500)
            ++late;
    }

    // Otherwise the case never happened and proves nothing.
    EXPECT_TRUE (everQueued) << "the resize's event was not read into Xlib's queue before the loop slept";
    EXPECT_EQ (late, 0) << late << " of " << rounds << " sizes waited more than half a second for the loop";
}

TEST_F (RunLoopWaiterRoundTrips, AnotherThreadsRoundTripDoesNotLeaveTheLoopAsleepWithItsEvents)
{
    // Round trips on our connection, one after another, from a thread of
    // its own: whichever event arrives while it waits for a reply, it reads.
    std::atomic<bool> stop { false };
    std::thread roundTrips ([&]
    {
        while (! stop)
        {
            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                juce::X11Symbols::getInstance()->xSync (display, 0);
            }

            // A breath between them, as a render thread's frames have: taken
            // back at once, the lock could keep the loop out of it for long
            // on a busy machine.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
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
        other().resize (handle, width, 150);

        // The loop gives up its sleep after 2 s (and then finds the events);
        // with nothing stuck a size is taken within a few milliseconds.
        const auto start = juce::Time::getMillisecondCounter();
        testsupport::pumpLikeOurLoops ([&] { return window().getWidth() == width; }, 2000);

        if (window().getWidth() != width || juce::Time::getMillisecondCounter() - start > 500)
            ++late;
    }

    stop = true;
    roundTrips.join();

    EXPECT_EQ (late, 0) << late << " of " << rounds << " sizes waited more than half a second for the loop";
}
