/*
 * Checks the audio graph's rules for pulling, ticking, preparing and stopping by wiring in
 * recording nodes and comparing counts, samples and call order. The first tests drive nodes
 * directly through prepare, processOnce, tick and release, with process ids chosen by the test.
 * The later ones use WiredGraph, where the graph cuts blocks into ring-sized pulls and a timer or
 * an explicit call ticks. Tests that count ticks stop the timer first, and HeldTick freezes one
 * tick on another thread so that overlaps can be produced at will.
 */
#include "dsp/AudioGraph.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Graph = crv::AudioGraph<2>;

// A node that records what the graph asks of it. Without an input port it
// generates frames (left = base + frame position, right = its negation);
// with one it passes its input on, scaled by gain.
class TestNode : public Graph::AudioNode
{
public:
    // The log belongs to the caller and may be shared by several nodes, which is how their
    // relative order is seen. It has to outlive the node.
    TestNode (std::string nodeName, bool withInput, std::vector<std::string>* eventLog = nullptr)
        : Graph::AudioNode (withInput), label (std::move (nodeName)), log (eventLog)
    {
    }

    juce::String getName() const override { return label; }

    // Counts and logs before it may throw, so a failed attempt is counted too.
    void prepareNode (const std::vector<float>&, int, bool, float) override
    {
        ++prepareCount;
        note ("prepare");
        if (throwOnPrepare)
            throw std::bad_alloc();
    }

    void clearNode (int) override { ++clearCount; }
    void releaseNode() override
    {
        ++releaseCount;
        note ("release");
    }

    void tickNode() override
    {
        ++tickCount;
        note ("tick");
        if (onTick)
            onTick();
    }

    // Buffers hold interleaved stereo, so frame offset starts at float 2 * offset. Writes stay
    // within the requested frames, which lets the tests look for changes outside them.
    void processNode (int, int numFrames, int offset, void*, bool refresh) override
    {
        ++processCount;
        note ("process");
        // Stops recording when the reserved room is full; growing the vector would show up in the
        // allocation counts.
        if (pieces.size() < pieces.capacity())
            pieces.push_back ({ offset, numFrames, refresh });
        auto* out = outputs[0].buffer + offset * 2;

        if (inputs.empty())
        {
            for (int i = 0; i < numFrames; ++i)
            {
                out[2 * i] = base + float (offset + i);
                out[2 * i + 1] = -(base + float (offset + i));
            }
        }
        else
        {
            const auto* in = inputs[0].buffer + offset * 2;
            // Odd positions are the right channel, so rightExtra makes the two channels differ.
            for (int i = 0; i < 2 * numFrames; ++i)
                out[i] = gain * in[i] + (i % 2 == 1 ? rightExtra : 0.0f);
        }
    }

    void initialiseNode (void* argument) override
    {
        ++initialiseCount;
        lastInitialiseArgument = argument;
        note ("initialise");
    }

    juce::Component* createPage (const GUIContext&) override { return nullptr; }

    // Hands on what the node has stored and ignores the rate it is asked for, so a value seen
    // downstream must have travelled through the node.
    void getSignalInfo (float, crv::SignalInfo& result) const override
    {
        result.assign (signalInfo.begin(), signalInfo.end());
    }

    std::string label;
    std::vector<std::string>* log = nullptr;
    float base = 0.0f;
    float gain = 1.0f;
    float rightExtra = 0.0f;
    bool throwOnPrepare = false;
    // What each pull asked for: {offset, frames, refresh}. Room is reserved
    // up front so recording allocates nothing.
    struct Piece
    {
        int offset, frames;
        bool refresh;
    };
    std::vector<Piece> pieces = [] { std::vector<Piece> v; v.reserve (256); return v; }();
    std::function<void()> onTick;
    int prepareCount = 0, releaseCount = 0, clearCount = 0, tickCount = 0, processCount = 0, initialiseCount = 0;
    void* lastInitialiseArgument = nullptr;

private:
    // Building the entry allocates, so tests that count allocations leave the log null.
    void note (const char* what)
    {
        if (log != nullptr)
            log->push_back (label + ":" + what);
    }
};

const std::vector<float> rates { 48000.0f, 96000.0f, 192000.0f };

// Joins the first ports only. Connecting again to the same downstream node adds a source; it does
// not replace the earlier one.
void connect (Graph::AudioNode& downstream, Graph::AudioNode& upstream)
{
    Graph::connect (downstream.getInputPort (0), upstream.getOutputPort (0));
}
} // namespace

TEST (AudioGraph, InputPortCopiesOneConnectionSumsSeveralAndZeroesNone)
{
    struct Case
    {
        int sources;
        float expectedLeftAtFrame3; // frame 3 of the chunk at offset 8 (position 11)
    };

    // Sources generate base + position on the left: bases 100 and 1000.
    for (const Case c : { Case { 0, 0.0f }, Case { 1, 111.0f }, Case { 2, 1111.0f + 11.0f } })
    {
        // New nodes for each case, so no connection or process id carries over from the one
        // before.
        TestNode a ("a", false), b ("b", false), sink ("sink", true);
        a.base = 100.0f;
        b.base = 1000.0f;
        if (c.sources >= 1)
            connect (sink, a);
        if (c.sources >= 2)
            connect (sink, b);

        sink.prepare (rates, 64, false, 48000.0f);

        // Leave garbage where the chunk goes, to see it replaced.
        auto* in = sink.getInputPort (0).buffer;
        // 128 floats are the whole buffer of 64 frames.
        std::fill (in, in + 128, 7.0f);

        // 16 frames from frame 8, so frames 8 to 23 are replaced, with process id 0.
        sink.processOnce (48000, 16, 8, nullptr, 0, false);

        // Position 11 holds 100 + 11 = 111 from the first source; the second adds 1000 + 11,
        // making 1122.
        EXPECT_FLOAT_EQ (in[2 * 11], c.expectedLeftAtFrame3) << c.sources;
        EXPECT_FLOAT_EQ (in[2 * 11 + 1], -c.expectedLeftAtFrame3) << c.sources;
        // Outside [offset, offset + n) nothing is touched.
        EXPECT_FLOAT_EQ (in[2 * 7], 7.0f);
        // Frames 7 and 24 are the direct neighbours of the chunk.
        EXPECT_FLOAT_EQ (in[2 * 24], 7.0f);
        EXPECT_EQ (sink.processCount, 1);
    }
}

TEST (AudioGraph, DiamondRunsEveryNodeOncePerProcessIdAndTickId)
{
    std::vector<std::string> log;
    TestNode source ("src", false, &log), left ("l", true, &log), right ("r", true, &log), sink ("sink", true, &log);
    connect (left, source);
    connect (right, source);
    connect (sink, left);
    connect (sink, right);
    source.base = 1.0f;
    right.gain = 2.0f;

    sink.prepare (rates, 32, false, 48000.0f);
    EXPECT_EQ (source.prepareCount, 1);

    sink.processOnce (48000, 4, 0, nullptr, 5, false);
    // The repeated id has to be ignored by the whole graph. Within a single pull the same rule
    // keeps the source from running once for each branch.
    sink.processOnce (48000, 4, 0, nullptr, 5, false);
    EXPECT_EQ (source.processCount, 1);
    EXPECT_EQ (left.processCount, 1);
    EXPECT_EQ (sink.processCount, 1);
    // 1x + 2x the source's frame 2 (value 3).
    EXPECT_FLOAT_EQ (sink.getInputPort (0).buffer[4], 9.0f);

    // A new id makes the nodes run again, here for the following four frames.
    sink.processOnce (48000, 4, 4, nullptr, 6, false);
    EXPECT_EQ (source.processCount, 2);

    // Drops the entries from prepare and process, leaving the ticks alone.
    log.clear();
    sink.tick (1);
    sink.tick (1);
    // Upstream nodes come first, in the order they were connected, and the shared source appears
    // once although both branches reach it.
    const std::vector<std::string> expected { "src:tick", "l:tick", "r:tick", "sink:tick" };
    EXPECT_EQ (log, expected);

    sink.tick (2);
    EXPECT_EQ (source.tickCount, 2);
    EXPECT_EQ (sink.tickCount, 2);
}

TEST (AudioGraph, CyclesEndEveryWalk)
{
    // Each node feeds the other, so a walk that did not mark visited nodes would recurse without
    // end.
    TestNode a ("a", true), b ("b", true);
    connect (a, b);
    connect (b, a);

    a.prepare (rates, 16, false, 44100.0f);
    a.processOnce (44100, 8, 0, nullptr, 0, false);
    a.tick (0);
    // Only its address matters: both nodes must be handed the same pointer.
    int layout = 0;
    a.initialise (&layout);
    a.clear (8);
    a.release();

    // Exactly one visit each: b shows that the walk went upstream, and a that coming back round
    // did not visit it twice.
    for (auto* node : { &a, &b })
    {
        EXPECT_EQ (node->prepareCount, 1);
        EXPECT_EQ (node->processCount, 1);
        EXPECT_EQ (node->tickCount, 1);
        EXPECT_EQ (node->initialiseCount, 1);
        EXPECT_EQ (node->clearCount, 1);
        EXPECT_EQ (node->releaseCount, 1);
        EXPECT_EQ (node->lastInitialiseArgument, &layout);
    }
}

TEST (AudioGraph, PrepareAllocatesOnceReleaseFreesAndPropagates)
{
    TestNode source ("src", false), sink ("sink", true);
    connect (sink, source);

    // Preparing the sink is enough; the source must be reached through the connection.
    sink.prepare (rates, 512, false, 48000.0f);
    ASSERT_TRUE (sink.isPrepared() && source.isPrepared());
    auto* inBuffer = sink.getInputPort (0).buffer;
    auto* outBuffer = source.getOutputPort (0).buffer;
    ASSERT_NE (inBuffer, nullptr);
    ASSERT_NE (outBuffer, nullptr);
    EXPECT_EQ (sink.getInputPort (0).getBufferFrames(), 512);
    // Buffers are expected to start on a 64-byte boundary.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (inBuffer) % 64, 0u);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (inBuffer[i], 0.0f);

    // A second prepare refreshes the signal info only.
    sink.prepare (rates, 256, false, 96000.0f);
    // Neither the smaller size of 256 nor the new rate may reallocate: the buffer keeps its
    // address and its 512 frames.
    EXPECT_EQ (sink.prepareCount, 1);
    EXPECT_EQ (sink.getInputPort (0).buffer, inBuffer);
    EXPECT_EQ (sink.getInputPort (0).getBufferFrames(), 512);
    ASSERT_EQ (sink.getNodeSignalInfo().size(), 1u);
    // Half of 96000, the rate of the second call, so this value was renewed while the buffers
    // stayed.
    EXPECT_FLOAT_EQ (sink.getNodeSignalInfo()[0].second, 48000.0f);

    sink.release();
    EXPECT_FALSE (sink.isPrepared() || source.isPrepared());
    EXPECT_EQ (sink.getInputPort (0).buffer, nullptr);
    EXPECT_EQ (source.getOutputPort (0).buffer, nullptr);
    EXPECT_EQ (source.releaseCount, 1);

    // Releasing what is already released must not reach the nodes again.
    sink.release();
    EXPECT_EQ (source.releaseCount, 1);

    // After a release the next prepare is a full one, so this time the new size counts.
    sink.prepare (rates, 128, false, 44100.0f);
    EXPECT_EQ (sink.prepareCount, 2);
    EXPECT_EQ (source.prepareCount, 2);
    EXPECT_EQ (sink.getInputPort (0).getBufferFrames(), 128);
}

TEST (AudioGraph, FailedPrepareCanBeRetried)
{
    TestNode source ("src", false), sink ("sink", true);
    connect (sink, source);

    sink.throwOnPrepare = true;
    EXPECT_THROW (sink.prepare (rates, 64, false, 48000.0f), std::bad_alloc);
    EXPECT_FALSE (sink.isPrepared());

    // Releasing between the attempts clears whatever the failed one had prepared, upstream nodes
    // included.
    sink.release();
    sink.throwOnPrepare = false;
    sink.prepare (rates, 64, false, 48000.0f);
    EXPECT_TRUE (sink.isPrepared() && source.isPrepared());
    sink.processOnce (48000, 64, 0, nullptr, 0, false);
    EXPECT_EQ (sink.processCount, 1);
}

TEST (AudioGraph, UnpreparedOrOutOfRangePullsAreDropped)
{
    TestNode source ("src", false), sink ("sink", true);
    connect (sink, source);

    sink.processOnce (48000, 16, 0, nullptr, 0, false);
    EXPECT_EQ (sink.processCount, 0);

    sink.prepare (rates, 32, false, 48000.0f);
    // 20 + 16 = 36 frames would pass the end of the 32-frame buffer. Each pull has a new id, so
    // none is dropped merely as a repeat.
    sink.processOnce (48000, 16, 20, nullptr, 1, false);
    sink.processOnce (48000, -1, 0, nullptr, 2, false);
    EXPECT_EQ (sink.processCount, 0);
    // The source stays at 0 too: a bad pull has to be refused before it travels upstream.
    EXPECT_EQ (source.processCount, 0);
}

TEST (AudioGraph, SignalInfoTravelsDownstream)
{
    Graph::InputNode input;
    Graph::OutputNode output;
    crv::SignalInfo info;

    input.getSignalInfo (48000.0f, info);
    ASSERT_EQ (info.size(), 1u);
    EXPECT_EQ (info[0].first, 0);
    EXPECT_FLOAT_EQ (info[0].second, 24000.0f);

    // info still holds the input node's entry here, so an empty result shows that the output node
    // clears it.
    output.getSignalInfo (48000.0f, info);
    EXPECT_TRUE (info.empty());

    EXPECT_EQ (input.getName(), "INPUT");
    EXPECT_EQ (output.getName(), "OUTPUT");
    EXPECT_EQ (input.getNumInputs(), 0);
    EXPECT_EQ (input.getNumOutputs(), 1);
    EXPECT_EQ (output.getNumInputs(), 1);
    EXPECT_EQ (output.getNumOutputs(), 0);

    // The middle node takes over what its input port received on the pull,
    // which the input node answered for the pull's rate.
    TestNode middle ("m", true);
    connect (middle, input);
    Graph::connect (output.getInputPort (0), middle.getOutputPort (0));
    output.prepare (rates, 64, false, 48000.0f);
    // Prepared at 48000 but pulled at 96000: the 48000 expected below is half the pull's rate,
    // while a value left over from prepare would be 24000.
    output.processOnce (96000, 8, 0, nullptr, 0, false);

    ASSERT_EQ (middle.getNodeSignalInfo().size(), 1u);
    EXPECT_FLOAT_EQ (middle.getNodeSignalInfo()[0].second, 48000.0f);
    ASSERT_EQ (output.getInputPort (0).signalInfo.size(), 1u);
    EXPECT_FLOAT_EQ (output.getInputPort (0).signalInfo[0].second, 48000.0f);
}

TEST (AudioGraph, ConnectionsAreListedWithoutDuplicates)
{
    TestNode a ("a", false), b ("b", false), sink ("sink", true);
    connect (sink, a);
    connect (sink, b);
    // The repeated connection must neither add an entry nor move a to the end.
    connect (sink, a);

    const auto connections = sink.getInputConnections();
    ASSERT_EQ (connections.size(), 2u);
    EXPECT_EQ (connections[0].first, &a);
    EXPECT_EQ (connections[1].first, &b);
    EXPECT_EQ (connections[0].second, 0u);
    EXPECT_TRUE (a.getInputConnections().empty());
}

TEST (AudioGraph, PullingAllocatesNothing)
{
    Graph::InputNode input;
    TestNode a ("a", true), b ("b", true);
    Graph::OutputNode output;
    connect (a, input);
    connect (b, input);
    Graph::connect (output.getInputPort (0), a.getOutputPort (0));
    Graph::connect (output.getInputPort (0), b.getOutputPort (0));
    output.prepare (rates, 512, false, 48000.0f);

    // Created after wiring and preparing, which are free to allocate.
    testsupport::AllocationCounter counter;
    for (int id = 0; id < 64; ++id)
        output.processOnce (48000, 64, (id * 64) % 512, nullptr, id, id % 8 == 0);
    output.tick (1);
    EXPECT_EQ (counter.count(), 0u);
    // Shows that the pulls really ran, so the count of 0 does not come from dropped calls.
    EXPECT_EQ (a.processCount, 64);
}

namespace
{
// A graph whose effect slot holds a test node, wired as the processor
// wires its effect.
struct WiredGraph
{
    WiredGraph()
    {
        Graph::connect (node.getInputPort (0), graph.mainInput.getOutputPort (0));
        Graph::connect (graph.output.getInputPort (0), node.getOutputPort (0));
        graph.startTicking();
    }

    // Declared before graph and therefore destroyed after it, so the graph goes while the node it
    // is connected to still exists.
    TestNode node { "fx", true };
    Graph graph;
};

std::uint32_t denormalBits()
{
    // Bit 15 of the SSE control register flushes denormal results to zero and bit 6 treats
    // denormal inputs as zero; together they are 0x8040.
    return _mm_getcsr() & 0x8040u;
}
} // namespace

TEST (AudioGraph, StartsWithItsRingsAndTicksEvery50msOnTheMessageThread)
{
    // Nothing ticks before the owner has wired the graph.
    EXPECT_FALSE (Graph().isTimerRunning());

    WiredGraph wired;
    EXPECT_EQ (wired.graph.inputRingSize, 512);
    EXPECT_EQ (wired.graph.outputRingSize, 512);
    EXPECT_FALSE (wired.graph.auxiliaryInputEnabled);
    EXPECT_TRUE (wired.graph.isTimerRunning());
    EXPECT_EQ (wired.graph.getTimerInterval(), 50);

    std::atomic<bool> onMessageThread { true };
    wired.node.onTick = [&] {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            onMessageThread = false;
    };

    // 400 ms have room for about eight ticks. Asking for three leaves slack for a busy machine.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    EXPECT_GE (wired.node.tickCount, 3);
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (wired.graph.getTickCount(), wired.node.tickCount);
}

TEST (AudioGraph, TickFlushesDenormalsAndRestoresTheCallersMode)
{
    WiredGraph wired;
    // From here on only the explicit call below ticks, so the counts are exact.
    wired.graph.stopTimer();

    std::uint32_t bitsInsideTick = 0;
    wired.node.onTick = [&] { bitsInsideTick = denormalBits(); };

    const auto before = denormalBits();
    // If the bits were set beforehand, the checks below could not tell whether the tick had set
    // and restored them.
    ASSERT_EQ (before, 0u) << "the test expects the default floating-point mode";
    EXPECT_TRUE (wired.graph.tick());
    EXPECT_EQ (bitsInsideTick, 0x8040u);
    EXPECT_EQ (denormalBits(), before);
    EXPECT_EQ (wired.node.tickCount, 1);
    EXPECT_EQ (wired.graph.getTickCount(), 1);
}

namespace
{
// A tick (standing in for the timer's) that holds on inside the node, on a
// thread of its own, until released.
struct HeldTick
{
    // Returns once the tick is inside the node, so whatever the test does next meets a running
    // tick. The graph's timer should be stopped first, or its tick could take this one's place.
    explicit HeldTick (WiredGraph& wiredToTick) : wired (wiredToTick)
    {
        wired.node.onTick = [this] {
            inside = true;
            while (! letGo)
                std::this_thread::yield();
        };

        thread = std::thread ([this] { wired.graph.tick(); });

        while (! inside)
            std::this_thread::yield();

        wired.node.onTick = nullptr;
    }

    // Must be called before the object goes: destroying a thread that is still joinable ends the
    // program.
    void release()
    {
        letGo = true;
        thread.join();
    }

    WiredGraph& wired;
    std::atomic<bool> inside { false }, letGo { false };
    std::thread thread;
};
} // namespace

TEST (AudioGraph, TimerTickAndOfflineTickNeverOverlap)
{
    WiredGraph wired;
    wired.graph.stopTimer();

    // A second caller (the offline tick on the audio thread) must return at
    // once without ticking rather than wait or run alongside.
    HeldTick first (wired);
    // Returning at all is part of the test: a call that waited for the held tick would hang here,
    // since release comes after it.
    EXPECT_FALSE (wired.graph.tick());
    first.release();

    EXPECT_EQ (wired.node.tickCount, 1);
    // A refused call must leave nothing locked, so the next one ticks normally.
    EXPECT_TRUE (wired.graph.tick());
    EXPECT_EQ (wired.node.tickCount, 2);
}

// Teardown on a thread other than the message thread: stopTimer alone
// returns while a tick may still be walking the nodes about to go.
TEST (AudioGraph, StoppingWaitsForATickInFlightAndNoTickRunsAfter)
{
    WiredGraph wired;
    wired.graph.stopTimer();

    HeldTick ticking (wired);
    std::atomic<bool> stopped { false };

    // stopTicking is expected to block, so it gets a thread of its own while this one keeps
    // control of the held tick.
    std::thread stopping ([&] {
        wired.graph.stopTicking();
        stopped = true;
    });

    // Gives stopTicking time to return too early, which the check below would catch.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (stopped) << "stopTicking returned while a tick was running";

    ticking.release();
    stopping.join();
    EXPECT_TRUE (stopped);

    // Stopping is final: an explicit tick is refused and startTicking does not bring the timer
    // back.
    EXPECT_FALSE (wired.graph.tick());
    wired.graph.startTicking();
    EXPECT_FALSE (wired.graph.isTimerRunning());
    EXPECT_EQ (wired.node.tickCount, 1);

    wired.graph.stopTicking(); // twice is harmless
}

TEST (AudioGraph, BlockProcessingRoundTripsThroughTheRing)
{
    WiredGraph wired;
    auto& graph = wired.graph;
    wired.node.gain = 0.5f;
    graph.prepare (rates, false, 48000.0f);

    // Blocks of odd sizes through the rings: every frame comes back scaled,
    // none skipped or repeated.
    const int total = 3000;
    std::vector<float> left (total), right (total);
    for (int i = 0; i < total; ++i)
    {
        // Even values on the left and odd ones on the right, each used once, so a swapped channel
        // or a shifted frame shows up at its index.
        left[(size_t) i] = float (2 * i);
        right[(size_t) i] = float (2 * i + 1);
    }

    // 333 does not divide 512. The second block starts at frame 333 and has to be cut into 179
    // frames up to the ring's end and 154 from its start. The last block has 3 frames.
    for (int j = 0; j < total; j += 333)
    {
        float* channels[] = { left.data() + j, right.data() + j };
        graph.process (channels, 2, std::min (333, total - j), 48000);
    }

    // Each sample is compared at its own index, so the rings must not add any delay.
    for (int i = 0; i < total; ++i)
    {
        ASSERT_FLOAT_EQ (left[(size_t) i], 0.5f * float (2 * i)) << i;
        ASSERT_FLOAT_EQ (right[(size_t) i], 0.5f * float (2 * i + 1)) << i;
    }

    // The pulls never cross the end of the ring, follow each other round
    // it, and ask for a refresh exactly when they start it.
    int position = 0, frames = 0;
    for (const auto& piece : wired.node.pieces)
    {
        EXPECT_EQ (piece.offset, position);
        EXPECT_LE (piece.offset + piece.frames, graph.inputRingSize);
        EXPECT_EQ (piece.refresh, piece.offset == 0);
        position = (position + piece.frames) % graph.inputRingSize;
        frames += piece.frames;
    }
    // The pieces add up to the input length, so no pull was doubled or left out.
    EXPECT_EQ (frames, total);

    // Preparing again starts the rings afresh.
    graph.release();
    graph.prepare (rates, false, 48000.0f);
    wired.node.pieces.clear();
    float one = 1.0f, two = 2.0f;
    float* single[] = { &one, &two };
    graph.process (single, 2, 1, 48000);
    // A single frame makes a single pull, and it starts at offset 0 although the earlier run ended
    // partway round the ring.
    ASSERT_EQ (wired.node.pieces.size(), 1u);
    EXPECT_EQ (wired.node.pieces[0].offset, 0);
    EXPECT_TRUE (wired.node.pieces[0].refresh);
}

TEST (AudioGraph, OneChannelFeedsBothAndHearsTheirAverage)
{
    WiredGraph wired;
    wired.node.gain = 0.5f;
    // Sets the channels apart: the left one alone would lack the 0.125 expected below, and the
    // right one alone would be 0.125 too high.
    wired.node.rightExtra = 0.25f;
    wired.graph.prepare (rates, false, 48000.0f);

    // Longer than the ring of 512, so the mono path has to wrap too.
    std::vector<float> mono (700);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = float (i) - 350.0f;

    float* channels[] = { mono.data() };
    wired.graph.process (channels, 1, (int) mono.size(), 48000);

    // Left 0.5 x, right 0.5 x + 0.25: their average.
    for (size_t i = 0; i < mono.size(); ++i)
        ASSERT_FLOAT_EQ (mono[i], 0.5f * (float (i) - 350.0f) + 0.125f) << i;
}

TEST (AudioGraph, ProcessingThroughTheRingAllocatesNothing)
{
    WiredGraph wired;
    wired.graph.prepare (rates, false, 48000.0f);
    std::vector<float> left (1000), right (1000);
    float* channels[] = { left.data(), right.data() };
    // One block before counting, so that work done on first use is left out of the count.
    wired.graph.process (channels, 2, 1000, 48000);

    testsupport::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
        wired.graph.process (channels, 2, 1 + 97 * block % 1000, 48000);
    EXPECT_EQ (counter.count(), 0u);
}

// Preparing the graph again for the same rates keeps its nodes as they are
// (no release, no second prepareNode, the same buffers) and restarts the
// rings; the process ids run on, so the first pull after it is never taken
// for one the nodes have done already. Other rates release and prepare the
// nodes again.
TEST (AudioGraph, PreparingAgainForTheSameRatesKeepsTheNodes)
{
    WiredGraph wired;
    auto& node = wired.node;
    wired.graph.prepare (rates, false, 48000.0f);
    const float* buffer = node.getOutputPort (0).buffer;

    // One pull: the node has now done process id 0.
    float left = 1.0f, right = 2.0f;
    float* channels[] = { &left, &right };
    wired.graph.process (channels, 2, 1, 48000);
    ASSERT_EQ (node.processCount, 1);

    wired.graph.prepare (rates, false, 96000.0f);
    EXPECT_EQ (node.prepareCount, 1);
    EXPECT_EQ (node.releaseCount, 0);
    EXPECT_EQ (node.getOutputPort (0).buffer, buffer);
    // Half of 96000: the new rate has reached the output although the nodes were not prepared
    // again.
    EXPECT_EQ (wired.graph.output.getNodeSignalInfo(), (crv::SignalInfo { { 0, 48000.0f } }));

    node.pieces.clear();
    left = 3.0f;
    right = 4.0f;
    wired.graph.process (channels, 2, 1, 96000);
    // A pull mistaken for the earlier one would leave this at 1.
    EXPECT_EQ (node.processCount, 2);
    // The node's gain is 1, so the new samples come back unchanged; a stale buffer would return 1
    // and 2.
    EXPECT_EQ (left, 3.0f);
    EXPECT_EQ (right, 4.0f);
    ASSERT_EQ (node.pieces.size(), 1u);
    EXPECT_EQ (node.pieces[0].offset, 0);
    EXPECT_TRUE (node.pieces[0].refresh);

    wired.graph.prepare ({ 44100.0f, 88200.0f, 176400.0f }, false, 44100.0f);
    // One release and one new prepare, both from the change of rates alone.
    EXPECT_EQ (node.releaseCount, 1);
    EXPECT_EQ (node.prepareCount, 2);
}
