/*
 * Runs the streaming sample-rate converters between frames of 64 and frames of 64, 128 or 256
 * samples, singly and as up and down pairs, and checks delay, level, start-up, reset and exact
 * repeatability. The helpers cut a signal into uneven blocks, pass channel pointers to processUp
 * or processDown and collect the output; runPair feeds the upsampler's result to the downsampler.
 * Block lengths count base-rate frames in both directions. Converters carry state from block to
 * block, so most comparisons build two and let them differ in one respect, such as a reset, a
 * zero-length call or the block size.
 */
#include "dsp/SimdDispatch.h"
#include "dsp/StreamingFFTSRC.h"

#include "support/AllocationCounter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace
{
constexpr double pi = 3.14159265358979323846;
// Each half of a pair delays by 96 base-rate samples. At 4x the upsampler's 384 output samples are
// 96 at the base rate, and the downsampler adds its own 96.
constexpr int pairLatency = 192;
// Share of the remaining distance to unity that the 1x gate covers per step: gain += (1 - gain) *
// gateStep. Starting from 0, the gain after 1920 steps is about 0.9999, which is where the tests
// expect the jump to exactly 1.
constexpr float gateStep = 0.0047855647f;

using Converter = std::unique_ptr<StreamingFFTSRCBase>;
using Signal = std::vector<std::vector<float>>; // [channel][sample]

// Holds functions that make converters and not converters themselves, because a used converter
// still has its old signal inside and each run needs a fresh one.
struct PairCase
{
    int factor;
    int channels;
    std::function<Converter()> makeUp;
    std::function<Converter()> makeDown;
};

// Turns the compile-time sizes into a plain function, so that converters of different types fit in
// one table and are handled through their base class.
template <int In, int Out, int Channels>
Converter make()
{
    return std::make_unique<StreamingFFTSRC<In, Out, Channels>>();
}

const std::vector<PairCase>& pairs()
{
    // Each downsampler has its upsampler's frame sizes the other way round. At 1x both are the
    // same type, and the direction depends on whether processUp or processDown is called.
    static const std::vector<PairCase> list {
        { 1, 1, make<64, 64, 1>, make<64, 64, 1> },
        { 2, 1, make<64, 128, 1>, make<128, 64, 1> },
        { 4, 1, make<64, 256, 1>, make<256, 64, 1> },
        { 1, 2, make<64, 64, 2>, make<64, 64, 2> },
        { 2, 2, make<64, 128, 2>, make<128, 64, 2> },
        { 4, 2, make<64, 256, 2>, make<256, 64, 2> },
    };
    return list;
}

std::string describe (const PairCase& p)
{
    return std::to_string (p.factor) + "x, " + std::to_string (p.channels) + " channel(s)";
}

// Blocks of uneven sizes, so chunk boundaries fall everywhere in the frame.
const int blockPattern[] = { 1, 7, 64, 3, 128, 31, 256, 2, 97 };

// Expects at least one channel and equal lengths, since the length is taken from channel 0. The
// result is factor times as long as the input.
Signal runUp (StreamingFFTSRCBase& up, const Signal& in, int factor)
{
    const int channels = (int) in.size();
    const int length = (int) in[0].size();
    Signal out ((size_t) channels, std::vector<float> ((size_t) (length * factor)));
    std::vector<const float*> ins ((size_t) channels);
    std::vector<float*> outs ((size_t) channels);
    // i walks round the pattern, so blocks end after 1, 8, 72, 75, 203 samples and so on; one full
    // round is 589.
    for (int start = 0, i = 0; start < length; ++i)
    {
        // The last block is cut to what is left. With 600 samples, a round of 589 is followed by 1
        // and 7, and then the 64 shrinks to 3.
        const int n = std::min (blockPattern[i % std::size (blockPattern)], length - start);
        for (int c = 0; c < channels; ++c)
        {
            ins[(size_t) c] = in[(size_t) c].data() + start;
            // start counts input samples, so the output position is scaled: at 4x the second
            // block, 7 samples from position 1, fills outputs 4 to 31.
            outs[(size_t) c] = out[(size_t) c].data() + start * factor;
        }
        up.processUp (ins.data(), outs.data(), (std::uint32_t) n);
        start += n;
    }
    return out;
}

Signal runDown (StreamingFFTSRCBase& down, const Signal& in, int factor)
{
    const int channels = (int) in.size();
    // Counted in output samples; input beyond a whole multiple of factor is not used.
    const int length = (int) in[0].size() / factor;
    Signal out ((size_t) channels, std::vector<float> ((size_t) length));
    std::vector<const float*> ins ((size_t) channels);
    std::vector<float*> outs ((size_t) channels);
    for (int start = 0, i = 0; start < length; ++i)
    {
        // Starts four entries into the pattern, with 128, 31, 256, so that in a pair the
        // downsampler's blocks do not end where the upsampler's did.
        const int n = std::min (blockPattern[(i + 4) % std::size (blockPattern)], length - start);
        for (int c = 0; c < channels; ++c)
        {
            ins[(size_t) c] = in[(size_t) c].data() + start * factor;
            outs[(size_t) c] = out[(size_t) c].data() + start;
        }
        // n is the number of frames to write. The converter reads n * factor samples from each
        // channel.
        down.processDown (ins.data(), outs.data(), (std::uint32_t) n);
        start += n;
    }
    return out;
}

// The whole signal goes up before any of it comes down. That is enough to test a pair, because the
// two converters share no state.
Signal runPair (const PairCase& p, const Signal& in)
{
    auto up = p.makeUp();
    auto down = p.makeDown();
    return runDown (*down, runUp (*up, in, p.factor), p.factor);
}

Signal silence (int channels, int length)
{
    return Signal ((size_t) channels, std::vector<float> ((size_t) length, 0.0f));
}

// Compares magnitudes, so a negative impulse is found too. Among equal peaks the first one wins.
int peakPosition (const std::vector<float>& x)
{
    return (int) (std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x.begin());
}

// Both 1x gates (up and down) are fully open from here on: a mono gate
// snaps to unity 96 + 1920 writes after a reset, the downsampler's 96
// frames after the upsampler's. A multiple of 64, so offsets from it name
// the place in the frame cycle.
constexpr int settled = 2240;
} // namespace

TEST (StreamingFFTSRC, ReportedLatencies)
{
    // The same delay given twice, in samples at the input rate and in samples at the output rate.
    struct Row
    {
        Converter converter;
        int input, output;
    };
    // Each latency is one and a half frames on its own side: 96 of 64, 192 of 128 and 384 of 256.
    // A change of frame size has to move these numbers with it.
    Row rows[] = {
        { make<64, 64, 1>(), 96, 96 },
        { make<64, 64, 2>(), 96, 96 },
        { make<64, 128, 1>(), 96, 192 },
        { make<64, 128, 2>(), 96, 192 },
        { make<128, 64, 1>(), 192, 96 },
        { make<128, 64, 2>(), 192, 96 },
        { make<64, 256, 1>(), 96, 384 },
        { make<64, 256, 2>(), 96, 384 },
        { make<256, 64, 1>(), 384, 96 },
        { make<256, 64, 2>(), 384, 96 },
    };
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        EXPECT_EQ (rows[i].converter->getInputLatency(), rows[i].input) << "row " << i;
        EXPECT_EQ (rows[i].converter->getOutputLatency(), rows[i].output) << "row " << i;
    }
}

// What a host sees: an impulse through each pair peaks at the reported
// latency, at every factor and wherever it falls in the frame.
TEST (StreamingFFTSRC, PairsMoveAnImpulseBy192Samples)
{
    for (const auto& p : pairs())
    {
        // With a frame completed every 32 base-rate samples, these offsets hit the start, the
        // second sample, the middle and the last sample of one stretch, then both ends of the
        // next.
        for (int position : { settled, settled + 1, settled + 17, settled + 31, settled + 32, settled + 63 })
        {
            // The 600 extra samples leave room for the delay of 192 and for what follows the peak.
            Signal in = silence (p.channels, position + 600);
            in[0][(size_t) position] = 1.0f;
            // Later, smaller and of opposite sign, so that swapped or mixed channels would fail
            // the checks on position or on sign.
            if (p.channels == 2)
                in[1][(size_t) (position + 5)] = -0.5f;

            const Signal out = runPair (p, in);

            EXPECT_EQ (peakPosition (out[0]), position + pairLatency) << describe (p) << ", impulse at " << position;
            // Only 0.8 of the input height is asked for. The bound of -0.4 for the half-height
            // impulse on channel 1 is the same share.
            EXPECT_GT (out[0][(size_t) (position + pairLatency)], 0.8f) << describe (p);
            if (p.channels == 2)
            {
                EXPECT_EQ (peakPosition (out[1]), position + 5 + pairLatency) << describe (p) << ", impulse at " << position;
                EXPECT_LT (out[1][(size_t) (position + 5 + pairLatency)], -0.4f) << describe (p);
            }
        }
    }
}

TEST (StreamingFFTSRC, PairsPassASineDelayedBy192)
{
    const int length = 4000;
    for (const auto& p : pairs())
    {
        Signal in = silence (p.channels, length);
        // One period lasts 20 samples. Channel 1 runs 0.7 radians ahead, so the channels cannot
        // stand in for each other.
        for (int n = 0; n < length; ++n)
            for (int c = 0; c < p.channels; ++c)
                in[(size_t) c][(size_t) n] = (float) std::sin (2.0 * pi * 0.05 * n + c * 0.7);

        const Signal out = runPair (p, in);

        for (int c = 0; c < p.channels; ++c)
        {
            double worst = 0.0;
            // Starts at settled, once the 1x gates are open, and compares each output with the
            // input 192 samples before it.
            for (int n = settled; n < length; ++n)
                worst = std::max (worst, (double) std::abs (out[(size_t) c][(size_t) n] - in[(size_t) c][(size_t) (n - pairLatency)]));
            EXPECT_LT (worst, 1.0e-4) << describe (p) << ", channel " << c;
        }
    }
}

// Single converters keep the signal exactly on their own grid: a 2x or 4x
// upsampler reproduces every input sample at R n + its latency, a
// downsampler halves or quarters an impulse.
TEST (StreamingFFTSRC, SingleConverterImpulses)
{
    struct Row
    {
        std::function<Converter()> make;
        int in, out; // frame sizes
        int channels;
        int position; // of the impulse, in input samples
    };
    // The positions for the downsamplers are multiples of the factor, so the impulse falls exactly
    // on a sample of the lower rate and its peak has a whole-number place.
    const Row rows[] = {
        { make<64, 128, 1>, 64, 128, 1, 0 },
        { make<64, 128, 2>, 64, 128, 2, 77 },
        { make<64, 256, 1>, 64, 256, 1, 5 },
        { make<64, 256, 2>, 64, 256, 2, 160 },
        { make<128, 64, 1>, 128, 64, 1, 0 },
        { make<128, 64, 2>, 128, 64, 2, 2 * 41 },
        { make<256, 64, 1>, 256, 64, 1, 4 * 3 },
        { make<256, 64, 2>, 256, 64, 2, 4 * 50 },
    };

    for (const auto& row : rows)
    {
        auto converter = row.make();
        const bool up = row.out > row.in;
        // Dividing the larger frame by the smaller matters, as the other way round the integer
        // division gives 0.
        const int factor = up ? row.out / row.in : row.in / row.out;
        const int inputLength = up ? 1024 : 4096;
        Signal in = silence (row.channels, inputLength);
        in[0][(size_t) row.position] = 1.0f;
        // Twice the height and negative, to tell the channels apart by value.
        if (row.channels == 2)
            in[1][(size_t) row.position] = -2.0f;

        const Signal out = up ? runUp (*converter, in, factor) : runDown (*converter, in, factor);
        const int latency = converter->getOutputLatency();
        // Input position 5 at 4x is expected at 4 * 5 + 384 = 404. Going down by 4, position 200
        // is expected at 200 / 4 + 96 = 146.
        const int expectedAt = up ? factor * row.position + latency : row.position / factor + latency;
        // Going up, the original samples keep their height. Going down, a single 1 among factor
        // samples is worth only 1 / factor at the lower rate.
        const float height = up ? 1.0f : 1.0f / (float) factor;

        for (int c = 0; c < row.channels; ++c)
        {
            const auto& y = out[(size_t) c];
            const float scale = c == 0 ? 1.0f : -2.0f;
            const std::string name = std::to_string (row.in) + " to " + std::to_string (row.out) + ", channel " + std::to_string (c);
            EXPECT_NEAR (y[(size_t) expectedAt], scale * height, 1.0e-5) << name;
            EXPECT_EQ (peakPosition (y), expectedAt) << name;
            for (int n = 0; n < row.out; ++n)
                ASSERT_EQ (y[(size_t) n], 0.0f) << name << ": the first output frame is silent, sample " << n;
            // Leaving off the last 200 inputs keeps the index inside the output: at 4x the last
            // one read is 4 * 823 + 384 = 3676 of 4096.
            if (up)
            {
                // The other original samples were zero and stay zero.
                for (int n = 0; n < inputLength - 200; ++n)
                {
                    if (n == row.position)
                        continue;
                    ASSERT_NEAR (y[(size_t) (factor * n + latency)], 0.0f, 1.0e-6) << name << ", input sample " << n;
                }
            }
        }
    }
}

TEST (StreamingFFTSRC, ConstantInputRisesAfterOneFrame)
{
    StreamingFFTSRC<64, 128, 1> up;
    Signal in ((size_t) 1, std::vector<float> (400, 1.0f));
    const Signal out = runUp (up, in, 2);
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ (out[0][(size_t) n], 0.0f) << n;
    // Samples 128 to 255 hold the rise itself and are not checked; from the third output frame on,
    // the level must be flat.
    for (int n = 256; n < 800; ++n)
        ASSERT_NEAR (out[0][(size_t) n], 1.0f, 2.0e-6) << n;
}

// After a reset anywhere in the frame cycle (also while transforms are
// pending) a converter produces exactly what one that saw only silence
// before that point produces.
TEST (StreamingFFTSRC, ResetActsAsIfTheInputHadBeenSilent)
{
    // The 1x converters are left out of this table: their gate closes on a reset and opens again
    // from there, so they do not match one that has been running on silence. The next tests cover
    // them.
    struct Row
    {
        std::function<Converter()> make;
        int factor;
        bool up;
        int channels;
    };
    const Row rows[] = {
        { make<64, 128, 1>, 2, true, 1 },  { make<64, 128, 2>, 2, true, 2 },  { make<64, 256, 1>, 4, true, 1 },
        { make<64, 256, 2>, 4, true, 2 },  { make<128, 64, 1>, 2, false, 1 }, { make<128, 64, 2>, 2, false, 2 },
        { make<256, 64, 1>, 4, false, 1 }, { make<256, 64, 2>, 4, false, 2 },
    };

    std::mt19937 random (5u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto& row : rows)
    {
        // Reset points in base-rate frames: at, just after and between
        // frame completions (hop 32 at the base rate).
        for (int resetAt : { 31, 32, 33, 34, 45, 96, 200 })
        {
            // Reset points are given in base-rate frames, while a downsampler takes factor samples
            // for each: a reset at 33 comes after 132 input samples at 4x.
            const int before = row.up ? resetAt : resetAt * row.factor;
            const int after = row.up ? 700 : 700 * row.factor;
            // Noise for one converter and equally long silence for the other, so both stand at the
            // same place in the frame cycle when the tail begins.
            Signal history = silence (row.channels, before), quiet = silence (row.channels, before);
            Signal tail = silence (row.channels, after);
            for (auto& channel : history)
                for (auto& x : channel)
                    x = noise (random);
            for (auto& channel : tail)
                for (auto& x : channel)
                    x = noise (random);

            auto resetOne = row.make();
            auto quietOne = row.make();
            if (row.up)
            {
                // The output is thrown away; these runs serve only to fill the converters' state.
                runUp (*resetOne, history, row.factor);
                runUp (*quietOne, quiet, row.factor);
            }
            else
            {
                runDown (*resetOne, history, row.factor);
                runDown (*quietOne, quiet, row.factor);
            }
            // Only this converter is reset. From here on it has to match, sample for sample, the
            // one that never heard the noise.
            resetOne->reset();

            const Signal a = row.up ? runUp (*resetOne, tail, row.factor) : runDown (*resetOne, tail, row.factor);
            const Signal b = row.up ? runUp (*quietOne, tail, row.factor) : runDown (*quietOne, tail, row.factor);
            for (int c = 0; c < row.channels; ++c)
                for (size_t n = 0; n < a[(size_t) c].size(); ++n)
                    ASSERT_EQ (a[(size_t) c][n], b[(size_t) c][n]) << "factor " << row.factor << (row.up ? " up" : " down") << ", reset at " << resetAt << ", sample " << n;
        }
    }
}

// The 1x converters: muted for 96 frames, then a one-pole fade that snaps
// to unity; the line's old contents never come out after a reset.
TEST (StreamingFFTSRC, MonoDelayFadesInAfterReset)
{
    // One converter type serves both directions, and each must show the same mute and fade.
    for (bool upDirection : { true, false })
    {
        StreamingFFTSRC<64, 64, 1> delay;
        std::mt19937 random (3u);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        // Ten times as loud as plain noise, so that anything left in the line after the reset
        // would stand out.
        Signal stale = silence (1, 300);
        for (auto& x : stale[0])
            x = 10.0f * noise (random);
        upDirection ? runUp (delay, stale, 1) : runDown (delay, stale, 1);
        delay.reset();

        Signal in = silence (1, 2500);
        // The offset keeps the input between 1 and 3, never zero, which the division that recovers
        // the gain relies on.
        for (auto& x : in[0])
            x = noise (random) + 2.0f;
        const Signal out = upDirection ? runUp (delay, in, 1) : runDown (delay, in, 1);

        for (int n = 0; n < 96; ++n)
            ASSERT_EQ (out[0][(size_t) n], 0.0f) << n;
        // The first sample to come out is the first one put in after the reset, at the gain of a
        // single step from 0.
        EXPECT_FLOAT_EQ (out[0][96], in[0][0] * gateStep);

        float previousGain = 0.0f;
        // 96 muted samples and 1920 fading ones end at 2016. Until then the gain must rise with
        // every sample and stay below 1.
        for (int n = 96; n < 2016; ++n)
        {
            const float gain = out[0][(size_t) n] / in[0][(size_t) (n - 96)];
            ASSERT_GT (gain, previousGain) << n;
            ASSERT_LT (gain, 1.0f) << n;
            previousGain = gain;
        }
        // Equality and not nearness: once the gate has snapped to unity, the converter is a pure
        // delay of 96 samples.
        for (int n = 2016; n < 2500; ++n)
            ASSERT_EQ (out[0][(size_t) n], in[0][(size_t) (n - 96)]) << n;
    }
}

TEST (StreamingFFTSRC, StereoDelayGatesTwicePerFrame)
{
    StreamingFFTSRC<64, 64, 2> delay;
    Signal ones ((size_t) 2, std::vector<float> (1500, 1.0f));
    const Signal out = runUp (delay, ones, 1);

    for (int n = 0; n < 96; ++n)
    {
        ASSERT_EQ (out[0][(size_t) n], 0.0f) << n;
        ASSERT_EQ (out[1][(size_t) n], 0.0f) << n;
    }
    EXPECT_FLOAT_EQ (out[0][96], gateStep);
    // The gate takes one step per channel, so two per frame, and the same 1920 steps are over
    // after 960 frames, at 96 + 960 = 1056.
    for (int n = 96; n < 1056; ++n)
    {
        // Channel 1 is one smoothing step ahead of channel 0 of its frame.
        const float g0 = out[0][(size_t) n];
        ASSERT_LT (g0, 1.0f) << n;
        // At n = 96, channel 0 has a gain of about 0.00479 and channel 1 already about 0.00955.
        ASSERT_NEAR (out[1][(size_t) n], g0 + (1.0f - g0) * gateStep, 1.0e-6f) << n;
    }
    for (int n = 1056; n < 1500; ++n)
        ASSERT_EQ (out[0][(size_t) n], 1.0f) << n;
    for (int n = 1056; n < 1500; ++n)
        ASSERT_EQ (out[1][(size_t) n], 1.0f) << n;
}

TEST (StreamingFFTSRC, ZeroFramesChangeNothing)
{
    for (const auto& p : pairs())
    {
        auto up = p.makeUp(), down = p.makeDown();
        // The twins never see a call with zero frames and show what the output should be without
        // one.
        auto upTwin = p.makeUp(), downTwin = p.makeDown();

        std::vector<float> sentinel (8, 42.0f);
        // Inputs and outputs all point at the same eight values, so any write, even of a single
        // sample, would show.
        std::vector<const float*> ins ((size_t) p.channels, sentinel.data());
        std::vector<float*> outs ((size_t) p.channels, sentinel.data());
        up->processUp (ins.data(), outs.data(), 0);
        down->processDown (ins.data(), outs.data(), 0);
        EXPECT_TRUE (std::all_of (sentinel.begin(), sentinel.end(), [] (float x) { return x == 42.0f; }));

        // An untouched buffer is not enough, because the call could have moved something inside
        // the converter. Running a real signal through both pairs would reveal that.
        Signal in = silence (p.channels, 1500);
        for (int n = 0; n < 1500; ++n)
            for (auto& channel : in)
                channel[(size_t) n] = (float) std::sin (0.1 * n);
        const Signal a = runDown (*down, runUp (*up, in, p.factor), p.factor);
        const Signal b = runDown (*downTwin, runUp (*upTwin, in, p.factor), p.factor);
        EXPECT_EQ (a, b) << describe (p);
    }
}

TEST (StreamingFFTSRC, ProcessingAndResetNeverAllocate)
{
    for (const auto& p : pairs())
    {
        auto up = p.makeUp(), down = p.makeDown();
        const int frames = 1000;
        std::vector<std::vector<float>> base ((size_t) p.channels, std::vector<float> ((size_t) frames, 0.25f));
        std::vector<std::vector<float>> work ((size_t) p.channels, std::vector<float> ((size_t) (frames * p.factor)));
        std::vector<const float*> baseIn, workIn;
        std::vector<float*> baseOut, workOut;
        // Upsampler input and downsampler output share the base buffer, so the second processUp
        // below reads what processDown wrote.
        for (int c = 0; c < p.channels; ++c)
        {
            baseIn.push_back (base[(size_t) c].data());
            baseOut.push_back (base[(size_t) c].data());
            workIn.push_back (work[(size_t) c].data());
            workOut.push_back (work[(size_t) c].data());
        }

        // Starts once the converters, buffers and pointer lists exist, so what they allocated
        // stays out of the count.
        testsupport::AllocationCounter counter;
        up->processUp (baseIn.data(), workOut.data(), frames);
        down->processDown (workIn.data(), baseOut.data(), frames);
        up->reset();
        down->reset();
        // Processing again after the reset would catch memory that is dropped on a reset and
        // fetched anew on first use.
        up->processUp (baseIn.data(), workOut.data(), 17);
        EXPECT_EQ (counter.count(), 0u) << describe (p);
    }
}

// The block operations take shortcuts between frame completions (and past
// the 1x fade); they must still give exactly what the frame operations give
// one sample at a time.
TEST (StreamingFFTSRC, BlocksMatchFrameByFrame)
{
    // Frame sizes stand in the row so that both the factor and the direction can be derived from
    // them.
    struct Row
    {
        std::function<Converter()> make;
        int in, out, channels;
    };
    const Row rows[] = {
        { make<64, 64, 1>, 64, 64, 1 },    { make<64, 64, 2>, 64, 64, 2 },    { make<64, 128, 1>, 64, 128, 1 },
        { make<64, 128, 2>, 64, 128, 2 },  { make<128, 64, 1>, 128, 64, 1 },  { make<128, 64, 2>, 128, 64, 2 },
        { make<64, 256, 1>, 64, 256, 1 },  { make<64, 256, 2>, 64, 256, 2 },  { make<256, 64, 1>, 256, 64, 1 },
        { make<256, 64, 2>, 256, 64, 2 },
    };

    std::mt19937 random (11u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto& row : rows)
    {
        for (bool upDirection : { true, false })
        {
            // The 1x converters are tested both ways; the others are skipped in the direction they
            // do not convert.
            if (row.in != row.out && upDirection != (row.out > row.in))
                continue;
            // One of the two integer divisions gives 0 unless the sizes are equal, so the larger
            // is the factor: for 64 to 128 that is max (0, 2).
            const int factor = std::max (row.in / row.out, row.out / row.in);
            const int frames = 2600; // past the mono 1x fade
            const int inputLength = upDirection ? frames : frames * factor;
            Signal in = silence (row.channels, inputLength);
            for (auto& channel : in)
                for (auto& x : channel)
                    x = noise (random);

            // Two fresh converters get the same input; only the size of the calls differs.
            auto blockwise = row.make();
            auto single = row.make();
            const Signal a = upDirection ? runUp (*blockwise, in, factor) : runDown (*blockwise, in, factor);

            Signal b = silence (row.channels, upDirection ? frames * factor : frames);
            // One sample per channel at the base rate: the input of a frame going up, the output
            // of a frame going down.
            std::vector<float> frame ((size_t) row.channels);
            std::vector<float*> outs ((size_t) row.channels);
            std::vector<const float*> ins ((size_t) row.channels);
            for (int i = 0; i < frames; ++i)
            {
                for (int c = 0; c < row.channels; ++c)
                {
                    if (upDirection)
                    {
                        // Going up, one sample per channel is gathered here and the converter
                        // writes factor samples straight into b.
                        frame[(size_t) c] = in[(size_t) c][(size_t) i];
                        outs[(size_t) c] = b[(size_t) c].data() + i * factor;
                    }
                    else
                    {
                        // Going down, the converter reads factor samples straight from the input,
                        // and its single result per channel is copied into b afterwards.
                        ins[(size_t) c] = in[(size_t) c].data() + i * factor;
                    }
                }
                if (upDirection)
                {
                    single->upsampleFrame (frame.data(), outs.data());
                }
                else
                {
                    single->downsampleFrame (ins.data(), frame.data());
                    for (int c = 0; c < row.channels; ++c)
                        b[(size_t) c][(size_t) i] = frame[(size_t) c];
                }
            }

            for (int c = 0; c < row.channels; ++c)
                for (size_t n = 0; n < a[(size_t) c].size(); ++n)
                    ASSERT_EQ (a[(size_t) c][n], b[(size_t) c][n]) << row.in << " to " << row.out << (upDirection ? " up" : " down") << ", channel " << c << ", sample " << n;
        }
    }
}

// The 1x converters copy stretches of samples through their lines; a block
// whose output is its own input must still come out as the plain delay.
TEST (StreamingFFTSRC, DelayInPlaceGivesWhatItGivesIntoAnotherBuffer)
{
    for (int channels : { 1, 2 })
    {
        for (bool upDirection : { true, false })
        {
            // make returns the base pointer for both channel counts, which is what lets the
            // conditional choose between two different converter types.
            auto separate = channels == 1 ? make<64, 64, 1>() : make<64, 64, 2>();
            auto inPlace = channels == 1 ? make<64, 64, 1>() : make<64, 64, 2>();

            std::mt19937 random (5u);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            Signal in = silence (channels, 3000);
            for (auto& channel : in)
                for (auto& x : channel)
                    x = noise (random);

            const Signal expected = upDirection ? runUp (*separate, in, 1) : runDown (*separate, in, 1);

            // Starts as a copy of the input and is overwritten block by block. 3000 samples run
            // past the fade, which ends at 2016 for mono and 1056 for stereo, so both states of
            // the gate are covered.
            Signal buffer = in;
            std::vector<float*> pointers ((size_t) channels);
            for (int start = 0, i = 0; start < 3000; ++i)
            {
                // runDown starts elsewhere in the pattern, so in that direction the two runs are
                // also cut differently; the delay must not depend on it.
                const int n = std::min (blockPattern[i % std::size (blockPattern)], 3000 - start);
                for (int c = 0; c < channels; ++c)
                    pointers[(size_t) c] = buffer[(size_t) c].data() + start;
                if (upDirection)
                    inPlace->processUp (pointers.data(), pointers.data(), (std::uint32_t) n);
                else
                    inPlace->processDown (pointers.data(), pointers.data(), (std::uint32_t) n);
                start += n;
            }

            EXPECT_EQ (buffer, expected) << channels << " channels, " << (upDirection ? "up" : "down");
        }
    }
}

// Where the processor allows, stereo converters transform both channels in
// one pass on 256-bit registers; what comes out must be bit for bit what the
// one-channel-at-a-time transforms give.
TEST (StreamingFFTSRC, StereoOutputIsTheSameWithAndWithoutWideVectors)
{
    const bool restore = crv::simd::wideVectorsEnabled();
    RecordProperty ("wide_supported", crv::simd::wideVectorsSupported() ? 1 : 0);

    std::mt19937 random (17u);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    Signal in = silence (2, 3000);
    for (size_t n = 0; n < in[0].size(); ++n)
    {
        in[0][n] = noise (random);
        in[1][n] = 0.5f * (float) std::sin (0.05 * (double) n); // unlike channel 0, so a swap shows
    }

    for (const auto& p : pairs())
    {
        // Only stereo can take both channels in one pass, and the 1x converters are delays with no
        // transform to compare.
        if (p.channels != 2 || p.factor == 1)
            continue;

        Signal outputs[2][2]; // [wide][up, pair]
        for (bool wide : { false, true })
        {
            // Set before the converters are made, so that building and running them happen under
            // the same setting.
            crv::simd::enableWideVectors (wide);
            auto up = p.makeUp();
            // The upsampler is also kept on its own, so that a difference can be traced to one
            // half of the pair.
            outputs[wide][0] = runUp (*up, in, p.factor);
            outputs[wide][1] = runPair (p, in);
        }
        // Put back before the comparisons, because a failing ASSERT leaves the test at once.
        crv::simd::enableWideVectors (restore);

        for (int stage = 0; stage < 2; ++stage)
            for (int c = 0; c < 2; ++c)
                for (size_t n = 0; n < outputs[0][stage][(size_t) c].size(); ++n)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (outputs[1][stage][(size_t) c][n]), std::bit_cast<std::uint32_t> (outputs[0][stage][(size_t) c][n]))
                        << describe (p) << (stage == 0 ? ", upsampler" : ", up and down") << ", channel " << c << ", sample " << n;
    }
    crv::simd::enableWideVectors (restore);
}
