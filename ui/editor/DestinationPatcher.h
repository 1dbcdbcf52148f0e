#pragma once

#include "ui/controls/CorvellLabel.h"
#include "ui/controls/ManagedTimer.h"
#include "ui/editor/Ellipsis.h"
#include "ui/editor/ModAcceptingButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellParameterFloat;
class ModulationGUIComponent;

// The strip under a macro knob through which the knob becomes the page's
// one armed modulation destination. The page remembers the armed button;
// the strip only follows it on each tick, so arming another strip, or this
// one leaving the screen, is seen within one tick. Its button and
// indicators start hidden.
class DestinationPatcher : public juce::Component,
                           public ManagedTimer,
                           public juce::Button::Listener
{
public:
    // `page` may be null: the strip then never arms anything.
    DestinationPatcher (ManagedTimerSource* timers, ModulationGUIComponent* page, CorvellParameterFloat* uiScale);
    ~DestinationPatcher() override;

    void resized() override;
    void managedTimerCallback() override;
    void buttonClicked (juce::Button*) override;

    ModAcceptingButton button;
    int maxVisibleRoutes = 3;
    bool armed = false;
    CorvellLabel label;
    Ellipsis ellipsis;
    ModulationGUIComponent* const page;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DestinationPatcher)
};
