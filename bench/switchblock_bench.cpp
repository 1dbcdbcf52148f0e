// The worst blocks a host sees, not only the average: processBlock at 48 kHz
// stereo in blocks of 64 frames, paced in real time, while another thread
// runs the graph's 50 ms tick (as the message thread's timer does in a
// host) and the oversampling factor is switched again and again (1, 2, 4,
// 1, ...). Every block's own processing time is recorded; the counters give
// the mean, the 99.9th percentile and the maximum against the block's
// real-time budget (64 / 48000 s = 1.33 ms). The maximum on a shared machine
// includes the times the thread was preempted. Items are stereo frames; the
// argument is the number of factor switches.

#include "processor/ZestrelProcessor.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "tests/presets/TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

// A switch takes a 50 ms fade-out, the switch itself and a 50 ms fade-in:
// a new factor is asked for every 120 ms of audio.
constexpr int blocksPerRequest = (int) (0.12 * sampleRate) / blockSize;

void BM_WorstBlockOverFactorSwitches (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    presettest::processHome ("/tmp/corvell-bench-XXXXXX");
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const int switches = (int) state.range (0);

    ZestrelProcessor processor;
    auto* oversampling = processor.oversamplingParameter;
    oversampling->setValueNotifyingHost (oversampling->convertTo0to1 (0.0f));
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long frame = 0;

    auto fill = [&]
    {
        for (int s = 0; s < blockSize; ++s, ++frame)
        {
            const auto t = (double) frame / sampleRate;
            buffer.setSample (0, s, (float) (0.4 * std::sin (2.0 * 3.141592653589793 * 110.0 * t)));
            buffer.setSample (1, s, (float) (0.3 * std::sin (2.0 * 3.141592653589793 * 1733.0 * t)));
        }
    };

    // Past the fades and gates of a fresh start.
    for (int i = 0; i < 200; ++i)
    {
        fill();
        processor.processBlock (buffer, midi);
    }

    std::vector<double> blockMicroseconds;
    blockMicroseconds.reserve ((size_t) (switches + 2) * (size_t) blocksPerRequest);
    int switched = 0;

    for (auto _ : state)
    {
        std::atomic<bool> stop { false };
        std::thread ticker ([&]
                            {
                                auto next = Clock::now();
                                while (! stop.load())
                                {
                                    processor.graph.tick();
                                    next += std::chrono::milliseconds (50);
                                    std::this_thread::sleep_until (next);
                                }
                            });

        const auto blockPeriod = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        auto due = Clock::now();
        int factorIndex = 0;
        int lastFactor = processor.oversampling.getFactor();

        for (int block = 0; switched < switches; ++block)
        {
            if (block % blocksPerRequest == 0)
            {
                factorIndex = (factorIndex + 1) % 3;
                oversampling->setValueNotifyingHost (oversampling->convertTo0to1 ((float) factorIndex));
            }

            fill();
            std::this_thread::sleep_until (due);
            due += blockPeriod;

            const auto start = Clock::now();
            processor.processBlock (buffer, midi);
            const auto end = Clock::now();
            blockMicroseconds.push_back (std::chrono::duration<double, std::micro> (end - start).count());

            if (processor.oversampling.getFactor() != lastFactor)
            {
                lastFactor = processor.oversampling.getFactor();
                ++switched;
            }
        }

        stop = true;
        ticker.join();
    }

    auto sorted = blockMicroseconds;
    std::sort (sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double t : sorted)
        sum += t;

    const auto percentileIndex = (size_t) std::ceil (0.999 * (double) sorted.size()) - 1;
    state.SetItemsProcessed ((std::int64_t) blockMicroseconds.size() * blockSize);
    state.counters["blocks"] = (double) sorted.size();
    state.counters["switches"] = switched;
    state.counters["mean_us"] = sum / (double) sorted.size();
    state.counters["p999_us"] = sorted[percentileIndex];
    state.counters["max_us"] = sorted.back();
    state.counters["budget_us"] = 1.0e6 * blockSize / sampleRate;
}
} // namespace

BENCHMARK (BM_WorstBlockOverFactorSwitches)->Arg (200)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
