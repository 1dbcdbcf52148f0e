#pragma once

#include "dsp/AudioEffectAlgorithm.h"
#include "dsp/AudioGraph.h"
#include "dsp/MathConstants.h"
#include "dsp/ProcessorParametersBase.h"
#include "dsp/SignalInfo.h"
#include "dsp/TripleBuffer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace crv
{
// The processor's parameter layout. The effect only passes it on to its
// parameter set, so this layer knows it by name alone.
struct ParameterLayout;

// A graph node that hosts an exchangeable algorithm. It owns the records the
// algorithm works on (parameters in DSP units, meters) and shares the
// effect's parameter set with the processor. When the wanted algorithm
// changes, the output fades to silence, the new algorithm takes over at
// silence, and the output fades back in, so the host never hears a jump.
template <typename Sample, typename Params, typename Meters, int NumChannels, int PortWidth>
class AudioEffect : public AudioGraph<NumChannels>::template Node<typename AudioGraph<NumChannels>::template Input<Sample, PortWidth>,
                                                                   typename AudioGraph<NumChannels>::template Output<Sample, PortWidth>>
{
public:
    using Graph = AudioGraph<NumChannels>;
    using InputPort = typename Graph::template Input<Sample, PortWidth>;
    using OutputPort = typename Graph::template Output<Sample, PortWidth>;
    using NodeType = typename Graph::template Node<InputPort, OutputPort>;

    using Algorithm = AudioEffectAlgorithm<Sample, Params, Meters>;

    // What the effect needs of its parameter set: the parameter objects it
    // creates for the processor, and the conversion of their current values
    // into the DSP record. The set lives with the processor; this layer sees
    // neither its parameter objects nor the pages it builds.
    class ProcessorParameters : public ProcessorParametersBase
    {
    public:
        using ParameterLayout = crv::ParameterLayout;

        ~ProcessorParameters() override = default;

        // Creates the parameter objects; each ID and name starts with prefix.
        virtual void createParameters (const juce::String& prefix) = 0;

        // Moves the created parameter objects into the processor's layout.
        virtual void addParameters (ParameterLayout& layout) = 0;

        // Same job as addParameters, for callers that register parameters
        // under this name.
        virtual void registerParameters (ParameterLayout& layout) { addParameters (layout); }

        // Audio thread: converts the parameters' current values into record.
        // Must not allocate, lock or wait.
        virtual void fillDspParameters (Params& record, const SignalInfo& signalInfo, float sampleRate) = 0;

        // Editor pages built from the parameters: a new page that the caller
        // owns, or null.
        virtual juce::Component* createParameterPage (const juce::String& name, Meters* meters, const GUIContext& context) = 0;
        virtual juce::Component* createUIPage (const juce::String& name, Meters* meters, const GUIContext& context) = 0;
    };

    AudioEffect (const juce::String& nodeName, std::shared_ptr<ProcessorParameters> parameterSet)
        : NodeType (true),
          name (nodeName),
          parameters (std::move (parameterSet)),
          inputPointers (std::make_unique<const Sample*[]> (this->inputs.size() + 1)),
          outputPointers (std::make_unique<Sample*[]> (this->outputs.size() + 1))
    {
        if (parameters != nullptr)
            parameters->createParameters (name);

        crossfadeTarget = 1.0f;
        crossfadeGain = 0.0f;
    }

    ~AudioEffect() override = default;

    // While disabled the output fades to silence and stays there.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }

    float getCrossfadeGain() const noexcept { return crossfadeGain; }
    float getCrossfadeTarget() const noexcept { return crossfadeTarget; }
    Algorithm* getActiveAlgorithm() const noexcept { return activeAlgorithm; }

    Params& getDspParameters() noexcept { return dspParameters; }
    Meters& getMeters() noexcept { return meters; }

    //==========================================================================
    void clearNode (int) override
    {
        if (activeAlgorithm != nullptr)
            activeAlgorithm->reset();
    }

    void releaseNode() override
    {
        startFromSilence();
    }

    // The effect starts as a new one does: no algorithm active and the
    // crossfade at silence, so the next chunk takes its algorithm up at
    // once, reset and with its controls snapped, instead of fading out a
    // gain left over from before. Between blocks.
    void startFromSilence() noexcept
    {
        activeAlgorithm = nullptr;
        wantedAlgorithm = nullptr;
        crossfadeTarget = 1.0f;
        crossfadeGain = 0.0f;
    }

    void processNode (int sampleRate, int numFrames, int offset, void* context, bool refresh) override
    {
        if (refresh && parameters != nullptr)
        {
            parameters->fillDspParameters (dspParameters, this->signalInfo, (float) sampleRate);
            tickHandover.publish (dspParameters);
        }

        auto* wanted = currentAlgorithm ((float) sampleRate);
        wantedAlgorithm = wanted;

        crossfadeTarget = (wanted == activeAlgorithm && isEnabled()) ? 1.0f : 0.0f;

        bool snap = false;
        if (crossfadeTarget == 0.0f)
        {
            snap = std::abs (crossfadeGain) <= crossfadeTolerance;

            // The exchange happens only at silence, so neither the old nor
            // the new algorithm is ever heard starting or stopping abruptly.
            // It waits there until the new one's reset is complete (a reset
            // that cannot finish at once is asked for again next chunk).
            if (snap && wanted != activeAlgorithm && (wanted == nullptr || wanted->tryReset()))
                activeAlgorithm = wanted;
        }

        const auto frameOffset = (size_t) offset * (size_t) (NumChannels * PortWidth);

        for (size_t i = 0; i < this->inputs.size(); ++i)
            inputPointers[i] = this->inputs[i].buffer + frameOffset;

        for (size_t i = 0; i < this->outputs.size(); ++i)
            outputPointers[i] = this->outputs[i].buffer + frameOffset;

        if (activeAlgorithm != nullptr)
        {
            activeAlgorithm->process (dspParameters, meters, numFrames, inputPointers.get(), outputPointers.get(), context, snap);
        }
        else
        {
            // Nothing is active: what is left in the output buffer is audio
            // of an earlier pass through the ring, which must not be replayed.
            for (size_t i = 0; i < this->outputs.size(); ++i)
                std::fill (outputPointers[i], outputPointers[i] + (size_t) numFrames * (NumChannels * PortWidth), Sample (0));
        }

        applyCrossfade (numFrames);
    }

    void initialiseNode (void* argument) override
    {
        // The graph's argument is the processor's parameter layout.
        if (argument != nullptr && parameters != nullptr)
            parameters->addParameters (*static_cast<ParameterLayout*> (argument));
    }

    juce::Component* createPage (const GUIContext& context) override
    {
        if (parameters == nullptr)
            return nullptr;

        return parameters->createParameterPage (name, &meters, context);
    }

    void getSignalInfo (float, SignalInfo& result) const override
    {
        result.assign (this->signalInfo.begin(), this->signalInfo.end());
    }

    // Reserved query; every effect here answers 0.
    virtual int getLatency() const { return 0; }

    // The algorithm that should process at this rate, or nothing. Called on
    // the audio thread before every chunk.
    virtual Algorithm* currentAlgorithm (float sampleRate) = 0;

protected:
    // The newest DSP record the audio thread has published, for the tick.
    // Only one tick may read at a time (the graph guarantees it).
    const Params& dspParametersForTick() noexcept { return tickHandover.read(); }

    juce::String name;
    std::shared_ptr<ProcessorParameters> parameters;
    Params dspParameters {};
    Meters meters;
    std::atomic<bool> enabled { true };
    Algorithm* activeAlgorithm = nullptr;
    Algorithm* wantedAlgorithm = nullptr;
    float crossfadeTarget = 0.0f;
    float crossfadeGain = 0.0f;
    // From silence the gain comes within the tolerance of 1 after 1440
    // frames (30 ms at 48 kHz).
    float crossfadeCoefficient = crv::glideStep;
    float crossfadeTolerance = 0.001f;
    std::unique_ptr<const Sample*[]> inputPointers;
    std::unique_ptr<Sample*[]> outputPointers;

private:
    void applyCrossfade (int numFrames) noexcept
    {
        // Settled at full gain: the algorithm's output passes bit for bit.
        if (crossfadeTarget == 1.0f && std::abs (crossfadeGain - 1.0f) <= crossfadeTolerance)
            return;

        constexpr auto samplesPerFrame = (size_t) (NumChannels * PortWidth);
        const auto numOutputs = this->outputs.size();

        for (int frame = 0; frame < numFrames; ++frame)
        {
            crossfadeGain += (crossfadeTarget - crossfadeGain) * crossfadeCoefficient;

            for (size_t port = 0; port < numOutputs; ++port)
            {
                auto* samples = outputPointers[port] + (size_t) frame * samplesPerFrame;
                for (size_t s = 0; s < samplesPerFrame; ++s)
                    samples[s] *= crossfadeGain;
            }
        }
    }

    // The tick reads the record on another thread than the one refreshing
    // it; the audio thread publishes a copy after every refresh instead of
    // sharing the record, so it never waits and the tick never sees a record
    // half old and half new.
    TripleBuffer<Params> tickHandover { dspParameters };
};
} // namespace crv
