#include "libvq/api/RequestScheduler.h"
#include "libvq/LibvqTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

// The pool without the network: bodies that only wait, count and look at
// their threads. Network cancellation is in the exchange's service tests.
namespace
{
using vq::RequestScheduler;
using Context = RequestScheduler::RequestContext;

// Notes its destruction: a body holding one is dropped when it goes.
struct DropCounter
{
    explicit DropCounter (std::atomic<int>& c) : count (c) {}
    ~DropCounter() { ++count; }
    std::atomic<int>& count;
};

// Runs until the job is told to stop.
void runUntilCancelled (Context& context)
{
    while (! context.isCancelled())
        juce::Thread::sleep (1);
}

double millisecondsSince (juce::uint32 start)
{
    return (double) (juce::Time::getMillisecondCounter() - start);
}
} // namespace

TEST (RequestScheduler, RefusesBodiesOnceStopped)
{
    RequestScheduler scheduler;

    const auto start = juce::Time::getMillisecondCounter();
    scheduler.shutdown();
    scheduler.shutdown();
    EXPECT_LT (millisecondsSince (start), 1000.0) << "an idle scheduler waited";

    std::atomic<int> called { 0 }, dropped { 0 };
    auto counter = std::make_shared<DropCounter> (dropped);

    EXPECT_FALSE (scheduler.post ([&called, counter] (Context&) { ++called; }));
    counter.reset();

    EXPECT_EQ (dropped, 1) << "the refused body was kept";
    EXPECT_EQ (called, 0);
}

TEST (RequestScheduler, SixThreadsOfItsOwnPerScheduler)
{
    RequestScheduler first, second;

    std::mutex lock;
    std::set<pthread_t> threads;
    std::set<juce::String> names;
    std::atomic<int> arrived { 0 }, onPoolThread { 0 };

    // Every body waits until all twelve have arrived: six run at once on
    // each scheduler, or the wait fails.
    const auto body = [&] (RequestScheduler& owner)
    {
        return [&] (Context&)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                threads.insert (::pthread_self());
                names.insert (vqtest::currentThreadName());
            }

            if (owner.isPoolThread())
                ++onPoolThread;

            ++arrived;
            vqtest::waitUntil ([&] { return arrived == 12; }, 10000);
        };
    };

    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE (first.post (body (first)));
        ASSERT_TRUE (second.post (body (second)));
    }

    ASSERT_TRUE (vqtest::waitUntil ([&] { return arrived == 12; }, 10000)) << arrived;

    // Letting go of a scheduler does not wait for its bodies, and these
    // use the test's counters to the end.
    first.shutdown();
    second.shutdown();

    const std::lock_guard<std::mutex> guard (lock);
    EXPECT_EQ (threads.size(), 12u);
    // Linux keeps 15 characters of the name.
    EXPECT_EQ (names, (std::set<juce::String> { juce::String (vq::RequestScheduler::threadName).substring (0, 15) }));
    EXPECT_EQ (onPoolThread, 12);
    EXPECT_FALSE (first.isPoolThread());
}

TEST (RequestScheduler, ShutdownStopsRunningBodiesAndDropsQueuedOnes)
{
    RequestScheduler scheduler;
    std::atomic<int> running { 0 }, finished { 0 }, queuedRan { 0 }, dropped { 0 };

    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE (scheduler.post ([&] (Context& context)
        {
            ++running;
            runUntilCancelled (context);
            ++finished;
        }));

    ASSERT_TRUE (vqtest::waitUntil ([&] { return running == 6; }, 10000));

    for (int i = 0; i < 100; ++i)
    {
        auto counter = std::make_shared<DropCounter> (dropped);
        ASSERT_TRUE (scheduler.post ([&queuedRan, counter] (Context&) { ++queuedRan; }));
    }

    const auto start = juce::Time::getMillisecondCounter();
    scheduler.shutdown();
    EXPECT_LT (millisecondsSince (start), 10000.0);

    EXPECT_EQ (finished, 6) << "shutdown returned before the running bodies ended";
    EXPECT_EQ (queuedRan, 0);
    EXPECT_EQ (dropped, 100);
}

// Letting go of a scheduler while bodies run does not wait for them: a host
// that releases the library must not freeze while cancelled connections
// wind down. Each body here winds down until the scheduler's destruction
// has returned, 5 s at most; a destruction that waited for it comes back
// only after that. The bodies then finish on their own threads, their
// context still answering from the core they share, and the threads end.
TEST (RequestScheduler, LettingGoWhileBodiesRunDoesNotWaitForThem)
{
    const auto threadsBefore = vqtest::processThreads().size();
    auto scheduler = std::make_unique<RequestScheduler>();
    std::atomic<int> running { 0 }, finished { 0 }, waitedFor { 0 }, cancelled { 0 }, opened { 0 };
    std::atomic<bool> letGo { false };

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (scheduler->post ([&] (Context& context)
        {
            ++running;
            runUntilCancelled (context);

            if (! vqtest::waitUntil ([&] { return letGo.load(); }, 5000))
                ++waitedFor;

            cancelled += context.isCancelled() ? 1 : 0;
            opened += context.open (juce::URL ("http://127.0.0.1:9/"), juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)) != nullptr ? 1 : 0;
            ++finished;
        }));

    ASSERT_TRUE (vqtest::waitUntil ([&] { return running == 3; }, 10000));

    scheduler.reset();
    letGo = true;

    EXPECT_TRUE (vqtest::waitUntil ([&] { return finished == 3; }, 10000)) << finished;
    EXPECT_EQ (waitedFor, 0) << "the destruction waited for the running bodies";
    EXPECT_EQ (cancelled, 3);
    EXPECT_EQ (opened, 0);

    EXPECT_TRUE (RequestScheduler::waitForRetiredWorkers (10000));
    EXPECT_EQ (RequestScheduler::retiredWorkersRunning(), 0);
    EXPECT_TRUE (vqtest::waitUntil ([&] { return vqtest::processThreads().size() <= threadsBefore; }, 10000));
}

// A shutdown asked for inside a body does not wait (it would wait for
// itself), so the queue is left to the workers: the ones freed by the stop
// flag must drop what is queued, not start it. The same rule closes the
// moment, in a shutdown from outside, between raising the flag and emptying
// the queue.
TEST (RequestScheduler, NoQueuedBodyStartsOnceTheStopFlagIsUp)
{
    RequestScheduler scheduler;
    std::atomic<int> running { 0 }, queuedRan { 0 }, dropped { 0 };
    std::atomic<bool> stopNow { false };

    ASSERT_TRUE (scheduler.post ([&] (Context&)
    {
        ++running;
        vqtest::waitUntil ([&] { return stopNow.load(); }, 20000);
        scheduler.shutdown();
    }));

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (scheduler.post ([&] (Context& context)
        {
            ++running;
            runUntilCancelled (context);
        }));

    ASSERT_TRUE (vqtest::waitUntil ([&] { return running == 6; }, 10000));

    for (int i = 0; i < 100; ++i)
    {
        auto counter = std::make_shared<DropCounter> (dropped);
        ASSERT_TRUE (scheduler.post ([&queuedRan, counter] (Context&) { ++queuedRan; }));
    }

    stopNow = true;

    EXPECT_TRUE (vqtest::waitUntil ([&] { return dropped == 100; }, 10000));
    EXPECT_EQ (queuedRan, 0);

    // The first body uses the scheduler to its end.
    scheduler.shutdown();
}

TEST (RequestScheduler, ABodyThatWillNotStopIsLeftRunningNotKilled)
{
    std::atomic<bool> started { false }, release { false }, done { false };
    auto scheduler = std::make_unique<RequestScheduler>();

    ASSERT_TRUE (scheduler->post ([&] (Context&)
    {
        started = true;
        vqtest::waitUntil ([&] { return release.load(); }, 60000);
        done = true;
    }));

    ASSERT_TRUE (vqtest::waitUntil ([&] { return started.load(); }, 10000));

    // Destruction sets the pool aside without waiting for the body.
    scheduler.reset();

    EXPECT_FALSE (done);
    EXPECT_GE (RequestScheduler::retiredWorkersRunning(), 1);
    release = true;
    EXPECT_TRUE (vqtest::waitUntil ([&] { return done.load(); }, 5000)) << "the body's thread was killed";
    EXPECT_TRUE (RequestScheduler::waitForRetiredWorkers (10000));
}

TEST (RequestScheduler, LastOwnerLetGoInsideABody)
{
    const auto threadsBefore = vqtest::processThreads().size();
    auto scheduler = std::make_shared<RequestScheduler>();
    std::atomic<bool> othersLetGo { false }, afterRelease { false };
    std::atomic<int> neighbours { 0 };

    for (int i = 0; i < 3; ++i)
        scheduler->post ([&neighbours] (Context&) { ++neighbours; });

    ASSERT_TRUE (vqtest::waitUntil ([&] { return neighbours == 3; }, 10000));

    // The body holds an owner and, once everybody else has let go, drops
    // it: the scheduler is destroyed on its own pool thread.
    ASSERT_TRUE (scheduler->post ([owner = scheduler, &othersLetGo, &afterRelease] (Context& context) mutable
    {
        vqtest::waitUntil ([&] { return othersLetGo.load(); }, 10000);
        owner.reset();
        afterRelease = context.isCancelled();
    }));

    scheduler.reset();
    othersLetGo = true;

    EXPECT_TRUE (vqtest::waitUntil ([&] { return afterRelease.load(); }, 30000))
        << "the body did not come back from destroying its scheduler";

    // The pool's threads leave by themselves, the last once its body has
    // returned; the test waits for them, as a thread still winding down
    // while the program exits would crash it.
    EXPECT_TRUE (vqtest::waitUntil ([&] { return vqtest::processThreads().size() <= threadsBefore; }, 30000));
}

TEST (RequestScheduler, ABodyThatThrowsLeavesThePoolWorking)
{
    RequestScheduler scheduler;
    std::atomic<int> ran { 0 };

    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE (scheduler.post ([&ran] (Context&) { ++ran; throw std::runtime_error ("body failed"); }));

    ASSERT_TRUE (scheduler.post ([&ran] (Context&) { ++ran; }));
    EXPECT_TRUE (vqtest::waitUntil ([&] { return ran == 13; }, 10000));
}

// A host may quit right after letting go of the library, while a cancelled
// request is still winding down on a pool thread. The process waits for it
// at exit, before the statics it may still touch (libcurl's, JUCE's) are
// torn down: the body here outlasts the exit call and still gets to leave
// its mark.
TEST (RequestScheduler, AProcessThatExitsRightAfterLettingGoWaitsForTheBodiesWindingDown)
{
    // Forked where it stands, so that the child writes where the test looks.
    GTEST_FLAG_SET (death_test_style, "fast");
    testsupport::TempFolder folder ("scheduler-exit");
    const auto mark = folder.child ("wound-down");

    const auto quitRightAfterLettingGo = [&mark]
    {
        std::atomic<bool> started { false };
        auto scheduler = std::make_unique<RequestScheduler>();

        scheduler->post ([&started, path = mark.getFullPathName()] (Context& context)
        {
            started = true;
            runUntilCancelled (context);
            juce::Thread::sleep (300);
            juce::File (path).create();
        });

        vqtest::waitUntil ([&] { return started.load(); }, 10000);
        scheduler.reset();
        std::exit (0);
    };

    EXPECT_EXIT (quitRightAfterLettingGo(), ::testing::ExitedWithCode (0), "");
    EXPECT_TRUE (mark.existsAsFile()) << "the process ended under the body";
}
