#include "dsp/DisplayChannel.h"
#include "dsp/DisplayChannelDB.h"
#include "dsp/DspMeters.h"
#include "dsp/SimdDispatch.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
float db (float v) { return (float) (20.0 * std::log10 ((double) std::fabs (v))); }
} // namespace

TEST (DisplayChannel, ConstructionFillsTheRingWithTheConvertedInitialValue)
{
    const DisplayChannelDB silent (4, 0.0f);
    const DisplayChannelDB unity (1, 1.0f);
    const DisplayChannel linear (2, -3.5f);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (silent.getFrameLow (i), -144.0f);
        EXPECT_EQ (silent.getFrameHigh (i), -144.0f);
    }
    EXPECT_EQ (unity.getFrameLow (0), 0.0f);
    EXPECT_EQ (unity.getFrameHigh (0), 0.0f);
    EXPECT_EQ (linear.getFrameLow (1), -3.5f);

    // The accumulators hold the unconverted value.
    EXPECT_EQ (unity.accMin, 1.0f);
    EXPECT_EQ (unity.getCurrentMaximum(), 1.0f);
    EXPECT_EQ (silent.getWritePosition(), 0);
    EXPECT_EQ (silent.countdown, 0);
    EXPECT_EQ (silent.samplesPerFrame, 32);
    EXPECT_EQ (silent.getFrameCount(), 4);
}

// Frames summarise the value that opened them and the 31 after it; the first
// push commits the initial value. Checked against a naive grouping of the
// pushed values.
TEST (DisplayChannel, FramesHoldMinimumAndMaximumOfEach32Values)
{
    DisplayChannel channel (8, 7.0f);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-2.0f, 2.0f);

    std::vector<float> pushed;
    const int pushes = 32 * 6 + 1;
    for (int i = 0; i < pushes; ++i)
    {
        pushed.push_back (dist (rng));
        channel.push (pushed.back());
    }

    EXPECT_EQ (channel.getFrameLow (0), 7.0f);
    EXPECT_EQ (channel.getFrameHigh (0), 7.0f);
    for (int frame = 1; frame <= 6; ++frame)
    {
        const auto begin = pushed.begin() + 32 * (frame - 1);
        EXPECT_EQ (channel.getFrameLow (frame), *std::min_element (begin, begin + 32)) << frame;
        EXPECT_EQ (channel.getFrameHigh (frame), *std::max_element (begin, begin + 32)) << frame;
    }
    EXPECT_EQ (channel.getWritePosition(), 7);
    // The last push opened frame 7.
    EXPECT_EQ (channel.getCurrentMaximum(), pushed.back());
    EXPECT_EQ (channel.accMin, pushed.back());
}

TEST (DisplayChannel, OneFrameChannelIsARegisterOfTheLatestFrame)
{
    DisplayChannelDB channel (1, 1.0f);
    int readPosition = 0;

    channel.push (0.5f); // commits the initial 1.0
    EXPECT_EQ (channel.getWritePosition(), 0);
    EXPECT_EQ (channel.readMaximum (readPosition), 0.0f);

    for (int i = 1; i < 32; ++i)
        channel.push (0.25f);
    // Still accumulating: the frame is unchanged.
    EXPECT_EQ (channel.readMaximum (readPosition), 0.0f);

    channel.push (0.1f); // 32nd push after the opener commits {0.25, 0.5}
    EXPECT_EQ (channel.getWritePosition(), 0);
    EXPECT_FLOAT_EQ (channel.readMaximum (readPosition), db (0.5f));
    EXPECT_FLOAT_EQ (channel.readMinimum (readPosition), db (0.25f));
    EXPECT_FLOAT_EQ (channel.readAverage (readPosition), 0.5f * (db (0.25f) + db (0.5f)));
    EXPECT_EQ (readPosition, 0);
}

TEST (DisplayChannel, DecibelFrameOrdersConvertedMagnitudes)
{
    DisplayChannelDB channel (2, 0.0f);
    channel.push (-0.5f); // commits the initial value, opens a frame
    for (int i = 1; i < 32; ++i)
        channel.push (0.25f);
    channel.push (0.0f); // commits

    EXPECT_FLOAT_EQ (channel.getFrameLow (1), db (0.25f));
    EXPECT_FLOAT_EQ (channel.getFrameHigh (1), db (0.5f));
}

TEST (DisplayChannel, MagnitudesAtOrBelowTheFloorRead144DbDown)
{
    for (float v : { 0.0f, 6.3e-08f, -6.3e-08f, 1.0e-30f, 1.0e-40f /* denormal */ })
        EXPECT_EQ (DisplayChannelDB::convert (v), -144.0f) << v;

    EXPECT_GT (DisplayChannelDB::convert (6.4e-08f), -144.0f);
    EXPECT_NEAR (DisplayChannelDB::convert (-2.0f), 6.0206f, 1e-4);
}

TEST (DisplayChannel, ReaderFollowsAWrappingRing)
{
    DisplayChannel channel (1024, 0.0f);
    // Frame k (k >= 1) holds the values 32 (k - 1) .. 32 k - 1 once committed.
    float next = 0.0f;
    auto pushFrames = [&] (int count)
    {
        for (int i = 0; i < 32 * count; ++i)
            channel.push (next++);
    };

    channel.push (next++); // commits the initial frame and opens frame 1
    pushFrames (999);
    EXPECT_EQ (channel.getWritePosition(), 1000);

    int readPosition = 0;
    channel.readMaximum (readPosition);
    EXPECT_EQ (readPosition, 1000);

    // 34 more frames: the writer wraps to 10.
    pushFrames (34);
    EXPECT_EQ (channel.getWritePosition(), 10);

    // First visit: frames 1000 .. 1023 only, then the position restarts at 0.
    const float firstMax = channel.readMaximum (readPosition);
    EXPECT_EQ (firstMax, channel.getFrameHigh (1023));
    EXPECT_EQ (readPosition, 0);

    // Second visit: frames 0 .. 9, seeded by frame 1023.
    const float secondMax = channel.readMaximum (readPosition);
    EXPECT_EQ (secondMax, channel.getFrameHigh (9));
    EXPECT_GT (secondMax, firstMax);
    EXPECT_EQ (readPosition, 10);

    int minimumPosition = 1000;
    EXPECT_EQ (channel.readMinimum (minimumPosition), channel.getFrameLow (999)); // the seed
    EXPECT_EQ (minimumPosition, 0);

    // The first push commits at once, then one commit per 32 pushes: the
    // 1024-frame ring is back at 0 after 1023 x 32 + 1 pushes.
    DisplayChannelDB waveform (1024, 0.0f);
    for (int i = 0; i < 1023 * 32; ++i)
        waveform.push (0.5f);
    EXPECT_EQ (waveform.getWritePosition(), 1023);
    waveform.push (0.5f);
    EXPECT_EQ (waveform.getWritePosition(), 0);
}

TEST (DisplayChannel, AverageReadFollowsTheDisplaysWindow)
{
    DisplayChannel channel (8, 0.0f);
    // Frames 1..4 of constant values 1, 2, 3, 4.
    channel.push (1.0f);
    for (float v : { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f })
        for (int i = (v == 1.0f ? 1 : 0); i < 32; ++i)
            channel.push (v);
    ASSERT_EQ (channel.getWritePosition(), 5);

    int readPosition = 2;
    // Seed: frame 1 (1.0); then frames 3 and 4 (3 and 4); window length 3.
    EXPECT_FLOAT_EQ (channel.readAverage (readPosition), (1.0f + 3.0f + 4.0f) / 3.0f);
    EXPECT_EQ (readPosition, 5);
    // Nothing new: the seed's mid-point.
    EXPECT_FLOAT_EQ (channel.readAverage (readPosition), 4.0f);
}

TEST (DisplayChannel, PushNeverAllocates)
{
    crv::Zestrel::DspMeters<2> meters;
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 100000; ++i)
    {
        const float v = (float) (i % 97) / 97.0f;
        meters.waveform.push (v);
        meters.inputPeak[1].push (v);
        meters.curveDrive.push (v);
    }
    int readPosition = 0;
    meters.waveform.readMaximum (readPosition);
    EXPECT_EQ (counter.count(), 0u);
}

TEST (DspMeters, MembersStartWithTheirFrameCountsAndValues)
{
    crv::Zestrel::DspMeters<2> meters;

    for (auto* levels : { &meters.inputPeak, &meters.inputRms, &meters.outputPeak, &meters.outputRms })
    {
        ASSERT_EQ (levels->size(), 2u);
        for (auto& channel : *levels)
        {
            EXPECT_EQ (channel.getFrameCount(), 1);
            EXPECT_EQ (channel.getFrameHigh (0), -144.0f);
            EXPECT_EQ (channel.initialValue, 0.0f);
        }
    }
    // Separate channels, not one shared.
    meters.inputPeak[0].push (1.0f);
    EXPECT_EQ (meters.inputPeak[1].getCurrentMaximum(), 0.0f);

    for (auto* gain : { &meters.reduction, &meters.outputReduction })
    {
        EXPECT_EQ (gain->getFrameCount(), 1);
        EXPECT_EQ (gain->getFrameHigh (0), 0.0f); // 1.0 as dB
        EXPECT_EQ (gain->initialValue, 1.0f);
    }
    for (auto* curve : { &meters.curveDrive, &meters.curveShape, &meters.curveOrder, &meters.curveGateThreshold })
    {
        EXPECT_EQ (curve->getFrameCount(), 1);
        EXPECT_EQ (curve->getCurrentMaximum(), 0.0f);
    }
    EXPECT_EQ (meters.waveform.getFrameCount(), 1024);
    EXPECT_EQ (meters.waveform.getFrameLow (1023), -144.0f);
    EXPECT_FALSE (meters.clip.load());
    EXPECT_EQ (meters.learnedNominalLevelDb.load(), -20.0f);
}

// One writer at audio rate, readers on other threads, nothing locked. Run
// under ThreadSanitizer this proves the accesses are race-free; in any build
// it checks that a published frame is never older than the write position
// that announced it.
TEST (DspMeters, WriterAndReadersShareTheRecordWithoutLocks)
{
    crv::Zestrel::DspMeters<2> meters;
    // A ring long enough not to wrap during the test, so every frame a
    // reader sees can be predicted from the write position.
    DisplayChannel ramp (8192, 0.0f);

    std::atomic<bool> done { false };
    std::atomic<int> staleFrames { 0 };
    std::atomic<long> reads { 0 };

    std::thread writer ([&]
    {
        const int blockSize = 480; // 10 ms at 48 kHz
        float next = 0.0f; // the first push commits the initial frame and opens frame 1
        for (int block = 0; block < 150; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = std::sin (0.01f * next);
                const float out = meters.clip.load (std::memory_order_relaxed) ? std::min (v, 1.0f) : v;
                for (int ch = 0; ch < 2; ++ch)
                {
                    meters.inputPeak[(size_t) ch].push (v);
                    meters.inputRms[(size_t) ch].push (std::fabs (v));
                    meters.outputPeak[(size_t) ch].push (out);
                    meters.outputRms[(size_t) ch].push (std::fabs (out));
                }
                meters.reduction.push (0.5f);
                meters.outputReduction.push (0.7f);
                meters.curveDrive.push (next);
                meters.curveShape.push (50.0f);
                meters.curveOrder.push (2.0f);
                meters.curveGateThreshold.push (-40.0f);
                meters.waveform.push (v);
                meters.learnedNominalLevelDb.store (-20.0f + v, std::memory_order_release);
                ramp.push (next);
                next += 1.0f;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        done = true;
    });

    std::thread parameterThread ([&]
    {
        bool on = false;
        while (! done)
        {
            meters.clip.store (on = ! on, std::memory_order_release);
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    auto reader = [&]
    {
        std::vector<int> positions (16, 0);
        int rampPosition = 0;
        while (! done)
        {
            size_t p = 0;
            for (auto* levels : { &meters.inputPeak, &meters.inputRms, &meters.outputPeak, &meters.outputRms })
                for (auto& channel : *levels)
                {
                    const float level = channel.readMaximum (positions[p++]);
                    if (! (level <= 0.0f && level >= -144.0f))
                        staleFrames++;
                }
            meters.reduction.readMinimum (positions[p++]);
            meters.outputReduction.readAverage (positions[p++]);
            meters.waveform.readMaximum (positions[p++]);
            const float drive = meters.curveDrive.getCurrentMaximum();
            const float nominal = meters.learnedNominalLevelDb.load (std::memory_order_acquire);
            if (drive < 0.0f || nominal < -21.0f || nominal > -19.0f)
                staleFrames++;

            // The frame just before the published position must be the one
            // the writer committed there: values 32 (w - 2) .. 32 (w - 1) - 1.
            const int w = ramp.getWritePosition();
            if (w >= 2)
            {
                const float lo = ramp.getFrameLow (w - 1);
                const float hi = ramp.getFrameHigh (w - 1);
                if (lo != (float) (32 * (w - 2)) || hi != (float) (32 * (w - 1) - 1))
                    staleFrames++;
            }
            ramp.readMaximum (rampPosition);
            reads++;
            std::this_thread::yield();
        }
    };

    std::thread reader1 (reader), reader2 (reader), reader3 (reader);
    writer.join();
    parameterThread.join();
    reader1.join();
    reader2.join();
    reader3.join();

    EXPECT_EQ (staleFrames.load(), 0);
    EXPECT_GT (reads.load(), 0);
    // One commit at the first push and every 32 after it.
    EXPECT_EQ (ramp.getWritePosition(), 150 * 480 / 32);
}

namespace
{
// Channels of one kind pushed a run at a time through pushFrames and their
// twins pushed value by value must end up alike: every frame, the write
// position, the accumulators and the countdown. decibelTolerance allows the
// vector logarithm's last places on frames of a decibel channel. With
// constantRuns every frame of a run holds the same values and each group
// goes through pushConstantFrames.
template <typename Channel>
void expectRunsMatchOneByOne (float decibelTolerance, bool constantRuns = false)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> dist (-1.5f, 1.5f);
    std::uniform_int_distribution<int> runLength (1, 64);
    const float specials[] = { 0.0f, -0.0f, 1.0e-9f, std::numeric_limits<float>::quiet_NaN(), -2.0f };

    for (const bool outOfStep : { false, true })
    {
        // Two groups of four lanes with two lanes left out, as the kernel's
        // meters are; the channels' frame counts differ.
        std::vector<std::unique_ptr<Channel>> byRun, byValue;
        for (int i = 0; i < 6; ++i)
        {
            byRun.push_back (std::make_unique<Channel> (1 + 3 * i, 0.25f));
            byValue.push_back (std::make_unique<Channel> (1 + 3 * i, 0.25f));
        }
        if (outOfStep)
        {
            byRun[4]->push (0.5f);
            byValue[4]->push (0.5f);
        }
        Channel* const channels[2][4] = { { byRun[0].get(), nullptr, byRun[1].get(), byRun[2].get() },
                                          { byRun[3].get(), byRun[4].get(), byRun[5].get(), nullptr } };
        Channel* const twins[2][4] = { { byValue[0].get(), nullptr, byValue[1].get(), byValue[2].get() },
                                       { byValue[3].get(), byValue[4].get(), byValue[5].get(), nullptr } };

        int pushed = 0;
        for (int run = 0; run < 40; ++run)
        {
            const int count = runLength (rng);
            std::vector<crv::simd::Float4> values[2] = { std::vector<crv::simd::Float4> ((std::size_t) count),
                                                         std::vector<crv::simd::Float4> ((std::size_t) count) };
            for (auto& group : values)
                for (auto& frame : group)
                    for (int lane = 0; lane < 4; ++lane)
                        frame[lane] = (pushed + lane) % 29 == 0 ? specials[(std::size_t) (pushed + lane) % 5] : dist (rng);
            if (constantRuns)
                for (auto& group : values)
                    std::fill (group.begin(), group.end(), group.front());

            if (constantRuns)
            {
                for (int g = 0; g < 2; ++g)
                {
                    Channel* const group[1][4] = { { channels[g][0], channels[g][1], channels[g][2], channels[g][3] } };
                    Channel::pushConstantFrames (group, values[g].front(), count);
                }
            }
            else
            {
                const crv::simd::Float4* const groups[2] = { values[0].data(), values[1].data() };
                Channel::pushFrames (channels, groups, count);
            }
            for (int n = 0; n < count; ++n)
                for (int g = 0; g < 2; ++g)
                    for (int lane = 0; lane < 4; ++lane)
                        if (twins[g][lane] != nullptr)
                            twins[g][lane]->push (values[g][(std::size_t) n][lane]);
            pushed += count;
        }

        for (std::size_t i = 0; i < byRun.size(); ++i)
        {
            const auto& a = *byRun[i];
            const auto& b = *byValue[i];
            SCOPED_TRACE ((outOfStep ? "out of step, channel " : "in step, channel ") + std::to_string (i));
            ASSERT_EQ (a.getWritePosition(), b.getWritePosition());
            EXPECT_EQ (a.countdown, b.countdown);
            EXPECT_EQ (std::memcmp (&a.accMin, &b.accMin, sizeof (float)), 0) << a.accMin << " " << b.accMin;
            const float highA = a.getCurrentMaximum(), highB = b.getCurrentMaximum();
            EXPECT_EQ (std::memcmp (&highA, &highB, sizeof (float)), 0) << highA << " " << highB;
            for (int frame = 0; frame < a.getFrameCount(); ++frame)
            {
                EXPECT_NEAR (a.getFrameLow (frame), b.getFrameLow (frame), decibelTolerance) << frame;
                EXPECT_NEAR (a.getFrameHigh (frame), b.getFrameHigh (frame), decibelTolerance) << frame;
            }
        }
    }
}
} // namespace

// The kernel pushes its meters a run of frames at a time; a reader must not
// tell the difference. On the 256-bit path a decibel frame goes through the
// vector logarithm, within a few millionths of a decibel.
TEST (DisplayChannel, RunsOfFramesLeaveTheChannelsAsValueByValuePushes)
{
    const bool restore = crv::simd::wideVectorsEnabled();
    for (const bool wide : { false, true })
    {
        if (wide && ! crv::simd::wideVectorsSupported())
            continue;
        SCOPED_TRACE (wide ? "wide" : "narrow");
        crv::simd::enableWideVectors (wide);
        expectRunsMatchOneByOne<DisplayChannel> (0.0f);
        expectRunsMatchOneByOne<DisplayChannelDB> (wide ? 1.0e-4f : 0.0f);
    }
    crv::simd::enableWideVectors (restore);
}

// Controls at rest push the same values frame after frame; the detector then
// hands them over once per run, and a reader must not tell the difference
// either (NaN and signed zeros included).
TEST (DisplayChannel, ConstantRunsLeaveTheChannelsAsValueByValuePushes)
{
    expectRunsMatchOneByOne<DisplayChannel> (0.0f, true);
}
