// Cost of the algorithm kernel per stereo frame at the three oversampled
// rates of a 48 kHz session, with the parameter set's defaults and with
// every section switched on (gate, link, mix, nominal-level learning, clip
// metering), and on silence that the kernel has come to rest on: repeated,
// and computed in full as it was before resting silence was repeated.
// Items are stereo frames; the argument is the kernel's rate.

#include "tests/dsp/DefaultDspRecord.h"
#include "dsp/ZestrelAlgorithm.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using crv::Zestrel::Algorithm;
using crv::Zestrel::DspMeters;
using crv::Zestrel::DspParameters;

DspParameters<2> defaultRecord()
{
    return testsupport::defaultDspRecord();
}

DspParameters<2> everySectionOn()
{
    DspParameters<2> p = defaultRecord();
    p.driveDb = 18.0f;
    p.modeMorph = 0.6f;
    p.gateDb = -40.0f;
    p.linkPercent = 50.0f;
    p.mix = 0.7f;
    p.nominalLevelLearn = true;
    p.sensitivityLowGain = 1.5f;
    p.exciterHighGain = 1.3f;
    p.toneMidGain = 0.8f;
    p.inputGain = 1.2f;
    p.outputGain = 0.9f;
    return p;
}

// A few seconds of program-like material: sines, noise and a decaying
// envelope, so the detector moves as it would on music.
std::vector<float> makeSignal (float rate, int frames)
{
    std::vector<float> buffer ((std::size_t) frames * 2);
    std::minstd_rand rng (7);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / (double) rate;
        const double envelope = 0.3 + 0.7 * std::exp (-8.0 * std::fmod (t, 0.5));
        const double tone = 0.4 * std::sin (2.0 * 3.14159265358979 * 110.0 * t) + 0.2 * std::sin (2.0 * 3.14159265358979 * 1870.0 * t);
        buffer[(std::size_t) (2 * i)] = (float) (envelope * tone) + noise (rng);
        buffer[(std::size_t) (2 * i + 1)] = (float) (envelope * tone * 0.8) + noise (rng);
    }
    return buffer;
}

void runKernel (benchmark::State& state, const DspParameters<2>& params, bool clip)
{
    const auto rate = (float) state.range (0);
    constexpr int blockFrames = 512;
    const int signalFrames = blockFrames * 256;

    auto meters = std::make_unique<DspMeters<2>>();
    meters->clip = clip;
    auto algorithm = std::make_unique<Algorithm<2>> (rate, params, *meters);
    for (int i = 0; i < 8; ++i)
        algorithm->setParameters (params, *meters);

    const auto signal = makeSignal (rate, signalFrames);
    std::vector<float> output ((std::size_t) blockFrames * 2);
    float* out = output.data();

    int position = 0;
    bool snap = true;
    for (auto _ : state)
    {
        const float* in = signal.data() + 2 * position;
        algorithm->process (params, *meters, blockFrames, &in, &out, nullptr, snap);
        snap = false;
        benchmark::DoNotOptimize (output.data());
        position = (position + blockFrames) % signalFrames;
    }
    state.SetItemsProcessed (state.iterations() * blockFrames);
}

// Silence after ten seconds of it, so that the state has settled.
void runSilence (benchmark::State& state, bool repeated)
{
    const auto rate = (float) state.range (0);
    constexpr int blockFrames = 512;
    const auto params = defaultRecord();

    auto meters = std::make_unique<DspMeters<2>>();
    auto algorithm = std::make_unique<Algorithm<2>> (rate, params, *meters);
    algorithm->setRestingShortcut (repeated);
    for (int i = 0; i < 8; ++i)
        algorithm->setParameters (params, *meters);

    const std::vector<float> silence ((std::size_t) blockFrames * 2, 0.0f);
    std::vector<float> output ((std::size_t) blockFrames * 2);
    const float* in = silence.data();
    float* out = output.data();
    for (int done = 0; done < 10 * (int) rate; done += blockFrames)
        algorithm->process (params, *meters, blockFrames, &in, &out, nullptr, done == 0);

    for (auto _ : state)
    {
        algorithm->process (params, *meters, blockFrames, &in, &out, nullptr, false);
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (state.iterations() * blockFrames);
    state.counters["resting"] = algorithm->isResting() ? 1.0 : 0.0;
}

void BM_KernelSilence (benchmark::State& state)
{
    runSilence (state, true);
}

void BM_KernelSilenceComputed (benchmark::State& state)
{
    runSilence (state, false);
}

void BM_KernelDefaults (benchmark::State& state)
{
    runKernel (state, defaultRecord(), false);
}

void BM_KernelEverySectionOn (benchmark::State& state)
{
    runKernel (state, everySectionOn(), true);
}
} // namespace

BENCHMARK (BM_KernelDefaults)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (BM_KernelEverySectionOn)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (BM_KernelSilence)->Arg (48000)->Arg (96000)->Arg (192000);
BENCHMARK (BM_KernelSilenceComputed)->Arg (48000)->Arg (96000)->Arg (192000);
