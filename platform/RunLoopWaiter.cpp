// JUCE's X11 declarations (its display, its Xlib entry points) come with
// these headers only; this file is compiled without the shared precompiled
// header for that reason.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/RunLoopWaiter.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

// JUCE's own dispatch step (its plug-in message thread calls it too).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

// Our patch to JUCE's display lock (cmake/juce-x11-unlock-listener.patch).
void setXUnlockListener (void (*listener) (::Display*)) noexcept;
}

struct RunLoopWaiter::Impl : private juce::LinuxEventLoopInternal::Listener
{
    Impl()
    {
        if (::pipe2 (wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
            wakePipe[0] = wakePipe[1] = -1;
    }

    ~Impl() override
    {
        detach();

        for (auto fd : wakePipe)
            if (fd >= 0)
                ::close (fd);
    }

    void attach()
    {
        if (! attached)
            juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);

        attached = true;
    }

    void detach()
    {
        if (attached)
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        attached = false;
    }

    void wake() noexcept
    {
        if (wakePipe[1] >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] auto written = ::write (wakePipe[1], &byte, 1);
        }
    }

    // Any thread that registers or removes a descriptor.
    void fdCallbacksChanged() override { wake(); }

    void poll (int timeoutMs)
    {
        if (wakePipe[0] < 0)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            return;
        }

        // Read afresh each time: dispatching may have added or removed some.
        waitSet.clear();
        waitSet.push_back ({ wakePipe[0], POLLIN, 0 });

        for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            waitSet.push_back ({ fd, POLLIN, 0 });

        if (::poll (waitSet.data(), (nfds_t) waitSet.size(), timeoutMs < 0 ? -1 : timeoutMs) > 0 && waitSet.front().revents != 0)
        {
            char drained[64];

            while (::read (wakePipe[0], drained, sizeof (drained)) > 0)
            {
            }
        }
    }

    int wakePipe[2] = { -1, -1 };
    bool attached = false;
    std::vector<pollfd> waitSet;

    // The next waiter in the list of sleepers, while this one is in it.
    Impl* nextSleeper = nullptr;
};

namespace
{
// The waiters about to sleep or sleeping, which an X call made on another
// thread wakes when it has left events in Xlib's queue. Linked through the
// waiters themselves and trivially destructible: a thread that releases the
// display lock while the process exits finds it intact, and nothing is left
// on the heap when the module that holds it is unloaded (a plug-in).
struct Sleepers
{
    std::atomic<int> count { 0 };
    std::mutex lock;
    RunLoopWaiter::Impl* first = nullptr;

    void add (RunLoopWaiter::Impl* waiter)
    {
        waiter->nextSleeper = first;
        first = waiter;
    }

    void remove (RunLoopWaiter::Impl* waiter)
    {
        for (auto** link = &first; *link != nullptr; link = &(*link)->nextSleeper)
        {
            if (*link == waiter)
            {
                *link = waiter->nextSleeper;
                waiter->nextSleeper = nullptr;
                return;
            }
        }
    }
};

static_assert (std::is_trivially_destructible_v<Sleepers>);

Sleepers& sleepers()
{
    static Sleepers list;
    return list;
}

// Set on a thread while it waits in waitForWork: its own X calls need no
// hook, it looks at Xlib's queue itself before it sleeps.
thread_local bool isWaitingThread = false;

// Told after every release of JUCE's display lock, on the releasing thread,
// with the lock released. A round trip made on another thread (an XSync, a
// property read, JUCE's OpenGL thread) reads the events that arrived before
// its reply into Xlib's queue: the connection is then no longer readable,
// and a loop asleep on it would sleep with them. Every JUCE thread makes its
// X calls under that lock, so this hears of each such read.
void wakeSleepersForQueuedEvents (::Display* display)
{
    auto& list = sleepers();

    if (isWaitingThread || list.count.load() == 0)
        return;

    // QueuedAfterReading also takes in what the connection's reader holds
    // but Xlib has not yet queued; it never blocks.
    if (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAfterReading) <= 0)
        return;

    const std::lock_guard<std::mutex> guard (list.lock);

    for (auto* waiter = list.first; waiter != nullptr; waiter = waiter->nextSleeper)
        waiter->wake();
}

// The display JUCE's windows use in this copy of JUCE, and the number of
// events Xlib holds for it: QueuedAlready counts what it has read, without
// a system call; QueuedAfterFlush first sends what it has buffered to send
// and reads what has arrived, without waiting. 0 without a display.
int heldXEvents (::Display*& display, int mode)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return 0;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, mode);
}
} // namespace

RunLoopWaiter::RunLoopWaiter() : impl (std::make_unique<Impl>())
{
    juce::setXUnlockListener (wakeSleepersForQueuedEvents);
}

RunLoopWaiter::~RunLoopWaiter() = default;

void RunLoopWaiter::attach()
{
    impl->attach();
}

void RunLoopWaiter::detach()
{
    impl->detach();
}

void RunLoopWaiter::wake() noexcept
{
    impl->wake();
}

bool RunLoopWaiter::dispatch()
{
    const bool ran = juce::dispatchNextMessageOnSystemQueue (true);

    // After every round, not only before a sleep: a loop kept busy (a run
    // of steps, each woken by the last) would otherwise never get to them.
    return dispatchHeldXEvents() || ran;
}

void RunLoopWaiter::waitForWork (int timeoutMs)
{
    auto& list = sleepers();

    // Counted as asleep before the last look at Xlib's queue: an X call on
    // another thread that queues events after that look sees the count
    // and wakes the loop (see wakeSleepersForQueuedEvents).
    {
        const std::lock_guard<std::mutex> guard (list.lock);
        list.add (impl.get());
    }

    ++list.count;
    isWaitingThread = true;

    // JUCE leaves requests in Xlib's buffer (a window hidden, a property
    // set), for whatever comes next to send them. Nothing comes next while
    // the loop sleeps: they are sent before it does.
    ::Display* display = nullptr;

    if (heldXEvents (display, QueuedAfterFlush) == 0)
        impl->poll (timeoutMs);

    isWaitingThread = false;
    --list.count;

    {
        const std::lock_guard<std::mutex> guard (list.lock);
        list.remove (impl.get());
    }

    // Reading the counter sets the approximate one.
    juce::Time::getMillisecondCounter();
}

bool RunLoopWaiter::dispatchHeldXEvents()
{
    ::Display* display = nullptr;

    if (heldXEvents (display, QueuedAlready) <= 0)
        return false;

    // JUCE's handler for the connection reads every event Xlib has.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    return true;
}
