#pragma once

// Counting what a message loop does while an instance waits.

#include <chrono>
#include <thread>

// JUCE's own dispatch step (its plug-in message thread and libvq's loop call
// it too).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
// Serves the message loop for `milliseconds` and counts the wake-ups that
// had something to run. Every timer callback arrives as a message (JUCE's
// timer thread posts one when a timer is due), so this counts the timers
// that fire as well as every message and descriptor callback.
inline int wakeUpsWithWorkOver (int milliseconds)
{
    int wakeUps = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    while (std::chrono::steady_clock::now() < end)
    {
        if (juce::dispatchNextMessageOnSystemQueue (true))
            ++wakeUps;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return wakeUps;
}

// Runs everything there is to run now, without waiting for anything.
inline void runOneTurn()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace testsupport
