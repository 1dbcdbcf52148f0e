#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace vq
{
// Runs every network exchange of the library off the message thread, on a
// pool of six threads of its own. A body opens its HTTP stream through the
// context it is given, so that shutdown can cancel every open connection at
// once.
//
// The pool is ours rather than juce::ThreadPool for two reasons: JUCE 7.0.5
// names every pool thread "Pool", and its destructor kills threads that do
// not stop within half a second, which can leave libcurl's locks held for
// the rest of the process. Threads here are never killed.
//
// Its threads are std::threads, joined when they are idle: juce::Thread is
// detached and can only be polled for its end, and a poll orders nothing
// that a race checker (or a reader) can see. A scheduler let go while
// bodies still run does not wait for them: its threads finish those bodies
// on their own, sharing the scheduler's core, and are joined once they have
// all ended, by the next scheduler made or let go, or when the process
// exits (which waits for them).
class RequestScheduler
{
public:
    // What a body receives. Use: open once, then isCancelled, then read the
    // stream. Neither the context nor the stream may be kept beyond the
    // body's return.
    class RequestContext
    {
    public:
        virtual ~RequestContext() = default;

        // A connected stream that has received a response, or null when the
        // connection failed, no response arrived or the job was stopped. The
        // job owns the stream; it stays valid until the body returns or opens
        // another.
        virtual juce::WebInputStream* open (const juce::URL& url, const juce::URL::InputStreamOptions& options) = 0;

        // True once the job was asked to stop or the scheduler is stopping.
        virtual bool isCancelled() const = 0;

        // Ends the exchange from outside (another thread may call it): the
        // open stream is cancelled and no further stream is opened.
        virtual void cutOff() = 0;
    };

    using Body = std::function<void (RequestContext&)>;

    static constexpr int numThreads = 6;
    static constexpr const char* threadName = "vq::RequestScheduler";

    // How long shutdown waits for running jobs.
    static constexpr int shutdownWaitMs = 10000;

    // Starts the six threads; throws when they cannot be started.
    RequestScheduler();
    ~RequestScheduler();

    // Queues the body; it runs exactly once on a pool thread unless shutdown
    // drops it first. False, and the body is dropped unrun, once the
    // scheduler is stopping.
    bool post (Body body);

    // Stops for good: refuses new bodies, drops queued ones and tells the
    // running ones to stop, cancelling their open connections (on one of
    // this scheduler's own threads it only refuses, and the workers drop
    // what is queued). Returns at once: the running bodies see isCancelled
    // and end on their own.
    void cancelAll();

    // cancelAll, then waits up to shutdownWaitMs for the running bodies
    // (not on one of this scheduler's own threads, which would wait for
    // itself).
    void shutdown();

    // True on one of this scheduler's pool threads.
    bool isPoolThread() const;

    // How long the destructor waits for idle threads to leave.
    static constexpr int destroyWaitMs = 5000;

    // Pool threads of schedulers already gone that are still finishing a
    // body, in the whole process.
    static int retiredWorkersRunning();

    // Waits up to timeoutMs for those threads to end, joining them; true
    // once none is left. The process does this at exit.
    static bool waitForRetiredWorkers (int timeoutMs);

    // Internal.
    struct Core;

private:
    std::shared_ptr<Core> core;
    std::vector<std::thread> threads;

    // Waits up to timeoutMs for every thread to have left the pool, then
    // joins them; false, and nothing joined, when some did not leave.
    bool joinThreads (int timeoutMs);

    bool hasRunningBodies() const;

    JUCE_DECLARE_NON_COPYABLE (RequestScheduler)
};

// A stream for the request as the options describe it (where the
// parameters go, extra headers, connection time-out, command, redirects),
// not yet connected. For contexts that open their own streams.
std::unique_ptr<juce::WebInputStream> makeRequestStream (const juce::URL& url, const juce::URL::InputStreamOptions& options);

// Connects the stream; true only when a response arrived. JUCE's connect
// reports a refused connection as success with status 0 and an error.
bool connectForResponse (juce::WebInputStream& stream);
} // namespace vq
