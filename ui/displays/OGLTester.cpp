/*
 * Finds out whether OpenGL works by starting a real context and polling for its answer. The render
 * thread stores a state once its context exists, and the timer callback turns that state, or the
 * end of the wait, into a single report.
 */
#include "ui/displays/OGLTester.h"

OGLTester::OGLTester (std::function<void (bool)> reportHandler, bool openGLWanted)
    : onResult (std::move (reportHandler)),
      wanted (openGLWanted)
{
    if (wanted)
    {
        context = std::make_unique<juce::OpenGLContext>();
        // Set before attaching, so that newOpenGLContextCreated is sure to be called for this
        // context.
        context->setRenderer (this);
        context->attachTo (*this);
    }

    // Made all the same, so the test behaves alike everywhere.
    if (juce::SystemStats::getOperatingSystemType() == juce::SystemStats::MacOSX_10_9)
        allowed = false;

    startTimer (intervalMs);
}

OGLTester::~OGLTester()
{
    stop();
    onResult = nullptr;
}

void OGLTester::stop()
{
    stopTimer();

    if (context != nullptr)
    {
        context->detach();
        context.reset();
    }
}

void OGLTester::paint (juce::Graphics&) {}
void OGLTester::resized() {}
void OGLTester::renderOpenGL() {}
void OGLTester::openGLContextClosing() {}

void OGLTester::newOpenGLContextCreated()
{
    const auto* text = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_VERSION));
    state.store (stateForVersion (text), std::memory_order_release);
}

OGLTester::State OGLTester::stateForVersion (const char* versionText)
{
    const auto version = juce::String (versionText != nullptr ? versionText : "").getDoubleValue();
    return version >= 1.3 ? usable : tooOld;
}

void OGLTester::timerCallback()
{
    if (reported)
        return;

    const auto current = state.load (std::memory_order_acquire);

    // Fifty ticks of 10 ms give the context about half a second; a state still pending after that
    // is reported as false.
    if (current == pending && ticks < maxWaitTicks && wanted)
    {
        ++ticks;
        return;
    }

    reported = true;
    stopTimer();

    if (onResult != nullptr)
        onResult (current == usable && wanted && allowed);
}
