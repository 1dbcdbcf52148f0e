#pragma once

class ManagedOpenGLRenderer;

// A display that can draw itself with OpenGL calls on the render thread,
// after the renderer's clear and before the component tree is painted.
class ManagedOpenGLComponent
{
public:
    ManagedOpenGLComponent();

    // Leaves the renderer's list when it is on one.
    virtual ~ManagedOpenGLComponent();

    // On the render thread, with the context current.
    virtual void renderOpenGL() = 0;

    // The renderer that draws it; set and cleared by the renderer, on the
    // message thread.
    ManagedOpenGLRenderer* renderer = nullptr;

    ManagedOpenGLComponent (const ManagedOpenGLComponent&) = delete;
    ManagedOpenGLComponent& operator= (const ManagedOpenGLComponent&) = delete;
};
