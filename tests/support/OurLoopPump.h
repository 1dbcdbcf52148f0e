#pragma once

#include "platform/RunLoopWaiter.h"

#include <juce_core/juce_core.h>

#include <functional>

// Serves this thread's message loop the way the plug-in's message thread
// and libvq's serve theirs (platform/RunLoopWaiter.h), rather than the way
// JUCE's own dispatch loop does: for tests of what only that loop does.
namespace testsupport
{
// Until the condition holds or the time is up; false when the time ran out.
inline bool pumpLikeOurLoops (const std::function<bool()>& condition, int timeoutMs)
{
    RunLoopWaiter waiter;
    waiter.attach();
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now > end)
        {
            waiter.detach();
            return condition();
        }

        if (! waiter.dispatch())
            waiter.waitForWork ((int) (end - now));
    }

    waiter.detach();
    return true;
}
} // namespace testsupport
