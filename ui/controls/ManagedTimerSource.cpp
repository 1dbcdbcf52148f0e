#include "ui/controls/ManagedTimerSource.h"

#include "ui/controls/ManagedTimer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

ManagedTimerSource::ManagedTimerSource()
{
    startTimer (intervalMs);
}

ManagedTimerSource::~ManagedTimerSource()
{
    stopTimer();
    timers.clear();
}

void ManagedTimerSource::addTimer (ManagedTimer* timer)
{
    if (timers.find (timer) == timers.end())
        timers.emplace (timer, ++registrations);
}

void ManagedTimerSource::removeTimer (ManagedTimer* timer)
{
    timers.erase (timer);
}

void ManagedTimerSource::timerCallback()
{
    // Displays run filter and level maths here; denormals would make it
    // crawl. The guard restores the previous mode when the tick ends.
    const juce::ScopedNoDenormals noDenormals;

    // A local snapshot, not a member: a callback that runs a modal loop can
    // let the next tick start inside this one.
    const std::vector<std::pair<ManagedTimer*, std::uint64_t>> snapshot (timers.begin(), timers.end());

    for (const auto& [timer, registration] : snapshot)
    {
        const auto current = timers.find (timer);

        if (current != timers.end() && current->second == registration)
            timer->managedTimerCallback();
    }
}
