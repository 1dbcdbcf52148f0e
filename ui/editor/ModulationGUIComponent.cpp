/*
 * Passes the processor to the base page and starts with no destination armed.
 */
#include "ui/editor/ModulationGUIComponent.h"

ModulationGUIComponent::ModulationGUIComponent (ZestrelProcessor& owningProcessor)
    : CorvellGUIComponent (owningProcessor)
{
}

ModulationGUIComponent::~ModulationGUIComponent() = default;
