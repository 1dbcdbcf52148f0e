/*
 * Keeps a target flag and reports each setting of it to an optional callback, even when the value
 * is unchanged.
 */
#include "ui/editor/ModulationDestination.h"

ModulationDestination::ModulationDestination (juce::Component& component)
    : destinationComponent (component)
{
}

ModulationDestination::~ModulationDestination() = default;

void ModulationDestination::setModulationTarget (bool isTarget)
{
    isModulationTarget = isTarget;

    if (onTargetChanged)
        onTargetChanged (isTarget);
}
