/*
 * Builds the bypass switch for a preset page's navigation strip, with its caption and tooltip set.
 */
#include "ui/presets/ActiveToggle.h"

std::unique_ptr<FilledToggleButton> makeActiveToggle (CorvellParameterBool* activeParameter, ManagedTimerSource* timers,
                                                      CorvellParameterFloat* uiScale)
{
    // Callers get an empty pointer here and must check before adding the toggle.
    if (activeParameter == nullptr)
        return {};

    auto toggle = std::make_unique<FilledToggleButton> (activeParameter, timers, uiScale);
    toggle->setName ("Active");
    toggle->setButtonText ("ACTIVE");
    toggle->setTooltip ("Bypasses All Plug-in Processing");
    toggle->fillAlpha = 0.0f;
    return toggle;
}
