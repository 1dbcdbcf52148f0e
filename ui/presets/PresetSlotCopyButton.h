#pragma once

#include "ui/controls/FilledButton.h"

// The preset bar's copy between the A/B slots: "A > B" or "B > A" from the
// active slot, faded "A = B" or "B = A" while both hold the same state. It
// shows what its owner pushes; the owner acts on the click.
class PresetSlotCopyButton : public FilledButton
{
public:
    explicit PresetSlotCopyButton (CorvellParameterFloat* uiScale);
    ~PresetSlotCopyButton() override;

    // Each repaints only on a change.
    void setShownSlot (int slot);
    void setSlotsEqual (bool equal);
    int getShownSlot() const noexcept { return shownSlot; }
    bool getSlotsEqual() const noexcept { return slotsEqual; }

    // The text the button shows now.
    juce::String getShownText() const;

    void paintContent (juce::Graphics&) override;

private:
    int shownSlot = 0;
    bool slotsEqual = false;

    JUCE_DECLARE_NON_COPYABLE (PresetSlotCopyButton)
};
