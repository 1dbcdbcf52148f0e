#pragma once

// Counting what a message loop does while an instance waits.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <dirent.h>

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

// How often the process's threads of this name have gone to sleep and been
// woken (their voluntary context switches, as the kernel counts them),
// summed; -1 when no thread has the name. A thread that waits without a
// timeout until there is work adds nothing while there is none; one that
// wakes on a period adds at that rate.
inline long sleepsOfThreadsNamed (const std::string& name)
{
    long sleeps = -1;

    if (auto* tasks = ::opendir ("/proc/self/task"))
    {
        while (auto* entry = ::readdir (tasks))
        {
            const std::string task = std::string ("/proc/self/task/") + entry->d_name;
            std::ifstream comm (task + "/comm");
            std::string threadName;

            if (! std::getline (comm, threadName) || threadName != name)
                continue;

            std::ifstream status (task + "/status");

            for (std::string line; std::getline (status, line);)
                if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
                    sleeps = std::max (sleeps, 0L) + std::stol (line.substr (line.find (':') + 1));
        }

        ::closedir (tasks);
    }

    return sleeps;
}

// Runs everything there is to run now, without waiting for anything.
inline void runOneTurn()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace testsupport
