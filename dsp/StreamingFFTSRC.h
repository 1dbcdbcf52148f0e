#pragma once

#include "dsp/MathConstants.h"
#include "dsp/StreamingFFTSRCBase.h"

#include <cstdint>

struct RealFftSetup;

enum class StreamingSRCMode : int
{
    halfOverlap = 0 // two frame slots overlapping by half; the only mode
};

// What every converter of the family shares: its channel count, its
// latency at each rate, and the sample-by-sample path the block operations
// fall back on, which hands one frame at a time to the converter's own
// upsampleFrame or downsampleFrame (Converter is the final class, so those
// calls are direct).
template <typename Converter, int In, int Out, int Channels>
class StreamingSRCFrames : public StreamingFFTSRCBase
{
    static_assert (Channels == 1 || Channels == 2);

public:
    StreamingSRCFrames() = default;
    StreamingSRCFrames (const StreamingSRCFrames&) = delete;
    StreamingSRCFrames& operator= (const StreamingSRCFrames&) = delete;

    int getInputLatency() const noexcept override { return In / 2 + In; }
    int getOutputLatency() const noexcept override { return Out / 2 + Out; }

protected:
    // Input frame i in, its Out / In output frames written from i x Out / In.
    void upsampleOne (const float* const* input, float* const* output, std::uint32_t i) noexcept
    {
        constexpr int ratio = Out / In;
        float frame[Channels];
        float* out[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            frame[c] = input[c][i];
            out[c] = output[c] + i * ratio;
        }
        static_cast<Converter*> (this)->upsampleFrame (frame, out);
    }

    // Input frames from i x In / Out in, output frame i out.
    void downsampleOne (const float* const* input, float* const* output, std::uint32_t i) noexcept
    {
        constexpr int ratio = In / Out;
        const float* in[Channels];
        float frame[Channels];
        for (int c = 0; c < Channels; ++c)
            in[c] = input[c] + i * ratio;
        static_cast<Converter*> (this)->downsampleFrame (in, frame);
        for (int c = 0; c < Channels; ++c)
            output[c][i] = frame[c];
    }
};

// A streaming converter between a rate with frames of In samples and one
// with frames of Out samples, Channels channels (1 or 2).
//
// Why the latency is the same at every factor: each frame of In input
// samples is windowed with a periodic Hann window, transformed, its spectrum
// padded or cut to Out bins, transformed back and overlap-added at the other
// rate. Upsamplers always have In = 64 and downsamplers Out = 64 base-rate
// samples, and a sample reaches the output 1.5 frames after it came in, so
// every converter delays by 96 base-rate samples and every pair by 192. The
// 1x converters are plain 96-sample delays, so that switching the factor
// never changes the latency the host was told.
//
// The transforms of a completed frame are spread over the following input
// steps (at most two forward and one inverse transform per step, or, where
// the wide paths run, one stereo pair of either), so no single sample pays
// for a whole stereo frame; their results are read only one hop later.
// Every buffer is allocated in the constructor, 64-byte aligned; processing
// never allocates. Construction throws std::bad_alloc when memory runs out.
template <int In, int Out, int Channels, StreamingSRCMode Mode = StreamingSRCMode::halfOverlap>
class StreamingFFTSRC final : public StreamingSRCFrames<StreamingFFTSRC<In, Out, Channels, Mode>, In, Out, Channels>
{
    static_assert (In != Out);
    static_assert ((In & (In - 1)) == 0 && (Out & (Out - 1)) == 0, "frame sizes are powers of two");

public:
    StreamingFFTSRC();
    ~StreamingFFTSRC() override;

    void processUp (const float* const* input, float* const* output, std::uint32_t numInputFrames) noexcept override;
    void upsampleFrame (const float* input, float* const* output) noexcept override;
    void processDown (const float* const* input, float* const* output, std::uint32_t numOutputFrames) noexcept override;
    void downsampleFrame (const float* const* input, float* output) noexcept override;
    void reset() noexcept override;

private:
    static constexpr bool upsampling = Out > In;
    static constexpr int buffersPerChannel = 4;

    enum Group
    {
        inputFrameGroup,
        inputSpectrumGroup,
        outputSpectrumGroup,
        outputFrameGroup,
        groupCount
    };

    void releaseBuffers() noexcept;
    void inputStep (const float* samples) noexcept;
    void completeFrame (int slot, int buffer) noexcept;
    void service() noexcept;
    void mapSpectrum (int buffer, int channel) noexcept;
    void writeOutput (float* const* output, int count) noexcept;
    int quietSteps() const noexcept;
    int outputRoom() const noexcept;
    void windowRun (const float* const* input, int offset, int steps) noexcept;
    void outputRun (float* const* output, int offset, int count) noexcept;

    int overlap = 2;
    int inputPosition = 0;
    int outputPosition = 0;
    int pendingBuffer = -1;
    RealFftSetup* forwardFft = nullptr;
    RealFftSetup* inverseFft = nullptr;
    int bufferState[buffersPerChannel] = { 2, 2, 2, 2 }; // 0 forward due, 1 inverse due, 2 idle
    int inverseDone[buffersPerChannel] = {};
    int forwardDone[buffersPerChannel] = {};
    int slotOutputBuffer[2] = { 0, 0 };
    int slotReadBuffer[2] = { 0, 0 };
    int slotInputBuffer[2] = { 0, 1 };
    int servicePhase = 0;
    int nextOutputBuffer = 0;
    int nextInputBuffer = 2;
    int forwardPerStep = (In > Out ? In / Out : Out / In) >= 4 ? 2 : 1;
    int framesPerService = 1;
    int servicePeriod = 1;
    int inputHop = In / 2;
    int outputHop = Out / 2;
    float* frames[groupCount][buffersPerChannel][Channels] = {};
    float* window = nullptr;
};

// The 1x converters: a delay of 96 samples in either direction whose output
// is muted for the first 96 frames after construction or reset (those would
// replay whatever the line held) and then fades in with a one-pole gate.
template <int Size, int Channels, StreamingSRCMode Mode>
class StreamingFFTSRC<Size, Size, Channels, Mode> final
    : public StreamingSRCFrames<StreamingFFTSRC<Size, Size, Channels, Mode>, Size, Size, Channels>
{
public:
    StreamingFFTSRC();
    ~StreamingFFTSRC() override;

    // Both directions are the same delay; the block operations copy
    // through the line once the gate has opened.
    void processUp (const float* const* input, float* const* output, std::uint32_t numInputFrames) noexcept override;
    void processDown (const float* const* input, float* const* output, std::uint32_t numOutputFrames) noexcept override;
    void upsampleFrame (const float* input, float* const* output) noexcept override;
    void downsampleFrame (const float* const* input, float* output) noexcept override;
    void reset() noexcept override;

private:
    static constexpr int latency = Size / 2 + Size;

    // Each channel has a line of its own, written forwards; a sample is
    // read back latency frames after it was written.
    static constexpr int lineLength()
    {
        int length = 1;
        while (length <= latency)
            length *= 2;
        return length;
    }

    float delay (float sample, int channel) noexcept;
    bool gateOpen() const noexcept;
    void delayRun (const float* const* input, float* const* output, std::uint32_t frames) noexcept;

    int overlap = 2;
    float* delayLine = nullptr; // channel c's line at c * lineLength()
    int delayWriteIndex = 0;
    static constexpr int delayMask = lineLength() - 1;
    std::uint64_t writesSinceReset = 0;
    float gateTarget = 0.0f;
    float gateGain = 0.0f;
    float gateCoefficient = crv::glideStep; // 90 % of the way in 480 writes
};

extern template class StreamingFFTSRC<64, 64, 1>;
extern template class StreamingFFTSRC<64, 64, 2>;
extern template class StreamingFFTSRC<64, 128, 1>;
extern template class StreamingFFTSRC<64, 128, 2>;
extern template class StreamingFFTSRC<128, 64, 1>;
extern template class StreamingFFTSRC<128, 64, 2>;
extern template class StreamingFFTSRC<64, 256, 1>;
extern template class StreamingFFTSRC<64, 256, 2>;
extern template class StreamingFFTSRC<256, 64, 1>;
extern template class StreamingFFTSRC<256, 64, 2>;
