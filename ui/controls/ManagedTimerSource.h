#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <unordered_map>

class ManagedTimer;

// One 50 ms timer per editor that ticks every registered ManagedTimer.
//
// A callback may build or destroy controls (and so register or remove
// timers) while the tick runs. The tick therefore walks a snapshot of the
// registrations and checks each one is still current before calling it: a
// timer removed during the tick is not called after its removal, and one
// added during the tick first runs at the next tick, even if it took over
// the address of one that was removed.
//
// Every registered timer must be destroyed before its source.
class ManagedTimerSource : public juce::Timer
{
public:
    static constexpr int intervalMs = 50;

    ManagedTimerSource();
    ~ManagedTimerSource() override;

    void timerCallback() override;

private:
    friend class ManagedTimer;

    // Adding a registered timer again changes nothing.
    void addTimer (ManagedTimer*);
    void removeTimer (ManagedTimer*);

    // Each timer with the number of its registration.
    std::unordered_map<ManagedTimer*, std::uint64_t> timers;
    std::uint64_t registrations = 0;
};
