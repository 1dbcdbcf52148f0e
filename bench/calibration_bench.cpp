// Cost of the gain compensation's calibration after a change of settings:
// the change, then the ticks that follow it until the countdown is spent
// (all of them, so the figure holds whatever a tick does). Items are
// calibration samples of one settle window (eight ticks of 1024); the
// argument is that count.

#include "tests/dsp/DefaultDspRecord.h"
#include "dsp/ZestrelAlgorithm.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using crv::Zestrel::Algorithm;
using crv::Zestrel::DspMeters;
using crv::Zestrel::DspParameters;

// What changes: the drive, or the low crossover (whose change also moves
// the split the calibration's noise goes through).
void settleWindows (benchmark::State& state, float DspParameters<2>::*field, float from, float to)
{
    auto params = testsupport::defaultDspRecord();
    auto meters = std::make_unique<DspMeters<2>>();
    auto algorithm = std::make_unique<Algorithm<2>> (48000.0f, params, *meters);

    for (int i = 0; i < 8; ++i)
        algorithm->setParameters (params, *meters);

    float value = from;

    for (auto _ : state)
    {
        value = value < to ? value + 1.0f : from;
        params.*field = value;

        for (int tick = 0; tick < 8; ++tick)
            algorithm->setParameters (params, *meters);

        benchmark::DoNotOptimize (algorithm->getAutogainFactor());
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}

void BM_SettleWindowAfterAChange (benchmark::State& state)
{
    settleWindows (state, &DspParameters<2>::driveDb, 6.0f, 30.0f);
}

void BM_SettleWindowAfterACrossoverChange (benchmark::State& state)
{
    settleWindows (state, &DspParameters<2>::lowCrossoverHz, 100.0f, 140.0f);
}
} // namespace

BENCHMARK (BM_SettleWindowAfterAChange)->Arg (8192)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SettleWindowAfterACrossoverChange)->Arg (8192)->Unit (benchmark::kMicrosecond);
