/*
 * Prepares the resampler pairs and carries a factor change across blocks through three shared
 * values: the gain, its target and the pending factor. The per-block code lowers the target when a
 * new factor is requested, applyOutputGain moves the gain, switchAtSilence reports the factor due,
 * and completeSwitch installs it. These run in that order at the end of a block, so a new pair
 * first processes audio in the following block.
 */
#include "dsp/Oversampling.h"

namespace crv
{
void Oversampling::prepare (int numChannels, int factor, double sampleRate, int maximumBlockSize)
{
    // The buffer first: running out of memory must leave everything as it was.
    juce::AudioBuffer<float> newWorkBuffer (numChannels, maximumFactor * maximumBlockSize);

    workBuffer = std::move (newWorkBuffer);
    preparedChannels = numChannels;
    chunkLimit = maximumBlockSize;

    oversamplingFactor.store (factor, std::memory_order_relaxed);
    requestedOversamplingFactor.store (factor, std::memory_order_relaxed);

    // Must precede reset, which clears only the pair currently pointed at.
    selectPair (numChannels, factor);
    fadeStep = 20.0f / (float) sampleRate;
    reset();
}

void Oversampling::reset() noexcept
{
    currentUpsampler->reset();
    currentDownsampler->reset();
    fadeTarget = 1.0f;
    fadeGain = 1.0f;
    // Drops a switch waiting at silence, but not the request: if that still differs, the next
    // block starts a new fade-out.
    switchTarget = 0;
}

void Oversampling::release() noexcept
{
    workBuffer.setSize (0, 0);
    // With a zero limit the chunk loop in process is skipped, so the emptied buffer is not
    // touched.
    chunkLimit = 0;
}

int Oversampling::getLatencySamples() const noexcept
{
    // The same for every pair (see the class comment), so the 1x pair's
    // stands for all of them.
    return stereoUpsampler1x.getInputLatency() + stereoDownsampler1x.getOutputLatency();
}

void Oversampling::selectPair (int numChannels, int factor) noexcept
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
        pairChannels = numChannels;
    }
}

void Oversampling::applyOutputGain (float* const* channels, int numChannels, int numSamples, bool hardLimit) noexcept
{
    if (fadeGain == 1.0f && fadeTarget == 1.0f)
    {
        if (hardLimit)
            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::clip (channels[channel], channels[channel], -1.0f, 1.0f, numSamples);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Lands exactly on the target, which the equality tests on the gain rely on. With gain
        // 0.0003, step 0.0004 and target 0, the first branch fails and min (0.0007, 0) gives 0.
        fadeGain = fadeGain - fadeStep > fadeTarget ? fadeGain - fadeStep
                                                    : std::min (fadeGain + fadeStep, fadeTarget);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            float sample = channels[channel][i] * fadeGain;

            if (hardLimit)
                sample = std::clamp (sample, -1.0f, 1.0f);

            channels[channel][i] = sample;
        }
    }
}

int Oversampling::switchAtSilence() noexcept
{
    // Zero gain alone is not enough: it is also zero just after completeSwitch, when the target is
    // already 1.
    if (fadeTarget != 0.0f || fadeGain != 0.0f)
        return 0;

    // A switch that has begun is completed even if the request moved on
    // meanwhile: the inner processing may be half-way to the new factor.
    if (switchTarget == 0 && getRequestedFactor() != getFactor())
        switchTarget = getRequestedFactor();

    if (switchTarget == 0)
        fadeTarget = 1.0f;

    return switchTarget;
}

void Oversampling::completeSwitch (int numChannels, int factor) noexcept
{
    oversamplingFactor.store (factor, std::memory_order_relaxed);
    selectPair (numChannels, factor);
    // The pair may still hold audio from when it was last in use.
    currentUpsampler->reset();
    currentDownsampler->reset();

    switchTarget = 0;
    fadeTarget = 1.0f;
}
} // namespace crv
