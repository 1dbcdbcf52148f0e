#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vq
{
// Tells a component when its window is shown or hidden, which JUCE does not
// (a component hears only of its own visibility): the watch listens to the
// component's top-level component. The owner forwards its
// parentHierarchyChanged, so that the watch follows it into another window.
class WindowVisibilityWatch : private juce::ComponentListener
{
public:
    WindowVisibilityWatch (juce::Component& owner, std::function<void()> onWindowVisibilityChanged);
    ~WindowVisibilityWatch() override;

    void parentHierarchyChanged();

private:
    void componentVisibilityChanged (juce::Component&) override;

    juce::Component& owner;
    std::function<void()> onChange;
    juce::Component::SafePointer<juce::Component> watched;

    JUCE_DECLARE_NON_COPYABLE (WindowVisibilityWatch)
};
} // namespace vq
