// The level displays' share of the editor's 50 ms tick. The output tick
// meter (a reduction column and two level columns, each level column a
// peak and an average bar) painted at UI scale 1 and 2; the waveform
// painting the control page's ring of 1,024 frames at widths 256 and 512,
// in each fill style, so the figures show what the lines, the solid areas
// and the gradient areas each cost. Items are paints.

#include "bench/DisplayBenchPage.h"
#include "dsp/DspMeters.h"
#include "ui/displays/TickMeter.h"
#include "ui/displays/WaveformDisplayOGL.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// One screen of scale 1, so no display is asked for.
void useOneScreen()
{
    DisplayScale::setDisplaysSource ([]
    {
        return std::vector<DisplayScale::Area> { { { 0, 0, 4000, 4000 }, { 0, 0, 4000, 4000 }, 1.0 } };
    });
}

// Publishes one frame as the channel's writer does.
void writeFrame (DisplayChannelMutableBase& channel, float low, float high)
{
    const int w = channel.writePos.load (std::memory_order_relaxed);
    channel.frames[(size_t) w].lo.store (low, std::memory_order_relaxed);
    channel.frames[(size_t) w].hi.store (high, std::memory_order_relaxed);
    channel.writePos.store ((w + 1) % channel.getFrameCount(), std::memory_order_release);
}

// The page at a UI scale, on one screen.
struct Parameters : benchpage::Page
{
    explicit Parameters (float scale) : Page (scale) { useOneScreen(); }
};

void BM_TickMeterPaint (benchmark::State& state)
{
    const float scale = (float) state.range (0);
    Parameters parameters (scale);
    crv::Zestrel::DspMeters<2> meters;

    // The control page's output meter, without a timer source (the
    // benchmark paints it itself) and without a window.
    TickMeter meter (1, nullptr, parameters.uiScale.get());

    for (int c = 0; c < 2; ++c)
    {
        meter.addChannel (&meters.outputPeak[(size_t) c], c + 1, 0, 0, 0);
        meter.addChannel (&meters.outputRms[(size_t) c], c + 1, 1, 0, 0);
    }

    meter.addChannel (&meters.outputReduction, 0, 0, 1, 3);
    meter.setLookAndFeel (parameters.lnf.get());
    meter.setBounds (0, 0, (int) (110.0f * scale), (int) (400.0f * scale));

    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    int n = 0;

    for (auto _ : state)
    {
        // A new frame on every ring, as between two ticks of a playing
        // effect, so every bar moves and every read-out may change.
        const float level = -30.0f + 12.0f * std::sin (0.37f * (float) (n++));

        for (int c = 0; c < 2; ++c)
        {
            writeFrame (meters.outputPeak[(size_t) c], level, level);
            writeFrame (meters.outputRms[(size_t) c], level - 6.0f, level - 6.0f);
        }

        writeFrame (meters.outputReduction, level * 0.1f, level * 0.1f);

        juce::Graphics g (image);
        meter.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    meter.setLookAndFeel (nullptr);
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_TickMeterPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// Arguments: the width, then the fill style (0 lines, 2 solid areas,
// 4 gradient areas with lines on top, as on the control page).
void BM_WaveformPaint (benchmark::State& state)
{
    Parameters parameters (1.0f);
    crv::Zestrel::DspMeters<2> meters;
    auto& ring = meters.waveform;

    // A level that wanders over the display's range, so nearly every
    // frame is drawn and neighbours differ.
    for (int i = 0; i < ring.getFrameCount(); ++i)
    {
        const float v = -40.0f + 30.0f * std::sin (0.05f * (float) i) + 5.0f * std::sin (0.9f * (float) i);
        writeFrame (ring, v - 1.0f, v + 1.0f);
    }

    WaveformDisplayOGL waveform (parameters.context);
    waveform.addSourceLocked (&ring, juce::Colours::orange);
    waveform.setRange (-80.0f, 6.0f);
    waveform.setFillStyle (0, (int) state.range (1));
    waveform.setColour (juce::Colours::orange);
    waveform.setBounds (0, 0, (int) state.range (0), 86);
    waveform.managedTimerCallback();

    juce::Image image (juce::Image::ARGB, waveform.getWidth(), waveform.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        waveform.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_WaveformPaint)
    ->ArgsProduct ({ { 256, 512 }, { 0, 2, 4 } })
    ->ArgNames ({ "width", "style" })
    ->Unit (benchmark::kMicrosecond);
} // namespace
