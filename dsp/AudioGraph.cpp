/*
 * Runs a block of audio through a graph of nodes by pulling from the output end.
 * AudioGraph::process interleaves each piece of the caller's channels into the main input's port
 * buffer and pulls the output node. Each input port's gather then asks the connected nodes to run
 * first and sums what they left in their output buffers. Those buffers exist only after prepare,
 * which also walks upstream, so prepare must come before process. Ticks are a second walk over the
 * same connections, and a single atomic guard decides who may run one: the timer, an offline
 * block, or stopTicking, which keeps it for good.
 */
#include "dsp/AudioGraph.h"

#include "dsp/ScopedFlushToZero.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace crv
{
namespace
{
// Signal-info lists hold one pair in this system; reserving a few up front
// means refreshing them on the audio thread never reallocates.
constexpr size_t signalInfoCapacity = 4;

// Returns zeroed memory that belongs to the caller and must go back through std::free, as the
// ports' freeBuffer does. A request for no frames still gets one cache line, so a null port buffer
// means only that nothing is allocated.
template <typename Sample>
Sample* allocateFrames (int numFrames, int samplesPerFrame)
{
    // Rounded up to whole cache lines, 64-byte aligned, as every signal
    // buffer of the effect.
    const auto bytes = std::max<size_t> (1, (size_t) numFrames * (size_t) samplesPerFrame * sizeof (Sample));
    // aligned_alloc wants a size that is a multiple of the alignment. For 100 stereo float frames,
    // 800 bytes become (800 + 63) with the low six bits cleared, which is 832, or 13 lines of 64.
    const auto rounded = (bytes + 63) & ~size_t (63);
    auto* memory = std::aligned_alloc (64, rounded);
    if (memory == nullptr)
        throw std::bad_alloc();
    std::memset (memory, 0, rounded);
    return static_cast<Sample*> (memory);
}

// Resets a flag on scope exit, also when an exception leaves the scope.
struct FlagReset
{
    // Held by reference, so the guard must be declared in a scope that the flag outlives.
    bool& flag;
    ~FlagReset() { flag = false; }
};

// Clears a graph-wide atomic flag on scope exit.
struct AtomicFlagRelease
{
    // The release store pairs with the acquire in the compare-exchange that takes the flag next,
    // so the next holder sees everything the last tick wrote.
    std::atomic<bool>& flag;
    ~AtomicFlagRelease() { flag.store (false, std::memory_order_release); }
};
} // namespace

//==============================================================================
template <int N>
template <typename Sample, int Width>
AudioGraph<N>::Input<Sample, Width>::Input (Owner* ownerNode, std::int32_t portIndex)
    : owner (ownerNode), index (portIndex)
{
    signalInfo.reserve (signalInfoCapacity);
}

// The moved-from port is left with a null buffer, so its destructor frees nothing. Moving an
// Output works the same way, but pointers to it held in other nodes' connections are not updated,
// which is why ports must stay where the Node constructor puts them.
template <int N>
template <typename Sample, int Width>
AudioGraph<N>::Input<Sample, Width>::Input (Input&& other) noexcept
    : owner (other.owner),
      index (other.index),
      connections (std::move (other.connections)),
      buffer (std::exchange (other.buffer, nullptr)),
      signalInfo (std::move (other.signalInfo)),
      bufferFrames (std::exchange (other.bufferFrames, 0))
{
}

template <int N>
template <typename Sample, int Width>
AudioGraph<N>::Input<Sample, Width>::~Input()
{
    freeBuffer();
}

// Overwrites the pointer without freeing an earlier buffer, so callers check for null first, as
// Node::prepare does. If the allocation throws, buffer and bufferFrames are unchanged.
template <int N>
template <typename Sample, int Width>
void AudioGraph<N>::Input<Sample, Width>::allocateBuffer (int numFrames)
{
    buffer = allocateFrames<Sample> (numFrames, samplesPerFrame);
    bufferFrames = numFrames;
}

template <int N>
template <typename Sample, int Width>
void AudioGraph<N>::Input<Sample, Width>::freeBuffer() noexcept
{
    std::free (buffer);
    buffer = nullptr;
    bufferFrames = 0;
}

// Every buffer in the graph uses the same frame offset. At offset 128 with two samples per frame,
// both the source and the destination start at sample 256.
template <int N>
template <typename Sample, int Width>
void AudioGraph<N>::Input<Sample, Width>::gather (int sampleRate, int numFrames, int offset, void* context, int processId, bool refresh)
{
    Sample* destination = buffer + (size_t) offset * samplesPerFrame;
    const auto numSamples = (size_t) numFrames * samplesPerFrame;

    // An upstream output without a buffer (an upstream node whose prepare
    // failed) contributes silence rather than a read through null.
    auto pull = [&] (Output<Sample, Width>* source) -> const Sample* {
        // The upstream node must run before its buffer is read. If it has already run for this
        // process id, the call returns at once and the buffer still holds that result, so two
        // inputs can share one output.
        source->owner->processOnce (sampleRate, numFrames, offset, context, processId, refresh);
        source->owner->getSignalInfo ((float) sampleRate, source->signalInfo);
        // Checked after the pull, against the source's own size, since it may have been allocated
        // for fewer frames than this port.
        if (source->buffer == nullptr || offset + numFrames > source->getBufferFrames())
            return nullptr;
        return source->buffer + (size_t) offset * samplesPerFrame;
    };

    // A lone connection is copied outright, which saves the clear and the add. With no connections
    // the other branch runs and leaves silence.
    if (connections.size() == 1)
    {
        if (const auto* source = pull (connections.front()))
            std::memcpy (destination, source, numSamples * sizeof (Sample));
        else
            std::fill (destination, destination + numSamples, Sample (0));
    }
    else
    {
        std::fill (destination, destination + numSamples, Sample (0));

        for (auto* connection : connections)
            if (const auto* source = pull (connection))
                for (size_t i = 0; i < numSamples; ++i)
                    destination[i] += source[i];
    }

    // The lists are not merged: the first connected output with a non-empty list supplies it, in
    // connection order. assign copies into the capacity reserved by the constructor, so up to
    // signalInfoCapacity pairs fit without an allocation on the audio thread.
    signalInfo.clear();
    for (auto* connection : connections)
    {
        if (! connection->signalInfo.empty())
        {
            signalInfo.assign (connection->signalInfo.begin(), connection->signalInfo.end());
            break;
        }
    }
}

//==============================================================================
template <int N>
template <typename Sample, int Width>
AudioGraph<N>::Output<Sample, Width>::Output (Owner* ownerNode, std::int32_t portIndex)
    : owner (ownerNode), index (portIndex)
{
    signalInfo.reserve (signalInfoCapacity);
}

template <int N>
template <typename Sample, int Width>
AudioGraph<N>::Output<Sample, Width>::Output (Output&& other) noexcept
    : owner (other.owner),
      index (other.index),
      buffer (std::exchange (other.buffer, nullptr)),
      signalInfo (std::move (other.signalInfo)),
      bufferFrames (std::exchange (other.bufferFrames, 0))
{
}

template <int N>
template <typename Sample, int Width>
AudioGraph<N>::Output<Sample, Width>::~Output()
{
    freeBuffer();
}

template <int N>
template <typename Sample, int Width>
void AudioGraph<N>::Output<Sample, Width>::allocateBuffer (int numFrames)
{
    buffer = allocateFrames<Sample> (numFrames, samplesPerFrame);
    bufferFrames = numFrames;
}

template <int N>
template <typename Sample, int Width>
void AudioGraph<N>::Output<Sample, Width>::freeBuffer() noexcept
{
    std::free (buffer);
    buffer = nullptr;
    bufferFrames = 0;
}

//==============================================================================
template <int N>
template <typename In, typename Out>
AudioGraph<N>::Node<In, Out>::Node (bool withInputPort, bool withOutputPort)
{
    // The ports are placed once and never move again: other nodes keep
    // pointers to this node's outputs.
    if (withInputPort)
    {
        inputs.reserve (1);
        inputs.emplace_back (this, 0);
    }

    if (withOutputPort)
    {
        outputs.reserve (1);
        outputs.emplace_back (this, 0);
    }

    signalInfo.reserve (signalInfoCapacity);
}

template <int N>
template <typename In, typename Out>
AudioGraph<N>::Node<In, Out>::~Node() = default;

template <int N>
template <typename In, typename Out>
int AudioGraph<N>::Node<In, Out>::getNumInputs() const
{
    return (int) inputs.size();
}

template <int N>
template <typename In, typename Out>
int AudioGraph<N>::Node<In, Out>::getNumOutputs() const
{
    return (int) outputs.size();
}

template <int N>
template <typename In, typename Out>
int AudioGraph<N>::Node<In, Out>::getInputPortWidth() const
{
    return 1;
}

template <int N>
template <typename In, typename Out>
int AudioGraph<N>::Node<In, Out>::getOutputPortWidth() const
{
    return 1;
}

template <int N>
template <typename In, typename Out>
void AudioGraph<N>::Node<In, Out>::freeBuffers() noexcept
{
    for (auto& input : inputs)
        input.freeBuffer();
    for (auto& output : outputs)
        output.freeBuffer();
}

template <int N>
template <typename In, typename Out>
void AudioGraph<N>::Node<In, Out>::prepare (const std::vector<float>& candidateRates, int blockSize, bool nonRealtime, float sampleRate)
{
    // Set before the early return so that a repeated prepare still takes in a new sample rate. At
    // 48000 the pair is 0 and 24000.
    signalInfo.assign (1, { 0, 0.5f * sampleRate });

    // busy is true here only when a cycle in the connections leads back to a node whose own walk
    // is still under way.
    if (prepared || busy)
        return;

    busy = true;
    const FlagReset busyReset { busy };

    // A buffer that cannot be had leaves this node unprepared and without
    // buffers of its own, so a later prepare starts it afresh; the nodes
    // upstream that were prepared stay prepared.
    try
    {
        // The node's own hook comes before the upstream walk in prepare, release and clear. In
        // processOnce, tick and initialise it comes after, because there the node depends on what
        // upstream has done.
        prepareNode (candidateRates, blockSize, nonRealtime, sampleRate);

        for (auto& input : inputs)
        {
            if (input.buffer == nullptr)
                input.allocateBuffer (blockSize);

            for (auto* connection : input.connections)
                connection->owner->prepare (candidateRates, blockSize, nonRealtime, sampleRate);
        }

        for (auto& output : outputs)
            if (output.buffer == nullptr)
                output.allocateBuffer (blockSize);
    }
    catch (...)
    {
        freeBuffers();
        throw;
    }

    preparedFrames = blockSize;
    // Process ids start at 0 and count up, so -1 matches none and the first pull after prepare is
    // not mistaken for one already done.
    lastProcessId = -1;
    prepared = true;
}

template <int N>
template <typename In, typename Out>
void AudioGraph<N>::Node<In, Out>::release()
{
    if (! prepared || busy)
        return;

    busy = true;
    const FlagReset busyReset { busy };

    // The hook runs while the port buffers still exist; they are freed only afterwards.
    releaseNode();

    for (auto& input : inputs)
    {
        input.freeBuffer();

        for (auto* connection : input.connections)
            connection->owner->release();
    }

    for (auto& output : outputs)
        output.freeBuffer();

    preparedFrames = 0;
    prepared = false;
}

// Silences the output buffers of the connected upstream nodes, then recurses; this node's own
// output is cleared by whoever pulls from it. It has no id to compare, so a node reached by two
// paths is cleared twice, with the same result.
template <int N>
template <typename In, typename Out>
void AudioGraph<N>::Node<In, Out>::clear (int numFrames)
{
    if (busy)
        return;

    busy = true;
    const FlagReset busyReset { busy };

    clearNode (numFrames);

    for (auto& input : inputs)
    {
        for (auto* connection : input.connections)
        {
            if (connection->buffer != nullptr)
            {
                // A negative count clears nothing and a count beyond the buffer clears all of it,
                // so the fill stays inside the allocation.
                const auto frames = std::clamp (numFrames, 0, connection->getBufferFrames());
                std::fill (connection->buffer, connection->buffer + (size_t) frames * Out::samplesPerFrame, 0.0f);
            }

            connection->owner->clear (numFrames);
        }
    }
}

template <int N>
template <typename In, typename Out>
void AudioGraph<N>::Node<In, Out>::processOnce (int sampleRate, int numFrames, int offset, void* context, int processId, bool refresh)
{
    // Two different cases end here: a second consumer asking for a result already made, and a
    // cycle returning to a node in mid-pull. In the second case the caller reads whatever the
    // output buffer still holds.
    if (processId == lastProcessId || busy)
        return;

    // A pull outside the prepared buffers would write past them; it can only
    // come from a caller bug, and dropping it is better than corrupting memory.
    if (! prepared || numFrames < 0 || offset < 0 || offset + numFrames > preparedFrames)
    {
        // Stops only in debug builds; in release builds the pull is dropped. The process id is not
        // recorded, so a valid pull with the same id would still run.
        jassertfalse;
        return;
    }

    busy = true;

    for (auto& input : inputs)
        input.gather (sampleRate, numFrames, offset, context, processId, refresh);

    // Done after gather has refreshed the inputs and before processNode, so the hook runs with
    // current information. The first input with a non-empty list wins.
    signalInfo.clear();
    for (auto& input : inputs)
    {
        if (! input.signalInfo.empty())
        {
            signalInfo.assign (input.signalInfo.begin(), input.signalInfo.end());
            break;
        }
    }

    processNode (sampleRate, numFrames, offset, context, refresh);

    lastProcessId = processId;
    busy = false;
}

template <int N>
template <typename In, typename Out>
void AudioGraph<N>::Node<In, Out>::tick (int tickId)
{
    // ticking is separate from busy because a timer tick on the message thread can overlap a pull
    // on the audio thread. With one shared flag, either walk could make the other skip a node.
    if (tickId == lastTickId || ticking)
        return;

    ticking = true;
    const FlagReset tickingReset { ticking };

    for (auto& input : inputs)
        for (auto* connection : input.connections)
            connection->owner->tick (tickId);

    // Upstream nodes have finished their ticks by now, so this hook sees their state for the
    // current tick.
    tickNode();
    lastTickId = tickId;
}

template <int N>
template <typename In, typename Out>
void AudioGraph<N>::Node<In, Out>::initialise (void* argument)
{
    if (initialised || busy)
        return;

    busy = true;
    {
        const FlagReset busyReset { busy };

        for (auto& input : inputs)
            for (auto* connection : input.connections)
                connection->owner->initialise (argument);

        initialiseNode (argument);
    }
    // Set only once the hook has returned. If something throws, this node can be initialised
    // again, and upstream nodes that succeeded return early on the second walk.
    initialised = true;
}

template <int N>
template <typename In, typename Out>
auto AudioGraph<N>::Node<In, Out>::getInputConnections() const -> std::vector<Connection>
{
    std::vector<Connection> result;

    // The input index takes the high 32 bits and the upstream output index the low 32: input 1 fed
    // by output 2 gives 4294967298. Casting through 32-bit unsigned first keeps a negative index
    // from spreading its sign bits over the other half.
    for (const auto& input : inputs)
        for (auto* connection : input.connections)
            result.emplace_back (connection->owner, (std::uint64_t (std::uint32_t (input.index)) << 32) | std::uint32_t (connection->index));

    return result;
}

//==============================================================================
template <int N>
AudioGraph<N>::InputNode::InputNode()
    : AudioNode (false, true)
{
}

template <int N>
juce::String AudioGraph<N>::InputNode::getName() const
{
    return "INPUT";
}

template <int N>
void AudioGraph<N>::InputNode::prepareNode (const std::vector<float>&, int, bool, float)
{
}

template <int N>
void AudioGraph<N>::InputNode::clearNode (int)
{
}

template <int N>
void AudioGraph<N>::InputNode::releaseNode()
{
}

template <int N>
void AudioGraph<N>::InputNode::processOnce (int, int, int, void*, int, bool)
{
}

template <int N>
void AudioGraph<N>::InputNode::tickNode()
{
}

template <int N>
void AudioGraph<N>::InputNode::processNode (int, int, int, void*, bool)
{
}

template <int N>
void AudioGraph<N>::InputNode::initialiseNode (void*)
{
}

template <int N>
juce::Component* AudioGraph<N>::InputNode::createPage (const GUIContext&)
{
    return nullptr;
}

template <int N>
void AudioGraph<N>::InputNode::getSignalInfo (float sampleRate, SignalInfo& result) const
{
    result.assign (1, { 0, 0.5f * sampleRate });
}

//==============================================================================
template <int N>
AudioGraph<N>::OutputNode::OutputNode()
    : AudioNode (true, false)
{
}

template <int N>
juce::String AudioGraph<N>::OutputNode::getName() const
{
    return "OUTPUT";
}

template <int N>
void AudioGraph<N>::OutputNode::prepareNode (const std::vector<float>&, int, bool, float)
{
}

template <int N>
void AudioGraph<N>::OutputNode::clearNode (int)
{
}

template <int N>
void AudioGraph<N>::OutputNode::releaseNode()
{
}

template <int N>
void AudioGraph<N>::OutputNode::tickNode()
{
}

// Nothing is left to do here: gather has already put the result into the input port's buffer,
// where AudioGraph::process reads it.
template <int N>
void AudioGraph<N>::OutputNode::processNode (int, int, int, void*, bool)
{
}

template <int N>
void AudioGraph<N>::OutputNode::initialiseNode (void*)
{
}

template <int N>
juce::Component* AudioGraph<N>::OutputNode::createPage (const GUIContext&)
{
    return nullptr;
}

// Nothing lies downstream of this node, so it has no outgoing signal to describe.
template <int N>
void AudioGraph<N>::OutputNode::getSignalInfo (float, SignalInfo& result) const
{
    result.clear();
}

//==============================================================================
template <int N>
AudioGraph<N>::AudioGraph() = default;

template <int N>
AudioGraph<N>::~AudioGraph()
{
    stopTicking();
}

template <int N>
void AudioGraph<N>::startTicking()
{
    if (tickingStopped.load (std::memory_order_acquire))
        return;

    // Sixteen ticks at 50 ms keep the timer alive for about 800 ms after the latest call.
    ticksLeft = ticksAfterWork;

    // Starting a running timer would reset its interval, so a steady stream of parameter changes
    // could keep putting off the next tick. Only the count is renewed.
    if (! isTimerRunning())
        startTimer (50);
}

template <int N>
void AudioGraph<N>::stopTicking() noexcept
{
    stopTimer();

    // A second call, such as the destructor's after an explicit stop, must leave here. The guard
    // is never given back, so waiting for it again would never end.
    if (tickingStopped.exchange (true, std::memory_order_acq_rel))
        return;

    // The tick guard is taken and never given back: a tick in flight ends
    // first, and every later one (a timer callback that was already on its
    // way, an offline tick) finds it taken and returns without touching a
    // node. The wait is one tick at most.
    bool expected = false;

    while (! tickInProgress.compare_exchange_weak (expected, true, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // A failed exchange writes the value it found into expected. Without this reset the next
        // attempt would compare against true and succeed while a tick still holds the guard.
        expected = false;
        std::this_thread::yield();
    }
}

template <int N>
void AudioGraph<N>::connect (InputPort& input, OutputPort& source)
{
    // A duplicate entry would make gather add the same output twice and double its level.
    if (std::find (input.connections.begin(), input.connections.end(), &source) == input.connections.end())
        input.connections.push_back (&source);
}

template <int N>
void AudioGraph<N>::prepare (const std::vector<float>& candidateRates, bool nonRealtime, float sampleRate)
{
    setRenderingOffline (nonRealtime);
    restartRings();

    // Prepared before for the same rates: the nodes keep their buffers and
    // their state (the effect keeps its algorithm, with everything it has
    // heard), and the second prepare only refreshes the signal info. The
    // process ids run on, so no node takes the next pull for one it has
    // already done.
    if (output.isPrepared() && candidateRates == preparedRates)
    {
        output.prepare (candidateRates, inputRingSize, nonRealtime, sampleRate);
        return;
    }

    // New rates need new node state: release what was prepared for others.
    if (output.isPrepared())
        output.release();

    // Stored before the call that may throw. That is harmless, because the comparison above counts
    // only when the output node is prepared, and a failed prepare leaves it unprepared.
    preparedRates = candidateRates;
    processCounter = 0;
    output.prepare (candidateRates, inputRingSize, nonRealtime, sampleRate);
}

template <int N>
void AudioGraph<N>::release()
{
    output.release();
}

template <int N>
void AudioGraph<N>::process (float* const* channels, int numChannels, int numFrames, int sampleRate, void* context) noexcept
{
    // These are null until prepare has allocated them, and the main input gets its buffer only if
    // it is connected somewhere upstream of the output node. Both must hold before process is
    // called with any frames.
    float* const ringIn = mainInput.getOutputPort (0).buffer;
    const float* const ringOut = output.getInputPort (0).buffer;
    const bool mono = numChannels < N;

    for (int j = 0; j < numFrames;)
    {
        // With both positions at 500, rings of 512 and a block of 256, the first piece is 12
        // frames and the second 244. The second starts at position 0, so it is the one that
        // refreshes the parameters.
        const int k = std::min ({ inputRingSize - inputPosition, numFrames - j, outputRingSize - outputPosition });

        float* frames = ringIn + N * inputPosition;

        // Turns separate channels into side-by-side frames: with two channels, frame 3 of the
        // second channel lands at index 7.
        for (int i = 0; i < k; ++i)
            for (int c = 0; c < N; ++c)
                frames[N * i + c] = channels[mono ? 0 : c][j + i];

        const bool refresh = outputPosition == 0;
        output.processOnce (sampleRate, k, inputPosition, context, processCounter, refresh);

        // Counted after the pull, so the number changes only once the nodes have been handed the
        // refresh.
        if (refresh)
            ++refreshCount;

        // Read at the offset that was just written, so the piece returns in the same call and the
        // rings add no delay of their own.
        const float* processed = ringOut + N * inputPosition;

        if (mono)
        {
            for (int i = 0; i < k; ++i)
            {
                float sum = processed[N * i];

                for (int c = 1; c < N; ++c)
                    sum += processed[N * i + c];

                // Averaging undoes the copy into every channel: a mono signal the graph leaves
                // alone returns at its own level, and channels of 0.25 and 0.75 give 0.5.
                channels[0][j + i] = (1.0f / (float) N) * sum;
            }
        }
        else
        {
            for (int i = 0; i < k; ++i)
                for (int c = 0; c < N; ++c)
                    channels[c][j + i] = processed[N * i + c];
        }

        inputPosition = (inputPosition + k) % inputRingSize;
        outputPosition = (outputPosition + k) % outputRingSize;
        // Each piece needs a new id, or every node would take it for the previous pull and skip
        // it.
        processCounter = (processCounter + 1) & 0x7fffffff;
        j += k;
    }
}

template <int N>
bool AudioGraph<N>::tick()
{
    bool expected = false;
    // One attempt with the strong form: it fails only when the guard is really taken, whereas the
    // weak form may fail for no reason and lose a tick.
    if (! tickInProgress.compare_exchange_strong (expected, true, std::memory_order_acquire, std::memory_order_relaxed))
        return false;

    const AtomicFlagRelease tickDone { tickInProgress };
    tickWhileHeld();
    return true;
}

// Call releaseTicks only after a true result. After false, it would open the guard that
// stopTicking holds for good and let ticks run again.
template <int N>
bool AudioGraph<N>::holdTicks() noexcept
{
    bool expected = false;

    // stopTicking raises tickingStopped before it takes the guard, so a caller waiting here on a
    // guard that will never be released finds the flag set and gets out.
    while (! tickInProgress.compare_exchange_weak (expected, true, std::memory_order_acquire, std::memory_order_relaxed))
    {
        // Taken for good by stopTicking: no tick is ever due again.
        if (tickingStopped.load (std::memory_order_acquire))
            return false;

        expected = false;
        std::this_thread::yield();
    }

    return true;
}

// The caller must already hold the tick guard, through tick or holdTicks; nothing here checks it.
template <int N>
void AudioGraph<N>::tickWhileHeld() noexcept
{
    const ScopedFlushToZero noDenormals;
    // fetch_add returns the value before the increment, so the first tick has id 0, which differs
    // from the nodes' initial -1.
    const auto id = tickCounter.fetch_add (1, std::memory_order_relaxed);
    output.tick (id);
}

template <int N>
void AudioGraph<N>::timerCallback()
{
    if (! renderingOffline.load (std::memory_order_relaxed))
        tick();

    // Counts callbacks, not completed ticks: one skipped while rendering offline, or because
    // another tick held the guard, still uses up one of the sixteen.
    if (--ticksLeft <= 0)
        stopTimer();
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here. A graph with another channel count needs its own set, matched by the
// extern declarations in the header.
template class AudioGraph<2>;
template class AudioGraph<2>::Input<float, 1>;
template class AudioGraph<2>::Output<float, 1>;
template class AudioGraph<2>::Node<AudioGraph<2>::Input<float, 1>, AudioGraph<2>::Output<float, 1>>;
} // namespace crv
