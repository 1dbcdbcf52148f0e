#pragma once

#include "ui/editor/ModulationDestination.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The small button under a macro knob with which the user arms the knob as
// the page's modulation destination: a square frame open in the middle of
// its top and bottom edges around a plus, drawn thicker while the pointer
// is over it and in the plus colour while patching is active.
class ModAcceptingButton : public juce::Button,
                           public ModulationDestination
{
public:
    ModAcceptingButton();
    ~ModAcceptingButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

    // Set by the owning strip while this button is the armed destination.
    bool patchingActive = false;
    bool mouseOver = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModAcceptingButton)
};
