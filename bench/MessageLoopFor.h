#pragma once

#include <juce_events/juce_events.h>

#include <memory>

// JUCE's own step of the Linux message loop, which its runDispatchLoop
// repeats: dispatch what is pending, else sleep in poll until the next
// event. runDispatchLoopUntil would instead wake every millisecond to look,
// which costs more than the idle components being measured.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop as a host's does for about `milliseconds`. An idle
// process may have nothing at all to wake its loop (nothing of ours ticks
// while it has no work), so a one-shot timer is kept due at the end while
// the loop runs: JUCE's timers can fire early by up to their thread's last
// sleep, and one that has fired is replaced.
inline void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    auto wakeDue = std::make_shared<bool> (false);

    for (auto now = juce::Time::getMillisecondCounter(); now < end; now = juce::Time::getMillisecondCounter())
    {
        if (! *wakeDue)
        {
            *wakeDue = true;
            juce::Timer::callAfterDelay ((int) (end - now) + 1, [wakeDue] { *wakeDue = false; });
        }

        juce::dispatchNextMessageOnSystemQueue (false);
    }
}
