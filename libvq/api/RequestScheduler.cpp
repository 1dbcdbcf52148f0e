#include "libvq/api/RequestScheduler.h"

#include "libvq/api/ExitWait.h"

#include <cxxabi.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vq
{
// Outside the anonymous namespace: the core below, which the header
// declares, holds pointers to it.
class RequestJob;

// Shared by the scheduler, its jobs and its threads, so that a job still
// running after the scheduler has gone (it was released on one of its own
// threads, or a job outlasted every wait) still has its list and locks.
struct RequestScheduler::Core
{
    std::atomic<bool> stopFlag { false };

    // Guards liveJobs. Taken before a job's stream lock, never after it.
    juce::CriticalSection lock;
    std::vector<RequestJob*> liveJobs;

    // Guards the queue, the running count, workersExit and threadsLeft.
    std::mutex queueMutex;
    std::condition_variable work;
    std::condition_variable jobFinished;
    std::condition_variable threadLeft;
    std::deque<RequestJob*> queue;
    int running = 0;
    bool workersExit = false;

    // Threads that have served their last job and touch nothing any more
    // but their own share of this core.
    int threadsLeft = 0;
};

namespace
{
using Core = RequestScheduler::Core;

// The threads of schedulers that were let go while bodies still ran, each
// group with the core it serves: nobody waited for them, so they are joined
// here once they have all left, by whoever comes by next (a scheduler made
// or let go, the process's exit). Joined rather than detached: the join is
// what orders a thread's last steps before its stack and thread-local
// storage are reused, for a race checker as much as for a reader. Never
// destroyed: the process's exit may still be joining.
struct RetiredWorkers
{
    struct Group
    {
        std::shared_ptr<Core> core;
        std::vector<std::thread> threads;
    };

    std::mutex lock;
    std::vector<Group> groups;
};

RetiredWorkers& retiredWorkers()
{
    static auto* workers = new RetiredWorkers();
    return *workers;
}

// Whether every thread of the group has left its loop, waiting up to the
// deadline for it. A group that holds the calling thread never has.
bool groupHasLeft (const RetiredWorkers::Group& group, std::chrono::steady_clock::time_point deadline)
{
    for (const auto& thread : group.threads)
        if (thread.get_id() == std::this_thread::get_id())
            return false;

    std::unique_lock<std::mutex> lock (group.core->queueMutex);
    const auto count = (int) group.threads.size();

    return group.core->threadLeft.wait_until (lock, deadline, [&group, count] { return group.core->threadsLeft == count; });
}

// Joins the groups that have left, giving the others up to timeoutMs; true
// when no group is left.
bool joinRetiredWorkers (int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    auto& workers = retiredWorkers();
    const std::lock_guard<std::mutex> guard (workers.lock);

    auto& groups = workers.groups;

    for (auto group = groups.begin(); group != groups.end();)
    {
        if (! groupHasLeft (*group, deadline))
        {
            ++group;
            continue;
        }

        // Each has returned or is about to: the joins are immediate.
        for (auto& thread : group->threads)
            thread.join();

        group = groups.erase (group);
    }

    return groups.empty();
}

// A host that quits right after letting go of the library would otherwise
// tear down the statics of libcurl, of its TLS library and of JUCE while a
// cancelled request is still coming back out of them. Cancelled, they end
// within about a second. Any that still have not when the exit's one bound
// (shared with the wait for the message loop) has passed are left to the
// process's end, never killed.
void joinRetiredWorkersAtExit()
{
    if (joinRetiredWorkers (exitWaitLeftMs()))
        return;

    auto& workers = retiredWorkers();
    const std::lock_guard<std::mutex> guard (workers.lock);

    for (auto& group : workers.groups)
        for (auto& thread : group.threads)
            if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
                thread.detach();
}
} // namespace

class RequestJob final : public RequestScheduler::RequestContext
{
public:
    RequestJob (std::shared_ptr<Core> coreToUse, RequestScheduler::Body bodyToRun)
        : core (std::move (coreToUse)), body (std::move (bodyToRun))
    {
        const juce::ScopedLock sl (core->lock);
        core->liveJobs.push_back (this);
    }

    ~RequestJob() override
    {
        const juce::ScopedLock sl (core->lock);
        const auto found = std::find (core->liveJobs.begin(), core->liveJobs.end(), this);

        if (found != core->liveJobs.end())
            core->liveJobs.erase (found);
    }

    void run()
    {
        try
        {
            body (*this);
        }
        catch (abi::__forced_unwind&)
        {
            throw;
        }
        catch (...)
        {
            // A body must not take a pool thread down with it.
        }

        const juce::ScopedLock sl (streamLock);
        stream.reset();
    }

    juce::WebInputStream* open (const juce::URL& url, const juce::URL::InputStreamOptions& options) override
    {
        juce::WebInputStream* opened = nullptr;

        {
            const juce::ScopedLock sl (streamLock);

            if (isCancelled() || wasCutOff)
                return nullptr;

            stream = makeRequestStream (url, options);
            opened = stream.get();
        }

        if (! connectForResponse (*opened) || isCancelled())
            return nullptr;

        return opened;
    }

    bool isCancelled() const override
    {
        return shouldStop.load() || core->stopFlag.load();
    }

    void cutOff() override
    {
        const juce::ScopedLock sl (streamLock);
        wasCutOff = true;

        if (stream != nullptr)
            stream->cancel();
    }

    // From shutdown, under the scheduler lock.
    void stop()
    {
        shouldStop = true;

        const juce::ScopedLock sl (streamLock);

        if (stream != nullptr)
            stream->cancel();
    }

private:
    const std::shared_ptr<Core> core;
    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> stream;
    RequestScheduler::Body body;
    std::atomic<bool> shouldStop { false };
    bool wasCutOff = false;
};

namespace
{
// The core of the pool the calling thread serves, if any. Thread ids are no
// use here: a new thread may get the id of one that has just ended.
thread_local const Core* servedCore = nullptr;

// A pool thread: takes jobs until told to leave. It owns a share of the core,
// so whatever it touches lives until it has ended, whoever lets the
// scheduler go and whenever.
void serve (std::shared_ptr<Core> core)
{
    // Linux keeps the first 15 characters of a thread's name and refuses a
    // longer one whole.
    const std::string name (RequestScheduler::threadName);
    ::pthread_setname_np (::pthread_self(), name.substr (0, 15).c_str());
    servedCore = core.get();

    for (;;)
    {
        RequestJob* job = nullptr;
        bool stopped = false;

        {
            std::unique_lock<std::mutex> lock (core->queueMutex);
            core->work.wait (lock, [&core] { return core->workersExit || ! core->queue.empty(); });

            if (core->queue.empty())
            {
                // The last word: the thread is as good as ended, and the
                // scheduler may join it.
                ++core->threadsLeft;
                core->threadLeft.notify_all();
                return;
            }

            job = core->queue.front();
            core->queue.pop_front();
            ++core->running;

            // Once the stop flag is up no job starts: a thread whose body
            // has just returned because of it would otherwise take a queued
            // job before shutdown has emptied the queue. The flag is raised
            // under this lock, so a job taken before it counts as started
            // before the shutdown.
            stopped = core->stopFlag.load();
        }

        // Dropped unrun, but still counted as running while its body is
        // destroyed, so that shutdown returns only once it is gone.
        if (! stopped)
            job->run();

        delete job;

        {
            const std::lock_guard<std::mutex> lock (core->queueMutex);
            --core->running;
        }

        core->jobFinished.notify_all();
    }
}
// JUCE keeps the lock it takes around libcurl's set-up in a function-local
// static that the first request stream makes. Statics go at exit in the
// reverse order of their making, the exit handlers among them, so one made
// after the exit waits were registered would be destroyed before they run,
// under request threads still winding down. Made with the first pool, before
// any release registers those waits; a stream that is never opened makes no
// connection.
void makeTheStaticsOfRequestStreams()
{
    static const bool made = []
    {
        try
        {
            const juce::WebInputStream unopened ({}, false);
        }
        catch (...)
        {
            // Out of memory: made by the first request instead.
        }

        return true;
    }();

    juce::ignoreUnused (made);
}
} // namespace

std::unique_ptr<juce::WebInputStream> makeRequestStream (const juce::URL& url, const juce::URL::InputStreamOptions& options)
{
    const bool parametersInBody = options.getParameterHandling() == juce::URL::ParameterHandling::inPostData;
    auto stream = std::make_unique<juce::WebInputStream> (url, parametersInBody);

    if (options.getExtraHeaders().isNotEmpty())
        stream->withExtraHeaders (options.getExtraHeaders());

    if (options.getConnectionTimeoutMs() != 0)
        stream->withConnectionTimeout (options.getConnectionTimeoutMs());

    if (options.getHttpRequestCmd().isNotEmpty())
        stream->withCustomRequestCommand (options.getHttpRequestCmd());

    stream->withNumRedirectsToFollow (options.getNumRedirectsToFollow());
    return stream;
}

bool connectForResponse (juce::WebInputStream& stream)
{
    return stream.connect (nullptr) && ! stream.isError() && stream.getStatusCode() > 0;
}

namespace
{
void askWorkersToExit (Core& core)
{
    {
        const std::lock_guard<std::mutex> lock (core.queueMutex);
        core.workersExit = true;
    }

    core.work.notify_all();
}

// Threads that are not waited for are left to finish by themselves: never
// killed, and whatever they touch is theirs (the core) or the library's
// code, which stays loaded. The process joins them once they have ended,
// and waits for them at exit.
void leaveAlone (const std::shared_ptr<Core>& core, std::vector<std::thread>& threads)
{
    {
        auto& workers = retiredWorkers();
        const std::lock_guard<std::mutex> guard (workers.lock);
        workers.groups.push_back ({ core, std::move (threads) });
    }

    threads.clear();

    // Registered here, once the library's requests have set up what the
    // wait protects, so that it runs before those statics go.
    static const bool joinsAtExit = (std::atexit (joinRetiredWorkersAtExit) == 0);
    juce::ignoreUnused (joinsAtExit);
}
} // namespace

RequestScheduler::RequestScheduler()
    : core (std::make_shared<Core>())
{
    makeTheStaticsOfRequestStreams();
    joinRetiredWorkers (0);

    try
    {
        threads.reserve (numThreads);

        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back (serve, core);
    }
    catch (...)
    {
        // The threads that did start are idle; they leave at once.
        askWorkersToExit (*core);

        if (! joinThreads (shutdownWaitMs))
            leaveAlone (core, threads);

        throw;
    }
}

RequestScheduler::~RequestScheduler()
{
    cancelAll();

    if (threads.empty())
        return;

    askWorkersToExit (*core);

    // Nobody waits for a running body: a host letting go of the library
    // must not freeze while a cancelled connection winds down (JUCE's curl
    // stream notices a cancel only when its select() times out, up to a
    // second later), and on one of our own threads the wait would be for
    // the calling body itself. Those threads finish their bodies on their
    // own, with the core they share; idle ones leave at once and are
    // joined.
    if (isPoolThread() || hasRunningBodies() || ! joinThreads (destroyWaitMs))
        leaveAlone (core, threads);

    joinRetiredWorkers (0);
}

bool RequestScheduler::hasRunningBodies() const
{
    const std::lock_guard<std::mutex> lock (core->queueMutex);
    return core->running > 0;
}

int RequestScheduler::retiredWorkersRunning()
{
    auto& workers = retiredWorkers();
    const std::lock_guard<std::mutex> guard (workers.lock);
    int running = 0;

    for (const auto& group : workers.groups)
    {
        const std::lock_guard<std::mutex> lock (group.core->queueMutex);
        running += (int) group.threads.size() - group.core->threadsLeft;
    }

    return running;
}

bool RequestScheduler::waitForRetiredWorkers (int timeoutMs)
{
    return joinRetiredWorkers (timeoutMs);
}

bool RequestScheduler::joinThreads (int timeoutMs)
{
    {
        std::unique_lock<std::mutex> lock (core->queueMutex);
        const auto count = (int) threads.size();

        if (! core->threadLeft.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                         [this, count] { return core->threadsLeft == count; }))
            return false;
    }

    // Every thread has left its loop: each join returns as soon as that
    // thread has returned.
    for (auto& thread : threads)
        thread.join();

    threads.clear();
    return true;
}

bool RequestScheduler::post (Body body)
{
    if (core->stopFlag || threads.empty())
        return false;

    auto job = std::make_unique<RequestJob> (core, std::move (body));

    {
        // Checked again under the queue's lock: shutdown empties the queue
        // under it after setting the flag, so a job is either refused here
        // or dropped there, never left behind.
        const std::lock_guard<std::mutex> lock (core->queueMutex);

        if (core->stopFlag)
            return false;

        core->queue.push_back (job.release());
    }

    core->work.notify_one();
    return true;
}

void RequestScheduler::shutdown()
{
    cancelAll();

    if (threads.empty() || isPoolThread())
        return;

    std::unique_lock<std::mutex> lock (core->queueMutex);
    core->jobFinished.wait_for (lock, std::chrono::milliseconds (shutdownWaitMs), [this] { return core->running == 0; });
}

void RequestScheduler::cancelAll()
{
    {
        // Raised under the queue's lock: a worker either took its job
        // before (it runs) or sees the flag when it takes one (dropped).
        const std::lock_guard<std::mutex> lock (core->queueMutex);
        core->stopFlag = true;
    }

    if (threads.empty() || isPoolThread())
        return;

    // The queue is emptied before the running bodies are told to stop: a
    // worker freed by a stopped body would otherwise start a queued one.
    std::deque<RequestJob*> dropped;

    {
        const std::lock_guard<std::mutex> lock (core->queueMutex);
        dropped.swap (core->queue);
    }

    {
        const juce::ScopedLock sl (core->lock);

        for (auto* job : core->liveJobs)
            static_cast<RequestJob*> (job)->stop();
    }

    // Never started: destroyed without running. Their destructors take the
    // scheduler lock, which is free again here.
    for (auto* job : dropped)
        delete job;
}

bool RequestScheduler::isPoolThread() const
{
    return servedCore != nullptr && servedCore == core.get();
}
} // namespace vq
