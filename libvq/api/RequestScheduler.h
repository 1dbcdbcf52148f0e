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
// the rest of the process. Threads here are never killed: a pool whose jobs
// outlast every wait is left alone.
//
// Its threads are std::threads, joined: juce::Thread is detached and can
// only be polled for its end, and a poll orders nothing that a race checker
// (or a reader) can see.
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

    // Stops for good: refuses new bodies, cancels every open connection,
    // drops queued bodies and waits up to shutdownWaitMs for running ones
    // (not when called on one of this scheduler's own threads, which would
    // wait for itself).
    void shutdown();

    // True on one of this scheduler's pool threads.
    bool isPoolThread() const;

    // How long the destructor waits for the threads to leave after shutdown.
    static constexpr int destroyWaitMs = 5000;

    // Internal.
    struct Core;

private:
    std::shared_ptr<Core> core;
    std::vector<std::thread> threads;

    // Waits up to timeoutMs for every thread to have left the pool, then
    // joins them; false, and nothing joined, when some did not leave.
    bool joinThreads (int timeoutMs);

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
