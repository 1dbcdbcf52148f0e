// An instance that waits costs nothing: prepared, with no editor and no
// audio, the processor runs no timer and posts nothing, and the work that
// follows a change (the parameter tree's undo step, a bound controller's
// move) still happens, after which it goes quiet again.

#include "ProcessorTestSupport.h"

#include "processor/MidiMappingHolder.h"
#include "processor/ZestrelProcessor.h"
#include "support/MessageLoopWakeUps.h"

#include <gtest/gtest.h>

#include <thread>

using namespace processortest;
using testsupport::wakeUpsWithWorkOver;

namespace
{
void prepare (ZestrelProcessor& processor)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
}

// Start-up work: the deferred refresh, the first copies into the tree, the
// kernel's calibration ticks, the preset store's first scan.
constexpr int settleMs = 3000;
constexpr int quietMs = 2000;
} // namespace

TEST (ZestrelProcessorIdle, PreparedWithNoEditorNothingFiresOverTwoSeconds)
{
    ZestrelProcessor processor;
    prepare (processor);
    wakeUpsWithWorkOver (settleMs);

    EXPECT_EQ (wakeUpsWithWorkOver (quietMs), 0);
}

TEST (ZestrelProcessorIdle, ChangesStillReachTheTreeAndTheGraphThenItIsQuietAgain)
{
    ZestrelProcessor processor;
    prepare (processor);
    wakeUpsWithWorkOver (settleMs);
    processor.undoManager.clearUndoHistory();

    // An edit on the message thread: the tree copies it (one undo step) and
    // the graph ticks the kernel's calibration through.
    const auto ticksBefore = processor.graph.getTickCount();
    auto* gain = processor.findParameter ("gainDB");
    ASSERT_NE (gain, nullptr);
    gain->beginChangeGesture();
    gain->setValueNotifyingHost (gain->convertTo0to1 (12.0f));
    gain->endChangeGesture();

    EXPECT_TRUE (pumpUntil ([&] { return processor.undoManager.canUndo(); }));
    EXPECT_TRUE (pumpUntil ([&] { return processor.graph.getTickCount() >= ticksBefore + 8; }));

    // The same change made on another thread, as host automation is.
    std::thread automation ([gain] { gain->setValueNotifyingHost (gain->convertTo0to1 (-6.0f)); });
    automation.join();
    const auto ticksAfterAutomation = processor.graph.getTickCount();
    EXPECT_TRUE (pumpUntil ([&] { return processor.graph.getTickCount() > ticksAfterAutomation; }));

    wakeUpsWithWorkOver (settleMs);
    EXPECT_EQ (wakeUpsWithWorkOver (quietMs), 0);
}

TEST (ZestrelProcessorIdle, ABoundControllerStillMovesItsParameter)
{
    ZestrelProcessor processor;
    prepare (processor);
    wakeUpsWithWorkOver (settleMs);

    auto* mix = dynamic_cast<CorvellParameter*> (processor.findParameter ("mix"));
    ASSERT_NE (mix, nullptr);
    processor.midiMappings->bindLearnedController (*mix, 21);

    // From the audio thread's side of the queue, with nothing ticking.
    std::thread audio ([&processor] { sendControllers (processor, { { 21, 0 } }); });
    audio.join();

    EXPECT_TRUE (pumpUntil ([&] { return mix->getValue() < 0.01f; }));

    wakeUpsWithWorkOver (settleMs);
    EXPECT_EQ (wakeUpsWithWorkOver (quietMs), 0);
}
