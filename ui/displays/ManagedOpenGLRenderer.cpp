/*
 * Tests once whether OpenGL works, attaches a context if it does and is wanted, and then clears
 * each frame and draws the registered components. The constructor starts a tester, whose report
 * reaches testReported on the message thread; that sets up the context and announces the mode.
 * From then on renderOpenGL runs on the render thread, sharing the component list with the message
 * thread under a mutex and the clear colour through atomics. Teardown must stop the tester and the
 * context before the list goes.
 */
#include "ui/displays/ManagedOpenGLRenderer.h"

#include "processor/ManagedOpenGLProcessor.h"
#include "ui/displays/ManagedOpenGLComponent.h"
#include "ui/displays/OGLTester.h"

#include <algorithm>

// Deletes a reported tester from the message loop, once the tester's timer
// callback (which called the report handler) has returned.
class ManagedOpenGLRenderer::TesterDisposal : public juce::AsyncUpdater
{
public:
    explicit TesterDisposal (ManagedOpenGLRenderer& ownerToClean) : owner (ownerToClean) {}
    // A deletion still queued would otherwise reach an owner that is being destroyed.
    ~TesterDisposal() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override { owner.reportedTester.reset(); }

private:
    ManagedOpenGLRenderer& owner;
};

ManagedOpenGLRenderer::ManagedOpenGLRenderer (juce::Component* targetComponent,
                                              ManagedOpenGLProcessor* owningProcessor,
                                              bool shouldUseOpenGL)
    : processor (owningProcessor),
      target (targetComponent),
      useOpenGL (shouldUseOpenGL),
      testerDisposal (std::make_unique<TesterDisposal> (*this))
{
    // Frames clear to transparent black until setClearColour is called.
    for (auto& channel : clearColour)
        channel.store (0.0f, std::memory_order_relaxed);

    tester = std::make_unique<OGLTester> ([this] (bool ok) { testReported (ok); }, useOpenGL);
    target->addAndMakeVisible (*tester);
    tester->setBounds (0, 0, 1, 1);
}

ManagedOpenGLRenderer::~ManagedOpenGLRenderer()
{
    // The pointer is cleared only if it still names this renderer, so one that has since
    // registered itself stays in place.
    if (processor != nullptr && processor->renderer == this)
        processor->renderer = nullptr;

    // Goes first, because its pending callback resets reportedTester, which the loop below still
    // uses.
    testerDisposal.reset();

    // Before the report only tester is set, just after it only reportedTester, and once the queued
    // deletion has run neither.
    for (auto* retired : { tester.get(), reportedTester.get() })
    {
        if (retired != nullptr)
        {
            retired->stop();

            if (auto* parent = retired->getParentComponent())
                parent->removeChildComponent (retired);
        }
    }

    tester.reset();
    reportedTester.reset();
    // Must come before the lock below: detaching waits for the render thread, which may itself be
    // waiting for that mutex in renderOpenGL.
    releaseOpenGLContext();

    const std::lock_guard<std::mutex> lock (componentsMutex);

    // Components may outlive the renderer; with a null pointer their destructors no longer call
    // back into it.
    for (auto* component : components)
        component->renderer = nullptr;

    components.clear();
}

// Can be called repeatedly: the destructor calls it again after a derived class has, and then
// finds no context left.
void ManagedOpenGLRenderer::releaseOpenGLContext()
{
    if (processor != nullptr && processor->renderer == this)
        processor->renderer = nullptr;

    if (context != nullptr)
    {
        context->detach();
        context.reset();
    }
}

void ManagedOpenGLRenderer::testReported (bool ok)
{
    // The tester is inside its own timer callback: take it off the editor
    // now and delete it once that callback has returned.
    tester->stop();
    target->removeChildComponent (tester.get());
    reportedTester = std::move (tester);
    testerDisposal->triggerAsyncUpdate();

    if (ok && useOpenGL)
    {
        context = std::make_unique<juce::OpenGLContext>();
        context->setRenderer (this);
        // Frames are drawn on request, such as after a repaint, not in an endless loop.
        context->setContinuousRepainting (false);
        context->setMultisamplingEnabled (false);

        // Eight bits per colour channel and for alpha, a 16-bit depth buffer and no stencil
        // buffer.
        juce::OpenGLPixelFormat format (8, 8, 16, 0);
        format.accumulationBufferRedBits = 0;
        format.accumulationBufferGreenBits = 0;
        format.accumulationBufferBlueBits = 0;
        format.accumulationBufferAlphaBits = 0;
        format.multisamplingLevel = 4;
        context->setPixelFormat (format);

        // Renderer, pixel format and component painting all have to be set before attachTo, which
        // starts the native context.
        context->setComponentPaintingEnabled (true);
        context->attachTo (*target);

        if (processor != nullptr)
            processor->renderer = this;

        // Comes last, so an override already finds the context attached and the processor
        // informed.
        renderingModeChosen (true);
        return;
    }

    renderingModeChosen (false);
}

void ManagedOpenGLRenderer::renderingModeChosen (bool) {}
// The base class creates no GL objects of its own, so it has nothing to build or free with the
// context.
void ManagedOpenGLRenderer::newOpenGLContextCreated() {}
void ManagedOpenGLRenderer::openGLContextClosing() {}

void ManagedOpenGLRenderer::renderOpenGL()
{
    using namespace juce::gl;
    glClearColor (clearColour[0].load (std::memory_order_relaxed), clearColour[1].load (std::memory_order_relaxed),
                  clearColour[2].load (std::memory_order_relaxed), clearColour[3].load (std::memory_order_relaxed));
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Held for the whole loop, so the list cannot change under it. The mutex is not recursive: a
    // component that adds or removes one from inside its renderOpenGL would deadlock.
    const std::lock_guard<std::mutex> lock (componentsMutex);

    for (auto* component : components)
        component->renderOpenGL();
}

void ManagedOpenGLRenderer::setClearColour (juce::Colour colour)
{
    const juce::uint8 channels[] = { colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha() };

    // Dividing by 256 keeps full intensity just below one: 255 becomes 0.99609375.
    for (size_t i = 0; i < 4; ++i)
        clearColour[i].store ((float) channels[i] / 256.0f, std::memory_order_relaxed);
}

std::array<float, 4> ManagedOpenGLRenderer::getClearColour() const
{
    return { clearColour[0].load (std::memory_order_relaxed), clearColour[1].load (std::memory_order_relaxed),
             clearColour[2].load (std::memory_order_relaxed), clearColour[3].load (std::memory_order_relaxed) };
}

void ManagedOpenGLRenderer::addOpenGLComponent (ManagedOpenGLComponent* component)
{
    // A component belongs to one renderer at a time and must leave the old list before joining
    // another.
    jassert (component != nullptr && component->renderer == nullptr);
    const std::lock_guard<std::mutex> lock (componentsMutex);
    components.push_back (component);
    component->renderer = this;
}

void ManagedOpenGLRenderer::removeOpenGLComponent (ManagedOpenGLComponent* component)
{
    const std::lock_guard<std::mutex> lock (componentsMutex);
    // Erases every entry for the component, and does nothing if it was not listed.
    components.erase (std::remove (components.begin(), components.end(), component), components.end());

    // A component registered with another renderer keeps its pointer.
    if (component->renderer == this)
        component->renderer = nullptr;
}
