// Our real FFT beside FFTW (single precision, FFTW_MEASURE plans) at the
// sizes the resamplers use. Both run out of place on 64-byte aligned
// buffers; one item is one transform.

#include "dsp/RealFft.h"
#include "dsp/SimdDispatch.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstring>

namespace
{
void fillSignal (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::sin (0.37f * (float) i) + 0.25f * std::cos (1.9f * (float) i);
}

void runRealFft (benchmark::State& state, int direction)
{
    const int n = (int) state.range (0);
    RealFftSetup* setup = createRealFftSetup (n);
    auto* in = static_cast<float*> (allocateAlignedBlock (sizeof (float) * (size_t) n));
    auto* out = static_cast<float*> (allocateAlignedBlock (sizeof (float) * (size_t) n));
    fillSignal (in, n);
    if (direction == realFftBackward)
        realFftTransform (setup, in, in, realFftForward); // a genuine spectrum as input

    for (auto _ : state)
    {
        realFftTransform (setup, in, out, direction);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations());

    releaseAlignedBlock (in);
    releaseAlignedBlock (out);
    destroyRealFftSetup (setup);
}

// Two channels through realFftTransformPair; one item is one channel's
// transform, so the figure compares directly with the single transform's.
// Second argument: 1 lets the pair run on 256-bit registers where the
// processor has them, 0 makes it run the channels one after the other.
void runRealFftPair (benchmark::State& state, int direction)
{
    const int n = (int) state.range (0);
    const bool restore = crv::simd::wideVectorsEnabled();
    crv::simd::enableWideVectors (state.range (1) != 0);
    state.SetLabel (crv::simd::wideVectorsEnabled() ? "pair, 256-bit" : "pair, one by one");

    RealFftSetup* setup = createRealFftSetup (n);
    float* buffers[4];
    for (auto*& b : buffers)
        b = static_cast<float*> (allocateAlignedBlock (sizeof (float) * (size_t) n));
    fillSignal (buffers[0], n);
    for (int i = 0; i < n; ++i)
        buffers[1][i] = 0.5f * buffers[0][(i * 7) % n];
    if (direction == realFftBackward)
        realFftTransformPair (setup, buffers[0], buffers[1], buffers[0], buffers[1], realFftForward);

    for (auto _ : state)
    {
        realFftTransformPair (setup, buffers[0], buffers[1], buffers[2], buffers[3], direction);
        benchmark::DoNotOptimize (buffers[2]);
        benchmark::DoNotOptimize (buffers[3]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (2 * state.iterations());

    for (auto* b : buffers)
        releaseAlignedBlock (b);
    destroyRealFftSetup (setup);
    crv::simd::enableWideVectors (restore);
}

void BM_RealFftForward (benchmark::State& state) { runRealFft (state, realFftForward); }
void BM_RealFftBackward (benchmark::State& state) { runRealFft (state, realFftBackward); }
void BM_RealFftPairForward (benchmark::State& state) { runRealFftPair (state, realFftForward); }
void BM_RealFftPairBackward (benchmark::State& state) { runRealFftPair (state, realFftBackward); }

void BM_FftwForward (benchmark::State& state)
{
    const int n = (int) state.range (0);
    auto* in = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) n));
    auto* out = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) (n / 2 + 1)));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_MEASURE);
    fillSignal (in, n); // after planning: FFTW_MEASURE overwrites the arrays

    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations());

    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}

// FFTW's complex-to-real plans may use their input as scratch; the input is
// left as it is between runs, which favours FFTW (no refill is timed).
void BM_FftwBackward (benchmark::State& state)
{
    const int n = (int) state.range (0);
    auto* in = static_cast<fftwf_complex*> (fftwf_malloc (sizeof (fftwf_complex) * (size_t) (n / 2 + 1)));
    auto* out = static_cast<float*> (fftwf_malloc (sizeof (float) * (size_t) n));
    fftwf_plan plan = fftwf_plan_dft_c2r_1d (n, in, out, FFTW_MEASURE);
    for (int k = 0; k <= n / 2; ++k)
    {
        in[k][0] = 1.0f / (float) (1 + k);
        in[k][1] = (k == 0 || k == n / 2) ? 0.0f : 0.5f / (float) (1 + k);
    }

    for (auto _ : state)
    {
        fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations());

    fftwf_destroy_plan (plan);
    fftwf_free (in);
    fftwf_free (out);
}
} // namespace

// Each of ours right next to its FFTW counterpart, so that both run under
// the same machine conditions.
BENCHMARK (BM_RealFftForward)->Arg (64);
BENCHMARK (BM_FftwForward)->Arg (64);
BENCHMARK (BM_RealFftForward)->Arg (128);
BENCHMARK (BM_FftwForward)->Arg (128);
BENCHMARK (BM_RealFftForward)->Arg (256);
BENCHMARK (BM_FftwForward)->Arg (256);
BENCHMARK (BM_RealFftBackward)->Arg (64);
BENCHMARK (BM_FftwBackward)->Arg (64);
BENCHMARK (BM_RealFftBackward)->Arg (128);
BENCHMARK (BM_FftwBackward)->Arg (128);
BENCHMARK (BM_RealFftBackward)->Arg (256);
BENCHMARK (BM_FftwBackward)->Arg (256);

// The resamplers' stereo transforms, both ways of running them side by side.
BENCHMARK (BM_RealFftPairForward)->ArgsProduct ({ { 64, 128, 256 }, { 0, 1 } });
BENCHMARK (BM_RealFftPairBackward)->ArgsProduct ({ { 64, 128, 256 }, { 0, 1 } });
