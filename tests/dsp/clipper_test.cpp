// The output clipper exactly as the kernel runs it: both channels of a
// frame in one call, the antiderivatives vectorised.

#include "dsp/OutputClipper.h"
#include "dsp/SimdDispatch.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <cstring>
#include <vector>

using crv::Zestrel::OutputClipper;
using crv::Zestrel::shapeCoefficientCount;
using crv::Zestrel::shapeRowCount;

namespace
{
double evaluateRow (const double* c, double x)
{
    double sum = 0.0;
    for (int k = 0; k < shapeCoefficientCount; ++k)
        sum += c[k] * std::pow (x, 2 * k + 1);
    return sum;
}

double evaluateSlope (const double* c, double x)
{
    double sum = 0.0;
    for (int k = 0; k < shapeCoefficientCount; ++k)
        sum += c[k] * (2 * k + 1) * std::pow (x, 2 * k);
    return sum;
}

// Integral of (1 - t^2)^n from 0 to x by Simpson's rule.
double integratePowerOfOneMinusSquare (int n, double x)
{
    const int steps = 2000;
    const double h = x / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i)
    {
        const double t = i * h;
        const double w = (i == 0 || i == steps) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
        sum += w * std::pow (1.0 - t * t, n);
    }
    return sum * h / 3.0;
}

// One frame through the clipper: the left and right samples in, the two
// outputs back.
std::array<float, 2> clip (OutputClipper& clipper, float left, float right)
{
    const auto out = clipper.process (crv::simd::float4 (left, right, 0.0f, 0.0f));
    return { out[0], out[1] };
}

// The slope-1.1 clipper's gain written out: (11 y - y^11) / 10 / y up to 1,
// 1 / y above.
double referenceGain (double y)
{
    return y > 1.0 ? 1.0 / y : (11.0 - std::pow (y, 10)) / 10.0;
}

// The slope-1.5 row, (3 y - y^3) / 2, the same way.
double referenceGainOfSlopeOnePointFive (double y)
{
    return y > 1.0 ? 1.0 / y : (3.0 - y * y) / 2.0;
}

// The averaged gain of the previous frame found by brute force: the mean of
// g under the triangular window x2 -> x1 -> x, integrated numerically. Used
// as an independent check of the antiderivative form.
double referenceAveragedGain (double x2, double x1, double x, const std::function<double (double)>& referenceGain = ::referenceGain)
{
    auto halfWindow = [&referenceGain] (double from, double to)
    {
        // Integral of g(t) w(t) with w rising linearly from 0 at 'from' to 1
        // at 'to', divided by (to - from): the half window's mean times 1/2.
        if (std::fabs (to - from) < 1e-6)
            return referenceGain (from) / 2.0;
        const int steps = 4000;
        const double h = (to - from) / steps;
        double sum = 0.0;
        for (int i = 0; i <= steps; ++i)
        {
            const double t = from + i * h;
            const double w = (i == 0 || i == steps) ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0);
            sum += w * referenceGain (t) * (t - from) / (to - from);
        }
        return sum * h / 3.0 / (to - from);
    };
    // Rising from x2 to x1 and falling from x1 to x (as a rise from x to x1).
    return halfWindow (x2, x1) + halfWindow (x, x1);
}
} // namespace

TEST (OutputClipper, ShapeTableRowsAreTheKneeFamilies)
{
    const OutputClipper clipper;
    const auto& table = clipper.shapeTable;

    EXPECT_EQ (table[0][0], 1.0);
    for (int k = 1; k < shapeCoefficientCount; ++k)
        EXPECT_EQ (table[0][k], 0.0);

    for (int r = 1; r <= 13; ++r)
    {
        const int n = 14 - r;
        for (double x : { 0.1, 0.5, 0.8, 1.0 })
        {
            const double expected = ((2 * n + 1) * x - std::pow (x, 2 * n + 1)) / (2 * n);
            EXPECT_NEAR (evaluateRow (table[r], x), expected, 1e-14) << "row " << r << " x " << x;
        }
    }

    for (int r = 14; r < shapeRowCount; ++r)
    {
        const int n = r - 12;
        const double norm = integratePowerOfOneMinusSquare (n, 1.0);
        for (double x : { 0.1, 0.5, 0.8 })
            EXPECT_NEAR (evaluateRow (table[r], x), integratePowerOfOneMinusSquare (n, x) / norm, 1e-9)
                << "row " << r << " x " << x;
    }

    // (15 x - 10 x^3 + 3 x^5) / 8.
    EXPECT_DOUBLE_EQ (table[14][0], 15.0 / 8.0);
    EXPECT_DOUBLE_EQ (table[14][1], -10.0 / 8.0);
    EXPECT_DOUBLE_EQ (table[14][2], 3.0 / 8.0);

    for (int r = 1; r < shapeRowCount; ++r)
    {
        EXPECT_NEAR (evaluateRow (table[r], 1.0), 1.0, 1e-12) << r;
        EXPECT_NEAR (evaluateSlope (table[r], 1.0), 0.0, 1e-9) << r;
        EXPECT_EQ (clipper.shapeSlopes[r], table[r][0]);
        EXPECT_GT (clipper.shapeSlopes[r], clipper.shapeSlopes[r - 1]) << r;
    }

    const double slopes[] = { 27.0 / 26, 25.0 / 24, 23.0 / 22, 21.0 / 20, 19.0 / 18, 17.0 / 16, 15.0 / 14,
                              13.0 / 12, 11.0 / 10, 9.0 / 8, 7.0 / 6, 5.0 / 4, 3.0 / 2 };
    for (int r = 1; r <= 13; ++r)
        EXPECT_DOUBLE_EQ (clipper.shapeSlopes[r], slopes[r - 1]);
}

TEST (OutputClipper, SlopeOnePointOneSelectsTheElevenPowerKnee)
{
    OutputClipper clipper;
    clipper.selectRow (1.1f);

    // The float 1.1 sits just above 11/10: almost all of row 9, a trace of row 10.
    const double t = ((double) 1.1f - 1.1) / (9.0 / 8.0 - 1.1);
    EXPECT_NEAR (t, 9.5e-7, 0.1e-7);
    for (int k = 0; k < shapeCoefficientCount; ++k)
        EXPECT_DOUBLE_EQ (clipper.getRow()[k], (1 - t) * clipper.shapeTable[9][k] + t * clipper.shapeTable[10][k]) << k;
    EXPECT_NEAR (clipper.getRow()[0], 1.1, 1e-7);
    EXPECT_NEAR (clipper.getRow()[5], -0.1, 1e-7);
    EXPECT_EQ (clipper.getDrive(), 1.0);

    // Out-of-range requests stay on the table.
    clipper.selectRow (0.5f);
    EXPECT_EQ (clipper.getRow()[0], 1.0);
    clipper.selectRow (1000.0f);
    EXPECT_NEAR (clipper.getRow()[0], clipper.shapeSlopes[shapeRowCount - 1], 1e-6);
}

TEST (OutputClipper, SmallConstantComesOutAtSlopeOnePointOneAfterOneFrame)
{
    for (float v : { 1.0e-4f, -0.01f, 0.05f, 0.2f })
    {
        OutputClipper clipper;
        clipper.selectRow (1.1f);
        const float w = -0.5f * v;
        EXPECT_EQ (clip (clipper, v, w), (std::array<float, 2> { 0.0f, 0.0f })); // the frame of delay
        clip (clipper, v, w);
        const auto out = clip (clipper, v, w);
        for (const auto& [got, in] : { std::pair { out[0], v }, std::pair { out[1], w } })
        {
            const double expected = in * (11.0 - std::pow ((double) in, 10)) / 10.0;
            EXPECT_NEAR (got / expected, 1.0, 1e-6) << in;
        }
    }
}

TEST (OutputClipper, ConstantAtOrAboveFullScaleSettlesExactlyAtFullScale)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (1.0f, 200.0f);
    std::vector<float> levels { 1.0f, -1.0f, 1.0000001f, 1.5f, -3.0f, 42.285175f, 72.312126f, 1.0e6f, -1.0e6f };
    for (int i = 0; i < 2000; ++i)
        levels.push_back (i % 2 ? dist (rng) : -dist (rng));

    for (float v : levels)
    {
        OutputClipper clipper;
        clipper.selectRow (1.1f);
        for (int frame = 0; frame < 3; ++frame)
            clip (clipper, -v, v);
        const auto out = clip (clipper, -v, v);
        ASSERT_EQ (out[0], v > 0 ? -1.0f : 1.0f) << v;
        ASSERT_EQ (out[1], v > 0 ? 1.0f : -1.0f) << v;
    }
}

TEST (OutputClipper, StepIsDelayedByOneFrameThenSettles)
{
    OutputClipper clipper;
    clipper.selectRow (1.1f);
    clip (clipper, 0.0f, 0.0f);
    clip (clipper, 0.0f, 0.0f);

    std::vector<std::array<float, 2>> out;
    for (int i = 0; i < 5; ++i)
        out.push_back (clip (clipper, 0.5f, -0.5f));

    EXPECT_EQ (out[0][0], 0.0f);
    EXPECT_EQ (out[0][1], 0.0f);
    const double settled = 0.5 * (11.0 - std::pow (0.5, 10)) / 10.0;
    for (int i = 2; i < 5; ++i)
    {
        EXPECT_NEAR (out[(size_t) i][0], settled, 1e-6) << i;
        EXPECT_NEAR (out[(size_t) i][1], -settled, 1e-6) << i;
    }
}

// The antiderivative form against a brute-force average of the gain under
// the triangular window, across the knee and above full scale, with the
// two channels on different signals; halfway through, the row changes and
// the kept antiderivatives must follow it.
TEST (OutputClipper, AveragedGainMatchesNumericalIntegration)
{
    OutputClipper clipper;
    clipper.selectRow (1.1f);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-2.5f, 2.5f);
    float previous[2] {};
    double x1[2] {}, x2[2] {};
    for (int i = 0; i < 400; ++i)
    {
        const bool secondRow = i >= 200;
        if (i == 200)
            clipper.selectRow (1.5f);

        const float v[2] = { dist (rng), 0.3f * dist (rng) };
        const auto out = clip (clipper, v[0], v[1]);
        for (int ch = 0; ch < 2; ++ch)
        {
            const double x = std::fabs ((double) v[ch]);
            const double expected = referenceAveragedGain (x2[ch], x1[ch], x, secondRow ? referenceGainOfSlopeOnePointFive : referenceGain)
                                  * previous[ch];
            EXPECT_NEAR (out[(size_t) ch], expected, 2e-6) << "frame " << i << " channel " << ch;
            x2[ch] = x1[ch];
            x1[ch] = x;
            previous[ch] = v[ch];
        }
    }
}

TEST (OutputClipper, NearlyEqualMagnitudesUseTheHalfGains)
{
    OutputClipper clipper;
    clipper.selectRow (1.1f);
    const float a = 0.7f, b = 0.7f + 4.0e-7f;

    clip (clipper, a, 0.2f);                       // x2
    clip (clipper, b, 0.9f);                       // x1, within 1e-6 of x2
    const auto out = clip (clipper, -a, 0.2f);     // x, within 1e-6 of x1

    const double expected = (clipper.gain (0.7f) + clipper.gain (0.7f)) / 2.0 * b;
    EXPECT_NEAR (out[0], expected, 1e-7);
    EXPECT_TRUE (std::isfinite (out[1]));
}

TEST (OutputClipper, ResetForgetsTheSignedInputOnly)
{
    OutputClipper clipper;
    clipper.selectRow (1.1f);
    for (int i = 0; i < 4; ++i)
        clip (clipper, 0.8f, -0.4f);

    clipper.reset();
    EXPECT_EQ (clipper.getPreviousInput (0), 0.0f);
    EXPECT_EQ (clipper.getPreviousInput (1), 0.0f);
    EXPECT_EQ (clipper.getPreviousMagnitude (0), (double) 0.8f);
    EXPECT_EQ (clipper.getPreviousMagnitude (1), (double) 0.4f);
    EXPECT_EQ (clip (clipper, 0.8f, -0.4f), (std::array<float, 2> { 0.0f, 0.0f }));
}

// Transients may exceed full scale (the averaged gain multiplies the
// previous sample), but nothing may turn into NaN or infinity.
TEST (OutputClipper, StaysFiniteForSilenceSpikesAndSquareWaves)
{
    struct Case
    {
        const char* name;
        std::vector<float> input;
        bool overshoots;
    };
    std::vector<Case> cases;

    cases.push_back ({ "silence", std::vector<float> (256, 0.0f), false });

    std::vector<float> spikes (256, 0.0f);
    spikes[10] = 1.0f;
    spikes[50] = -30.0f;
    spikes[100] = 1.0e6f;
    spikes[101] = -1.0e6f;
    spikes[200] = 3.0e38f;
    cases.push_back ({ "spikes", spikes, true });

    std::vector<float> square;
    for (int i = 0; i < 512; ++i)
        square.push_back ((i / 8) % 2 ? -1.0f : 1.0f);
    cases.push_back ({ "square", square, false });

    std::vector<float> nyquist;
    for (int i = 0; i < 256; ++i)
        nyquist.push_back (i % 2 ? -1.0f : 1.0f);
    cases.push_back ({ "alternating full scale", nyquist, false });

    // A quarter of the rate: 0, 1, 0, -1.
    std::vector<float> fastSine;
    for (int i = 0; i < 256; ++i)
        fastSine.push_back ((float) std::sin (1.5707963267948966 * i));
    cases.push_back ({ "fast full-scale sine", fastSine, true });

    std::vector<float> denormals (256, 1.0e-40f);
    cases.push_back ({ "denormals", denormals, false });

    for (const auto& c : cases)
    {
        OutputClipper clipper;
        clipper.selectRow (1.1f);
        float peak = 0.0f;
        for (float v : c.input)
        {
            // The other channel hears the same signal reversed in sign.
            for (float out : clip (clipper, v, -v))
            {
                ASSERT_TRUE (std::isfinite (out)) << c.name;
                peak = std::max (peak, std::fabs (out));
            }
        }
        if (c.overshoots)
        {
            EXPECT_GT (peak, 1.0f) << c.name;
        }
    }
}

TEST (OutputClipper, ProcessingNeverAllocates)
{
    OutputClipper clipper;
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 10; ++block)
    {
        clipper.selectRow (block % 3 == 2 ? 1.5f : 1.1f);
        for (int i = 0; i < 512; ++i)
            clip (clipper, std::sin (0.1f * (float) i), 2.0f * std::cos (0.1f * (float) i));
    }
    clipper.reset();
    EXPECT_EQ (counter.count(), 0u);
}

// The kernel hands the clipper runs of frames; a run must give the same bits
// as its frames one by one, on the 128-bit path and on the 256-bit one
// where the processor has it, whatever the run lengths (odd ones leave half
// a wide register over). The signal crosses full scale, repeats values
// (intervals too short to divide by), passes through 0, and the row and the
// signed history change between runs as the kernel's blocks do.
TEST (OutputClipper, RunsOfFramesGiveTheBitsOfFrameByFrame)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.6f, 1.6f);
    std::vector<crv::simd::Float4> signal;
    for (int i = 0; i < 700; ++i)
    {
        float l = dist (rng), r = dist (rng);
        if (i % 11 < 3 && i > 0)
            l = signal.back()[0]; // a held value: no interval to average over
        if (i % 17 == 0)
            r = 0.0f;
        signal.push_back (crv::simd::float4 (l, r, 0.0f, 0.0f));
    }

    const bool restore = crv::simd::wideVectorsEnabled();
    for (const bool wide : { false, true })
    {
        if (wide && ! crv::simd::wideVectorsSupported())
            continue;
        crv::simd::enableWideVectors (wide);

        for (const int runLength : { 1, 2, 3, 7, 64 })
        {
            OutputClipper byFrame, byRun;
            std::size_t position = 0;
            int run = 0;
            while (position < signal.size())
            {
                const float scale = run % 5 == 4 ? 1.3f : 1.1f;
                byFrame.selectRow (scale);
                byRun.selectRow (scale);
                if (run % 7 == 6)
                {
                    byFrame.reset();
                    byRun.reset();
                }

                const int count = (int) std::min<std::size_t> ((std::size_t) runLength, signal.size() - position);
                crv::simd::Float4 out[OutputClipper::maxBlockFrames];
                byRun.processBlock (signal.data() + position, out, count);
                for (int n = 0; n < count; ++n)
                {
                    const auto expected = byFrame.process (signal[position + (std::size_t) n]);
                    ASSERT_EQ (std::memcmp (&out[n], &expected, 2 * sizeof (float)), 0)
                        << (wide ? "wide" : "narrow") << ", runs of " << runLength << ", frame " << position + (std::size_t) n
                        << ": " << out[n][0] << " " << out[n][1] << " against " << expected[0] << " " << expected[1];
                }
                position += (std::size_t) count;
                ++run;
            }
        }
    }
    crv::simd::enableWideVectors (restore);
}
