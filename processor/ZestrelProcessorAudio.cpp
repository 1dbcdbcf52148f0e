// The audio side of the product processor: preparing, reading MIDI, running
// each block through the oversampling and the graph, and the time-keeping
// bypass.

#include "processor/ZestrelProcessor.h"

#include "dsp/ScopedFlushToZero.h"
#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterChoice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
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

// The rates of every factor the choice offers, lowest first. The graph is
// prepared for all of them at once, so a switch never prepares on the
// audio thread.
std::vector<float> candidateRates (const CorvellParameterChoice& oversampling, double sampleRate)
{
    const auto& range = oversampling.getNormalisableRange();
    std::vector<float> rates;

    for (int k = (int) std::lround (range.start); k <= (int) std::lround (range.end); ++k)
        rates.push_back (std::ldexp ((float) sampleRate, k));

    return rates;
}
} // namespace

//==============================================================================
int ZestrelProcessor::computeRequestedFactor() const noexcept
{
    if (activeParameter->getValue() < 0.5f)
        return 1;

    return factorForIndex (roundedIndex (*oversamplingParameter));
}

//==============================================================================
void ZestrelProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const int blockSize = std::max ({ 1, maximumExpectedSamplesPerBlock, getBlockSize() });
    const int channels = juce::jlimit (1, 2, getTotalNumInputChannels());
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const int factor = factorForIndex (roundedIndex (*oversamplingParameter));

    // Every buffer first: running out of memory must leave the processor as
    // it was (the oversampling keeps its own buffer until it has a new one).
    juce::AudioBuffer<float> newBypassDelay (2, latencySamples);
    juce::AudioBuffer<float> newBypassScratch (2, blockSize);
    newBypassDelay.clear();

    oversampling.prepare (channels, factor, rate, blockSize);

    bypassDelay = std::move (newBypassDelay);
    bypassScratch = std::move (newBypassScratch);
    bypassDelayPosition = 0;
    preparedSampleRate = rate;

    // At the same rate as before the graph keeps its nodes, and the
    // kernel with them; it only needs the rate of the factor picked here.
    graph.prepare (candidateRates (*oversamplingParameter, preparedSampleRate), isNonRealtime(), oversampledRate (factor));
    effect.setKernelSampleRate (oversampledRate (factor));

    // The same at every factor (see crv::Oversampling), so the host is told
    // once and a switch never moves the audio.
    if (getLatencySamples() != oversampling.getLatencySamples())
        setLatencySamples (oversampling.getLatencySamples());

    // The kernel calibrates afresh at the new rate, over the graph's ticks,
    // on the values the first block publishes.
    noteChangeForAudio();
}

void ZestrelProcessor::reset()
{
    if (! oversampling.isPrepared())
        return;

    oversampling.reset();
    bypassDelay.clear();
    bypassDelayPosition = 0;
    graph.restartRings();
    effect.startAfresh();

    // As after prepareToPlay: the kernel calibrates afresh on the values
    // the next block publishes.
    noteChangeForAudio();
}

void ZestrelProcessor::releaseResources()
{
    oversampling.release();
    bypassDelay.setSize (0, 0);
    bypassScratch.setSize (0, 0);
    graph.release();
}

//==============================================================================
void ZestrelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const crv::ScopedFlushToZero noDenormals (savedFloatingPointState);

    const auto changesBefore = changesBeforeBlock();
    const auto refreshesBefore = graph.getRefreshCount();

    readMidi (midi);

    if (! oversampling.isPrepared() || buffer.getNumChannels() <= 0)
    {
        buffer.clear();
        return;
    }

    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    effect.grantCalibrationWork (numSamples, preparedSampleRate);
    feedBypassDelay (buffer.getArrayOfReadPointers(), numChannels, numSamples);
    processAudio (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    for (int channel = numChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    blockProcessed (changesBefore, graph.getRefreshCount() != refreshesBefore);
}

void ZestrelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const crv::ScopedFlushToZero noDenormals (savedFloatingPointState);
    const auto changesBefore = changesBeforeBlock();
    const auto refreshesBefore = graph.getRefreshCount();

    readMidi (midi);

    const int numChannels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    if (! oversampling.isPrepared() || numChannels <= 0 || bypassDelay.getNumSamples() != latencySamples)
        return;

    // The host hears its own samples, late by the latency it was told, so
    // the track stays in time with the others. The effect keeps running on
    // a copy: when the bypass ends, the resamplers and the kernel hold the
    // audio of just now rather than of the moment the bypass began.
    auto* const* host = buffer.getArrayOfWritePointers();
    effect.grantCalibrationWork (numSamples, preparedSampleRate);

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

    blockProcessed (changesBefore, graph.getRefreshCount() != refreshesBefore);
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
void ZestrelProcessor::readMidi (juce::MidiBuffer& midi)
{
    if (midiMappings != nullptr)
        midiMappings->processMidi (midi);
}

void ZestrelProcessor::processAudio (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Worked out afresh at every block as well as in the parameter callback:
    // a host may set values from any thread at any moment, and a request
    // must never be lost between the two.
    oversampling.requestFactor (computeRequestedFactor());

    const bool offline = isNonRealtime();
    graph.setRenderingOffline (offline);
    const bool ticksHeld = offline && graph.holdTicks();

    // A switch brings the kernel to the new rate while the output is
    // silent, in instalments and without waiting for its lock; the
    // oversampling stays silent until the kernel is there.
    oversampling.process (channels, numChannels, numSamples, clipParameter->getValue() >= 0.5f,
                          [this, ticksHeld] (float* const* work, int workChannels, int numFrames, int factor)
                          {
                              runGraph (work, workChannels, numFrames, factor, ticksHeld);
                          },
                          [this] (int factor)
                          {
                              return effect.tryChangeRate (oversampledRate (factor));
                          });

    if (ticksHeld)
        graph.releaseTicks();
}

// The rate the graph runs at for a factor, as the graph and the kernel see
// it (a whole number of frames per second).
float ZestrelProcessor::oversampledRate (int factor) const noexcept
{
    return (float) (int) ((float) preparedSampleRate * (float) factor);
}

void ZestrelProcessor::runGraph (float* const* channels, int numChannels, int numFrames, int factor, bool tickAfter) noexcept
{
    graph.process (channels, numChannels, numFrames, (int) oversampledRate (factor));

    // Rendering offline there is no wall clock to follow: parameters,
    // meters and the gain compensation move with the audio instead, one
    // tick per chunk and no other, so a render repeats exactly.
    if (tickAfter)
        graph.tickWhileHeld();
}
