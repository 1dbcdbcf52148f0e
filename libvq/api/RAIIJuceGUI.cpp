#include "libvq/api/RAIIJuceGUI.h"

#include "libvq/api/ExitWait.h"
#include "libvq/api/RequestScheduler.h"
#include "platform/RunLoopWaiter.h"

#include <juce_events/juce_events.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vq
{
namespace
{
enum class LoopState
{
    idle,      // no loop
    running,   // our thread serves the loop
    exiting,   // our thread has been told to end and will tear down
    foreign    // somebody else's message manager serves the library
};

// Set once by the loop's thread.
struct Signal
{
    void set()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            done = true;
        }

        wake.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> guard (mutex);
        wake.wait (guard, [this] { return done; });
    }

    void waitFor (int milliseconds)
    {
        std::unique_lock<std::mutex> guard (mutex);
        wake.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return done; });
    }

    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
};

// Ends the loop a moment after the last holder went. One timer, restarted
// by every release, so that nothing is left queued when the loop ends.
struct ShutdownTimer : public juce::Timer
{
    void timerCallback() override
    {
        stopTimer();
        RAIIJuceGUI::shutdownIfNoneLive (nullptr);
    }
};

// Lets other threads post to the loop while it takes messages. JUCE's post
// is still inside the message queue when the message can already run, and
// nothing in JUCE keeps the queue from being deleted under it, so the
// loop's thread closes the gate and waits for the posts inside before it
// deletes its message manager. No lock is held while a post is inside
// JUCE: a message JUCE refuses is destroyed there, and what it captured
// may post in turn.
struct PostGate
{
    bool enter()
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (closed)
            return false;

        ++inside;
        return true;
    }

    void leave()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            --inside;
        }

        left.notify_all();
    }

    void close()
    {
        std::unique_lock<std::mutex> guard (mutex);
        closed = true;
        left.wait (guard, [this] { return inside == 0; });
    }

    void open()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        closed = false;
    }

    std::mutex mutex;
    std::condition_variable left;
    int inside = 0;
    bool closed = false;
};

// Calls that go ahead of the message queue (postFirst), taken only while
// our loop runs: it wakes the loop's waiter for them.
struct FirstCalls
{
    std::mutex lock;
    std::vector<std::function<void()>> calls;
    RunLoopWaiter* waiter = nullptr;
};

// Orders start and teardown of the loop. Never destroyed: the loop's thread
// may still be finishing while the process exits.
struct Loop
{
    std::mutex lock;
    LoopState state = LoopState::idle;
    std::shared_ptr<Signal> finished;
    ShutdownTimer shutdownTimer;
    PostGate posts;
    FirstCalls first;
};

// Set on the loop's own thread. Thread ids are no use here: a new thread
// may get the id of the loop's thread that has just ended.
thread_local bool isLoopThread = false;

Loop& theLoop()
{
    static auto* loop = new Loop();
    return *loop;
}

// Runs the library's messages and sleeps while there are none (see
// RunLoopWaiter): nothing wakes the thread on a period. JUCE's own loop
// wakes every 2 s, and holds the run loop's lock while it sleeps, which
// would keep a thread that registers a descriptor (a wake signal) waiting.
class WaitingDispatchLoop
{
public:
    WaitingDispatchLoop() { waiter.attach(); }
    ~WaitingDispatchLoop() { waiter.detach(); }

    // Until stopDispatchLoop: the quit message is posted before the stop is
    // marked, so once the mark is seen one more round dispatches everything
    // posted up to the quit, as JUCE's own loop does. The calls posted
    // first run before each message.
    void run (juce::MessageManager& manager)
    {
        setTakesFirstCalls (true);

        for (;;)
        {
            const bool stopping = manager.hasStopMessageBeenSent();

            while (runFirstCalls() || dispatchOne())
            {
            }

            if (stopping)
                break;

            if (! manager.hasStopMessageBeenSent())
                waiter.waitForWork();
        }

        // Whatever came first after the last round still runs here, on the
        // loop's thread, while the message manager lives.
        setTakesFirstCalls (false);
        runFirstCalls();
    }

private:
    void setTakesFirstCalls (bool takes)
    {
        auto& first = theLoop().first;
        const std::lock_guard<std::mutex> guard (first.lock);
        first.waiter = takes ? &waiter : nullptr;
    }

    static bool runFirstCalls()
    {
        std::vector<std::function<void()>> calls;

        {
            auto& first = theLoop().first;
            const std::lock_guard<std::mutex> guard (first.lock);
            calls.swap (first.calls);
        }

        for (auto& call : calls)
        {
            try
            {
                call();
            }
            catch (...)
            {
            }
        }

        return ! calls.empty();
    }

    bool dispatchOne()
    {
        try
        {
            return waiter.dispatch();
        }
        catch (...)
        {
            // A callback that throws must not end the library's loop.
            return true;
        }
    }

    RunLoopWaiter waiter;
};

void serveLoop (std::shared_ptr<Signal> ready, std::shared_ptr<bool> started, std::shared_ptr<Signal> finished)
{
    ::pthread_setname_np (::pthread_self(), RAIIJuceGUI::threadName);
    isLoopThread = true;

    juce::MessageManager* messageManager = nullptr;
    std::unique_ptr<WaitingDispatchLoop> loop;

    try
    {
        // The thread that creates the message manager is its message thread.
        messageManager = juce::MessageManager::getInstance();
        loop = std::make_unique<WaitingDispatchLoop>();
    }
    catch (...)
    {
    }

    *started = messageManager != nullptr && loop != nullptr;

    if (*started)
        theLoop().posts.open();

    ready->set();

    if (! *started)
    {
        if (messageManager != nullptr)
            juce::MessageManager::deleteInstance();

        finished->set();
        return;
    }

    loop->run (*messageManager);
    loop.reset();

    // From here on nothing is queued: a post now would never run.
    theLoop().posts.close();

    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    finished->set();
}

std::atomic<std::int32_t>& handOversPending() noexcept
{
    static std::atomic<std::int32_t> count { 0 };
    return count;
}

void endLoopAtExit();

// JUCE makes its list of objects deleted at shutdown on first use, and the
// process undoes what was registered last first: the wait for the loop's
// end must be registered after that list exists, or the list would go
// first, under the loop's thread emptying it. One such object made and let
// go makes sure it exists, whoever registers first (a release may come
// before any of JUCE's objects was made).
void registerExitWait() noexcept
{
    struct Marker : juce::DeletedAtShutdown
    {
    };

    static const bool endsAtExit = []
    {
        try
        {
            delete new Marker();
        }
        catch (...)
        {
            // Out of memory: the list is then made by whatever comes next.
        }

        return std::atexit (endLoopAtExit) == 0;
    }();

    juce::ignoreUnused (endsAtExit);
}

// A host that quits right after releasing its last object would otherwise
// destroy the library's statics while the loop, its timer thread included,
// is still winding down. Registered once the loop has JUCE's statics in
// use, so that it runs before they go. A loop still serving objects is left
// alone.
void endLoopAtExit()
{
    auto& loop = theLoop();
    std::shared_ptr<Signal> finished;

    const auto ourLoopRuns = [&loop]
    {
        const std::lock_guard<std::mutex> guard (loop.lock);
        return loop.state == LoopState::running;
    };

    // A host that did not wait for its release to end (our loop was busy)
    // may exit before it has: the object still holds its share of the loop.
    while (handOversPending() > 0 && ourLoopRuns() && exitWaitLeftMs() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    {
        const std::lock_guard<std::mutex> guard (loop.lock);

        if (RAIIJuceGUI::liveCount() != 0)
            return;

        if (loop.state == LoopState::running)
        {
            // Asked of the loop's own thread: JUCE marks the loop as quitting
            // only after posting the quit, so from this thread the loop could
            // end and delete its manager before that mark is written.
            if (! RAIIJuceGUI::post ([]
                                     {
                                         if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
                                             manager->stopDispatchLoop();
                                     }))
                return;

            loop.state = LoopState::exiting;
        }

        if (loop.state != LoopState::exiting)
            return;

        finished = loop.finished;
    }

    // Shares its bound with the wait for the request threads.
    finished->waitFor (exitWaitLeftMs());

    // The loop's last turns may have let go of an API object whose requests
    // are still coming back (a host that quit right after ReleaseApi). The
    // request pool's own wait at exit may have run before this one, when
    // those threads were not yet let go: they are waited for here, within
    // the same bound, before the statics they use are destroyed.
    RequestScheduler::waitForRetiredWorkers (exitWaitLeftMs());
}

alignas (std::max_align_t) unsigned char objectStorage[sizeof (std::max_align_t)];
} // namespace

std::atomic<std::int32_t>& RAIIJuceGUI::liveCount() noexcept
{
    static std::atomic<std::int32_t> count { 0 };
    return count;
}

void RAIIJuceGUI::beginHandOver() noexcept
{
    ++handOversPending();
    registerExitWait();
}

void RAIIJuceGUI::endHandOver() noexcept
{
    --handOversPending();
}

void* RAIIJuceGUI::operator new (std::size_t) noexcept
{
    static_assert (sizeof (RAIIJuceGUI) <= sizeof (objectStorage));
    return objectStorage;
}

void RAIIJuceGUI::operator delete (void*) noexcept
{
}

RAIIJuceGUI::RAIIJuceGUI() noexcept
{
    ++liveCount();

    auto& loop = theLoop();
    const std::lock_guard<std::mutex> guard (loop.lock);

    try
    {
        if (loop.state == LoopState::exiting)
        {
            // The old loop has been told to end; it tears down without this
            // lock. On its own thread nobody can wait for that: the object
            // is then built without a loop and refused.
            if (isLoopThread)
                return;

            loop.finished->wait();
            loop.state = LoopState::idle;
        }

        if (loop.state != LoopState::idle)
            return;

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            // Somebody else's loop takes posts however ours ended before.
            loop.state = LoopState::foreign;
            loop.posts.open();
            return;
        }

        auto ready = std::make_shared<Signal>();
        auto started = std::make_shared<bool> (false);
        auto finished = std::make_shared<Signal>();

        std::thread (serveLoop, ready, started, finished).detach();
        ready->wait();

        if (*started)
        {
            loop.finished = finished;
            loop.state = LoopState::running;
        }
    }
    catch (...)
    {
        // No loop: hasMessageLoop reports it and the object is not built.
    }
}

RAIIJuceGUI::~RAIIJuceGUI()
{
    --liveCount();

    auto& loop = theLoop();
    const std::lock_guard<std::mutex> guard (loop.lock);

    if (loop.state == LoopState::foreign)
    {
        loop.state = LoopState::idle;
        return;
    }

    if (loop.state != LoopState::running)
        return;

    // Not at once: a host that releases its object and makes a new one right
    // away keeps its loop.
    try
    {
        loop.shutdownTimer.startTimer (teardownDelayMs);

        // Registered once the timer runs: its thread may be the first of
        // JUCE's objects deleted at shutdown. The wait for the loop's end
        // must come before that list goes, or a host that quits right after
        // this release would have the loop's thread empty a list already
        // destroyed.
        registerExitWait();
    }
    catch (...)
    {
        // Out of memory: the loop stays, idle.
    }
}

void RAIIJuceGUI::shutdownIfNoneLive (void*)
{
    auto& loop = theLoop();

    {
        const std::lock_guard<std::mutex> guard (loop.lock);

        if (liveCount() != 0 || loop.state != LoopState::running || ! isLoopThread)
            return;

        loop.state = LoopState::exiting;
    }

    // The loop's thread deletes what JUCE keeps until shutdown and the
    // message manager once its loop has returned.
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

bool RAIIJuceGUI::post (std::function<void()> call)
{
    auto& gate = theLoop().posts;

    if (! gate.enter())
        return false;

    bool posted = false;

    try
    {
        // callAsync would create a message manager where none is left.
        posted = juce::MessageManager::getInstanceWithoutCreating() != nullptr
              && juce::MessageManager::callAsync (std::move (call));
    }
    catch (...)
    {
    }

    gate.leave();
    return posted;
}

bool RAIIJuceGUI::postFirst (std::function<void()> call)
{
    auto& first = theLoop().first;

    try
    {
        const std::lock_guard<std::mutex> guard (first.lock);

        if (first.waiter == nullptr)
            return false;

        first.calls.push_back (std::move (call));
        first.waiter->wake();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

bool RAIIJuceGUI::hasMessageLoop()
{
    auto& loop = theLoop();
    const std::lock_guard<std::mutex> guard (loop.lock);
    return loop.state == LoopState::running || loop.state == LoopState::foreign;
}
} // namespace vq
