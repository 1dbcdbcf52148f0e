// The waiting loop keeps JUCE's approximate clock current: with no timer
// running nothing else reads the clock, and components time clicks,
// tooltips and undo steps with the approximate one.

#include "platform/RunLoopWaiter.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST (RunLoopWaiter, JucesApproximateClockIsCurrentWhenTheLoopWakes)
{
    RunLoopWaiter waiter;
    waiter.attach();

    while (waiter.dispatch())
    {
    }

    const auto before = juce::Time::getMillisecondCounter();
    juce::uint32 approximateSeen = 0, exactSeen = 0;
    std::atomic<bool> ran { false };

    // Work arrives a while later from another thread, which reads no clock.
    std::thread poster ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (400));
        juce::MessageManager::callAsync ([&]
        {
            approximateSeen = juce::Time::getApproximateMillisecondCounter();
            exactSeen = juce::Time::getMillisecondCounter();
            ran = true;
        });
    });

    for (int round = 0; round < 100 && ! ran; ++round)
        if (! waiter.dispatch())
            waiter.waitForWork (5000);

    poster.join();
    waiter.detach();

    ASSERT_TRUE (ran);
    EXPECT_GE (exactSeen - before, 350u);
    EXPECT_LE (exactSeen - approximateSeen, 50u) << "stale by " << (exactSeen - approximateSeen) << " ms";
}
