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

void BM_SettleWindowAfterAChange (benchmark::State& state)
{
    auto params = testsupport::defaultDspRecord();
    auto meters = std::make_unique<DspMeters<2>>();
    auto algorithm = std::make_unique<Algorithm<2>> (48000.0f, params, *meters);

    for (int i = 0; i < 8; ++i)
        algorithm->setParameters (params, *meters);

    float gain = 6.0f;

    for (auto _ : state)
    {
        gain = gain < 30.0f ? gain + 1.0f : 6.0f;
        params.driveDb = gain;

        for (int tick = 0; tick < 8; ++tick)
            algorithm->setParameters (params, *meters);

        benchmark::DoNotOptimize (algorithm->getAutogainFactor());
    }

    state.SetItemsProcessed (state.iterations() * state.range (0));
}
} // namespace

BENCHMARK (BM_SettleWindowAfterAChange)->Arg (8192)->Unit (benchmark::kMicrosecond);
