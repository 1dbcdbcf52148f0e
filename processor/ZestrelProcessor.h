#pragma once

#include "dsp/AudioGraph.h"
#include "dsp/Oversampling.h"
#include "dsp/ZestrelEffect.h"
#include "processor/CorvellAudioProcessor.h"
#include "processor/ZestrelProcessorIdentity.h"
#include "processor/ZestrelProcessorParametersDefault.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CorvellParameterBool;
class CorvellParameterChoice;
class MessageThreadPause;

namespace vq
{
class Api;

// What the assistant reads of a host's presets when it builds a dataset.
class AssistantDatasetSource
{
public:
    virtual ~AssistantDatasetSource() = default;
    virtual std::string getPresetList() = 0;
    virtual void loadPreset (const std::string& id) = 0;
};

// Told when the assistant window is shown or hidden.
class AssistantVisibilityObserver
{
public:
    virtual ~AssistantVisibilityObserver() = default;
    virtual void assistantVisibilityChanged() = 0;
};
} // namespace vq

// The product's processor: the effect's parameters, the processing graph
// around the effect node, the oversampling around the graph and the
// product's restore hooks on top of the common processor.
//
// Threads. processBlock runs on the host's audio thread and never waits
// and never allocates: the bypass delay and everything the graph and the
// oversampling use are made in prepareToPlay or the constructor, and a
// factor switch only repoints resamplers that exist for the processor's
// life. The kernel's reset and change of rate (each with a calibration
// under the lock the tick takes) are asked for without waiting and spread
// over blocks while the output is silent (see crv::Zestrel::Algorithm).
// While the host renders offline, processBlock also runs the graph's tick
// per chunk, calibration included; there is no deadline then, and the
// tick never overlaps the timer's. Parameter callbacks (any thread) only
// publish atomics.
class ZestrelProcessor : public CorvellAudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public vq::AssistantVisibilityObserver,
                         public vq::AssistantDatasetSource
{
public:
    using ParameterSet = crv::Zestrel::ProcessorParametersDefault<2, false>;

    // The delay of every resampler pair, in host samples. Kept constant at
    // every factor so a factor switch never changes what the host was told.
    static constexpr int latencySamples = crv::Oversampling::latencySamples;

    // The product's name, plug-in id and version.
    static constexpr ProductIdentity identity = zestrelIdentity;

    ZestrelProcessor();
    ~ZestrelProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // The host has stopped playing (a VST3 host calls this when processing
    // ends): what was heard before must not colour what comes next, so
    // everything that carries sound from block to block goes back to how
    // prepareToPlay left it, and the same input renders the same output
    // again. No block runs meanwhile; it may come on the audio thread, so
    // it allocates nothing and waits for nothing.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    // The editor lives above the processor, so the processor does not make
    // it itself: the plug-in's entry point installs a factory first. Without
    // one the processor reports no editor of its own.
    using EditorFactory = juce::AudioProcessorEditor* (*) (ZestrelProcessor&);
    static void setEditorFactory (EditorFactory factory);

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                const juce::AudioChannelSet& mainOutputLayout,
                                                bool idForAudioSuite) const override;

    // The base restores the block; the product then settles the undo history.
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Common-processor hooks.
    AssistantLink* getAssistant() override;
    bool isGlobalParameter (const juce::String& parameterID) override;
    void restoreParameterValue (juce::RangedAudioParameter* parameter,
                                const juce::var& currentState,
                                const juce::var& newState,
                                float realValue) override;
    void restoreMissingParameter (CorvellParameter* parameter,
                                  const juce::var& currentState,
                                  const juce::var& newState,
                                  bool keepGlobalParameters) override;
    void processorStateRestored() override;
    void takePendingParameterValues() override;

    //==============================================================================
    // vq::AssistantDatasetSource and vq::AssistantVisibilityObserver.
    std::string getPresetList() override;
    void loadPreset (const std::string& id) override;
    void assistantVisibilityChanged() override;

    // juce::AudioProcessorParameter::Listener: "clip", "oversampling" and
    // "active". Any thread; publishes atomics only.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    // Whether a state record's "plugin_version" is below major.minor.patch.
    // A record without one is never older.
    static bool isStateOlderThan (const juce::var& state, int major, int minor, int patch);

    //==============================================================================
    // The libvq API object (null without a usable library). Created before
    // everything else, the common base included (see the constructor), and
    // released after every other member of ours.
    std::shared_ptr<vq::Api> vqApi;

    std::shared_ptr<ParameterSet> parameterSet;
    crv::Zestrel::Effect<2> effect;
    crv::AudioGraph<2> graph;
    CorvellParameterChoice* oversamplingParameter = nullptr;
    CorvellParameterBool* clipParameter = nullptr;
    juce::AudioProcessorValueTreeState valueTreeState;

    // The resampler pairs around the graph, the factor switch and its fade.
    crv::Oversampling oversampling;

    std::vector<std::pair<juce::String, float>> pendingMigratedValues;
    std::uint32_t savedFloatingPointState = 0;
    std::unique_ptr<AssistantLink> assistantLink;

private:
    class DeferredRefresh;
    class TreeTimerIdler;

    // The public constructor pauses the message thread when it runs on
    // another (see MessageThreadPause) and binds libvq, and hands both in
    // here: the pause lasts until construction is complete, and the API
    // object exists before the common base is built.
    ZestrelProcessor (std::unique_ptr<MessageThreadPause> constructionPause, std::shared_ptr<vq::Api> api);

    void runDeferredRefresh();
    void parameterChangesArrived() override;

    int computeRequestedFactor() const noexcept;
    void readMidi (juce::MidiBuffer& midi);
    void processAudio (float* const* channels, int numChannels, int numSamples) noexcept;
    // tickAfter: the block renders offline, holds the graph's ticks and
    // ticks once after each chunk.
    void runGraph (float* const* channels, int numChannels, int numFrames, int factor, bool tickAfter) noexcept;
    float oversampledRate (int factor) const noexcept;
    void feedBypassDelay (const float* const* channels, int numChannels, int numSamples) noexcept;
    void exchangeBypassDelay (float* const* channels, int numChannels, int numSamples) noexcept;
    void setMigratedValue (const juce::String& parameterID, float realValue);

    double preparedSampleRate = 44100.0;

    // The host's samples, delayed by the latency, for bypassed blocks; fed
    // by every block so a bypass switch neither gaps nor replays old audio.
    juce::AudioBuffer<float> bypassDelay;
    int bypassDelayPosition = 0;
    // Where bypassed blocks run the effect so it stays current.
    juce::AudioBuffer<float> bypassScratch;

    // Set by a restore of an old state that lacks "sctoneon"; the switch
    // then follows what "intoneon" ends up with once the state is applied.
    bool sidechainToneFollowsInputTone = false;

    // The one-shot refresh of the parameter tree 100 ms after construction;
    // the destructor cancels it.
    std::unique_ptr<DeferredRefresh> deferredRefresh;

    // Lets the parameter tree's own timer run only after changes.
    std::unique_ptr<TreeTimerIdler> treeTimerIdler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZestrelProcessor)
};
