#pragma once

#include "ui/controls/FilledButton.h"

// The preset bar's A/B switch: "A / B" with the active slot's letter opaque
// and the other faded. It shows what its owner pushes; the owner acts on
// the click.
class PresetSlotButton : public FilledButton
{
public:
    explicit PresetSlotButton (CorvellParameterFloat* uiScale);
    ~PresetSlotButton() override;

    // 0 = A, 1 = B. Repaints only on a change.
    void setShownSlot (int slot);
    int getShownSlot() const noexcept { return shownSlot; }

    void paintContent (juce::Graphics&) override;

private:
    int shownSlot = 0;

    JUCE_DECLARE_NON_COPYABLE (PresetSlotButton)
};
