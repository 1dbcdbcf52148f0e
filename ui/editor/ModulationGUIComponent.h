#pragma once

#include "ui/editor/CorvellGUIComponent.h"

class ModAcceptingButton;

// The main page as the modulation destination strips on it see it: the one
// place that remembers which destination of the page is armed, so that at
// most one is. The page itself never writes it.
class ModulationGUIComponent : public CorvellGUIComponent
{
public:
    explicit ModulationGUIComponent (ZestrelProcessor& processor);
    ~ModulationGUIComponent() override;

    // Not owned; null while none is armed.
    ModAcceptingButton* armedDestination = nullptr;
};
