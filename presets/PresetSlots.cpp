/*
 * Captures the live state into one or both slots, then updates the equal mark or flips the active
 * index.
 */
#include "presets/PresetSlots.h"

void PresetSlots::storeInActive (const juce::var& liveState)
{
    states[activeSlot] = liveState;
    equal.store (false, std::memory_order_release);
}

void PresetSlots::storeInBoth (const juce::var& liveState)
{
    states[0] = liveState;
    states[1] = liveState;
    equal.store (true, std::memory_order_release);
}

juce::var PresetSlots::switchSlots (const juce::var& liveState)
{
    // Must precede the flip: afterwards this write would overwrite the state being switched to.
    states[activeSlot] = liveState;
    activeSlot = 1 - activeSlot;

    if (states[activeSlot].isVoid() || areEqual())
        return {};

    return states[activeSlot];
}
