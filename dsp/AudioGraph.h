#pragma once

#include "dsp/SignalInfo.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class GUIContext;

namespace juce
{
class Component;
}

namespace crv
{
// A small pull graph of audio nodes. Every operation (prepare, release,
// clear, process, tick, initialise) starts at one node and walks upstream
// before the node does its own part; a busy flag and the last process or
// tick id make each walk visit every node once, which also ends the walk on
// graphs with cycles or diamonds.
//
// Port buffers hold frames of NumChannels x width samples side by side.
template <int NumChannels>
class AudioGraph : public juce::Timer
{
public:
    template <typename Sample, int Width>
    class Input;
    template <typename Sample, int Width>
    class Output;
    class NodeBase;
    template <typename InputPortType, typename OutputPortType>
    class Node;

    using InputPort = Input<float, 1>;
    using OutputPort = Output<float, 1>;
    using AudioNode = Node<InputPort, OutputPort>;

    //==========================================================================
    // A node's input: sums (or copies, with one connection) what the
    // connected outputs produced for the frames being pulled.
    template <typename Sample, int Width>
    class Input
    {
    public:
        using Owner = Node<Input<Sample, Width>, Output<Sample, Width>>;
        static constexpr int samplesPerFrame = NumChannels * Width;

        Input (Owner* owner, std::int32_t index);
        Input (Input&& other) noexcept;
        Input (const Input&) = delete;
        Input& operator= (const Input&) = delete;
        Input& operator= (Input&&) = delete;
        virtual ~Input();

        // Pulls every connected output for frames [offset, offset + n) and
        // leaves their sum in this port's buffer.
        void gather (int sampleRate, int numFrames, int offset, void* context, int processId, bool refresh);

        void allocateBuffer (int numFrames);
        void freeBuffer() noexcept;
        int getBufferFrames() const noexcept { return bufferFrames; }

        Owner* owner = nullptr;
        std::int32_t index = 0;
        std::vector<Output<Sample, Width>*> connections;
        Sample* buffer = nullptr;
        SignalInfo signalInfo;

    private:
        int bufferFrames = 0;
    };

    //==========================================================================
    template <typename Sample, int Width>
    class Output
    {
    public:
        using Owner = Node<Input<Sample, Width>, Output<Sample, Width>>;
        static constexpr int samplesPerFrame = NumChannels * Width;

        Output (Owner* owner, std::int32_t index);
        Output (Output&& other) noexcept;
        Output (const Output&) = delete;
        Output& operator= (const Output&) = delete;
        Output& operator= (Output&&) = delete;
        virtual ~Output();

        void allocateBuffer (int numFrames);
        void freeBuffer() noexcept;
        int getBufferFrames() const noexcept { return bufferFrames; }

        Owner* owner = nullptr;
        std::int32_t index = 0;
        Sample* buffer = nullptr;
        SignalInfo signalInfo;

    private:
        int bufferFrames = 0;
    };

    //==========================================================================
    class NodeBase
    {
    public:
        NodeBase() = default;
        NodeBase (const NodeBase&) = delete;
        NodeBase& operator= (const NodeBase&) = delete;
        virtual ~NodeBase() = default;
    };

    //==========================================================================
    template <typename InputPortType, typename OutputPortType>
    class Node : public NodeBase
    {
    public:
        // {upstream node, (input port index << 32) | upstream output port index}
        using Connection = std::pair<Node*, std::uint64_t>;

        explicit Node (bool withInputPort, bool withOutputPort = true);
        ~Node() override;

        virtual juce::String getName() const = 0;
        virtual int getNumInputs() const;
        virtual int getNumOutputs() const;
        virtual int getInputPortWidth() const;
        virtual int getOutputPortWidth() const;

        // Allocates the port buffers (blockSize frames each) and prepares
        // everything upstream. Throws std::bad_alloc when a buffer cannot be
        // had. A second call while prepared only refreshes the signal info.
        virtual void prepare (const std::vector<float>& candidateRates, int blockSize, bool nonRealtime, float sampleRate);
        virtual void prepareNode (const std::vector<float>& candidateRates, int blockSize, bool nonRealtime, float sampleRate) = 0;

        virtual void clear (int numFrames);
        virtual void clearNode (int numFrames) = 0;

        virtual void release();
        virtual void releaseNode() = 0;

        // Audio thread. Runs this node and everything upstream once per
        // process id for frames [offset, offset + numFrames) of the buffers.
        virtual void processOnce (int sampleRate, int numFrames, int offset, void* context, int processId, bool refresh);

        virtual void tick (int tickId);
        virtual void tickNode() = 0;

        virtual void processNode (int sampleRate, int numFrames, int offset, void* context, bool refresh) = 0;

        // The argument is opaque to the graph and handed to every node's hook.
        virtual void initialise (void* argument);
        virtual void initialiseNode (void* argument) = 0;

        // A page of controls for this node: a new component that the caller
        // owns, or null. This layer only declares it; the pages are built
        // above it.
        virtual juce::Component* createPage (const GUIContext& context) = 0;

        virtual std::vector<Connection> getInputConnections() const;

        // Writes the node's outgoing signal info into result. Filling a list
        // the caller owns (rather than returning one) keeps the pull free of
        // allocations: the lists keep their capacity from one pull to the next.
        virtual void getSignalInfo (float sampleRate, SignalInfo& result) const = 0;

        InputPortType& getInputPort (int portIndex) { return inputs[(size_t) portIndex]; }
        OutputPortType& getOutputPort (int portIndex) { return outputs[(size_t) portIndex]; }
        const InputPortType& getInputPort (int portIndex) const { return inputs[(size_t) portIndex]; }
        const OutputPortType& getOutputPort (int portIndex) const { return outputs[(size_t) portIndex]; }

        bool isPrepared() const noexcept { return prepared; }
        const SignalInfo& getNodeSignalInfo() const noexcept { return signalInfo; }

    protected:
        std::vector<InputPortType> inputs;
        std::vector<OutputPortType> outputs;
        SignalInfo signalInfo;
        bool initialised = false;
        bool prepared = false;
        bool busy = false;
        std::int32_t lastProcessId = -1;
        bool ticking = false;
        std::int32_t lastTickId = -1;

    private:
        void freeBuffers() noexcept;

        int preparedFrames = 0;
    };

    //==========================================================================
    // Where the graph's process writes the caller's audio: it fills the
    // output port's buffer directly, so pulling this node does nothing.
    class InputNode : public AudioNode
    {
    public:
        InputNode();

        juce::String getName() const override;
        void prepareNode (const std::vector<float>&, int, bool, float) override;
        void clearNode (int) override;
        void releaseNode() override;
        void processOnce (int, int, int, void*, int, bool) override;
        void tickNode() override;
        void processNode (int, int, int, void*, bool) override;
        void initialiseNode (void*) override;
        juce::Component* createPage (const GUIContext&) override;
        void getSignalInfo (float sampleRate, SignalInfo& result) const override;
    };

    // Where the graph's process reads the processed audio: its input port's
    // buffer.
    class OutputNode : public AudioNode
    {
    public:
        OutputNode();

        juce::String getName() const override;
        void prepareNode (const std::vector<float>&, int, bool, float) override;
        void clearNode (int) override;
        void releaseNode() override;
        void tickNode() override;
        void processNode (int, int, int, void*, bool) override;
        void initialiseNode (void*) override;
        juce::Component* createPage (const GUIContext&) override;
        void getSignalInfo (float sampleRate, SignalInfo& result) const override;
    };

    //==========================================================================
    // The timer is not started here: a tick walks the connections, which
    // the owner makes after construction. See startTicking.
    AudioGraph();
    // Stops ticking (see stopTicking) before the nodes go.
    ~AudioGraph() override;

    // Ticks every 50 ms on the message thread for the next ticksAfterWork
    // ticks; a call while ticking starts the count again. A tick only has
    // work after something changed (new parameters take the effect eight
    // ticks to settle), so the owner calls it when something did: once the
    // graph is wired (a tick walks the connections), on a parameter change,
    // on prepare. Message thread. Does nothing once ticking has been stopped.
    void startTicking();
    static constexpr int ticksAfterWork = 16;

    // Stops the tick for good, from any thread, and waits for a tick in
    // flight to end: juce::Timer::stopTimer called on another thread returns
    // while a callback may still be running. When it returns no tick runs
    // (the timer's or an offline one) and none ever starts again, so the
    // owner may destroy whatever a tick reaches. It must not be called from
    // inside a tick.
    void stopTicking() noexcept;

    // Appends output to input's connections unless it is already there.
    static void connect (InputPort& input, OutputPort& output);

    // Prepares every node upstream of `output` for the candidate rates, with
    // ring-sized port buffers, and starts the rings afresh. A graph prepared
    // before for the same rates keeps its nodes as they are (only the signal
    // info is refreshed); for other rates it is released first, so they get
    // new node state. Throws std::bad_alloc when a buffer cannot be had. For
    // the host's thread while no block is processed.
    void prepare (const std::vector<float>& candidateRates, bool nonRealtime, float sampleRate);
    void release();
    bool isPrepared() const noexcept { return output.isPrepared(); }

    // Both rings start again where prepare starts them, so the next block
    // reads the parameters and runs its pieces as the first block after
    // prepare does. Between blocks.
    void restartRings() noexcept
    {
        inputPosition = 0;
        outputPosition = 0;
    }

    // Audio thread. Runs numFrames frames of the caller's channels through
    // the graph, in place: each piece is copied into the main input's ring,
    // the output node is pulled for it, and the result is copied back. A
    // piece never crosses the end of either ring, and the piece that starts
    // the output ring asks the nodes to refresh their parameters, so they do
    // so once per ring of frames whatever the callers' block sizes.
    // `channels` holds numChannels pointers: NumChannels of them, or one,
    // which then feeds every graph channel and receives their average.
    // Allocates nothing and never waits.
    void process (float* const* channels, int numChannels, int numFrames, int sampleRate, void* context = nullptr) noexcept;

    // One tick of the whole graph (what the 50 ms timer runs on the message
    // thread; block processing calls it per chunk when rendering offline).
    // The timer's tick and the offline tick share the nodes' tick guards
    // and the counter, so only one of them may run at a time. Neither
    // waits for the other: a tick that finds another one running is skipped
    // and false is returned, because the offline caller is the audio thread.
    bool tick();

    // Rendering offline the ticks move with the audio: block processing
    // runs one per chunk and the timer's ticks do nothing, so what a render
    // hears never depends on when the message thread ran. prepare sets it
    // from the host's mode; the owner keeps it up to date from any thread.
    void setRenderingOffline (bool offline) noexcept { renderingOffline.store (offline, std::memory_order_relaxed); }
    bool isRenderingOffline() const noexcept { return renderingOffline.load (std::memory_order_relaxed); }

    // Audio thread, rendering offline: holds the tick guard for a whole
    // block, after the timer's tick that may still be in flight from before
    // the switch to offline, so that no tick of the timer's starts in the
    // middle of the block; tickWhileHeld then ticks once per chunk, and
    // releaseTicks ends the block. (An offline render has no deadline to
    // keep, and a skipped or stray tick would move the parameters and the
    // gain compensation at a moment the audio does not fix.) False, and
    // nothing held, once ticking has been stopped for good.
    bool holdTicks() noexcept;
    void tickWhileHeld() noexcept;
    void releaseTicks() noexcept { tickInProgress.store (false, std::memory_order_release); }

    // Audio thread: how many pieces have asked the nodes to refresh their
    // parameters (one per pass through the output ring). A caller that
    // compares it around a block learns whether the block published new
    // parameter records for the ticks to read.
    std::uint32_t getRefreshCount() const noexcept { return refreshCount; }

    // How many ticks have run (the id the next one gets).
    std::int32_t getTickCount() const noexcept { return tickCounter.load (std::memory_order_relaxed); }

    std::int32_t inputRingSize = 512;
    std::int32_t outputRingSize = 512;
    // Whether a second input is fed. Nothing sets it, and process feeds
    // mainInput alone.
    bool auxiliaryInputEnabled = false;
    InputNode mainInput;
    InputNode auxiliaryInput;
    OutputNode output;

private:
    void timerCallback() override;

    // The ring bookkeeping of process: where the next piece starts in each
    // ring, and the process id of the next pull.
    std::int32_t inputPosition = 0;
    std::int32_t outputPosition = 0;
    std::int32_t processCounter = 0;
    std::uint32_t refreshCount = 0;
    std::vector<float> preparedRates;
    std::atomic<std::int32_t> tickCounter { 0 };
    std::atomic<bool> tickInProgress { false };
    std::atomic<bool> tickingStopped { false };
    std::atomic<bool> renderingOffline { false };
    int ticksLeft = 0; // message thread
};

extern template class AudioGraph<2>;
extern template class AudioGraph<2>::Input<float, 1>;
extern template class AudioGraph<2>::Output<float, 1>;
extern template class AudioGraph<2>::Node<AudioGraph<2>::Input<float, 1>, AudioGraph<2>::Output<float, 1>>;
} // namespace crv
