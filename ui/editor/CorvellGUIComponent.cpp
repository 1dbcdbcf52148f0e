/*
 * Holds the processor by reference, so it must outlive the page.
 */
#include "ui/editor/CorvellGUIComponent.h"

CorvellGUIComponent::CorvellGUIComponent (ZestrelProcessor& owningProcessor)
    : processor (owningProcessor)
{
}

CorvellGUIComponent::~CorvellGUIComponent() = default;
