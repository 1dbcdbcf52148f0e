/*
 * Keeps at most one listener registration, on the owner's top-level component, and turns
 * visibility changes there into calls of onChange. Nothing is watched until parentHierarchyChanged
 * is first called.
 */
#include "libvq/ui/WindowVisibilityWatch.h"

namespace vq
{
WindowVisibilityWatch::WindowVisibilityWatch (juce::Component& ownerToWatchFor, std::function<void()> onWindowVisibilityChanged)
    : owner (ownerToWatchFor), onChange (std::move (onWindowVisibilityChanged))
{
}

WindowVisibilityWatch::~WindowVisibilityWatch()
{
    if (watched != nullptr)
        watched->removeComponentListener (this);
}

void WindowVisibilityWatch::parentHierarchyChanged()
{
    auto* topLevel = owner.getTopLevelComponent();

    // A component without a parent is its own top level, which counts as having no window.
    if (topLevel == &owner)
        topLevel = nullptr;

    if (topLevel == watched.getComponent())
        return;

    // The safe pointer is null if the old window has been deleted meanwhile.
    if (watched != nullptr)
        watched->removeComponentListener (this);

    watched = topLevel;

    if (topLevel != nullptr)
        topLevel->addComponentListener (this);
}

void WindowVisibilityWatch::componentVisibilityChanged (juce::Component&)
{
    onChange();
}
} // namespace vq
