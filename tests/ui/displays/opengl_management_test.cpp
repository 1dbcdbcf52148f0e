// The OpenGL decision without a real context: the test's reading of
// version texts, its ticks, the renderer's handling of the report and its
// clear colour. The gui tests show the real contexts.

#include "tests/processor/ProcessorTestSupport.h"

#include "ui/displays/ManagedOpenGLComponent.h"
#include "ui/displays/ManagedOpenGLRenderer.h"
#include "ui/displays/OGLTester.h"

#include <gtest/gtest.h>

#include <optional>

using processortest::pumpUntil;

namespace
{
// Reports of a tester, in order.
struct Reports
{
    std::vector<bool> values;
    // The handler keeps a pointer to this object, so a Reports must stay in place and outlive the
    // tester that holds the handler; the test declares it before the tester for that.
    std::function<void (bool)> handler() { return [this] (bool ok) { values.push_back (ok); }; }
};

// Lets a test decide when the tester ticks and notes the modes the renderer settles on. Its own
// list dies with it, so a test that looks after its destruction passes modesSeen, which must
// outlive the renderer.
class RecordingRenderer : public ManagedOpenGLRenderer
{
public:
    RecordingRenderer (juce::Component& target, ManagedOpenGLProcessor& processor, bool useOpenGL,
                       std::vector<bool>* modesSeen = nullptr)
        : ManagedOpenGLRenderer (&target, &processor, useOpenGL),
          sink (modesSeen)
    {
        // The base constructor has made the tester by now. With its timer stopped, a report comes
        // when a test calls timerCallback or starts the timer again, not whenever the message loop
        // happens to run.
        tester->stopTimer();
    }

    void renderingModeChosen (bool usingOpenGL) override
    {
        modes.push_back (usingOpenGL);
        // Read inside the callback, because afterwards nobody could tell whether the renderer let
        // go of its tester before or after choosing the mode.
        testerWhenChosen = tester.get();

        if (sink != nullptr)
            sink->push_back (usingOpenGL);
    }

    std::vector<bool>* sink;
    std::vector<bool> modes;
    OGLTester* testerWhenChosen = nullptr;
};

struct CountingComponent : public ManagedOpenGLComponent
{
    void renderOpenGL() override { ++frames; }
    int frames = 0;
};
} // namespace

TEST (OGLTester, VersionTextsAtLeastOnePointThreeAreUsable)
{
    struct Case
    {
        const char* text;
        OGLTester::State expected;
    };

    const Case cases[] = {
        { "2.1 Mesa 22.3.6", OGLTester::usable },
        { "2.1 INTEL-10.4.14", OGLTester::usable },
        { "4.5 (Compatibility Profile) Mesa 22.3.6", OGLTester::usable },
        { "1.3", OGLTester::usable },
        { "  3.0 spaced", OGLTester::usable },
        { "1.2", OGLTester::tooOld },
        { "1.2.1 Mesa", OGLTester::tooOld },
        { "", OGLTester::tooOld },
        { "OpenGL ES 3.2", OGLTester::tooOld },
        { nullptr, OGLTester::tooOld },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ (OGLTester::stateForVersion (c.text), c.expected);
    }
}

TEST (OGLTester, ReportsOnceByItsStateAndTicks)
{
    struct Case
    {
        const char* name;
        bool wanted;
        std::optional<OGLTester::State> stateAfterThreeTicks; // none: the context never answers
        bool allowed;
        int reportTick;
        bool report;
    };

    // reportTick counts the callbacks made, the reporting one included. A state set at tick 3 is
    // seen by the fourth callback, hence 4; without an answer the tester gives up at its 51st.
    const Case cases[] = {
        { "not wanted", false, std::nullopt, true, 1, false },
        { "never answers", true, std::nullopt, true, 51, false },
        { "usable", true, OGLTester::usable, true, 4, true },
        { "too old", true, OGLTester::tooOld, true, 4, false },
        { "usable where not allowed", true, OGLTester::usable, false, 4, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Reports reports;

        // Not on screen, so a wanted context is attached but never made.
        OGLTester tester (reports.handler(), c.wanted);
        tester.stopTimer();
        EXPECT_EQ (tester.context != nullptr, c.wanted);
        tester.allowed = c.allowed;

        int tick = 0;

        // The bound ends the loop should no report come, so the tick count fails instead of the
        // test hanging.
        while (reports.values.empty() && tick < 200)
        {
            if (tick == 3 && c.stateAfterThreeTicks)
                tester.state = *c.stateAfterThreeTicks;

            tester.timerCallback();
            ++tick;
        }

        EXPECT_EQ (tick, c.reportTick);
        ASSERT_EQ (reports.values.size(), 1u);
        EXPECT_EQ (reports.values[0], c.report);
        EXPECT_FALSE (tester.isTimerRunning());

        // Once only.
        tester.timerCallback();
        EXPECT_EQ (reports.values.size(), 1u);
    }
}

TEST (ManagedOpenGLRenderer, SoftwareReportDiscardsTheTesterAfterItsCallback)
{
    processortest::TestProcessor processor;
    juce::Component editor;
    editor.setSize (767, 952);

    RecordingRenderer renderer (editor, processor, false);
    ASSERT_NE (renderer.tester, nullptr);
    EXPECT_EQ (renderer.tester->getParentComponent(), &editor);
    EXPECT_EQ (renderer.tester->getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_TRUE (renderer.tester->isVisible());
    EXPECT_EQ (renderer.tester->context, nullptr);

    // The renderer gives up its own pointer during the callback, so a SafePointer, which turns
    // null when the component is deleted, watches the tester from here on.
    juce::Component::SafePointer<OGLTester> tester (renderer.tester.get());
    tester->timerCallback();

    EXPECT_EQ (renderer.modes, (std::vector<bool> { false }));
    EXPECT_EQ (renderer.testerWhenChosen, nullptr);
    EXPECT_EQ (renderer.context, nullptr);
    EXPECT_EQ (processor.renderer, nullptr);
    EXPECT_EQ (editor.getNumChildComponents(), 0);

    // Still alive when its callback returned; gone once the loop has run.
    EXPECT_NE (tester.getComponent(), nullptr);
    // Deleting the tester inside its own timerCallback would destroy an object whose method is
    // still running, so the deletion waits for the message loop.
    EXPECT_TRUE (pumpUntil ([&] { return tester.getComponent() == nullptr; }, 5000));
    EXPECT_EQ (renderer.modes.size(), 1u);
}

TEST (ManagedOpenGLRenderer, ClosedBeforeTheReportNeverChoosesAMode)
{
    processortest::TestProcessor processor;
    juce::Component editor;
    std::vector<bool> modes;

    // Without OpenGL the test would report on its first tick, 10 ms on.
    {
        RecordingRenderer renderer (editor, processor, false, &modes);
        // RecordingRenderer stopped the timer; it runs again here so that a report is really
        // pending when the renderer is destroyed at the end of the block.
        renderer.tester->startTimer (OGLTester::intervalMs);
    }

    EXPECT_EQ (editor.getNumChildComponents(), 0);
    // Ten intervals, so a callback that outlived the renderer would have had time to arrive.
    processortest::pump (100);
    EXPECT_TRUE (modes.empty());
    EXPECT_EQ (processor.renderer, nullptr);
}

TEST (ManagedOpenGLRenderer, ClearColourIsEachChannelOver256)
{
    processortest::TestProcessor processor;
    juce::Component editor;
    RecordingRenderer renderer (editor, processor, false);

    EXPECT_EQ (renderer.getClearColour(), (std::array<float, 4> { 0.0f, 0.0f, 0.0f, 0.0f }));

    renderer.setClearColour (juce::Colour (0xffffffffu));
    // 255 / 256 is 0.99609375, so a full channel stays just below 1. These quotients are exact in
    // a float, which lets EXPECT_EQ compare them.
    EXPECT_EQ (renderer.getClearColour(), (std::array<float, 4> { 0.99609375f, 0.99609375f, 0.99609375f, 0.99609375f }));

    // ARGB 0x80402010: red 0x40, green 0x20, blue 0x10, alpha 0x80.
    renderer.setClearColour (juce::Colour (0x80402010u));
    EXPECT_EQ (renderer.getClearColour(), (std::array<float, 4> { 64.0f / 256.0f, 32.0f / 256.0f, 16.0f / 256.0f, 0.5f }));
}

TEST (ManagedOpenGLRenderer, ComponentsLeaveTheListThemselvesAndOutliveIt)
{
    processortest::TestProcessor processor;
    juce::Component editor;
    CountingComponent outlives;

    {
        RecordingRenderer renderer (editor, processor, false);

        {
            // Destroyed while still in the list, with no call to remove it; the calls below then
            // run on a renderer that must not keep a pointer to it.
            CountingComponent leaves;
            renderer.addOpenGLComponent (&leaves);
            renderer.addOpenGLComponent (&outlives);
            EXPECT_EQ (leaves.renderer, &renderer);
        }

        EXPECT_EQ (outlives.renderer, &renderer);
        renderer.removeOpenGLComponent (&outlives);
        EXPECT_EQ (outlives.renderer, nullptr);
        // Back in the list, so that the renderer is destroyed with a component still registered
        // and has to clear that component's pointer itself.
        renderer.addOpenGLComponent (&outlives);
    }

    // The renderer went first: the component no longer points at it.
    EXPECT_EQ (outlives.renderer, nullptr);
}
