#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The separator lines' colour: the foreground moved `fade` of the way to
// the background, as the component finds them now.
juce::Colour separatorColour (const juce::Component&, float fade);
