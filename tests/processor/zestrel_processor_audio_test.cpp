// Block processing as a host drives it: the latency an impulse actually
// shows at every factor with the effect running, chunking, the factor
// switch and what it may cost a block, the hard limit, mono, the
// floating-point mode, offline ticks, the time-keeping bypass, preparing
// again, and no heap traffic or waiting on the audio thread.

#include "ProcessorTestSupport.h"

#include "dsp/ZestrelAlgorithm.h"
#include "processor/ZestrelProcessor.h"
#include "support/AllocationCounter.h"
#include "support/SignalPeaks.h"

#include <chrono>
#include <cmath>
#include <future>
#include <random>
#include <vector>

#if JUCE_INTEL
 #include <xmmintrin.h>
#endif

#include <gtest/gtest.h>

using namespace processortest;
using testsupport::energyCentroid;
using testsupport::indexOfPeak;
using testsupport::peakOf;

namespace
{
constexpr double sampleRate = 48000.0;

struct Harness
{
    Harness (int channels, int blockSize, int oversamplingIndex, bool active)
        : channelCount (channels), preparedBlockSize (blockSize)
    {
        setReal (processor, "oversampling", (float) oversamplingIndex);
        setReal (processor, "active", active ? 1.0f : 0.0f);
        processor.setPlayConfigDetails (channels, channels, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    // Runs the signal (one vector per channel) through in blocks of the
    // given size and returns what came out.
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int blockSize, bool bypassed = false)
    {
        const int length = (int) input[0].size();
        std::vector<std::vector<float>> output ((size_t) channelCount, std::vector<float> ((size_t) length));
        juce::AudioBuffer<float> buffer (channelCount, std::max (blockSize, 1));
        juce::MidiBuffer midi;

        for (int position = 0; position < length; position += blockSize)
        {
            const int n = std::min (blockSize, length - position);
            buffer.setSize (channelCount, n, false, false, true);

            for (int c = 0; c < channelCount; ++c)
                std::copy_n (input[(size_t) c].data() + position, n, buffer.getWritePointer (c));

            if (bypassed)
                processor.processBlockBypassed (buffer, midi);
            else
                processor.processBlock (buffer, midi);

            for (int c = 0; c < channelCount; ++c)
                std::copy_n (buffer.getReadPointer (c), n, output[(size_t) c].data() + position);
        }

        return output;
    }

    std::vector<std::vector<float>> silence (int length) const
    {
        return std::vector<std::vector<float>> ((size_t) channelCount, std::vector<float> ((size_t) length));
    }

    ZestrelProcessor processor;
    int channelCount;
    int preparedBlockSize;
};

// Every section off, no gain compensation, no drive: at a low level the
// kernel is then a linear system whose only delay is its own 1.5 frames
// (the half-frame alignment of the compression and the clipper's frame).
void makePathClean (ZestrelProcessor& processor)
{
    for (const char* id : { "sctoneon", "intoneon", "outtoneon", "autogain", "gainDB" })
        setReal (processor, id, 0.0f);
}

// A tone on every channel, continuing from sample `start`.
std::vector<std::vector<float>> tone (int channels, int length, int start = 0)
{
    std::vector<float> samples ((size_t) length);
    for (int i = 0; i < length; ++i)
        samples[(size_t) i] = 0.25f * std::sin (0.05f * (float) (start + i));
    return std::vector<std::vector<float>> ((size_t) channels, samples);
}

std::vector<float> noise (int length, float amplitude, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    std::vector<float> result ((size_t) length);

    for (auto& sample : result)
        sample = distribution (generator);

    return result;
}
} // namespace

// The latency as a host hears it, with the effect running: an impulse's
// energy comes out centred on the reported 192 samples plus the kernel's
// own 1.5 frames at the oversampled rate, 1.5 / factor host samples. Each
// factor is reached by a switch from another one and checked, so a switch
// that did not happen, or a pair with another delay, shows (the centroids
// of the three factors lie 0.375 samples or more apart).
TEST (ZestrelProcessorAudio, ImpulseThroughTheRunningEffectArrivesAtTheLatencyAtEveryFactor)
{
    for (int channels : { 1, 2 })
    {
        for (int index = 0; index < 3; ++index)
        {
            const int factor = 1 << index;
            SCOPED_TRACE (testing::Message() << "factor " << factor << ", channels " << channels);

            Harness harness (channels, 256, (index + 1) % 3, true);
            makePathClean (harness.processor);
            setReal (harness.processor, "oversampling", (float) index);
            harness.run (harness.silence (24000), 256); // the switch, the fades and the 1x gate
            ASSERT_EQ (harness.processor.oversampling.getFactor(), factor);

            const int latency = harness.processor.getLatencySamples();
            ASSERT_EQ (latency, 192);

            for (int impulseAt : { 1000, 1017 })
            {
                auto input = harness.silence (4096);
                for (auto& channel : input)
                    channel[(size_t) impulseAt] = 1.0e-3f;

                const auto output = harness.run (input, 256);
                const int arrival = impulseAt + latency;
                EXPECT_NEAR (energyCentroid (output[0], arrival - 150, arrival + 150), arrival + 1.5 / factor, 0.1) << impulseAt;
                // At unit gain: the samples add up to the impulse.
                double sum = 0.0;
                for (int i = arrival - 150; i < arrival + 150; ++i)
                    sum += output[0][(size_t) i];
                EXPECT_NEAR (sum, 1.0e-3, 1.0e-5);
            }
        }
    }
}

TEST (ZestrelProcessorAudio, OversizedBlocksAreChunkedWithoutSkippingOrRepeating)
{
    // At 1x with "active" off the output is the input delayed, sample for
    // sample, whatever the host's block sizes.
    for (int hostBlock : { 1000, 17, 64, 4097 })
    {
        Harness harness (2, 64, 0, false);
        harness.run (harness.silence (24000), 64);

        const auto signal = noise (20000, 0.5f, 7);
        const auto output = harness.run ({ signal, signal }, hostBlock);

        float worst = 0.0f;
        for (int i = 192; i < 20000; ++i)
            worst = std::max (worst, std::abs (output[0][(size_t) i] - signal[(size_t) (i - 192)]));

        EXPECT_LT (worst, 1.0e-4f) << "block " << hostBlock;
    }

    // Processing with the effect on: one oversized block gives what blocks
    // of the prepared size give. (The kernel's start is spread over the
    // first blocks in proportion to their length, so both start alike.)
    Harness a (2, 256, 1, true);
    Harness b (2, 256, 1, true);
    a.run (a.silence (4096), 256);
    b.run (b.silence (4096), 256);
    const auto signal = noise (8192, 0.8f, 11);
    const auto big = a.run ({ signal, signal }, 2048);
    const auto small = b.run ({ signal, signal }, 256);

    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (big[0][(size_t) i], small[0][(size_t) i]) << i;
}

TEST (ZestrelProcessorAudio, HardLimitKeepsEverySampleInRange)
{
    for (bool active : { false, true })
    {
        for (int index = 0; index < 3; ++index)
        {
            Harness harness (2, 512, index, active);
            setReal (harness.processor, "clip", 1.0f);
            setReal (harness.processor, "gainDB", 30.0f);

            const auto loud = noise (48000, 4.0f, 3);
            const auto output = harness.run ({ loud, loud }, 512);

            for (const auto& channel : output)
                for (float sample : channel)
                    ASSERT_TRUE (sample >= -1.0f && sample <= 1.0f) << sample;
        }
    }

    // Without it loud input passes beyond full scale.
    Harness harness (2, 512, 0, false);
    const auto loud = noise (48000, 4.0f, 3);
    const auto output = harness.run ({ loud, loud }, 512);
    EXPECT_GT (peakOf (output[0], 0, 48000), 1.5f);
}

TEST (ZestrelProcessorAudio, FactorChangeFadesOutSwitchesAndFadesBackInAtTheSameLatency)
{
    Harness harness (2, 64, 1, true);

    const int length = 48000;
    std::vector<float> tone ((size_t) length);
    for (int i = 0; i < length; ++i)
        tone[(size_t) i] = 0.25f * std::sin (0.05f * (float) i);

    // Half a second of steady tone at "HIGH", then "MAX".
    const int lead = 24000;
    const std::vector<float> first (tone.begin(), tone.begin() + lead);
    const auto before = harness.run ({ first, first }, 64);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 2);

    setReal (harness.processor, "oversampling", 2.0f);
    const std::vector<float> rest (tone.begin() + lead, tone.end());
    const auto after = harness.run ({ rest, rest }, 64);

    EXPECT_EQ (harness.processor.oversampling.getFactor(), 4);
    EXPECT_EQ (harness.processor.getLatencySamples(), 192);
    EXPECT_EQ (harness.processor.oversampling.getNumChannels(), 2);

    // Out over 50 ms (the switch comes at the end of the block that reaches
    // silence), back in over the next 50 ms.
    const int fadeSamples = (int) (0.05 * sampleRate);
    const float level = peakOf (before[0], lead - 4800, lead);
    ASSERT_GT (level, 0.05f);
    EXPECT_GT (peakOf (after[0], 0, 64), 0.8f * level);
    EXPECT_LT (peakOf (after[0], fadeSamples / 2, fadeSamples / 2 + 64), 0.7f * level);
    EXPECT_LT (peakOf (after[0], fadeSamples, fadeSamples + 64), 0.01f);
    EXPECT_LT (peakOf (after[0], fadeSamples + 64, fadeSamples + 1000), 0.6f * level);
    EXPECT_NEAR (peakOf (after[0], 6 * fadeSamples, 7 * fadeSamples), level, 0.2f * level);
}

TEST (ZestrelProcessorAudio, ChangingBackBeforeTheFadeEndsSwitchesNothing)
{
    // A twin that is never asked to change hears the same tone. Once the
    // output is back at full gain the two agree sample for sample, which
    // shows that the fade has ended and that nothing was switched or
    // cleared on the way.
    Harness harness (2, 64, 1, true);
    Harness twin (2, 64, 1, true);
    int played = 0;

    auto playBoth = [&] (int length)
    {
        std::vector<float> tone ((size_t) length);
        for (int i = 0; i < length; ++i)
            tone[(size_t) i] = 0.25f * std::sin (0.05f * (float) (played + i));
        played += length;
        return std::make_pair (harness.run ({ tone, tone }, 64), twin.run ({ tone, tone }, 64));
    };

    playBoth (4800);
    setReal (harness.processor, "oversampling", 2.0f);
    const auto [fading, steady] = playBoth (640);
    EXPECT_LT (peakOf (fading[0], 576, 640), 0.9f * peakOf (steady[0], 576, 640));

    setReal (harness.processor, "oversampling", 1.0f);
    playBoth (9600);
    const auto [after, untouched] = playBoth (640);

    EXPECT_EQ (harness.processor.oversampling.getFactor(), 2);
    EXPECT_GT (peakOf (untouched[0], 0, 640), 0.05f);
    EXPECT_EQ (after, untouched);

    // "active" off picks factor 1, on again the chosen factor.
    setReal (harness.processor, "oversampling", 2.0f);
    harness.run (harness.silence (9600), 64);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 4);

    setReal (harness.processor, "active", 0.0f);
    harness.run (harness.silence (9600), 64);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 1);

    setReal (harness.processor, "active", 1.0f);
    harness.run (harness.silence (9600), 64);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 4);
    EXPECT_EQ (harness.processor.getLatencySamples(), 192);
}

TEST (ZestrelProcessorAudio, RequestFromAnotherThreadDuringProcessingIsNeverLost)
{
    Harness harness (2, 64, 1, true);
    std::atomic<bool> done { false };

    std::thread automation ([&]
                            {
                                for (int i = 0; i < 400; ++i)
                                {
                                    setReal (harness.processor, "oversampling", (float) (i % 3));
                                    std::this_thread::sleep_for (std::chrono::microseconds (200));
                                }

                                setReal (harness.processor, "oversampling", 0.0f);
                                done = true;
                            });

    while (! done)
        harness.run (harness.silence (64), 64);

    automation.join();
    harness.run (harness.silence (48000), 64);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 1);
}

TEST (ZestrelProcessorAudio, MonoFeedsBothSidesAndHearsTheirAverage)
{
    Harness mono (1, 256, 1, true);
    Harness stereo (2, 256, 1, true);

    const auto signal = noise (16384, 0.7f, 5);
    const auto monoOut = mono.run ({ signal }, 256);
    const auto stereoOut = stereo.run ({ signal, signal }, 256);

    // The same signal on both sides of the stereo graph gives the same two
    // outputs, so their average is what the mono output must be.
    float worst = 0.0f;
    for (int i = 0; i < 16384; ++i)
        worst = std::max (worst, std::abs (monoOut[0][(size_t) i] - 0.5f * (stereoOut[0][(size_t) i] + stereoOut[1][(size_t) i])));

    EXPECT_LT (worst, 1.0e-4f);
    EXPECT_GT (peakOf (monoOut[0], 8000, 16384), 0.1f);
}

TEST (ZestrelProcessorAudio, FlushesDenormalsAndGivesTheCallersModeBack)
{
    Harness harness (2, 128, 2, true);
    auto tiny = harness.silence (48000);

    for (int i = 0; i < 48000; ++i)
        tiny[0][(size_t) i] = tiny[1][(size_t) i] = (i % 2 == 0 ? 1.0e-39f : -3.0e-40f);

#if JUCE_INTEL
    const auto callerMode = _mm_getcsr() & ~0x8040u;
    _mm_setcsr (callerMode);
#endif

    const auto output = harness.run (tiny, 128);

#if JUCE_INTEL
    EXPECT_EQ (_mm_getcsr(), callerMode);
#endif

    for (const auto& channel : output)
        for (float sample : channel)
            ASSERT_NE (std::fpclassify (sample), FP_SUBNORMAL);
}

TEST (ZestrelProcessorAudio, OfflineRenderingTicksTheGraphOncePerChunk)
{
    Harness harness (2, 100, 1, true);
    harness.processor.setNonRealtime (true);

    const auto before = harness.processor.graph.getTickCount();
    harness.run (harness.silence (1000), 1000); // ten chunks
    EXPECT_EQ (harness.processor.graph.getTickCount() - before, 10);

    harness.processor.setNonRealtime (false);
    const auto realtime = harness.processor.graph.getTickCount();
    harness.run (harness.silence (1000), 1000);
    EXPECT_EQ (harness.processor.graph.getTickCount(), realtime);
}

TEST (ZestrelProcessorAudio, EmptyBlocksAndUnpreparedCallsDoNoHarm)
{
    Harness harness (2, 64, 1, true);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 0);

    harness.processor.processBlock (empty, midi);
    EXPECT_EQ (midi.getNumEvents(), 1); // MIDI stays in the buffer

    // An empty block checks a switch whose fade has ended too. To get
    // there: ask for "MAX", take the request back just before the fade-out
    // reaches silence (which then switches nothing and turns to fade in),
    // and ask again before a sample has played. An empty block has no time
    // to spend on the kernel's calibration, so the switch waits; once the
    // tick has run that calibration, the next empty block completes it.
    setReal (harness.processor, "oversampling", 2.0f);
    harness.run (harness.silence (2000), 64);
    setReal (harness.processor, "oversampling", 1.0f);
    harness.run (harness.silence (1000), 1000);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 2);

    setReal (harness.processor, "oversampling", 2.0f);
    harness.processor.processBlock (empty, midi);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 2);
    harness.processor.graph.tick();
    harness.processor.processBlock (empty, midi);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 4);

    harness.processor.releaseResources();
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    harness.processor.processBlock (buffer, midi);
    harness.processor.processBlockBypassed (buffer, midi);
}

// Bypassed blocks give the host its input late by exactly the reported
// latency, so the track stays in time. The effect keeps running on a copy
// meanwhile, so the processed blocks after a bypass are exactly those of a
// twin that was never bypassed: no gap, nothing stale. At every factor,
// with the effect running.
TEST (ZestrelProcessorAudio, BypassKeepsTimeAndSwitchesWithoutGapOrStaleAudio)
{
    for (int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE (testing::Message() << "factor " << (1 << index));
        Harness harness (2, 64, index, true);
        Harness twin (2, 64, index, true);
        const auto warmUp = noise (24000, 0.5f, 20);
        harness.run ({ warmUp, warmUp }, 64);
        twin.run ({ warmUp, warmUp }, 64);
        ASSERT_EQ (harness.processor.oversampling.getFactor(), 1 << index);

        const auto signal = noise (30000, 0.5f, 21);
        std::vector<float> history (warmUp);
        int position = 0;
        int blockIndex = 0;

        for (int blockSize : { 64, 64, 300, 17, 64, 1000, 64, 250, 64, 500 })
        {
            const bool bypassed = (blockIndex++ % 2) == 1;
            const std::vector<float> part (signal.begin() + position, signal.begin() + position + blockSize);
            history.insert (history.end(), part.begin(), part.end());

            const auto out = harness.run ({ part, part }, blockSize, bypassed);
            const auto reference = twin.run ({ part, part }, blockSize);

            for (int i = 0; i < blockSize; ++i)
            {
                const auto expected = bypassed ? history[history.size() - (size_t) blockSize + (size_t) i - 192] : reference[0][(size_t) i];
                ASSERT_EQ (out[0][(size_t) i], expected) << "block " << blockIndex << (bypassed ? " (bypassed)" : "") << ", sample " << i;
            }
            position += blockSize;
        }

        // An impulse through the bypass alone comes out exactly, 192 late.
        auto impulse = harness.silence (1024);
        impulse[0][100] = 1.0f;
        harness.run (harness.silence (1024), 1024, true);
        const auto bypassedOut = harness.run (impulse, 1024, true);
        EXPECT_EQ (indexOfPeak (bypassedOut[0]), 292);
        EXPECT_EQ (bypassedOut[0][292], 1.0f);
    }
}

TEST (ZestrelProcessorAudio, SampleRateChangeWithoutReleaseKeepsWorking)
{
    Harness harness (2, 512, 2, false);
    harness.run (harness.silence (4096), 512);

    for (double rate : { 96000.0, 44100.0 })
    {
        harness.processor.setPlayConfigDetails (2, 2, rate, 512);
        harness.processor.prepareToPlay (rate, 512);
        harness.run (harness.silence ((int) rate / 2), 512);

        auto input = harness.silence (4096);
        input[0][1000] = 0.5f;
        const auto output = harness.run (input, 512);
        EXPECT_EQ (indexOfPeak (output[0]), 1192) << rate;
        EXPECT_EQ (harness.processor.getLatencySamples(), 192);
    }
}

TEST (ZestrelProcessorAudio, MappedControllerMovesItsParameter)
{
    Harness harness (2, 64, 0, true);
    juce::var mappings (new juce::DynamicObject());
    mappings.getDynamicObject()->setProperty ("20", juce::Array<juce::var> { "mix" });
    harness.processor.setMidiMappings (mappings, false);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (3, 20, 0), 10);
    harness.processor.processBlock (buffer, midi);

    auto* mix = harness.processor.findParameter ("mix");
    EXPECT_TRUE (pumpUntil ([&] { return mix->getValue() == 0.0f; }));
}

TEST (ZestrelProcessorAudio, AudioThreadAllocatesNothingAfterTheFirstBlock)
{
    for (int index = 0; index < 3; ++index)
    {
        for (int channels : { 1, 2 })
        {
            Harness harness (channels, 512, index, true);

            juce::var mappings (new juce::DynamicObject());
            mappings.getDynamicObject()->setProperty ("20", juce::Array<juce::var> { "mix", "gainDB" });
            harness.processor.setMidiMappings (mappings, false);

            juce::AudioBuffer<float> buffer (channels, 512);
            juce::MidiBuffer noMidi;
            juce::MidiBuffer midi;
            midi.ensureSize (4096);

            for (int i = 0; i < 8; ++i)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 20 : 21, 10 * i), i);

            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 20);

            const auto signal = noise (512, 0.5f, 9);
            for (int c = 0; c < channels; ++c)
                std::copy (signal.begin(), signal.end(), buffer.getWritePointer (c));

            juce::AudioBuffer<float> big (channels, 2000);
            big.clear();

            harness.processor.processBlock (buffer, noMidi);

            testsupport::AllocationCounter counter;

            for (int block = 0; block < 50; ++block)
            {
                harness.processor.processBlock (buffer, block % 2 == 0 ? midi : noMidi);
                harness.processor.processBlockBypassed (buffer, noMidi);

                // A factor switch on the audio thread allocates nothing either.
                if (block == 10)
                    harness.processor.oversamplingParameter->setValue (index == 0 ? 1.0f : 0.0f);
            }

            // Over-long blocks are chunked in place.
            harness.processor.processBlock (big, noMidi);
            const int switchedTo = harness.processor.oversampling.getFactor();

            EXPECT_EQ (counter.count(), 0u) << "factor " << (1 << index) << ", channels " << channels;
            EXPECT_EQ (switchedTo, index == 0 ? 4 : 1);
        }
    }
}

TEST (ZestrelProcessorAudio, AudioThreadRunsWhileTheMessageThreadTicksAndEdits)
{
    // The graph's tick, the MIDI timers and the parameter tree all run on
    // the message thread while a separate audio thread processes, as in a
    // host.
    Harness harness (2, 256, 1, true);
    juce::var mappings (new juce::DynamicObject());
    mappings.getDynamicObject()->setProperty ("20", juce::Array<juce::var> { "gainDB" });
    harness.processor.setMidiMappings (mappings, false);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           int block = 0;

                           while (! stop)
                           {
                               midi.clear();
                               midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, block % 128), 0);

                               for (int c = 0; c < 2; ++c)
                                   for (int s = 0; s < 256; ++s)
                                       buffer.setSample (c, s, 0.3f * std::sin (0.02f * (float) (block * 256 + s)));

                               if (block % 7 == 3)
                                   harness.processor.processBlockBypassed (buffer, midi);
                               else
                                   harness.processor.processBlock (buffer, midi);

                               ++block;
                           }
                       });

    const auto end = juce::Time::getMillisecondCounter() + 1500;
    int step = 0;

    while (juce::Time::getMillisecondCounter() < end)
    {
        setReal (harness.processor, "oversampling", (float) (step % 3));
        setReal (harness.processor, "clip", (float) (step % 2));
        setReal (harness.processor, "mix", (float) (step % 100));
        pump (20);
        ++step;
    }

    stop = true;
    audio.join();
    EXPECT_GT (step, 10);
}


// The graph's tick may hold the kernel's lock for a calibration of its own
// just when a switch reaches silence. The audio thread must not wait for
// it: the switch stays silent and is tried again on the following blocks,
// and completes once the lock is free.
TEST (ZestrelProcessorAudio, FactorSwitchNeverWaitsForTheTicksLock)
{
    Harness harness (2, 64, 1, true);
    const auto before = harness.run (tone (2, 24000), 64);
    const float level = peakOf (before[0], 19200, 24000);
    ASSERT_GT (level, 0.05f);

    auto* kernel = harness.processor.effect.getAlgorithm();
    ASSERT_NE (kernel, nullptr);
    auto lock = kernel->holdCalibrationLock();
    setReal (harness.processor, "oversampling", 2.0f);

    // On a thread of its own, so that a wait shows as a missed deadline
    // rather than as a test that never ends: 200 ms of audio, of which the
    // last 150 ms come after the fade-out.
    auto audio = std::async (std::launch::async, [&] { return harness.run (tone (2, 9600, 24000), 64); });
    const bool returned = audio.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
    lock.unlock();
    ASSERT_TRUE (returned) << "the audio thread waited for the lock";

    const auto held = audio.get();
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 2);
    EXPECT_EQ (peakOf (held[0], 2400 + 64, 9600), 0.0f);

    const auto after = harness.run (tone (2, 9600, 33600), 64);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 4);
    EXPECT_EQ (peakOf (after[0], 0, 64), 0.0f);
    EXPECT_NEAR (peakOf (after[0], 7200, 9600), level, 0.2f * level);
}

// The reset calibration a switch brings (4096 samples) is spread so that
// no block pays for more than its share: an eighth of it and a bit per
// block of 64 frames at 48 kHz, so the switch completes eight blocks after
// the one that reached silence began it. And a block long enough to reach
// silence right after a prepare, whose first chunk already paid a whole
// calibration for the kernel's start, leaves the switch to the next block.
TEST (ZestrelProcessorAudio, NoBlockPaysForMoreThanItsShareOfOneCalibration)
{
    {
        Harness harness (2, 64, 1, true);
        harness.run (tone (2, 24000), 64);
        setReal (harness.processor, "oversampling", 2.0f);

        int silentAt = -1, switchedAt = -1;
        for (int block = 0; block < 100 && switchedAt < 0; ++block)
        {
            const auto out = harness.run (tone (2, 64, 24000 + 64 * block), 64);
            if (silentAt < 0 && out[0][63] == 0.0f && out[1][63] == 0.0f)
                silentAt = block;
            if (harness.processor.oversampling.getFactor() == 4)
                switchedAt = block;
        }
        ASSERT_GE (silentAt, 0);
        EXPECT_EQ (switchedAt, silentAt + 7);
    }

    {
        // "active" off asks for factor 1 at once; the prepare picked "HIGH"'s 2.
        Harness harness (2, 8192, 1, false);
        auto* kernel = harness.processor.effect.getAlgorithm();
        const auto calibrations = kernel->getCalibrationCount();

        harness.run (harness.silence (8192), 8192);
        EXPECT_EQ (kernel->getCalibrationCount(), calibrations + 1);
        EXPECT_EQ (harness.processor.oversampling.getFactor(), 2);

        harness.run (harness.silence (8192), 8192);
        EXPECT_EQ (kernel->getCalibrationCount(), calibrations + 2);
        EXPECT_EQ (harness.processor.oversampling.getFactor(), 1);
    }
}

// A host may prepare again without releasing (another block size, a
// transport restart): at the same rate the kernel stays, with everything it
// has heard and without the fade of a new start. Another factor at the same
// rate only retunes it; another rate builds a new one.
TEST (ZestrelProcessorAudio, PreparingAgainAtTheSameRateKeepsTheKernel)
{
    Harness harness (2, 256, 1, true);
    harness.run (tone (2, 24000), 256);
    auto& effect = harness.processor.effect;
    auto* kernel = effect.getAlgorithm();
    ASSERT_EQ (effect.getActiveAlgorithm(), kernel);
    const auto calibrations = kernel->getCalibrationCount();
    const float settledGain = effect.getCrossfadeGain();

    harness.processor.prepareToPlay (sampleRate, 512);
    EXPECT_EQ (effect.getAlgorithm(), kernel);
    EXPECT_EQ (kernel->getCalibrationCount(), calibrations);

    const auto again = harness.run (tone (2, 24000, 24000), 512);
    EXPECT_EQ (effect.getActiveAlgorithm(), kernel);
    EXPECT_EQ (effect.getCrossfadeTarget(), 1.0f);
    EXPECT_EQ (effect.getCrossfadeGain(), settledGain);
    EXPECT_GT (peakOf (again[0], 512, 1024), 0.05f);

    setReal (harness.processor, "oversampling", 2.0f);
    harness.processor.prepareToPlay (sampleRate, 512);
    EXPECT_EQ (effect.getAlgorithm(), kernel);
    EXPECT_EQ (kernel->getSampleRate(), 4.0f * (float) sampleRate);
    EXPECT_EQ (harness.processor.oversampling.getFactor(), 4);

    harness.processor.setPlayConfigDetails (2, 2, 44100.0, 512);
    harness.processor.prepareToPlay (44100.0, 512);
    ASSERT_NE (effect.getAlgorithm(), nullptr);
    EXPECT_EQ (effect.getAlgorithm()->getSampleRate(), 4.0f * 44100.0f);
    const auto afterNewRate = harness.run (tone (2, 24000), 512);
    EXPECT_GT (peakOf (afterNewRate[0], 12000, 24000), 0.05f);
}
