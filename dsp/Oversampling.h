#pragma once

#include "dsp/StreamingFFTSRC.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace crv
{
// Variable oversampling around the processing graph: an up/down resampler
// pair for every factor (1, 2, 4) and channel count (1, 2), the work buffer
// that holds one chunk at the oversampled rate, the switch from one factor
// to another with its output fade, and the latency the host is told.
//
// Why the latency is constant: every upsampler takes 64 host samples per
// frame and every downsampler gives 64, and a sample leaves a converter 1.5
// frames after it came in, so every pair delays by 96 + 96 = 192 host
// samples; the 1x pair is a plain delay of the same length. The host is told
// once, and a switch never moves the audio in time.
//
// Why the audio thread never waits: all twelve resamplers live as long as
// this object and the work buffer is made in prepare, so a switch on the
// audio thread only repoints the pair and clears it. The factor asked for
// crosses threads as a single atomic value that the audio thread acts on
// at its own pace. What runs between the resamplers may need time (or a
// lock another thread holds) to get ready for a new rate: the switch asks
// it without waiting and, while it is not ready, stays silent and asks
// again on the next block.
//
// The switch: a request for another factor fades the output to silence at
// 20 / sample rate per sample (50 ms for a full swing); at the end of the
// block in which it reaches silence, the inner processing is asked to get
// ready for the new factor, and once it is, the pair for the new factor
// takes over (cleared, so it starts silent) and the output fades back in
// the same way. A request taken back before the fade-out ends switches
// nothing; once silence is reached, the switch under way is completed.
class Oversampling
{
public:
    static constexpr int maximumFactor = 4;

    // The delay of every pair, in host samples (getLatencySamples asks the
    // converters themselves).
    static constexpr int latencySamples = 192;

    // For the host's thread while no block runs. Makes the work buffer for
    // chunks of up to maximumBlockSize host frames (throws std::bad_alloc
    // and leaves everything as it was when it cannot), picks the pair for
    // the channel count (1 or 2) and factor (1, 2 or 4), clears it, and
    // runs at full gain with nothing pending.
    void prepare (int numChannels, int factor, double sampleRate, int maximumBlockSize);
    void release() noexcept;

    // The resamplers in use back to silence and the output fade settled, as
    // prepare leaves them, at the factor in use. Between blocks; allocates
    // nothing.
    void reset() noexcept;
    bool isPrepared() const noexcept { return chunkLimit > 0; }

    // The delay of every pair, in host samples.
    int getLatencySamples() const noexcept;

    // Any thread: the factor the parameters ask for. The audio thread acts
    // on it at its next block.
    void requestFactor (int factor) noexcept { requestedOversamplingFactor.store (factor, std::memory_order_relaxed); }
    int getRequestedFactor() const noexcept { return requestedOversamplingFactor.load (std::memory_order_relaxed); }

    // The factor in use, and the channel count of the pair in use.
    int getFactor() const noexcept { return oversamplingFactor.load (std::memory_order_relaxed); }
    int getNumChannels() const noexcept { return pairChannels; }

    // The channel count and the longest chunk (host frames) prepared for.
    int getPreparedChannels() const noexcept { return preparedChannels; }
    int getMaximumBlockSize() const noexcept { return chunkLimit; }

    // Audio thread: one host block, in place. The block is cut into chunks
    // of at most the prepared size; each is upsampled into the work buffer,
    // handed to processOversampled (work channels, channel count, frames at
    // the oversampled rate, factor) and downsampled back. The prepared
    // channels are processed (a mono pair hears channel 0 only) and any
    // further channel of the host receives channel 0. Then the output gain
    // of the switch is applied, with every sample held within [-1, 1] when
    // hardLimit is set, and a switch whose fade-out has ended takes place
    // once readyForFactor (new factor) says the inner processing is ready
    // for it. Allocates nothing and never waits.
    template <typename ProcessOversampled, typename ReadyForFactor>
    void process (float* const* channels, int numChannels, int numSamples, bool hardLimit,
                  ProcessOversampled&& processOversampled, ReadyForFactor&& readyForFactor) noexcept
    {
        const int factor = getFactor();

        if (getRequestedFactor() != factor)
            fadeTarget = 0.0f;

        const int used = std::min (numChannels, preparedChannels);

        for (int position = 0; chunkLimit > 0 && position < numSamples;)
        {
            const int chunk = std::min (numSamples - position, chunkLimit);
            float* host[2] = { channels[0] + position, channels[used > 1 ? 1 : 0] + position };
            float* work[2] = { workBuffer.getWritePointer (0), workBuffer.getWritePointer (used > 1 ? 1 : 0) };

            currentUpsampler->processUp (host, work, (std::uint32_t) chunk);
            processOversampled (work, used, factor * chunk, factor);
            currentDownsampler->processDown (work, host, (std::uint32_t) chunk);
            position += chunk;
        }

        for (int channel = used; channel < numChannels; ++channel)
            juce::FloatVectorOperations::copy (channels[channel], channels[0], numSamples);

        applyOutputGain (channels, numChannels, numSamples, hardLimit);

        const int target = switchAtSilence();
        if (target != 0 && readyForFactor (target))
            completeSwitch (used, target);
    }

    // The same for inner processing that is ready for any factor at once.
    template <typename ProcessOversampled>
    void process (float* const* channels, int numChannels, int numSamples, bool hardLimit,
                  ProcessOversampled&& processOversampled) noexcept
    {
        process (channels, numChannels, numSamples, hardLimit, processOversampled, [] (int) { return true; });
    }

    // The resamplers, one pair per factor and channel count.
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

private:
    // Repoints the pair; any other channel count or factor keeps the pair.
    void selectPair (int numChannels, int factor) noexcept;
    void applyOutputGain (float* const* channels, int numChannels, int numSamples, bool hardLimit) noexcept;

    // At the end of a block: the factor to switch to once its fade-out has
    // ended (0 when there is none; a fade-out with nothing left to switch
    // turns to fade in).
    int switchAtSilence() noexcept;
    void completeSwitch (int numChannels, int factor) noexcept;

    // Written by prepare and the audio thread only.
    StreamingFFTSRCBase* currentUpsampler = &stereoUpsampler1x;
    StreamingFFTSRCBase* currentDownsampler = &stereoDownsampler1x;
    int pairChannels = 2;

    juce::AudioBuffer<float> workBuffer;
    int preparedChannels = 0;
    int chunkLimit = 0;

    // The factor in use is written by prepare and the audio thread; the
    // requested one by any thread. Each is a self-contained value, so
    // relaxed order is enough.
    std::atomic<std::int32_t> oversamplingFactor { 1 };
    std::atomic<std::int32_t> requestedOversamplingFactor { 1 };

    // The output gain ramp around a switch, and the factor of a switch that
    // has reached silence and waits for the inner processing (0: none);
    // audio thread only.
    float fadeTarget = 0.0f;
    float fadeGain = 0.0f;
    float fadeStep = 1.0f;
    int switchTarget = 0;
};
} // namespace crv
