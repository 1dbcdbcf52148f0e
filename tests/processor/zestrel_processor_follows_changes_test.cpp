// What follows a change reaches its end however the host plays: the gain
// compensation settles on a new setting even when the block that took the
// change in published nothing and the host then paused, and the parameter
// tree keeps recording while automation changes a value faster than its
// own timer runs.

#include "BenchmarkSignal.h"
#include "ProcessorTestSupport.h"

#include "dsp/ZestrelAlgorithm.h"
#include "processor/ZestrelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace processortest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr float quietGainDb = 0.0f;
constexpr float loudGainDb = 18.0f;


// One instance played as a host plays it: the benchmark's pink noise in
// blocks of one size, at one oversampling factor.
struct Instance
{
    Instance (int blockSizeToUse, int factorToUse, float gainDb)
        : blockSize (blockSizeToUse), factor (factorToUse), processor (std::make_unique<ZestrelProcessor>())
    {
        const int index = factor == 1 ? 0 : (factor == 2 ? 1 : 2);
        auto* oversampling = processor->findParameter ("oversampling");
        oversampling->setValueNotifyingHost (oversampling->convertTo0to1 ((float) index));
        setReal (*processor, "gainDB", gainDb);

        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        block.setSize (2, blockSize);
    }

    // Plays `frames` frames in blocks of the instance's size (the last one
    // may be shorter); returns the output's sum of squares.
    double play (int frames)
    {
        double sum = 0.0;

        for (int done = 0; done < frames;)
        {
            const int n = std::min (blockSize, frames - done);
            sum += playBlock (n);
            done += n;
        }

        return sum;
    }

    double playBlock (int n)
    {
        static const auto noise = benchsignal::pinkNoise (1 << 18);
        const int length = (int) noise.size() / 2;
        block.setSize (2, n, false, false, true);

        for (int i = 0; i < n; ++i)
        {
            const int at = (int) ((played + i) % length);
            block.setSample (0, i, noise[(size_t) at]);
            block.setSample (1, i, noise[(size_t) (length + at)]);
        }

        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
        played += n;

        double sum = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                sum += (double) block.getSample (channel, i) * block.getSample (channel, i);

        return sum;
    }

    // Where the next graph frame falls in the graph's ring, which starts
    // when the instance is prepared and advances by `factor` frames per
    // host frame.
    int ringPosition() const
    {
        return (int) (((std::int64_t) factor * played) % processor->graph.outputRingSize);
    }

    // Plays single frames until the next whole block neither starts a pass
    // through the ring nor crosses into the next: a block that reads no
    // parameters. False when no such block exists at this size and factor.
    bool alignToABlockThatReadsNothing()
    {
        const int ring = processor->graph.outputRingSize;

        if (factor * blockSize >= ring)
            return false;

        while (ringPosition() == 0 || ringPosition() + factor * blockSize > ring)
            playBlock (1);

        return true;
    }

    float autogainFactor() const { return processor->effect.getAlgorithm()->getAutogainFactor(); }

    const int blockSize;
    const int factor;
    std::unique_ptr<ZestrelProcessor> processor;
    juce::AudioBuffer<float> block;
    std::int64_t played = 0;
};

// Plays every instance for `milliseconds` of audio in 50 ms slices, with
// the message loop running between slices as it does beside a playing
// host; returns each instance's output sum of squares over the last
// `measuredSlices` slices.
std::vector<double> playWithTheLoopRunning (std::vector<std::unique_ptr<Instance>>& instances, int milliseconds, int measuredSlices = 0)
{
    constexpr int sliceMs = 50;
    const int slices = milliseconds / sliceMs;
    const int sliceFrames = (int) sampleRate * sliceMs / 1000;
    std::vector<double> measured (instances.size(), 0.0);

    for (int slice = 0; slice < slices; ++slice)
    {
        for (size_t i = 0; i < instances.size(); ++i)
        {
            const auto sum = instances[i]->play (sliceFrames);

            if (slice >= slices - measuredSlices)
                measured[i] += sum;
        }

        pump (sliceMs);
    }

    return measured;
}
} // namespace

// A host at 48 kHz plays, pauses with the message loop running, sets the
// gain while the block it then plays reads no parameters (it neither
// starts nor crosses a pass through the graph's ring), stops calling the
// processor for two seconds, and plays again. The compensation and the
// loudness must be those of an instance whose change was taken in before
// the pause.
TEST (ZestrelProcessorFollowsChanges, TheGainCompensationFollowsAChangeTakenInJustBeforeAPause)
{
    const int blockSizes[] = { 1, 64, 128, 511 };
    const int factors[] = { 1, 2, 4 };

    // The instances that change, then one reference each that takes the
    // same change in before the pause (the compensation's estimate settles
    // over the calibrations it has run, so the reference runs the same ones).
    std::vector<std::unique_ptr<Instance>> all;

    for (int copy = 0; copy < 2; ++copy)
        for (const int blockSize : blockSizes)
            for (const int factor : factors)
                all.push_back (std::make_unique<Instance> (blockSize, factor, quietGainDb));

    const auto count = all.size() / 2;
    auto instance = [&] (size_t i) -> Instance& { return *all[i]; };
    auto reference = [&] (size_t i) -> Instance& { return *all[count + i]; };

    playWithTheLoopRunning (all, 1500);

    std::vector<bool> aligned (count, false);
    for (size_t i = 0; i < count; ++i)
    {
        aligned[i] = instance (i).alignToABlockThatReadsNothing();
        // The reference hears the same frames.
        reference (i).play ((int) (instance (i).played - reference (i).played));
    }

    pump (1500);

    for (size_t i = 0; i < count; ++i)
    {
        auto& changing = instance (i);
        setReal (*changing.processor, "gainDB", loudGainDb);

        const auto refreshesBefore = changing.processor->graph.getRefreshCount();
        changing.play (changing.blockSize);

        // The case that lost the change: its one block read no parameters.
        if (aligned[i])
        {
            EXPECT_EQ (changing.processor->graph.getRefreshCount(), refreshesBefore)
                << "block " << changing.blockSize << " at " << changing.factor << "x";
        }

        // The reference plays on until a block has read them.
        auto& steady = reference (i);
        setReal (*steady.processor, "gainDB", loudGainDb);
        const auto steadyRefreshes = steady.processor->graph.getRefreshCount();

        do
            steady.play (steady.blockSize);
        while (steady.processor->graph.getRefreshCount() == steadyRefreshes);
    }

    // The host stops calling the processor; the message loop runs on.
    pump (2000);

    // Then plays again, from where the reference is in the noise.
    for (size_t i = 0; i < count; ++i)
        instance (i).play ((int) (reference (i).played - instance (i).played));

    const auto measured = playWithTheLoopRunning (all, 2000, 10);

    for (size_t i = 0; i < count; ++i)
    {
        const auto& changing = instance (i);
        const auto& steady = reference (i);
        SCOPED_TRACE ("block " + std::to_string (changing.blockSize) + " at " + std::to_string (changing.factor) + "x");

        EXPECT_NEAR (changing.autogainFactor(), steady.autogainFactor(), 0.02f);
        EXPECT_LT (steady.autogainFactor(), 0.5f);

        const auto levelDifferenceDb = 10.0 * std::log10 (measured[i] / measured[count + i]);
        EXPECT_NEAR (levelDifferenceDb, 0.0, 0.5);
    }
}

// Automation that sets a value every 5 ms, from a thread of the host's, for
// over a second: the parameter tree (and the undo history it records)
// follows within a few of its 20 ms ticks all along, not only once the
// automation stops.
TEST (ZestrelProcessorFollowsChanges, TheParameterTreeFollowsAutomationFasterThanItsTimer)
{
    ZestrelProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, 512);
    processor.prepareToPlay (sampleRate, 512);
    pump (500);

    auto* gain = processor.findParameter ("gainDB");
    ASSERT_NE (gain, nullptr);
    auto tree = processor.valueTreeState.state.getChildWithProperty ("id", "gainDB");
    ASSERT_TRUE (tree.isValid());

    struct Copies : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property.toString() == "value")
                times.push_back (std::chrono::steady_clock::now());
        }

        std::vector<std::chrono::steady_clock::time_point> times;
    } copies;

    tree.addListener (&copies);

    std::atomic<bool> automating { true };
    const auto start = std::chrono::steady_clock::now();
    std::thread automation ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            gain->setValueNotifyingHost (gain->convertTo0to1 ((float) (i % 30)));
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        automating = false;
    });

    while (automating)
        pump (10);

    const auto end = std::chrono::steady_clock::now();
    automation.join();
    tree.removeListener (&copies);

    // The longest stretch of the automation with no copy into the tree.
    auto longest = std::chrono::steady_clock::duration::zero();
    auto previous = start;

    for (const auto time : copies.times)
    {
        if (time > end)
            break;

        longest = std::max (longest, time - previous);
        previous = time;
    }

    longest = std::max (longest, end - previous);

    EXPECT_GE (end - start, std::chrono::milliseconds (1000));
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (longest).count(), 300)
        << copies.times.size() << " copies";
}

// Playing in real time: the host's blocks on a thread of their own, paced by
// the clock with some jitter, the graph's ticks on the message thread at
// their own pace. Ten instances start at different moments; each takes the
// same two changes at the same frames, the second while the first is still
// settling. A second after it, every one plays at the same level: how the
// ticks fell against the blocks leaves no trace.
TEST (ZestrelProcessorFollowsChanges, InRealTimeTheLevelAfterAChangeDoesNotDependOnTiming)
{
#if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    // A sanitizer build runs many times slower than the shipped code, and
    // ten instances' blocks and ticks on a busy machine then fall a second
    // behind the clock: the host's clock runs slower here, so that the
    // blocks still fall against the ticks by chance, not by backlog.
    constexpr int clockSlowdown = 4;
#else
    constexpr int clockSlowdown = 1;
#endif
    constexpr int runs = 10;
    constexpr int block = 512;
    constexpr int firstChangeAtBlock = 10;     // about 100 ms in
    constexpr int changeAtBlock = 26;          // 170 ms later
    constexpr int measureFromBlock = 26 + 94;  // a second after the change
    constexpr int measuredBlocks = 19;         // 200 ms
    static const auto noise = benchsignal::pinkNoise (1 << 18);
    const int length = (int) noise.size() / 2;

    struct Run
    {
        std::unique_ptr<ZestrelProcessor> processor;
        double outputSquares = 0.0, inputSquares = 0.0;
        std::thread host;
    };

    std::vector<Run> all (runs);
    std::atomic<int> finished { 0 };

    for (int r = 0; r < runs; ++r)
    {
        auto& run = all[(size_t) r];
        run.processor = std::make_unique<ZestrelProcessor>();
        setReal (*run.processor, "gainDB", quietGainDb);
        run.processor->setPlayConfigDetails (2, 2, sampleRate, block);
        run.processor->prepareToPlay (sampleRate, block);

        run.host = std::thread ([&run, &finished, r, length]
        {
            std::mt19937 jitter ((unsigned) r * 7919u + 1u);
            std::uniform_int_distribution<int> late (0, 4000);
            // Each instance starts at its own moment against the ticks.
            std::this_thread::sleep_for (std::chrono::microseconds ((r * 4700 + late (jitter)) * clockSlowdown));
            const auto start = std::chrono::steady_clock::now();
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;

            for (int b = 0; b < measureFromBlock + measuredBlocks; ++b)
            {
                if (b == firstChangeAtBlock)
                    setReal (*run.processor, "gainDB", 0.5f * loudGainDb);

                if (b == changeAtBlock)
                    setReal (*run.processor, "gainDB", loudGainDb);

                for (int i = 0; i < block; ++i)
                {
                    const int at = (b * block + i) % length;
                    buffer.setSample (0, i, noise[(size_t) at]);
                    buffer.setSample (1, i, noise[(size_t) (length + at)]);
                }

                run.processor->processBlock (buffer, midi);

                if (b >= measureFromBlock)
                {
                    for (int i = 0; i < block; ++i)
                    {
                        const int at = (b * block + i) % length;
                        run.inputSquares += (double) noise[(size_t) at] * noise[(size_t) at];
                        run.outputSquares += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
                    }
                }

                const auto due = start + std::chrono::microseconds (((std::int64_t) (b + 1) * block * 1000000 / (int) sampleRate + late (jitter)) * clockSlowdown);
                std::this_thread::sleep_until (due);
            }

            ++finished;
        });
    }

    pumpUntil ([&] { return finished.load() == runs; }, 30000 * clockSlowdown);

    for (auto& run : all)
        run.host.join();

    double lowest = 1e9, highest = -1e9;
    for (const auto& run : all)
    {
        const double level = 10.0 * std::log10 (run.outputSquares / run.inputSquares);
        lowest = std::min (lowest, level);
        highest = std::max (highest, level);
    }

    std::printf ("level a second after the change: %.3f to %.3f dB\n", lowest, highest);
    EXPECT_LE (highest - lowest, 0.05);
}
