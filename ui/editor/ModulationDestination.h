#pragma once

#include <functional>

namespace juce
{
class Component;
}

// Something a modulation output can be routed to: a control on a page that
// owns modulation. It remembers the component that stands for it and
// whether it is the target of a routing now.
class ModulationDestination
{
public:
    // `component` must outlive this object (a control passes itself).
    explicit ModulationDestination (juce::Component& component);
    virtual ~ModulationDestination();

    // Sets the target flag, then tells `onTargetChanged` when one is set.
    virtual void setModulationTarget (bool isTarget);

    juce::Component& destinationComponent;
    bool isModulationTarget = false;
    // Whether routings to this destination are allowed; always on here.
    bool acceptsModulation = true;
    std::function<void (bool)> onTargetChanged;
};
