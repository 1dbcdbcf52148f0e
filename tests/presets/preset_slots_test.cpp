#include "support/JsonValues.h"

#include "presets/PresetSlots.h"

#include <gtest/gtest.h>

using testsupport::object;

namespace
{
juce::var stateWithGain (int gain)
{
    return object ({ { "gainDB", gain } });
}

int gainOf (const juce::var& state)
{
    return (int) state.getProperty ("gainDB", -1);
}
} // namespace

// The A/B cycle on bare states: the slot switched to gives back what it held,
// the slot left keeps the live state, and equal slots apply nothing.
TEST (PresetSlots, SwitchingGivesBackWhatTheOtherSlotHeld)
{
    PresetSlots slots;
    EXPECT_EQ (slots.getActiveSlot(), 0);
    EXPECT_TRUE (slots.areEqual());

    slots.storeInBoth (stateWithGain (6)); // the start-up reset
    slots.storeInActive (stateWithGain (12)); // a load
    EXPECT_FALSE (slots.areEqual());

    // Live state (with a tweak) in, the other slot's state out.
    EXPECT_EQ (gainOf (slots.switchSlots (stateWithGain (30))), 6);
    EXPECT_EQ (slots.getActiveSlot(), 1);
    EXPECT_EQ (gainOf (slots.switchSlots (stateWithGain (2))), 30);
    EXPECT_EQ (slots.getActiveSlot(), 0);
    EXPECT_EQ (gainOf (slots.switchSlots (stateWithGain (30))), 2);

    // A copy: both hold the live state, and switching applies nothing.
    slots.storeInBoth (stateWithGain (11));
    EXPECT_TRUE (slots.areEqual());
    EXPECT_TRUE (slots.switchSlots (stateWithGain (11)).isVoid());
    EXPECT_EQ (slots.getActiveSlot(), 0);

    // A change makes them differ once; the other slot holds the copy.
    EXPECT_TRUE (slots.markUnequal());
    EXPECT_FALSE (slots.markUnequal());
    EXPECT_EQ (gainOf (slots.switchSlots (stateWithGain (4))), 11);
}

TEST (PresetSlots, ASlotThatNeverHeldAStateAppliesNothing)
{
    PresetSlots slots;
    slots.markUnequal();

    EXPECT_TRUE (slots.switchSlots (stateWithGain (5)).isVoid());
    EXPECT_EQ (slots.getActiveSlot(), 1);
    EXPECT_EQ (gainOf (slots.switchSlots (stateWithGain (7))), 5) << "the slot left kept the live state";
}

TEST (PresetSlots, OnlyTheSlotThatIsNotActiveCanBeSelected)
{
    PresetSlots slots;

    const std::pair<int, bool> cases[] = { { 0, false }, { 1, true }, { 2, false }, { -1, false } };

    for (const auto& [slot, selectable] : cases)
        EXPECT_EQ (slots.isOtherSlot (slot), selectable) << slot;

    slots.switchSlots ({});
    EXPECT_TRUE (slots.isOtherSlot (0));
    EXPECT_FALSE (slots.isOtherSlot (1));
}
