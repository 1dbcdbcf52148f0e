#include "dsp/OutputClipper.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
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

// The slope-1.1 clipper's gain written out: (11 y - y^11) / 10 / y up to 1,
// 1 / y above.
double referenceGain (double y)
{
    return y > 1.0 ? 1.0 / y : (11.0 - std::pow (y, 10)) / 10.0;
}

// The averaged gain of the previous frame found by brute force: the mean of
// g under the triangular window x2 -> x1 -> x, integrated numerically. Used
// as an independent check of the antiderivative form.
double referenceAveragedGain (double x2, double x1, double x)
{
    auto halfWindow = [] (double from, double to)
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
    const OutputClipper<1> clipper;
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
    OutputClipper<1> clipper;
    clipper.selectRow (1.1f);

    // The float 1.1 sits just above 11/10: almost all of row 9, a trace of row 10.
    const double t = ((double) 1.1f - 1.1) / (9.0 / 8.0 - 1.1);
    EXPECT_NEAR (t, 9.5e-7, 0.1e-7);
    for (int k = 0; k < shapeCoefficientCount; ++k)
        EXPECT_DOUBLE_EQ (clipper.clipperRow[k], (1 - t) * clipper.shapeTable[9][k] + t * clipper.shapeTable[10][k]) << k;
    EXPECT_NEAR (clipper.clipperRow[0], 1.1, 1e-7);
    EXPECT_NEAR (clipper.clipperRow[5], -0.1, 1e-7);
    EXPECT_EQ (clipper.clipperDrive, 1.0);

    // Out-of-range requests stay on the table.
    clipper.selectRow (0.5f);
    EXPECT_EQ (clipper.clipperRow[0], 1.0);
    clipper.selectRow (1000.0f);
    EXPECT_NEAR (clipper.clipperRow[0], clipper.shapeSlopes[shapeRowCount - 1], 1e-6);
}

TEST (OutputClipper, SmallConstantComesOutAtSlopeOnePointOneAfterOneFrame)
{
    for (float v : { 1.0e-4f, -0.01f, 0.05f, 0.2f })
    {
        OutputClipper<1> clipper;
        clipper.selectRow (1.1f);
        EXPECT_EQ (clipper.processSample (0, v), 0.0f); // the frame of delay
        clipper.processSample (0, v);
        const float out = clipper.processSample (0, v);
        const double expected = v * (11.0 - std::pow ((double) v, 10)) / 10.0;
        EXPECT_NEAR (out / expected, 1.0, 1e-6) << v;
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
        OutputClipper<2> clipper;
        clipper.selectRow (1.1f);
        for (int frame = 0; frame < 3; ++frame)
            clipper.processSample (1, v);
        ASSERT_EQ (clipper.processSample (1, v), v > 0 ? 1.0f : -1.0f) << v;
    }
}

TEST (OutputClipper, StepIsDelayedByOneFrameThenSettles)
{
    OutputClipper<1> clipper;
    clipper.selectRow (1.1f);
    clipper.processSample (0, 0.0f);
    clipper.processSample (0, 0.0f);

    std::vector<float> out;
    for (int i = 0; i < 5; ++i)
        out.push_back (clipper.processSample (0, 0.5f));

    EXPECT_EQ (out[0], 0.0f);
    const double settled = 0.5 * (11.0 - std::pow (0.5, 10)) / 10.0;
    for (int i = 2; i < 5; ++i)
        EXPECT_NEAR (out[(size_t) i], settled, 1e-6) << i;
}

// The antiderivative form against a brute-force average of the gain under
// the triangular window, across the knee and above full scale.
TEST (OutputClipper, AveragedGainMatchesNumericalIntegration)
{
    OutputClipper<1> clipper;
    clipper.selectRow (1.1f);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-2.5f, 2.5f);
    float previous = 0.0f;
    double x1 = 0.0, x2 = 0.0;
    for (int i = 0; i < 300; ++i)
    {
        const float v = dist (rng);
        const double x = std::fabs ((double) v);
        const double expected = referenceAveragedGain (x2, x1, x) * previous;
        EXPECT_NEAR (clipper.processSample (0, v), expected, 2e-6) << i;
        x2 = x1;
        x1 = x;
        previous = v;
    }
}

TEST (OutputClipper, NearlyEqualMagnitudesUseTheHalfGains)
{
    OutputClipper<1> clipper;
    clipper.selectRow (1.1f);
    const float a = 0.7f, b = 0.7f + 4.0e-7f;

    clipper.processSample (0, a);          // x2
    clipper.processSample (0, b);          // x1, within 1e-6 of x2
    const float out = clipper.processSample (0, -a); // x, within 1e-6 of x1

    const double expected = (clipper.gain (0.7f) + clipper.gain (0.7f)) / 2.0 * b;
    EXPECT_NEAR (out, expected, 1e-7);
    EXPECT_TRUE (std::isfinite (out));
}

TEST (OutputClipper, ResetForgetsTheSignedInputOnly)
{
    OutputClipper<1> clipper;
    clipper.selectRow (1.1f);
    for (int i = 0; i < 4; ++i)
        clipper.processSample (0, 0.8f);

    clipper.reset();
    EXPECT_EQ (clipper.vPrev[0], 0.0f);
    EXPECT_EQ (clipper.x1[0], (double) 0.8f);
    EXPECT_EQ (clipper.processSample (0, 0.8f), 0.0f);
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
        OutputClipper<1> clipper;
        clipper.selectRow (1.1f);
        float peak = 0.0f;
        for (float v : c.input)
        {
            const float out = clipper.processSample (0, v);
            ASSERT_TRUE (std::isfinite (out)) << c.name;
            peak = std::max (peak, std::fabs (out));
        }
        if (c.overshoots)
        {
            EXPECT_GT (peak, 1.0f) << c.name;
        }
    }
}

TEST (OutputClipper, ProcessingNeverAllocates)
{
    OutputClipper<2> clipper;
    testsupport::AllocationCounter counter;
    for (int block = 0; block < 10; ++block)
    {
        clipper.selectRow (1.1f);
        for (int i = 0; i < 512; ++i)
        {
            clipper.processSample (0, std::sin (0.1f * (float) i));
            clipper.processSample (1, 2.0f * std::cos (0.1f * (float) i));
        }
    }
    clipper.reset();
    EXPECT_EQ (counter.count(), 0u);
}
