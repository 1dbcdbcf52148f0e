#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The A/B comparison: two slots, each holding a whole processor state, one of
// them active. The active slot mirrors the live parameters: whatever captures
// the live state writes it there. A slot is void until a state was stored in
// it. Message thread, apart from the equal mark, which a parameter change on
// the audio thread clears.
class PresetSlots
{
public:
    // 0 = A, 1 = B.
    int getActiveSlot() const { return activeSlot; }

    // Both slots hold the same state. Any thread.
    bool areEqual() const { return equal.load (std::memory_order_acquire); }

    // The live parameters moved away from what the slots hold; returns whether
    // they were equal before. Any thread: never locks or allocates.
    bool markUnequal() { return equal.exchange (false, std::memory_order_acq_rel); }

    // A load: the live state goes into the active slot, and the slots differ.
    void storeInActive (const juce::var& liveState);

    // A copy or a reset: both slots take the live state and are equal.
    void storeInBoth (const juce::var& liveState);

    // Whether `slot` is the slot that is not active (0 or 1).
    bool isOtherSlot (int slot) const { return (slot == 0 || slot == 1) && slot != activeSlot; }

    // Keeps the live state in the active slot and makes the other one active.
    // Returns what the new active slot holds when that is to be applied: void
    // when it holds nothing, or when both hold the same state anyway.
    juce::var switchSlots (const juce::var& liveState);

private:
    int activeSlot = 0;
    juce::var states[2];
    std::atomic<bool> equal { true };
};
