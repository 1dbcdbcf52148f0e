#include "libvq/DatasetTestSupport.h"
#include "libvq/assistant/DatasetPagesWindow.h"
#include "libvq/dataset/DatasetComponent.h"
#include "libvq/dataset/DatasetStepPages.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "support/OurLoopPump.h"

#include "tests/ui/XScreen.h"
#include "tests/ui/XTestInput.h"

#include <atomic>
#include <chrono>
#include <thread>

// STOP while the examples are made, clicked for real (XTEST) by a person
// who does not wait for the window: the host takes 100 ms to load each
// preset, the loop runs as the library's does, and the click comes from
// another thread while a preset loads. The run ends at its next step, with
// the CANCELLED line; a click made on STOP is never taken by the BACK that
// replaces it when the run has ended before the click is read.
namespace
{
using vqtest::BuilderFixture;
using testsupport::pumpLikeOurLoops;
using vq::DatasetGenerateModel;
using vq::VqLookAndFeel;

constexpr int presetCount = 14;

// The builder over a host of functions, its pages in a window, a run
// started (its first preset loaded) and the next step not yet taken.
struct RunningBuilder
{
    explicit RunningBuilder (std::function<void (const juce::String&)> loader = {})
        : fixture (vqtest::presetListOf (presetCount))
    {
        if (loader)
            builder().generateModel->loadPreset = std::move (loader);

        builder().next();
        builder().infoModel->name = "stop";
        builder().next();
    }

    vq::DatasetBuilder& builder() { return *fixture.builder; }

    BuilderFixture fixture;
};

using Window = datasettest::DatasetPagesWindow;
} // namespace

class DatasetStop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guitest::privateXServer().isRunning());
        guitest::ignoreXErrors();
    }
};

TEST_F (DatasetStop, AClickWhileAPresetLoadsEndsTheRunAtItsNextStep)
{
    std::atomic<int> loads { 0 };
    std::atomic<bool> clicked { false };
    constexpr int clickDuringLoad = 3;

    RunningBuilder running ([&] (const juce::String&)
    {
        ++loads;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        // A request that waits for the server's answer, as the window's own
        // code makes now and then: the click, already sent, is read into
        // Xlib's queue with the answer, where only the loop's look at that
        // queue finds it.
        if (loads == clickDuringLoad)
        {
            for (int i = 0; i < 5000 && ! clicked; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            juce::ignoreUnused (juce::Desktop::getMousePosition());
        }
    });

    auto& builder = running.builder();
    VqLookAndFeel lookAndFeel;
    vq::DatasetComponent pages (builder);
    Window window (lookAndFeel, pages);
    ASSERT_TRUE (pumpLikeOurLoops ([&] { return window.isShowing(); }, 10000));
    ASSERT_EQ (builder.step, 2);
    ASSERT_TRUE (builder.generateModel->generating);

    // Where STOP stands, for a hand that moves there once the run runs.
    auto& generate = pages.generatePage;
    ASSERT_TRUE (generate.stopButton.isShowing());
    const auto stop = generate.stopButton.getScreenBounds().getCentre();

    std::thread person ([&]
    {
        guitest::XTestInput input;

        while (loads < clickDuringLoad)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        input.moveToScreen (stop);
        input.press (guitest::XTestInput::left);
        input.release (guitest::XTestInput::left);
        clicked = true;
    });

    const bool ended = pumpLikeOurLoops ([&] { return ! builder.generateModel->generating; }, 20000);
    person.join();
    ASSERT_TRUE (ended);

    const auto& results = builder.generateModel->results;
    ASSERT_FALSE (results.empty());
    EXPECT_EQ (results.back().first, DatasetGenerateModel::cancelled);
    EXPECT_EQ (results.back().second, "CANCELLED");
    EXPECT_LE (loads.load(), clickDuringLoad + 2);

    // The page stays where the run left it, with BACK in STOP's place once
    // STOP's moment has passed (later on a busy machine).
    pumpLikeOurLoops ([] { return false; }, 300);
    EXPECT_TRUE (pumpLikeOurLoops ([&] { return generate.backButton.isShowing(); }, 5000));
    EXPECT_EQ (builder.step, 2);
}

TEST_F (DatasetStop, AClickOnStopReadOnlyAfterTheRunEndedIsNotTakenByBack)
{
    RunningBuilder running;
    auto& builder = running.builder();
    VqLookAndFeel lookAndFeel;
    vq::DatasetComponent pages (builder);
    Window window (lookAndFeel, pages);
    ASSERT_TRUE (pumpLikeOurLoops ([&] { return window.isShowing(); }, 10000));
    auto& generate = pages.generatePage;
    ASSERT_TRUE (generate.stopButton.isShowing());

    // A click on STOP that the loop has not read yet...
    guitest::XTestInput input;
    ASSERT_TRUE (input.isAvailable());
    input.moveTo (generate.stopButton, generate.stopButton.getLocalBounds().getCentre().toFloat());
    input.press (guitest::XTestInput::left);
    input.release (guitest::XTestInput::left);
    juce::ignoreUnused (juce::Desktop::getMousePosition());

    // ...while the run ends at a step of its own.
    builder.generateModel->requestStop();
    builder.generateModel->generateNextExample();
    ASSERT_FALSE (builder.generateModel->generating);

    // The click is read now: it was meant for STOP, whose run is over, and
    // BACK comes only afterwards.
    EXPECT_TRUE (pumpLikeOurLoops ([&] { return generate.backButton.isVisible(); }, 5000));
    pumpLikeOurLoops ([] { return false; }, 300);
    EXPECT_EQ (builder.step, 2);
    EXPECT_TRUE (generate.isShowing());
    EXPECT_FALSE (generate.stopButton.isVisible());
}
