// Cost of the stereo up/down pairs around the oversampled graph, per
// base-rate stereo frame (one item = one frame through up- and downsampler).
// Arguments: oversampling factor, block size in base-rate frames.

#include "dsp/StreamingFFTSRC.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Times an upsampler and a downsampler back to back: a sine block goes up into a work buffer and
// from there down into the output. The pair is made once before the timed loop, so construction is
// not measured and each iteration reuses the same converters.
struct StereoPair
{
    std::unique_ptr<StreamingFFTSRCBase> up, down;
};

StereoPair makePair (int factor)
{
    switch (factor)
    {
        case 2: return { std::make_unique<StreamingFFTSRC<64, 128, 2>>(), std::make_unique<StreamingFFTSRC<128, 64, 2>>() };
        case 4: return { std::make_unique<StreamingFFTSRC<64, 256, 2>>(), std::make_unique<StreamingFFTSRC<256, 64, 2>>() };
        // Factor 1 lands here, as would any factor other than 2 or 4.
        default: return { std::make_unique<StreamingFFTSRC<64, 64, 2>>(), std::make_unique<StreamingFFTSRC<64, 64, 2>>() };
    }
}

void BM_StereoResamplerPair (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const int block = (int) state.range (1);
    StereoPair pair = makePair (factor);

    std::vector<float> in[2], work[2], out[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c].resize ((size_t) block);
        // Room for the oversampled block: 512 frames at factor 4 need 2048 samples per channel.
        work[c].resize ((size_t) (block * factor));
        out[c].resize ((size_t) block);
        for (int n = 0; n < block; ++n)
            in[c][(size_t) n] = std::sin (0.05f * (float) n + (float) c);
    }
    // Taken after the resizing, since a later reallocation would leave these pointers dangling.
    const float* inPtr[2] = { in[0].data(), in[1].data() };
    float* workOut[2] = { work[0].data(), work[1].data() };
    const float* workIn[2] = { work[0].data(), work[1].data() };
    float* outPtr[2] = { out[0].data(), out[1].data() };

    for (auto _ : state)
    {
        pair.up->processUp (inPtr, workOut, (std::uint32_t) block);
        // The count stays in base-rate frames here too, not the work buffer's length.
        pair.down->processDown (workIn, outPtr, (std::uint32_t) block);
        benchmark::DoNotOptimize (out[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * block);
}
} // namespace

BENCHMARK (BM_StereoResamplerPair)->Args ({ 1, 512 })->Args ({ 2, 512 })->Args ({ 4, 512 });
