/*
 * Turns two pushed values, the slot and whether the slots are equal, into one line of text. The
 * setters store a value and ask for a repaint; paintContent then gets the wording from
 * getShownText and takes the fading from slotsEqual itself.
 */
#include "ui/presets/PresetSlotCopyButton.h"

PresetSlotCopyButton::PresetSlotCopyButton (CorvellParameterFloat* scale)
    : FilledButton ("A > B", scale)
{
}

PresetSlotCopyButton::~PresetSlotCopyButton() = default;

void PresetSlotCopyButton::setShownSlot (int slot)
{
    if (slot == shownSlot)
        return;

    shownSlot = slot;
    repaint();
}

void PresetSlotCopyButton::setSlotsEqual (bool equal)
{
    if (equal == slotsEqual)
        return;

    slotsEqual = equal;
    repaint();
}

juce::String PresetSlotCopyButton::getShownText() const
{
    if (slotsEqual)
        return shownSlot == 0 ? "A = B" : "B = A";

    // Slot 1 with unequal slots gives "B > A".
    return shownSlot == 0 ? "A > B" : "B > A";
}

void PresetSlotCopyButton::paintContent (juce::Graphics& g)
{
    const auto colour = getContentColour();
    g.setColour (slotsEqual ? colour.withMultipliedAlpha (0.5f) : colour);
    g.drawText (getShownText(), getLocalBounds(), juce::Justification::centred, true);
}
