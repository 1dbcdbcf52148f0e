#pragma once

#include "dsp/AudioGraph.h"
#include "dsp/StreamingFFTSRC.h"
#include "dsp/ZestrelEffect.h"
#include "dsp/parameters/ZestrelProcessorParametersDefault.h"
#include "processor/CorvellAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CorvellParameterBool;
class CorvellParameterChoice;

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
// around the effect node, the oversampling resamplers and the product's
// restore hooks on top of the common processor.
//
// Threads. processBlock runs on the host's audio thread and never waits
// and never allocates: the work buffer, the bypass delay and everything the
// graph and the resamplers use are made in prepareToPlay or the
// constructor, and a factor switch only swaps two pointers between members
// that exist for the processor's life. The only waits it may meet are the
// kernel's own lock when the oversampled rate changes (the kernel resets and
// recalibrates) and the graph tick it runs per chunk while the host renders
// offline. Parameter callbacks (any thread) only publish atomics.
class ZestrelProcessor : public CorvellAudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public vq::AssistantVisibilityObserver,
                         public vq::AssistantDatasetSource
{
public:
    using ParameterSet = crv::Zestrel::ProcessorParametersDefault<2, false>;

    // The delay of every resampler pair, in host samples. Kept constant at
    // every factor so a factor switch never changes what the host was told.
    static constexpr int latencySamples = 192;

    ZestrelProcessor();
    ~ZestrelProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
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

    StreamingFFTSRC<64, 64, 1> monoUpsampler1x;
    StreamingFFTSRC<64, 64, 1> monoDownsampler1x;
    StreamingFFTSRC<64, 128, 1> monoUpsampler2x;
    StreamingFFTSRC<128, 64, 1> monoDownsampler2x;
    StreamingFFTSRC<64, 256, 1> monoUpsampler4x;
    StreamingFFTSRC<256, 64, 1> monoDownsampler4x;
    StreamingFFTSRC<64, 64, 2> stereoUpsampler1x;
    StreamingFFTSRC<64, 64, 2> stereoDownsampler1x;
    StreamingFFTSRC<64, 128, 2> stereoUpsampler2x;
    StreamingFFTSRC<128, 64, 2> stereoDownsampler2x;
    StreamingFFTSRC<64, 256, 2> stereoUpsampler4x;
    StreamingFFTSRC<256, 64, 2> stereoDownsampler4x;

    // Written by prepareToPlay and the audio thread only.
    StreamingFFTSRCBase* currentUpsampler = &stereoUpsampler1x;
    StreamingFFTSRCBase* currentDownsampler = &stereoDownsampler1x;

    std::unique_ptr<juce::AudioBuffer<float>> workBuffer;

    // The factor in use is written by prepareToPlay and the audio thread;
    // the requested one by the parameter callbacks and the audio thread,
    // which also works it out afresh from the parameters at every block (a
    // host may set values from any thread at any moment, and a request
    // must never be lost between the two). Each is a self-contained value,
    // so relaxed order is enough.
    std::atomic<std::int32_t> oversamplingFactor { 1 };
    std::atomic<std::int32_t> requestedOversamplingFactor { 1 };

    // The output gain ramp around a factor switch; audio thread only.
    float fadeTarget = 0.0f;
    float fadeGain = 0.0f;
    float fadeStep = 1.0f;

    std::vector<std::pair<juce::String, float>> pendingMigratedValues;
    std::uint32_t savedFloatingPointState = 0;
    std::unique_ptr<AssistantLink> assistantLink;

private:
    class LifetimeGuard;

    // The public constructor binds libvq first and hands its API object in
    // here, so it exists before the common base is built.
    explicit ZestrelProcessor (std::shared_ptr<vq::Api> api);

    void runDeferredRefresh();

    // Runs the function now when called on the message thread, else posts
    // it there; a posted call is dropped once the processor is gone.
    void callOnMessageThread (std::function<void (ZestrelProcessor&)> function);
    void selectResamplers (int numChannels, int factor) noexcept;
    int computeRequestedFactor() const noexcept;
    void processAudio (float* const* channels, int numChannels, int numSamples) noexcept;
    void processChunk (float* const* channels, int numChannels, int numSamples, int factor, int rate) noexcept;
    void applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept;
    void finishFactorSwitch (int numChannels) noexcept;
    void feedBypassDelay (const float* const* channels, int numChannels, int numSamples) noexcept;
    void exchangeBypassDelay (float* const* channels, int numChannels, int numSamples) noexcept;
    void setMigratedValue (const juce::String& parameterID, float realValue);

    double preparedSampleRate = 44100.0;
    int preparedBlockSize = 0;
    int preparedChannels = 0;

    // The host's samples, delayed by the latency, for bypassed blocks; fed
    // by every block so a bypass switch neither gaps nor replays old audio.
    juce::AudioBuffer<float> bypassDelay;
    int bypassDelayPosition = 0;
    // Where bypassed blocks run the effect so it stays current.
    juce::AudioBuffer<float> bypassScratch;

    // Set by a restore of an old state that lacks "sctoneon"; the switch
    // then follows what "intoneon" ends up with once the state is applied.
    bool sidechainToneFollowsInputTone = false;

    std::shared_ptr<LifetimeGuard> lifetimeGuard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZestrelProcessor)
};
