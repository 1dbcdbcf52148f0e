#pragma once

#include <cstdint>

// The streaming sample-rate converters around the oversampled graph.
// crv::Oversampling holds one up/down pair per factor and channel count for
// its whole life and switches between them by pointer; every pair delays by the
// same 192 base-rate samples, so the latency the host sees never changes.
//
// Channel arrays hold one pointer per channel of the converter. The caller
// guarantees that every channel covers the samples an operation reads or
// writes and that a converter is used only in its own direction (the 1x
// converters work in both). Nothing here allocates or fails.
class StreamingFFTSRCBase
{
public:
    virtual ~StreamingFFTSRCBase();

    // numInputFrames input samples per channel in, numInputFrames x Out / In
    // samples per channel out.
    virtual void processUp (const float* const* input, float* const* output, std::uint32_t numInputFrames) noexcept = 0;
    // One input sample per channel (input[c]); Out / In output samples per
    // channel written at output[c].
    virtual void upsampleFrame (const float* input, float* const* output) noexcept = 0;

    // numOutputFrames x In / Out samples per channel in, numOutputFrames out.
    virtual void processDown (const float* const* input, float* const* output, std::uint32_t numOutputFrames) noexcept = 0;
    // In / Out consecutive samples per channel from input[c]; one output
    // sample per channel at output[c].
    virtual void downsampleFrame (const float* const* input, float* output) noexcept = 0;

    // The delay, in samples of the input rate and of the output rate.
    virtual int getInputLatency() const noexcept = 0;
    virtual int getOutputLatency() const noexcept = 0;

    // Silences everything in flight. The frame grid keeps running, so the
    // output from here on is what it would have been had the input been
    // silent up to this point.
    virtual void reset() noexcept = 0;
};
