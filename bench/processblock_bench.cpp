// The whole audio path as a host drives it: ZestrelProcessor::processBlock
// at 48 kHz stereo, blocks of 512, default settings, at each oversampling
// factor. Items are stereo frames; "realtime" is seconds of audio processed
// per second of CPU time. The argument is the factor.

#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "tests/presets/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void BM_ProcessBlock (benchmark::State& state)
{
    // The processor keeps its files under the user's folders: point them at
    // a private temporary folder.
    presettest::processHome ("/tmp/corvell-bench-XXXXXX");

    // The processor's timers need JUCE's message manager; it lives as long
    // as this run (a static one would be torn down after JUCE's own statics).
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const int factor = (int) state.range (0);
    const float index = factor == 1 ? 0.0f : (factor == 2 ? 1.0f : 2.0f);

    ZestrelProcessor processor;
    processor.oversamplingParameter->setValueNotifyingHost (processor.oversamplingParameter->convertTo0to1 (index));
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Pink-ish programme material at a realistic level, so the detector and
    // the gain computer have work to do.
    juce::AudioBuffer<float> source (2, blockSize * 64);
    std::mt19937 generator (1);
    std::normal_distribution<float> distribution (0.0f, 0.2f);

    for (int c = 0; c < 2; ++c)
    {
        float lowPassed = 0.0f;
        for (int s = 0; s < source.getNumSamples(); ++s)
        {
            lowPassed += 0.1f * (distribution (generator) - lowPassed);
            source.setSample (c, s, lowPassed * 3.0f);
        }
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int offset = 0;

    // Past the fades and gates of a fresh start.
    for (int i = 0; i < 200; ++i)
    {
        buffer.copyFrom (0, 0, source, 0, offset, blockSize);
        buffer.copyFrom (1, 0, source, 1, offset, blockSize);
        processor.processBlock (buffer, midi);
        offset = (offset + blockSize) % source.getNumSamples();
    }

    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, source, 0, offset, blockSize);
        buffer.copyFrom (1, 0, source, 1, offset, blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        offset = (offset + blockSize) % source.getNumSamples();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_ProcessBlock)->Arg (1)->Arg (2)->Arg (4)->Unit (benchmark::kMicrosecond);
