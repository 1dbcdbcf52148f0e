#pragma once

// Shared by the tests of requests against the fake service: counted
// callbacks, so that every test can check that each caller heard exactly
// once and on the message thread, and a settle step after which nothing
// more can arrive.

#include "libvq/LibvqTestSupport.h"
#include "support/FakeService.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vqtest
{
// A JSON object from name and value pairs: behaviours and bodies.
inline juce::var members (std::initializer_list<std::pair<const char*, juce::var>> list)
{
    return testsupport::FakeService::behaviour (list);
}

// One caller: how often any of its callbacks ran, and whether one ran
// elsewhere than on the message thread.
struct Caller
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> offMessageThread { false };
    int expectedCalls = 1;

    // The thread is noted before the count: a test that waits for the count
    // reads the thread right after.
    void note()
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            offMessageThread = true;

        ++calls;
    }
};

class Callers
{
public:
    std::shared_ptr<Caller> add (int expectedCalls = 1)
    {
        auto caller = std::make_shared<Caller>();
        caller->expectedCalls = expectedCalls;
        const std::lock_guard<std::mutex> guard (lock);
        all.push_back (caller);
        return caller;
    }

    // Wraps a callback so that its calls count for the caller.
    template <typename... Args, typename Function>
    static std::function<void (Args...)> counted (std::shared_ptr<Caller> caller, Function function)
    {
        return [caller, function] (Args... args)
        {
            caller->note();
            function (args...);
        };
    }

    bool allCalled() const
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (const auto& caller : all)
            if (caller->calls < caller->expectedCalls)
                return false;

        return true;
    }

    bool waitForAll (int timeoutMs = 20000) const
    {
        return pumpUntil ([this] { return allCalled(); }, timeoutMs);
    }

    void expectEachCalledAsExpectedOnMessageThread() const
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (size_t i = 0; i < all.size(); ++i)
        {
            EXPECT_EQ (all[i]->calls.load(), all[i]->expectedCalls) << "caller " << i;
            EXPECT_FALSE (all[i]->offMessageThread.load()) << "caller " << i;
        }
    }

private:
    mutable std::mutex lock;
    std::vector<std::shared_ptr<Caller>> all;
};

// Runs the message loop until everything already queued has run, and what
// that queued in turn, a few rounds deep. Call once no pool job can still
// post (the scheduler has been shut down), so that whatever a request could
// still deliver has been delivered.
inline void settle()
{
    for (int round = 0; round < 8; ++round)
    {
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        pumpUntil ([done] { return *done; }, 5000);
    }
}
} // namespace vqtest
