// Undo and Redo on the product's own undo manager and parameter tree: each
// gesture of the editor is one step, and what the preset store applies
// (a preset, the other A/B slot) never merges with the edit after it.

#include "ProcessorTestSupport.h"

#include "presets/CorvellPresetManager.h"
#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameter.h"

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
// An edit as a control makes it: one gesture on the message thread.
void edit (ZestrelProcessor& processor, const juce::String& id, float realValue)
{
    auto* parameter = dynamic_cast<CorvellParameter*> (processor.findParameter (id));
    ASSERT_NE (parameter, nullptr);
    parameter->setValueWithGesture (parameter->convertTo0to1 (realValue));
}

// Waits until the instance's start-up settled its tree and history.
void settleStartUp (ZestrelProcessor& processor)
{
    pump (300);
    processor.undoManager.clearUndoHistory();
    ASSERT_FALSE (processor.undoManager.canUndo());
}

bool undoRecorded (ZestrelProcessor& processor)
{
    return pumpUntil ([&processor] { return processor.undoManager.canUndo(); });
}
} // namespace

TEST (ZestrelProcessorUndo, EachGestureIsOneStep)
{
    ZestrelProcessor processor;
    settleStartUp (processor);

    const float gainBefore = getReal (processor, "gainDB");
    const float mixBefore = getReal (processor, "mix");

    // No pumping between the edits: the first is still waiting for the tree
    // when the second begins.
    edit (processor, "gainDB", 20.0f);
    edit (processor, "mix", 30.0f);
    ASSERT_TRUE (undoRecorded (processor));
    pump (200);

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_FLOAT_EQ (getReal (processor, "mix"), mixBefore);
    EXPECT_NEAR (getReal (processor, "gainDB"), 20.0f, 0.01f);
    EXPECT_TRUE (processor.undoManager.canRedo());
    EXPECT_TRUE (processor.undoManager.canUndo());

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (getReal (processor, "gainDB"), gainBefore, 0.01f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_NEAR (getReal (processor, "gainDB"), 20.0f, 0.01f);
    EXPECT_FLOAT_EQ (getReal (processor, "mix"), mixBefore);
}

TEST (ZestrelProcessorUndo, AnEditAfterWhatTheStoreAppliedUndoesAlone)
{
    ZestrelProcessor processor;
    settleStartUp (processor);
    auto& store = *processor.presetManager;

    // A preset to load: the start-up state with other values.
    edit (processor, "gainDB", 9.0f);
    edit (processor, "rmsattack", 3.0f);
    ASSERT_TRUE (store.saveDefaultPreset (processor.getProcessorState(), processor.getMidiMappings()));
    std::shared_ptr<Preset> preset;
    {
        const juce::ScopedLock sl (processor.stateLock);
        preset = store.defaultPreset;
    }
    ASSERT_NE (preset, nullptr);
    edit (processor, "gainDB", 1.0f);
    edit (processor, "rmsattack", 40.0f);
    store.resetSlots();
    pump (200);

    struct Case
    {
        const char* name;
        std::function<void()> apply;
    };

    const std::vector<Case> cases {
        { "preset load", [&] { store.loadPreset (preset, false, true); } },
        { "A/B switch", [&] {
              edit (processor, "gainDB", 14.0f);
              pump (200);
              store.selectSlot (1 - store.getActiveSlot());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.apply();

        const float attackApplied = getReal (processor, "rmsattack");
        const float gainApplied = getReal (processor, "gainDB");

        // Right after: whatever the tree has not taken yet of the applied
        // values must not join the edit.
        edit (processor, "mix", 25.0f);
        ASSERT_TRUE (undoRecorded (processor));
        pump (200);

        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_NE (getReal (processor, "mix"), 25.0f);
        EXPECT_FLOAT_EQ (getReal (processor, "rmsattack"), attackApplied);
        EXPECT_FLOAT_EQ (getReal (processor, "gainDB"), gainApplied);
        EXPECT_FALSE (processor.undoManager.canUndo());

        processor.undoManager.clearUndoHistory();
    }
}
