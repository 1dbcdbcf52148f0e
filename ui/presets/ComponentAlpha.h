#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Sets a component's alpha only when it changes. Components keep their
// alpha in 8 bits: compared there, an alpha that is set already is never set
// (and repainted) again, which keeps notifications that change nothing from
// repainting the browser.
inline void setAlphaIfChanged (juce::Component& component, float alpha)
{
    if (juce::roundToInt (component.getAlpha() * 255.0f) != juce::roundToInt (alpha * 255.0f))
        component.setAlpha (alpha);
}
