#include "dsp/StreamingFFTSRC.h"

#include "dsp/RealFft.h"
#include "dsp/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
float* allocateZeroed (int floats)
{
    auto* block = static_cast<float*> (allocateAlignedBlock (sizeof (float) * static_cast<std::size_t> (floats)));
    if (block == nullptr)
        throw std::bad_alloc();
    std::fill (block, block + floats, 0.0f);
    return block;
}

RealFftSetup* createSetupOrThrow (int size)
{
    RealFftSetup* setup = createRealFftSetup (size);
    if (setup == nullptr)
        throw std::bad_alloc();
    return setup;
}
} // namespace

//==============================================================================
// Frequency-domain converters (2x and 4x, both directions)

template <int In, int Out, int Channels, StreamingSRCMode Mode>
StreamingFFTSRC<In, Out, Channels, Mode>::StreamingFFTSRC()
{
    // A throw part-way leaves the destructor unrun; release what exists.
    try
    {
        forwardFft = createSetupOrThrow (In);
        inverseFft = createSetupOrThrow (Out);
        for (int g = 0; g < groupCount; ++g)
            for (int b = 0; b < buffersPerChannel; ++b)
                for (int c = 0; c < Channels; ++c)
                    frames[g][b][c] = allocateZeroed (g == inputFrameGroup || g == inputSpectrumGroup ? In : Out);
        window = allocateZeroed (In);
    }
    catch (...)
    {
        releaseBuffers();
        throw;
    }

    // A periodic Hann window divided by In: the unnormalised forward and
    // inverse transforms multiply by In, and two windows half a frame apart
    // add up to 1 / In, so the overlap-add has unity gain.
    const double step = crv::twoPi / In;
    for (int p = 0; p < In; ++p)
        window[p] = static_cast<float> ((1.0 - std::cos (static_cast<double> (static_cast<float> (p)) * step)) / (2.0 * In));
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
StreamingFFTSRC<In, Out, Channels, Mode>::~StreamingFFTSRC()
{
    releaseBuffers();
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::releaseBuffers() noexcept
{
    releaseAlignedBlock (window);
    window = nullptr;
    for (auto& group : frames)
        for (auto& buffer : group)
            for (auto*& channel : buffer)
            {
                releaseAlignedBlock (channel);
                channel = nullptr;
            }
    destroyRealFftSetup (inverseFft);
    destroyRealFftSetup (forwardFft);
    inverseFft = forwardFft = nullptr;
}

// The block operations give exactly the result of calling the frame
// operations one by one. Between frame completions, once the transforms of
// the last completed frame are done, a step does nothing but window its
// sample into both slots and sum two output frames, so such runs are done
// as plain loops over whole stretches of samples; the steps that complete a
// frame or run transforms go through the frame operations.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::processUp (const float* const* input, float* const* output, std::uint32_t numInputFrames) noexcept
{
    if constexpr (upsampling)
    {
        constexpr int ratio = Out / In;

        for (std::uint32_t i = 0; i < numInputFrames;)
        {
            const int steps = std::min ({ quietSteps(), static_cast<int> (std::min<std::uint32_t> (numInputFrames - i, In)), outputRoom() / ratio });
            if (steps > 0)
            {
                windowRun (input, static_cast<int> (i), steps);
                outputRun (output, static_cast<int> (i) * ratio, steps * ratio);
                i += static_cast<std::uint32_t> (steps);
                continue;
            }

            this->upsampleOne (input, output, i);
            ++i;
        }
    }
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::upsampleFrame (const float* input, float* const* output) noexcept
{
    if constexpr (upsampling)
    {
        inputStep (input);
        writeOutput (output, Out / In);
    }
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::processDown (const float* const* input, float* const* output, std::uint32_t numOutputFrames) noexcept
{
    if constexpr (! upsampling)
    {
        constexpr int ratio = In / Out;

        for (std::uint32_t i = 0; i < numOutputFrames;)
        {
            // Frame completions fall on the last step of an output frame, so
            // whole output frames fit between them.
            const int frames = (inputPosition % ratio) != 0 ? 0
                                   : std::min ({ quietSteps() / ratio, static_cast<int> (std::min<std::uint32_t> (numOutputFrames - i, Out)), outputRoom() });
            if (frames > 0)
            {
                windowRun (input, static_cast<int> (i) * ratio, frames * ratio);
                outputRun (output, static_cast<int> (i), frames);
                i += static_cast<std::uint32_t> (frames);
                continue;
            }

            this->downsampleOne (input, output, i);
            ++i;
        }
    }
}

// Input steps from here on that can run as a plain loop: none while
// transforms are pending, and never the step that completes a frame.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
int StreamingFFTSRC<In, Out, Channels, Mode>::quietSteps() const noexcept
{
    if (pendingBuffer >= 0)
        return 0;
    return (inputHop - 1) - (inputPosition % inputHop);
}

// Output samples that both slots can read before their position wraps.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
int StreamingFFTSRC<In, Out, Channels, Mode>::outputRoom() const noexcept
{
    const int first = (outputPosition - outputHop) & (Out - 1);
    return Out - std::max (first, outputPosition);
}

// `steps` input steps without a frame completion or a transform: input
// samples offset to offset + steps - 1 of every channel.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::windowRun (const float* const* input, int offset, int steps) noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        const int p = (inputPosition + (s - 1) * inputHop) & (In - 1);
        const float* w = window + p;
        for (int c = 0; c < Channels; ++c)
        {
            float* dst = frames[inputFrameGroup][slotInputBuffer[s]][c] + p;
            const float* x = input[c] + offset;
            for (int t = 0; t < steps; ++t)
                dst[t] = w[t] * x[t];
        }
    }

    inputPosition = (inputPosition + steps) & (In - 1);
    servicePhase = (servicePhase + steps) % servicePeriod;
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::outputRun (float* const* output, int offset, int count) noexcept
{
    const int first = (outputPosition - outputHop) & (Out - 1);
    for (int c = 0; c < Channels; ++c)
    {
        const float* a = frames[outputFrameGroup][slotReadBuffer[0]][c] + first;
        const float* b = frames[outputFrameGroup][slotReadBuffer[1]][c] + outputPosition;
        float* out = output[c] + offset;
        for (int k = 0; k < count; ++k)
            out[k] = a[k] + b[k];
    }

    outputPosition = (outputPosition + count) & (Out - 1);
    slotReadBuffer[0] = slotOutputBuffer[0];
    slotReadBuffer[1] = slotOutputBuffer[1];
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::downsampleFrame (const float* const* input, float* output) noexcept
{
    if constexpr (! upsampling)
    {
        float frame[Channels];
        for (int k = 0; k < In / Out; ++k)
        {
            for (int c = 0; c < Channels; ++c)
                frame[c] = input[c][k];
            inputStep (frame);
        }

        float* out[Channels];
        for (int c = 0; c < Channels; ++c)
            out[c] = output + c;
        writeOutput (out, 1);
    }
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::reset() noexcept
{
    // Only the signal goes; positions, buffer assignments and pending
    // transforms stay, so the frame grid (and with it the latency) is kept.
    for (int g = 0; g < groupCount; ++g)
    {
        const int length = (g == inputFrameGroup || g == inputSpectrumGroup) ? In : Out;
        for (auto* channel : frames[g])
            for (int c = 0; c < Channels; ++c)
                std::fill (channel[c], channel[c] + length, 0.0f);
    }
}

// Both slots take every sample, half a frame apart; slot 0 starts half a
// frame in, so its first frame holds zeros in its first half.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::inputStep (const float* samples) noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        const int p = (inputPosition + (s - 1) * inputHop) & (In - 1);
        const int b = slotInputBuffer[s];
        const float w = window[p];
        for (int c = 0; c < Channels; ++c)
            frames[inputFrameGroup][b][c][p] = w * samples[c];
        if (p == In - 1)
            completeFrame (s, b);
    }

    inputPosition = (inputPosition + 1) & (In - 1);
    servicePhase = (servicePhase + 1) % servicePeriod;
    if (servicePhase == 0 && pendingBuffer >= 0)
        service();
}

// Buffers are handed out round-robin over four, so a buffer is reused only
// four hops after it was last assigned, long after its slot has moved on.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::completeFrame (int slot, int buffer) noexcept
{
    pendingBuffer = buffer;
    slotOutputBuffer[slot] = nextOutputBuffer;
    nextOutputBuffer = (nextOutputBuffer + 1) % buffersPerChannel;
    bufferState[buffer] = 0;
    servicePhase = -1;
    slotInputBuffer[slot] = nextInputBuffer;
    nextInputBuffer = (nextInputBuffer + 1) % buffersPerChannel;
}

// The inverse lands in the output buffer that the next frame completion,
// one hop later, hands to the other slot; at most two steps pass before it
// is written, so it is always ready in time.
//
// Where the wide paths run, a stereo frame's two forward transforms run as
// one pair in the step that completes it and its two inverses as one pair in
// the next step. The pairs give each channel the same bits as the
// transforms one by one, so only the cost per step changes.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::service() noexcept
{
    [[maybe_unused]] const bool pairs = Channels == 2 && crv::simd::wideVectorsEnabled();

    for (int f = 0; f < framesPerService && pendingBuffer >= 0; ++f)
    {
        const int b = pendingBuffer;

        if (bufferState[b] == 0)
        {
            const int first = forwardDone[b];
            if constexpr (Channels == 2)
            {
                if (pairs && first == 0)
                {
                    realFftTransformPair (forwardFft, frames[inputFrameGroup][b][0], frames[inputFrameGroup][b][1],
                                          frames[inputSpectrumGroup][b][0], frames[inputSpectrumGroup][b][1], realFftForward);
                    mapSpectrum (b, 0);
                    mapSpectrum (b, 1);
                    bufferState[b] = 1;
                    return;
                }
            }

            const int end = first + forwardPerStep;
            for (int c = first; c < std::min (end, Channels); ++c)
            {
                realFftTransform (forwardFft, frames[inputFrameGroup][b][c], frames[inputSpectrumGroup][b][c], realFftForward);
                mapSpectrum (b, c);
            }
            if (end < Channels)
            {
                forwardDone[b] = end;
                return;
            }
            forwardDone[b] = 0;
            bufferState[b] = 1;
        }

        if (bufferState[b] == 1)
        {
            const int c = inverseDone[b];
            if constexpr (Channels == 2)
            {
                if (pairs && c == 0)
                {
                    float* const* destination = frames[outputFrameGroup][nextOutputBuffer];
                    realFftTransformPair (inverseFft, frames[outputSpectrumGroup][b][0], frames[outputSpectrumGroup][b][1],
                                          destination[0], destination[1], realFftBackward);
                    bufferState[b] = 2;
                    pendingBuffer = -1;
                    continue;
                }
            }

            realFftTransform (inverseFft, frames[outputSpectrumGroup][b][c], frames[outputFrameGroup][nextOutputBuffer][c], realFftBackward);
            if (++inverseDone[b] == Channels)
            {
                inverseDone[b] = 0;
                bufferState[b] = 2;
                pendingBuffer = -1;
            }
        }
    }
}

// Ordered layout: place 0 DC, place 1 Nyquist, then bins from 1 upwards.
template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::mapSpectrum (int buffer, int channel) noexcept
{
    const float* in = frames[inputSpectrumGroup][buffer][channel];
    float* out = frames[outputSpectrumGroup][buffer][channel];

    if constexpr (upsampling)
    {
        // The input's Nyquist value belongs half to bin In / 2 and half to
        // its mirror, which the real inverse supplies by symmetry.
        std::copy (in, in + In, out);
        std::fill (out + In, out + Out, 0.0f);
        out[1] = 0.0f;
        out[In] = 0.5f * in[1];
        out[In + 1] = 0.0f;
    }
    else
    {
        std::copy (in, in + Out, out);
        out[1] = in[Out];
    }
}

template <int In, int Out, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<In, Out, Channels, Mode>::writeOutput (float* const* output, int count) noexcept
{
    const float* slot0[Channels];
    const float* slot1[Channels];
    for (int c = 0; c < Channels; ++c)
    {
        slot0[c] = frames[outputFrameGroup][slotReadBuffer[0]][c];
        slot1[c] = frames[outputFrameGroup][slotReadBuffer[1]][c];
    }

    for (int k = 0; k < count; ++k)
    {
        const int p0 = (outputPosition - outputHop + k) & (Out - 1);
        const int p1 = (outputPosition + k) & (Out - 1);
        for (int c = 0; c < Channels; ++c)
            output[c][k] = slot0[c][p0] + slot1[c][p1];
    }

    outputPosition = (outputPosition + count) & (Out - 1);
    slotReadBuffer[0] = slotOutputBuffer[0];
    slotReadBuffer[1] = slotOutputBuffer[1];
}

//==============================================================================
// 1x converters

template <int Size, int Channels, StreamingSRCMode Mode>
StreamingFFTSRC<Size, Size, Channels, Mode>::StreamingFFTSRC()
{
    delayLine = allocateZeroed (Channels * lineLength());
}

template <int Size, int Channels, StreamingSRCMode Mode>
StreamingFFTSRC<Size, Size, Channels, Mode>::~StreamingFFTSRC()
{
    releaseAlignedBlock (delayLine);
}

// Once the gate has settled at unity it stays there and multiplies by
// exactly 1, so the block operations then skip it and only move samples.
template <int Size, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<Size, Size, Channels, Mode>::processUp (const float* const* input, float* const* output, std::uint32_t numInputFrames) noexcept
{
    if (gateOpen())
    {
        delayRun (input, output, numInputFrames);
        return;
    }

    for (std::uint32_t i = 0; i < numInputFrames; ++i)
        this->upsampleOne (input, output, i);
}

template <int Size, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<Size, Size, Channels, Mode>::upsampleFrame (const float* input, float* const* output) noexcept
{
    for (int c = 0; c < Channels; ++c)
        output[c][0] = delay (input[c], c);
}

template <int Size, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<Size, Size, Channels, Mode>::processDown (const float* const* input, float* const* output, std::uint32_t numOutputFrames) noexcept
{
    if (gateOpen())
    {
        delayRun (input, output, numOutputFrames);
        return;
    }

    for (std::uint32_t i = 0; i < numOutputFrames; ++i)
        this->downsampleOne (input, output, i);
}

template <int Size, int Channels, StreamingSRCMode Mode>
bool StreamingFFTSRC<Size, Size, Channels, Mode>::gateOpen() const noexcept
{
    return gateGain == 1.0f && gateTarget == 1.0f;
}

// Stretches in which neither the write nor the read position wraps and
// which are short enough that the samples written never reach the ones
// still to be read (the read position runs lineLength - latency ahead of
// the write position): each such stretch is two copies, the input into
// the line before the line into the output, so input and output may be
// the same channel.
template <int Size, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<Size, Size, Channels, Mode>::delayRun (const float* const* input, float* const* output, std::uint32_t frames) noexcept
{
    constexpr int lead = lineLength() - latency;
    int index = delayWriteIndex;
    for (std::uint32_t i = 0; i < frames;)
    {
        const int read = (index + lead) & delayMask;
        const int stretch = std::min ({ static_cast<int> (std::min<std::uint32_t> (frames - i, lead)),
                                        lineLength() - index, lineLength() - read });
        for (int c = 0; c < Channels; ++c)
        {
            float* line = delayLine + c * lineLength();
            std::copy (input[c] + i, input[c] + i + stretch, line + index);
            std::copy (line + read, line + read + stretch, output[c] + i);
        }
        index = (index + stretch) & delayMask;
        i += static_cast<std::uint32_t> (stretch);
    }
    delayWriteIndex = index;
    writesSinceReset += static_cast<std::uint64_t> (frames) * Channels;
}

template <int Size, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<Size, Size, Channels, Mode>::downsampleFrame (const float* const* input, float* output) noexcept
{
    for (int c = 0; c < Channels; ++c)
        output[c] = delay (input[c][0], c);
}

// The line keeps its contents: the gate hides them until every delayed
// sample comes from after the reset.
template <int Size, int Channels, StreamingSRCMode Mode>
void StreamingFFTSRC<Size, Size, Channels, Mode>::reset() noexcept
{
    writesSinceReset = 0;
    gateTarget = 0.0f;
    gateGain = 0.0f;
}

// One write per channel, channels in order; the gate moves once per write,
// so with two channels it moves twice per frame. The frame's write position
// moves on after its last channel.
template <int Size, int Channels, StreamingSRCMode Mode>
float StreamingFFTSRC<Size, Size, Channels, Mode>::delay (float sample, int channel) noexcept
{
    float* line = delayLine + channel * lineLength();
    const float delayed = line[(delayWriteIndex + lineLength() - latency) & delayMask];
    line[delayWriteIndex] = sample;
    if (channel == Channels - 1)
        delayWriteIndex = (delayWriteIndex + 1) & delayMask;
    ++writesSinceReset;

    gateTarget = writesSinceReset > static_cast<std::uint64_t> (Channels * latency) ? 1.0f : 0.0f;
    float g = gateGain + (gateTarget - gateGain) * gateCoefficient;
    if (std::abs (g - gateTarget) < 0.0001f)
        g = gateTarget;
    gateGain = g;

    return g * delayed;
}

template class StreamingFFTSRC<64, 64, 1>;
template class StreamingFFTSRC<64, 64, 2>;
template class StreamingFFTSRC<64, 128, 1>;
template class StreamingFFTSRC<64, 128, 2>;
template class StreamingFFTSRC<128, 64, 1>;
template class StreamingFFTSRC<128, 64, 2>;
template class StreamingFFTSRC<64, 256, 1>;
template class StreamingFFTSRC<64, 256, 2>;
template class StreamingFFTSRC<256, 64, 1>;
template class StreamingFFTSRC<256, 64, 2>;
