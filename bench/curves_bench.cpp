// The curve displays' share of the editor's 50 ms tick.
//
// The transfer curve repaints on every tick: one evaluation of the drive
// module's curve per point, then 16 passes of 2 x (n - 1) line segments.
// BM_TransferCurvePaint measures the whole paint into an image at the curve
// section's width at UI scales 1 and 2 (162 and 328 points), in the linear
// (0) and the log-log (1) view; BM_TransferCurveEvaluate measures only the
// evaluation, so the difference is the drawing. Items are paints.
//
// The crossover display rebuilds its band responses and paths only when a
// parameter moved; BM_CrossoverRebuild measures one rebuild at the display's
// width at UI scales 1 and 2 (569 and 1149 columns). Items are rebuilds.

#include "bench/DisplayBenchPage.h"
#include "dsp/DisplayChannel.h"
#include "ui/displays/DistortionCurveOGL.h"
#include "ui/displays/LRFilterBankSlider.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
using benchpage::floatParameter;
using benchpage::Page;

// The transfer curve as the control page feeds it: drive 12 dB, shape 60 %,
// order 2, the gate off.
struct CurveBench
{
    CurveBench (int width, bool logLog)
    {
        const float values[] = { 12.0f, 60.0f, 2.0f, -100.0f };

        for (size_t i = 0; i < channels.size(); ++i)
            channels[i].accMax.store (values[i]);

        curve = std::make_unique<DistortionCurveOGL> (page.context);
        curve->setLookAndFeel (page.lnf.get());
        curve->setSize (width, (int) (212.0f * (float) width / 162.0f));

        for (auto& channel : channels)
            curve->addSourceLocked (&channel);

        curve->managedTimerCallback();
        curve->logLogView = logLog;
    }

    ~CurveBench() { curve->setLookAndFeel (nullptr); }

    Page page;
    std::array<DisplayChannel, 4> channels { DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f),
                                             DisplayChannel (1, 0.0f), DisplayChannel (1, 0.0f) };
    std::unique_ptr<DistortionCurveOGL> curve;
};

void BM_TransferCurvePaint (benchmark::State& state)
{
    CurveBench bench ((int) state.range (0), state.range (1) != 0);
    auto& curve = *bench.curve;
    juce::Image image (juce::Image::ARGB, curve.getWidth(), curve.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        curve.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    state.SetItemsProcessed (state.iterations());
    state.counters["segments"] = (double) (DistortionCurveOGL::numPasses * 2 * (curve.pointCount() - 1));
}
BENCHMARK (BM_TransferCurvePaint)->ArgsProduct ({ { 162, 328 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

void BM_TransferCurveEvaluate (benchmark::State& state)
{
    CurveBench bench ((int) state.range (0), state.range (1) != 0);
    auto& curve = *bench.curve;
    const int points = curve.pointCount();

    for (auto _ : state)
        benchmark::DoNotOptimize (curve.evaluateCurve (points));

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_TransferCurveEvaluate)->ArgsProduct ({ { 162, 328 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);

void BM_CrossoverRebuild (benchmark::State& state)
{
    Page page;
    auto lowCrossover = floatParameter ("outxflow", 20, 1000, 120);
    auto highCrossover = floatParameter ("outxfhigh", 1000, 20000, 4000);
    auto low = floatParameter ("outlvllow", -100, 12, 3, 5.0f);
    auto mid = floatParameter ("outlvlmid", -100, 12, -4, 5.0f);
    auto high = floatParameter ("outlvlhigh", -100, 12, 6, 5.0f);

    LRFilterBankSlider<3, false> bands (lowCrossover.get(), highCrossover.get(), page.context, low.get(), mid.get(), high.get());
    bands.setLookAndFeel (page.lnf.get());
    const int width = (int) state.range (0);
    bands.setSize (width, (int) (194.0f * (float) width / 569.0f));
    bands.managedTimerCallback();

    for (auto _ : state)
    {
        bands.updateResponses();
        benchmark::DoNotOptimize (bands.totalResponse.data());
    }

    state.SetItemsProcessed (state.iterations());
    bands.setLookAndFeel (nullptr);
}
BENCHMARK (BM_CrossoverRebuild)->Arg (569)->Arg (1149)->Unit (benchmark::kMicrosecond);
} // namespace
