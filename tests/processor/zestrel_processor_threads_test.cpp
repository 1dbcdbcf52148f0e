// Hosts that create, restore and destroy the processor on threads of their
// own while the plug-in's message thread runs its timers (JUCE's LV2
// wrapper does): nothing may run through a half-built or half-destroyed
// processor, and the undo manager stays the message thread's.

#include "ProcessorTestSupport.h"

#include "processor/ZestrelProcessor.h"
#include "support/Waiting.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

using namespace processortest;

namespace
{
// Runs `work` on a thread of its own while this (the message) thread pumps
// messages and timers; false when it has not ended within the time.
template <typename Work>
bool runOffTheMessageThread (Work&& work, int timeoutMs = 30000)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        work();
        done = true;
    });

    const bool finished = pumpUntil ([&] { return done.load(); }, timeoutMs);
    worker.join();
    return finished;
}

juce::String legacyState (float gain)
{
    return "{\"pluginID\": \"zstl\", \"gainDB\": " + juce::String (gain) + ", \"mix\": 0.25, \"meters\": 1}";
}
} // namespace

// The graph's tick reaches the effect and the parameters. It must not start
// before the processor has wired the graph, nor run while the members it
// reaches are destroyed on the host's thread.
TEST (ZestrelProcessorThreads, CreatedProcessedAndDestroyedOffTheMessageThreadWhileItTicks)
{
    for (int round = 0; round < 12; ++round)
    {
        std::atomic<int> ticks { 0 };
        std::atomic<bool> clean { true };

        const bool finished = runOffTheMessageThread ([&] {
            ZestrelProcessor processor;
            processor.setPlayConfigDetails (2, 2, 48000.0, 256);
            processor.prepareToPlay (48000.0, 256);

            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            const auto deadline = juce::Time::getMillisecondCounter() + 10000;

            // Until the message thread has ticked the graph a few times, and
            // a little differently each round so teardown meets a tick at
            // different points.
            for (int block = 0; (processor.graph.getTickCount() < 2 || block < round * 3)
                                && juce::Time::getMillisecondCounter() < deadline;
                 ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < 256; ++s)
                        buffer.setSample (c, s, 0.5f * std::sin (0.02f * (float) (block * 256 + s)));

                processor.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < 256; ++s)
                        if (! std::isfinite (buffer.getSample (c, s)))
                            clean = false;

                std::this_thread::yield();
            }

            ticks = processor.graph.getTickCount();
            processor.releaseResources();
        });

        ASSERT_TRUE (finished) << "round " << round;
        EXPECT_GE (ticks.load(), 2) << "round " << round;
        EXPECT_TRUE (clean) << "round " << round;
    }
}

// A restore on the host's thread clears nothing there: the undo manager is
// the message thread's, where the parameter tree adds its steps. The
// clearing is handed over and, once it has arrived, nothing can be undone.
TEST (ZestrelProcessorThreads, ARestoreOnAnotherThreadLeavesTheUndoManagerToTheMessageThread)
{
    ZestrelProcessor processor;
    pump (200); // past the one-shot refresh after construction

    processor.undoManager.beginNewTransaction();
    processor.valueTreeState.state.setProperty ("marker", 1, &processor.undoManager);
    ASSERT_TRUE (processor.undoManager.canUndo());

    std::thread host ([&] {
        const auto text = legacyState (0.4f);
        processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    });
    host.join();

    // Nothing has reached the message thread yet: the history is untouched.
    EXPECT_TRUE (processor.undoManager.canUndo());

    ASSERT_TRUE (presettest::drainMessages());
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_NEAR (processor.findParameter ("gainDB")->getValue(), 0.4f, 1.0e-6f);

    // The parameter tree's own timer has nothing left to record either.
    pump (300);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Many restores from the host's thread while the message thread records
    // parameter changes: the old clearing there crashed inside the undo
    // manager.
    const bool finished = runOffTheMessageThread ([&] {
        for (int i = 0; i < 300; ++i)
        {
            const auto text = legacyState ((float) (i % 10) / 10.0f);
            processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        }
    });

    ASSERT_TRUE (finished);
    ASSERT_TRUE (presettest::drainMessages());
    EXPECT_FALSE (processor.undoManager.canUndo());
}

// About 100 ms after construction the processor refreshes its parameter
// tree on the message thread: it copies the tree and installs the copy,
// which pushes the copy's values back into the parameters. A host that
// restores a project on its own thread just then must keep what it restored,
// whether the restore comes before the refresh or lands in its middle.
TEST (ZestrelProcessorThreads, ARestoreAroundTheRefreshAfterConstructionIsKept)
{
    // Stands in the refresh: the tree's state object is replaced by the copy
    // here, and JUCE calls the listener added last first, so this runs
    // before the parameter tree pushes the copy's values into the parameters.
    struct AtTheRefresh : juce::ValueTree::Listener
    {
        std::function<void()> action;
        bool reached = false;

        void valueTreeRedirected (juce::ValueTree&) override
        {
            if (std::exchange (reached, true) || action == nullptr)
                return;

            action();
        }
    };

    for (const bool duringTheRefresh : { false, true })
    {
        SCOPED_TRACE (duringTheRefresh ? "restore during the refresh" : "restore just before the refresh");

        ZestrelProcessor processor;
        auto* gain = processor.findParameter ("gainDB");
        auto* mix = processor.findParameter ("mix");
        ASSERT_FALSE (juce::approximatelyEqual (gain->getValue(), 0.4f));
        ASSERT_FALSE (juce::approximatelyEqual (mix->getValue(), 0.25f));

        const auto text = legacyState (0.4f);
        std::atomic<bool> restored { false };
        std::thread host;
        const auto restore = [&] {
            host = std::thread ([&] {
                processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
                restored = true;
            });
        };

        AtTheRefresh refresh;
        processor.valueTreeState.state.addListener (&refresh);

        if (duringTheRefresh)
        {
            // The host's restore gets the time to finish if nothing holds it
            // back; while the refresh runs something must.
            refresh.action = [&] {
                restore();
                testsupport::waitUntil ([&] { return restored.load(); }, 300);
            };
        }
        else
        {
            // No message is handled meanwhile, so the refresh comes after.
            restore();
            host.join();
        }

        const bool refreshed = pumpUntil ([&] { return refresh.reached && restored.load(); }, 5000);
        processor.valueTreeState.state.removeListener (&refresh);

        if (host.joinable())
            host.join();

        ASSERT_TRUE (refreshed);
        ASSERT_TRUE (presettest::drainMessages());

        EXPECT_NEAR (gain->getValue(), 0.4f, 1.0e-6f);
        EXPECT_NEAR (mix->getValue(), 0.25f, 1.0e-6f);
        EXPECT_FALSE (processor.undoManager.canUndo());

        // The parameter tree holds the restored values too, so its own timer
        // has nothing to set back later.
        pump (250);
        EXPECT_NEAR (gain->getValue(), 0.4f, 1.0e-6f);
        EXPECT_NEAR (mix->getValue(), 0.25f, 1.0e-6f);
    }
}
