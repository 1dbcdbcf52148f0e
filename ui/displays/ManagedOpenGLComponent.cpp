/*
 * Takes a component that is destroyed while still registered off its renderer's list.
 */
#include "ui/displays/ManagedOpenGLComponent.h"

#include "ui/displays/ManagedOpenGLRenderer.h"

ManagedOpenGLComponent::ManagedOpenGLComponent() = default;

ManagedOpenGLComponent::~ManagedOpenGLComponent()
{
    if (renderer != nullptr)
        renderer->removeOpenGLComponent (this);
}
