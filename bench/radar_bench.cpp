// The Radar's share of the editor's 50 ms tick: painting it at its
// control-page size (569 x 414 at UI scale 1) times the scale, and one tick
// that reads a whole meter ring. Items are paints and ticks.

#include "bench/DisplayBenchPage.h"
#include "dsp/DisplayChannelDB.h"
#include "ui/displays/RadarSlider.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using benchpage::floatParameter;

// A Radar as the control page builds it, without a timer source (the
// benchmark ticks it itself) and without a window.
struct Bench : benchpage::Page
{
    explicit Bench (float scale) : Page (scale)
    {
        radar = std::make_unique<RadarSlider> (gain.get(), morph.get(), mix.get(), context);
        radar->setLookAndFeel (lnf.get());
        radar->setSize ((int) (569.0f * scale), (int) (414.0f * scale));
    }

    ~Bench() { radar->setLookAndFeel (nullptr); }

    std::unique_ptr<CorvellParameterFloat> gain = floatParameter ("gainDB", 0, 36, 6, 0.6f);
    std::unique_ptr<CorvellParameterFloat> morph = floatParameter ("modemorph", 0, 2, 1.3f);
    std::unique_ptr<CorvellParameterFloat> mix = floatParameter ("mix", 0, 100, 70);
    std::unique_ptr<RadarSlider> radar;
};

void BM_RadarPaint (benchmark::State& state)
{
    Bench bench ((float) state.range (0));
    auto& radar = *bench.radar;

    // The glow on, as while the compressor works.
    DisplayChannelDB channel (1, 0.25f);
    radar.addSource (&channel);
    radar.managedTimerCallback();

    juce::Image image (juce::Image::ARGB, radar.getWidth(), radar.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        radar.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_RadarPaint)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);

void BM_RadarTick (benchmark::State& state)
{
    Bench bench (1.0f);
    auto& radar = *bench.radar;

    const int frames = (int) state.range (0);
    DisplayChannelDB channel (frames, 0.5f);

    for (int i = 0; i < frames; ++i)
    {
        channel.frames[(size_t) i].lo = -0.1f * (float) (i % 97);
        channel.frames[(size_t) i].hi = 0.0f;
    }

    channel.writePos = frames - 1;
    radar.addSource (&channel);

    for (auto _ : state)
    {
        // Every frame but the one being written is new to the reader.
        radar.meterReadPosition = 0;
        radar.managedTimerCallback();
        benchmark::DoNotOptimize (radar.glow.getColour (0));
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_RadarTick)->Arg (1024)->Unit (benchmark::kMicrosecond);
} // namespace
