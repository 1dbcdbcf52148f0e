#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>

// The editor's hidden OpenGL test: a 1 x 1 component that attaches a
// throw-away context to itself, reads the version the context reports and,
// from a 10 ms timer, reports once whether OpenGL is usable.
//
// The context's render thread writes `state` once; the message thread
// reads it on the next tick. The report handler must not destroy the
// tester while it runs: the tester is still inside its own timer callback.
class OGLTester : public juce::Component,
                  public juce::OpenGLRenderer,
                  public juce::Timer
{
public:
    enum State
    {
        pending = 0,
        tooOld = 1, // below 1.3, or no readable version
        usable = 2
    };

    static constexpr int intervalMs = 10;
    // Ticks spent waiting for a context before giving up.
    static constexpr int maxWaitTicks = 50;

    // With `openGLWanted` a context of the framework's default settings is
    // attached at once; otherwise the first tick reports false. The timer
    // runs from construction.
    OGLTester (std::function<void (bool)> reportHandler, bool openGLWanted);
    ~OGLTester() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // On the test context's render thread.
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // The state a GL_VERSION text leads to: its leading decimal number (as
    // the framework reads numbers from text) at least 1.3 is usable. A null
    // text counts as empty.
    static State stateForVersion (const char* versionText);

    // Stops the timer and detaches the context. Safe to call more than once.
    void stop();

    std::unique_ptr<juce::OpenGLContext> context;
    std::atomic<int> state { pending };
    int ticks = 0;
    std::function<void (bool)> onResult;
    const bool wanted;
    // False only on macOS 10.9, where OpenGL is never used.
    bool allowed = true;

private:
    bool reported = false;

    JUCE_DECLARE_NON_COPYABLE (OGLTester)
};
