// The audio side of the product processor: preparing, processing in chunks
// through the resamplers and the graph, the output gain around a factor
// switch, the hard limit and the time-keeping bypass.

#include "processor/ZestrelProcessor.h"

#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

namespace
{
// Sets flush-to-zero and denormals-are-zero for the block and gives the
// caller's mode back afterwards, keeping the caller's control word where
// the processor keeps it.
class BlockFloatingPointMode
{
public:
#if JUCE_INTEL
    explicit BlockFloatingPointMode (std::uint32_t& savedState) noexcept : saved (savedState)
    {
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u);
    }

    ~BlockFloatingPointMode()
    {
        _mm_setcsr (saved);
    }

private:
    std::uint32_t& saved;
#else
    explicit BlockFloatingPointMode (std::uint32_t&) noexcept {}

private:
    juce::ScopedNoDenormals noDenormals;
#endif
};

// The choice's index, rounded half to even as the factor rule wants.
int roundedIndex (const CorvellParameterChoice& parameter) noexcept
{
    const float index = parameter.range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
    return (int) std::nearbyint (index);
}

int factorForIndex (int index) noexcept
{
    return 1 << juce::jlimit (0, 2, index);
}
} // namespace

//==============================================================================
int ZestrelProcessor::computeRequestedFactor() const noexcept
{
    if (activeParameter->getValue() < 0.5f)
        return 1;

    return factorForIndex (roundedIndex (*oversamplingParameter));
}

void ZestrelProcessor::selectResamplers (int numChannels, int factor) noexcept
{
    StreamingFFTSRCBase* up = nullptr;
    StreamingFFTSRCBase* down = nullptr;

    if (numChannels == 1)
    {
        if (factor == 1) { up = &monoUpsampler1x; down = &monoDownsampler1x; }
        if (factor == 2) { up = &monoUpsampler2x; down = &monoDownsampler2x; }
        if (factor == 4) { up = &monoUpsampler4x; down = &monoDownsampler4x; }
    }
    else if (numChannels == 2)
    {
        if (factor == 1) { up = &stereoUpsampler1x; down = &stereoDownsampler1x; }
        if (factor == 2) { up = &stereoUpsampler2x; down = &stereoDownsampler2x; }
        if (factor == 4) { up = &stereoUpsampler4x; down = &stereoDownsampler4x; }
    }

    if (up != nullptr)
    {
        currentUpsampler = up;
        currentDownsampler = down;
    }
}

//==============================================================================
void ZestrelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Every buffer first: running out of memory must leave the processor as
    // it was.
    const int blockSize = std::max ({ 1, maximumExpectedSamplesPerBlock, getBlockSize() });
    const int channels = juce::jlimit (1, 2, getTotalNumInputChannels());

    auto newWorkBuffer = std::make_unique<juce::AudioBuffer<float>> (channels, 4 * blockSize);
    juce::AudioBuffer<float> newBypassDelay (2, latencySamples);
    juce::AudioBuffer<float> newBypassScratch (2, blockSize);
    newBypassDelay.clear();

    workBuffer = std::move (newWorkBuffer);
    bypassDelay = std::move (newBypassDelay);
    bypassScratch = std::move (newBypassScratch);
    bypassDelayPosition = 0;
    preparedSampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    preparedBlockSize = blockSize;
    preparedChannels = channels;

    const int factor = factorForIndex (roundedIndex (*oversamplingParameter));
    oversamplingFactor.store (factor, std::memory_order_relaxed);
    requestedOversamplingFactor.store (factor, std::memory_order_relaxed);

    selectResamplers (channels, factor);
    currentUpsampler->reset();
    currentDownsampler->reset();

    // Every factor's rate is prepared now, so a switch never prepares on the
    // audio thread.
    const auto& range = oversamplingParameter->getNormalisableRange();
    std::vector<float> candidateRates;

    for (int k = (int) std::lround (range.start); k <= (int) std::lround (range.end); ++k)
        candidateRates.push_back (std::ldexp ((float) preparedSampleRate, k));

    // A prepared graph ignores a second prepare; release it so a new sample
    // rate builds a kernel for that rate.
    if (graph.output.isPrepared())
        graph.output.release();

    graph.inputPosition = 0;
    graph.outputPosition = 0;
    graph.processCounter = 0;
    graph.output.prepare (candidateRates, graph.inputRingSize, isNonRealtime(), (float) factor * (float) preparedSampleRate);

    // Why the latency is the same at every factor: every resampler pair
    // delays by 96 + 96 host samples (the 1x pair is a plain delay of that
    // length), so the host is told once and a switch never moves the audio.
    const int latency = stereoUpsampler1x.getInputLatency() + stereoDownsampler1x.getOutputLatency();

    if (getLatencySamples() != latency)
        setLatencySamples (latency);

    fadeStep = 20.0f / (float) preparedSampleRate;
    fadeTarget = 1.0f;
    fadeGain = 1.0f;
}

void ZestrelProcessor::releaseResources()
{
    workBuffer.reset();
    bypassDelay.setSize (0, 0);
    bypassScratch.setSize (0, 0);
    preparedBlockSize = 0;
    graph.output.release();
}

//==============================================================================
void ZestrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const BlockFloatingPointMode floatingPointMode (savedFloatingPointState);

    if (midiMappings != nullptr)
        midiMappings->processMidi (midi);

    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    if (workBuffer == nullptr || numChannels <= 0)
    {
        buffer.clear();
        return;
    }

    feedBypassDelay (buffer.getArrayOfReadPointers(), numChannels, numSamples);
    processAudio (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    for (int channel = numChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

void ZestrelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const BlockFloatingPointMode floatingPointMode (savedFloatingPointState);

    if (midiMappings != nullptr)
        midiMappings->processMidi (midi);

    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    if (workBuffer == nullptr || numChannels <= 0 || bypassDelay.getNumSamples() != latencySamples)
        return;

    // The host hears its own samples, late by the latency it was told, so
    // the track stays in time with the others. The effect keeps running on
    // a copy: when the bypass ends, the resamplers and the kernel hold the
    // audio of just now rather than of the moment the bypass began.
    auto* const* host = buffer.getArrayOfWritePointers();

    for (int position = 0; position < numSamples;)
    {
        const int chunk = std::min (numSamples - position, bypassScratch.getNumSamples());
        float* scratch[2] = { bypassScratch.getWritePointer (0), bypassScratch.getWritePointer (1) };
        float* hostChunk[2] = { host[0] + position, host[numChannels > 1 ? 1 : 0] + position };

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::copy (scratch[channel], hostChunk[channel], chunk);

        processAudio (scratch, numChannels, chunk);
        exchangeBypassDelay (hostChunk, numChannels, chunk);
        position += chunk;
    }
}

//==============================================================================
void ZestrelProcessor::feedBypassDelay (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (bypassDelay.getNumSamples() != latencySamples)
        return;

    int position = bypassDelayPosition;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* line = bypassDelay.getWritePointer (channel);
        const auto* input = channels[channel];
        position = bypassDelayPosition;

        // Only the newest latencySamples samples can ever be read back.
        const int skip = std::max (0, numSamples - latencySamples);
        position = (position + skip) % latencySamples;

        for (int i = skip; i < numSamples; ++i)
        {
            line[position] = input[i];
            position = position + 1 == latencySamples ? 0 : position + 1;
        }
    }

    bypassDelayPosition = position;
}

void ZestrelProcessor::exchangeBypassDelay (float* const* channels, int numChannels, int numSamples) noexcept
{
    int position = bypassDelayPosition;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* line = bypassDelay.getWritePointer (channel);
        auto* samples = channels[channel];
        position = bypassDelayPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            std::swap (line[position], samples[i]);
            position = position + 1 == latencySamples ? 0 : position + 1;
        }
    }

    bypassDelayPosition = position;
}

//==============================================================================
void ZestrelProcessor::processAudio (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int factor = oversamplingFactor.load (std::memory_order_relaxed);
    const int requested = computeRequestedFactor();
    requestedOversamplingFactor.store (requested, std::memory_order_relaxed);

    if (requested != factor)
        fadeTarget = 0.0f;

    // The pair and the work buffer were made for preparedChannels; a host
    // that hands more is processed in those and a mono one feeds both sides.
    const int used = std::min (numChannels, preparedChannels);
    const int rate = (int) ((float) preparedSampleRate * (float) factor);
    const int chunkLimit = preparedBlockSize;

    if (chunkLimit > 0)
    {
        for (int position = 0; position < numSamples;)
        {
            const int chunk = std::min (numSamples - position, chunkLimit);
            float* hostChunk[2] = { channels[0] + position, channels[used > 1 ? 1 : 0] + position };
            processChunk (hostChunk, used, chunk, factor, rate);
            position += chunk;
        }
    }

    for (int channel = used; channel < numChannels; ++channel)
        juce::FloatVectorOperations::copy (channels[channel], channels[0], numSamples);

    applyOutputGain (channels, numChannels, numSamples);
    finishFactorSwitch (used);
}

void ZestrelProcessor::processChunk (float* const* host, int numChannels, int numSamples, int factor, int rate) noexcept
{
    float* work[2] = { workBuffer->getWritePointer (0), workBuffer->getWritePointer (numChannels > 1 ? 1 : 0) };

    currentUpsampler->processUp (host, work, (std::uint32_t) numSamples);

    float* const ringIn = graph.mainInput.getOutputPort (0).buffer;
    const float* const ringOut = graph.output.getInputPort (0).buffer;
    const int total = factor * numSamples;

    for (int j = 0; j < total;)
    {
        const int k = std::min ({ graph.inputRingSize - graph.inputPosition,
                                  total - j,
                                  graph.outputRingSize - graph.outputPosition });

        float* frames = ringIn + 2 * graph.inputPosition;
        const float* left = work[0] + j;
        const float* right = work[1] + j;

        for (int i = 0; i < k; ++i)
        {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }

        graph.output.processOnce (rate, k, graph.inputPosition, nullptr, graph.processCounter, graph.outputPosition == 0);

        const float* processed = ringOut + 2 * graph.inputPosition;

        if (numChannels == 2)
        {
            for (int i = 0; i < k; ++i)
            {
                work[0][j + i] = processed[2 * i];
                work[1][j + i] = processed[2 * i + 1];
            }
        }
        else
        {
            for (int i = 0; i < k; ++i)
                work[0][j + i] = 0.5f * (processed[2 * i] + processed[2 * i + 1]);
        }

        graph.inputPosition = (graph.inputPosition + k) % graph.inputRingSize;
        graph.outputPosition = (graph.outputPosition + k) % graph.outputRingSize;
        graph.processCounter = (graph.processCounter + 1) & 0x7fffffff;
        j += k;
    }

    // Rendering offline there is no wall clock to follow: parameters and
    // meters move with the audio instead.
    if (isNonRealtime())
        graph.tick();

    currentDownsampler->processDown (work, host, (std::uint32_t) numSamples);
}

void ZestrelProcessor::applyOutputGain (float* const* channels, int numChannels, int numSamples) noexcept
{
    const bool limit = clipParameter->getValue() >= 0.5f;

    if (fadeGain == 1.0f && fadeTarget == 1.0f)
    {
        if (limit)
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::clip (channels[channel], channels[channel], -1.0f, 1.0f, numSamples);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        fadeGain = fadeGain - fadeStep > fadeTarget ? fadeGain - fadeStep
                                                    : std::min (fadeGain + fadeStep, fadeTarget);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            float sample = channels[channel][i] * fadeGain;

            if (limit)
                sample = std::clamp (sample, -1.0f, 1.0f);

            channels[channel][i] = sample;
        }
    }
}

void ZestrelProcessor::finishFactorSwitch (int numChannels) noexcept
{
    if (fadeTarget != 0.0f || fadeGain != 0.0f)
        return;

    const int requested = requestedOversamplingFactor.load (std::memory_order_relaxed);

    if (requested != oversamplingFactor.load (std::memory_order_relaxed))
    {
        oversamplingFactor.store (requested, std::memory_order_relaxed);
        selectResamplers (numChannels, requested);
        currentUpsampler->reset();
        currentDownsampler->reset();
    }

    fadeTarget = 1.0f;
}
