#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ManagedOpenGLComponent;
class ManagedOpenGLProcessor;
class OGLTester;

// Decides once, when an editor opens, whether it draws through OpenGL or
// through the framework's software renderer, and in OpenGL mode clears each
// frame in the page's background colour under the painted component tree.
//
// It builds an OGLTester at once; when the test reports, the tester is
// discarded, the editor's own context is attached when OpenGL is wanted and
// usable, and renderingModeChosen tells the editor which mode it got. The
// mode never changes for the editor's life.
class ManagedOpenGLRenderer : public juce::OpenGLRenderer
{
public:
    // `target` is the editor, which the context paints; `processor` learns
    // about the renderer while a context is attached. `useOpenGL` is the
    // processor's wish, read once.
    ManagedOpenGLRenderer (juce::Component* target, ManagedOpenGLProcessor* processor, bool useOpenGL);
    ~ManagedOpenGLRenderer() override;

    void newOpenGLContextCreated() override;
    // On the render thread: the clear, then the registered components.
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Called once, on the message thread, after the test has reported: true
    // when the context is attached to the target.
    virtual void renderingModeChosen (bool usingOpenGL);

    // The colour each frame is cleared to: every 8-bit channel divided by
    // 256, as the rest of the OpenGL drawing does it.
    void setClearColour (juce::Colour colour);
    std::array<float, 4> getClearColour() const;

    // Components drawn after the clear, in the order added; a component is
    // removed again by its own destructor.
    void addOpenGLComponent (ManagedOpenGLComponent* component);
    void removeOpenGLComponent (ManagedOpenGLComponent* component);

    // The editor's context; null unless in OpenGL mode.
    std::unique_ptr<juce::OpenGLContext> context;
    // The running test; null once it has reported.
    std::unique_ptr<OGLTester> tester;
    ManagedOpenGLProcessor* const processor;
    juce::Component* const target;
    const bool useOpenGL;

protected:
    // Detaches and destroys the context. The editor calls it before its
    // pages go, so the render thread never paints a tree being taken apart.
    void releaseOpenGLContext();

private:
    class TesterDisposal;

    void testReported (bool ok);

    // Red, green, blue, alpha: written on the message thread, read on the
    // render thread.
    std::array<std::atomic<float>, 4> clearColour {};

    std::vector<ManagedOpenGLComponent*> components;
    std::mutex componentsMutex;

    // A tester that has reported waits here until its own timer callback
    // has returned.
    std::unique_ptr<OGLTester> reportedTester;
    std::unique_ptr<TesterDisposal> testerDisposal;

    JUCE_DECLARE_NON_COPYABLE (ManagedOpenGLRenderer)
};
