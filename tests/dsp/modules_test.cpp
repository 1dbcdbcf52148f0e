/*
 * Checks the fixed tables, start-up state, rate-dependent coefficients and plotted curves of a
 * drive module and a compressor module. The curve tests call computeCurveLogLog or
 * computeCurveLinear, which fill a caller's array and an average, then compare the points with
 * DriveReference or CompressorReference, which work the same formulas out in double precision. The
 * log view spans -60 to +24 dB with both ends included; the linear view starts at x = -2 and stops
 * one step short of +2. Curve calls also overwrite the drive module's own controls, so checks on
 * those controls must follow the call they refer to.
 */
#include "dsp/FastMath.h"
#include "dsp/GBusCompModuleDSP.h"
#include "dsp/SlowDrive2ModuleDSP.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// One expected parameter. The limits are floats so that the exact comparisons in expectTable see
// the same rounding as the module's floats; 0.01 held as a double would not equal 0.01f.
struct ExpectedRow
{
    std::string name;
    std::string unit;
    float min, max, def;
};

// Compares by index, so rows must stand in the module's own parameter order. The module must be
// freshly built, because the last check expects the initial sample rate.
template <typename Module>
void expectTable (const Module& module, const std::vector<ExpectedRow>& rows)
{
    // A fatal check: a wrong count leaves this function before the loop can index past the
    // module's arrays. The calling test still carries on.
    ASSERT_EQ (rows.size(), (size_t) Module::numParameters);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (module.parameterNames[i], rows[i].name) << i;
        EXPECT_EQ (module.parameterUnits[i], rows[i].unit) << i;
        EXPECT_EQ (module.parameterMin[i], rows[i].min) << rows[i].name;
        EXPECT_EQ (module.parameterMax[i], rows[i].max) << rows[i].name;
        EXPECT_EQ (module.parameterDefault[i], rows[i].def) << rows[i].name;
    }
    const char* ports[] = { "Input", "Sidechain", "Sidechain Distortion", "Sidechain Compressor", "Output", "GR Meter" };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (module.portNames[i], ports[i]);
    EXPECT_EQ (module.sampleRate, 48000.0);
}

// The drive curve computed directly from its definition, in double
// precision, for comparison with the module's float output.
struct DriveReference
{
    // g is the drive as a linear gain, ms and s1 are the shape terms of curve types 0 and 1,
    // amount switches the gate fully on or off, thr is its threshold in dB and r the ratio.
    double g, ms, s1, amount, thr, r;
    int n, type;

    // Limits each argument to its parameter range first, so out-of-range requests have a defined
    // answer: order 14 becomes 10 and ratio 0 becomes 0.01. The gate switch looks at the unlimited
    // threshold, where anything under -95 dB means off.
    DriveReference (int order, int curveType, double driveDb, double shape, double gateDb, double ratio)
    {
        auto clamp = [] (double v, double lo, double hi) { return std::min (std::max (v, lo), hi); };
        g = std::pow (10.0, clamp (driveDb, 0, 48) / 20.0);
        ms = 1.0 + 0.04 * clamp (shape, 0, 100);
        s1 = 1.0 + 0.09 * clamp (shape, 0, 100);
        amount = gateDb < -95 ? 0.0 : 1.0;
        thr = clamp (gateDb, -100, 0);
        r = clamp (ratio, 0.01, 1);
        n = (int) std::lround (clamp (order, 1, 10));
        type = (int) std::lround (clamp (curveType, 0, 1));
    }

    // Gain factor for a magnitude x. Negative x must not get here, since a fractional power of a
    // negative base is NaN; linear passes the absolute value for that reason.
    double z (double x) const
    {
        if (type == 1)
            return std::pow (1.0 + std::pow (g * x, s1), -(1.0 - r) / s1);
        // The offset a keeps the powers finite at x = 0, and c is chosen so that z (0) is exactly
        // g. For large x the second term wins and the output x * z approaches x to the power r.
        // With order 1, shape 100 and no drive, a is 5.
        const double a = std::pow (n, (n + 1.0) / (n + 4.0)) * ms / g;
        const double c = std::pow (a, n + 2.0) * g - std::pow (a, n + 1.0 + r);
        return c / std::pow (a + x, n + 2.0) + std::pow (a + x, r - 1.0);
    }

    // Tends to x at low levels and to 1 at high ones, crossing over where q * x * x = 1, which is
    // half the threshold in dB. For -40 dB, q is 100 and at x = 0.1 the factor is (0.1 + 1) / 2 =
    // 0.55. An amount of 0 gives exactly 1.
    double gate (double x) const
    {
        const double q = std::pow (10.0, -thr / 20.0);
        return amount * (x + q * x * x) / (1.0 + q * x * x) + 1.0 - amount;
    }

    // The 1e-4 limit puts a floor at -80 dB, and the drive compensation is subtracted after it, so
    // the floor moves with drive. driveArg is used as passed, not limited: -10 dB at ratio 0.01
    // raises the curve by 9.9 dB.
    double logLog (double levelDb, double driveArg) const
    {
        const double x = std::pow (10.0, levelDb / 20.0);
        return 20.0 * std::log10 (std::max (std::fabs (x * z (x) * gate (x)), 1e-4)) - (1.0 - r) * driveArg;
    }

    // Multiplying by the signed x keeps the curve odd while the gains see only the magnitude. Type
    // 1 is scaled by half the drive gain, so its ungated slope at zero is g / 2, against g for
    // type 0.
    double linear (double x) const
    {
        const double scale = type == 1 ? 0.5 * g : 1.0;
        return x * scale * z (std::fabs (x)) * gate (std::fabs (x));
    }
};

// 20 / ln 10, which turns a natural logarithm of an amplitude into decibels.
constexpr double dbPerNeper = 8.685889638065035;
} // namespace

TEST (SlowDrive2ModuleDSP, HoldsItsParameterTable)
{
    const std::vector<ExpectedRow> rows = {
        { "Drive", "dB", 0, 48, 0 },           { "Mode Morph", "", 0, 2, 1 },
        { "RMS Attack", "mS", 0, 100, 1 },      { "RMS Release", "mS", 0, 1000, 10 },
        { "Shape", "%", 0, 100, 100 },          { "Gate Amount", "%", 0, 100, 0 },
        { "Gate Threshold", "dB", -100, 0, -50 }, { "Order", "", 1, 10, 1 },
        { "Filter Type", "", 0, 1, 0 },         { "Highpass Freq", "Hz", 0, 1000, 0 },
        { "Warp", "", 1, 10, 1 },               { "Link", "%", 0, 100, 0 },
        { "Ratio", "", 0.01f, 1, 0.01f },       { "Curve Type", "", 0, 1, 0 },
    };
    // Two instantiations are checked because the table must not depend on the template arguments,
    // while the channel count must follow the first one.
    SlowDrive2ModuleDSP<1, 0> mono;
    SlowDrive2ModuleDSP<2, 1> stereo;
    expectTable (mono, rows);
    expectTable (stereo, rows);
    EXPECT_EQ (decltype (mono)::numChannels, 1);
    EXPECT_EQ (decltype (stereo)::numChannels, 2);
}

TEST (GBusCompModuleDSP, HoldsItsParameterTable)
{
    const std::vector<ExpectedRow> rows = {
        { "Threshold", "dB", -60, 12, -18 },   { "Ratio", "", 2, 20, 4 },
        { "Attack Tau", "mS", 0.05f, 100, 10 }, { "Release Tau", "mS", 50, 2000, 600 },
        { "Auto Release", "", 0, 1, 0 },        { "Link", "%", 0, 100, 100 },
        { "Makeup", "dB", -12, 24, 0 },         { "VCA Color", "", 0, 3, 1 },
        { "Filter Type", "", 0, 4, 0 },         { "Highpass Freq", "Hz", 0, 1000, 0 },
        { "Morph", "", 0, 2, 0 },               { "Shape", "%", 0, 100, 50 },
        { "Pump", "", 0, 1, 0 },                { "Gate Amount", "%", 0, 100, 0 },
        { "Gate Threshold", "dB", -100, 0, -100 },
    };
    GBusCompModuleDSP<1> module;
    expectTable (module, rows);
}

TEST (SlowDrive2ModuleDSP, StartsWithItsInitialControlsAndSettledWeighting)
{
    SlowDrive2ModuleDSP<1, 0> module;
    EXPECT_EQ (module.driveGain.current, 1.0f);
    EXPECT_EQ (module.detectorWeight.target, 2.0f);
    EXPECT_EQ (module.morphAmount.current, 1.0f);
    EXPECT_EQ (module.shapeFactor.current, 0.0f);
    EXPECT_EQ (module.detectorWarp.current, 1.0f);
    EXPECT_EQ (module.linkAmount.target, 1.0f);
    EXPECT_EQ (module.order, 1);
    EXPECT_EQ (module.shapeExponent, 1.0f);

    // Target and current must be equal from the start, otherwise the weighting filters would begin
    // with a glide towards their frequencies.
    const float targets[] = { 12200.0f, 20.6f, 107.7f, 737.9f };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (module.weighting.frequency[i].target, targets[i]);
        EXPECT_EQ (module.weighting.frequency[i].current, targets[i]);
    }
    EXPECT_EQ (module.reductionMeter, nullptr);
    EXPECT_EQ (module.waveformMeter, nullptr);
    // The single-precision knee family: row 14 is (15x - 10x^3 + 3x^5) / 8.
    EXPECT_FLOAT_EQ (module.shapeTable[14][1], -1.25f);
    // The table value checked above is the cubic coefficient, -10 / 8 = -1.25.
    EXPECT_FLOAT_EQ (module.shapeSlopes[9], 1.1f);
}

// The rate-dependent coefficients follow the exponentials they stand for
// (to the fast power of two's accuracy), and are the fast forms exactly:
// the calibration was tuned with them.
TEST (SlowDrive2ModuleDSP, SampleRateSetUpUsesTheFastExponentials)
{
    SlowDrive2ModuleDSP<1, 0> module;
    const double pi = 3.14159265358979;

    for (float rate : { 48000.0f, 44100.0f, 96000.0f, 192000.0f })
    {
        // Dirty the filter memory and move one target away from its current value, so the checks
        // below can tell that setSampleRate clears the memory and snaps the frequency. This is
        // repeated for each rate because the previous pass has already cleaned it up.
        module.highpassA.inputPrevious[0] = 0.3f;
        module.weighting.firstOrderOutput[1][0] = 0.2f;
        module.weighting.frequency[2].target = 150.0f;
        module.setSampleRate (rate);

        EXPECT_EQ (module.sampleRate, rate);
        // The fast power of two is good to about 1e-5 of its result.
        EXPECT_NEAR (module.controlCoefficient, 1.0 - std::exp (-std::log (10.0) / (0.01 * rate)), 1e-5) << rate;
        EXPECT_NEAR (module.weighting.glideCoefficient, 1.0 - std::exp (-std::log (10.0) / (0.03 * rate)), 1e-5) << rate;
        // Exact equality, unlike the tolerance above. The exponent uses log2 (10) because 2 to the
        // power -log2 (10) / N equals 10 to the power -1 / N, which leaves a tenth of the distance
        // after N frames.
        EXPECT_EQ (module.controlCoefficient, 1.0f - crv::fastPow2 (-std::log2 (10.0f) / (0.01f * rate)));
        EXPECT_NEAR (module.highpassA.coefficient, std::exp (-pi * 5.0 / rate), 1e-5);
        // Section 0 takes its frequency from entry 2. On the first pass this also shows that the
        // snap comes before the coefficient is computed: the old 107.7 Hz would miss by far more
        // than the tolerance.
        EXPECT_NEAR (module.weighting.firstOrderCoefficient[0], std::exp (-pi * 150.0 / rate), 1e-5);
        EXPECT_EQ (module.weighting.frequency[2].current, 150.0f);
        EXPECT_EQ (module.highpassA.inputPrevious[0], 0.0f);
        EXPECT_EQ (module.weighting.firstOrderOutput[1][0], 0.0f);

        // Pairs a follower with the shortest length its times may have, in frames. The limit
        // avoids dividing by a zero time: 0.001 frames gives a coefficient of practically 0, so
        // the follower is immediate, while 1 frame gives exp (-2.2), about 0.11.
        struct Pair
        {
            const decltype (module.detectorFollower)* pair;
            double minFrames;
        };
        for (auto [pair, minFrames] : { Pair { &module.smoothingFollower, 0.001 }, Pair { &module.detectorFollower, 1.0 },
                                        Pair { &module.totalReductionFollower, 0.001 }, Pair { &module.reductionFollower, 1.0 } })
        {
            for (auto [time, coefficient] : { std::pair { pair->timeA, pair->coefficientA }, std::pair { pair->timeB, pair->coefficientB } })
            {
                // Limit in double, then narrow to float only for the fast form below, which has to
                // match the module bit for bit.
                const double frames = std::max ((double) time * rate, minFrames);
                EXPECT_NEAR (coefficient, std::exp (-2.2 / frames), 1e-5) << time << " s at " << rate;
                const float fast = crv::fastPow2 (-crv::riseTimeLog2 * crv::approxReciprocal ((float) frames));
                EXPECT_EQ (coefficient, fast);
            }
            // The difference is stored beside the two coefficients, so it has to be refreshed
            // whenever they change.
            EXPECT_EQ (pair->difference, pair->coefficientA - pair->coefficientB);
        }
        // The held reductions decay over 100 ms.
        EXPECT_EQ (module.reductionFollower.timeB, 0.1f);
        EXPECT_EQ (module.totalReductionFollower.timeB, 0.1f);
    }

    module.setSampleRate (48000.0f);
    // A literal value as a check independent of the formula: 10 ms at 48 kHz is 480 frames, and 1
    // - 10 to the power -1 / 480 is about 0.0047856.
    EXPECT_NEAR (module.controlCoefficient, 0.0047855647, 1e-6);
}

TEST (SlowDrive2ModuleDSP, LogLogCurveOfTheDefaultDrive)
{
    SlowDrive2ModuleDSP<1, 0> module;
    float values[85];
    float average = -1.0f;
    // 85 points: one per dB from -60 to +24.
    module.computeCurveLogLog (1, 0, 85, values, &average, 0.0f, 100.0f, -100.0f, 0.0f);

    EXPECT_NEAR (values[0], -60.00, 0.01);
    // Index 60 is 0 dB, so x = 1. With a = 5 and ratio 0.01 the terms are 99.59 / 216 = 0.461 and
    // 6 to the power -0.99 = 0.170, which sum to 0.631 or -4.00 dB.
    EXPECT_NEAR (values[60], -4.00, 0.02);
    EXPECT_NEAR (values[72], 0.00, 0.01);

    double sum = 0.0;
    const DriveReference reference (1, 0, 0.0, 100.0, -100.0, 0.0);
    for (int i = 0; i < 85; ++i)
    {
        EXPECT_NEAR (values[i], reference.logLog (i - 60.0, 0.0), 2e-4) << i;
        sum += values[i];
    }
    EXPECT_NEAR (average, sum / 85.0, 1e-3);

    // The controls stay settled on the curve's values.
    EXPECT_EQ (module.order, 1);
    // The requested ratio of 0 is limited to 0.01, and shape 100 is stored as the factor 1 + 0.04
    // * 100 = 5. Current and target agree, so no glide is left over from drawing the curve.
    EXPECT_FLOAT_EQ (module.ratio, 0.01f);
    EXPECT_EQ (module.shapeFactor.current, 5.0f);
    EXPECT_EQ (module.shapeFactor.target, 5.0f);
    EXPECT_EQ (module.gateAmount.current, 0.0f);
}

TEST (SlowDrive2ModuleDSP, CurvesMatchAnIndependentEvaluation)
{
    struct Case
    {
        int order, type;
        float drive, shape, gate, ratio;
    };
    // Both curve types, the ends of the order, drive and shape ranges, and the gate both on and
    // off.
    const Case cases[] = {
        { 1, 0, 0.0f, 100.0f, -100.0f, 0.0f },
        { 3, 0, 12.0f, 40.0f, -100.0f, 0.0f },
        { 10, 0, 48.0f, 0.0f, -40.0f, 0.5f },
        { 5, 0, 6.0f, 75.0f, -20.0f, 1.0f },
        { 2, 1, 18.0f, 60.0f, -100.0f, 0.2f },
        { 1, 1, 0.0f, 100.0f, -60.0f, 0.0f },
        // Outside the rows: limited before use.
        { 0, 0, -10.0f, 150.0f, 20.0f, -1.0f },
        { 14, 3, 90.0f, -5.0f, -300.0f, 7.0f },
    };

    // One module serves all the cases, so a control that a curve call failed to set would carry
    // over and show up in the next case.
    SlowDrive2ModuleDSP<1, 0> module;
    for (const auto& c : cases)
    {
        const DriveReference reference (c.order, c.type, c.drive, c.shape, c.gate, c.ratio);
        float values[64];
        float average;

        module.computeCurveLogLog (c.order, c.type, 64, values, &average, c.drive, c.shape, c.gate, c.ratio);
        double sum = 0.0;
        for (int i = 0; i < 64; ++i)
        {
            // 64 points have 63 gaps, so the step is 84 / 63 = 1.33 dB and the last point lands on
            // +24 dB.
            const double level = 84.0 * i / 63.0 - 60.0;
            EXPECT_NEAR (values[i], reference.logLog (level, c.drive), 1e-3 + 1e-5 * std::fabs (values[i]))
                << "order " << c.order << " type " << c.type << " level " << level;
            sum += values[i];
        }
        EXPECT_NEAR (average, sum / 64, 1e-3);

        module.computeCurveLinear (c.order, c.type, 64, values, &average, c.drive, c.shape, c.gate, c.ratio);
        sum = 0.0;
        for (int i = 0; i < 64; ++i)
        {
            // Divides by the count rather than count - 1, so the points run from -2 to 1.9375 and
            // x = 0 falls exactly on index 32.
            const double x = 4.0 * i / 64 - 2.0;
            // The tolerance grows with the value because the 48 dB case has a gain of about 251,
            // where float rounding is larger in absolute terms.
            EXPECT_NEAR (values[i], reference.linear (x), 1e-5 * (1.0 + std::fabs (reference.linear (x))))
                << "order " << c.order << " type " << c.type << " x " << x;
            sum += values[i];
        }
        EXPECT_NEAR (average, sum / 64, 1e-5);
    }
}

TEST (SlowDrive2ModuleDSP, LinearCurveIsOddWithSlopeGAtZero)
{
    SlowDrive2ModuleDSP<1, 0> module;
    for (float drive : { 0.0f, 12.0f })
    {
        const int count = 4000;
        std::vector<float> values ((size_t) count);
        float average;
        module.computeCurveLinear (1, 0, count, values.data(), &average, drive, 100.0f, -100.0f, 0.0f);

        const int zero = count / 2; // x = 4 i / count - 2 = 0
        EXPECT_EQ (values[(size_t) zero], 0.0f);
        // Pairs run from index 1 to count - 1. Index 0, at x = -2, has no partner because +2 is
        // not on the grid.
        for (int k = 1; k < zero; ++k)
            EXPECT_NEAR (values[(size_t) (zero + k)], -values[(size_t) (zero - k)], 1e-6) << k;

        // The slope is taken from the first point right of zero, one step of 0.001 away. The curve
        // already bends a little there, hence the 1% tolerance.
        const double dx = 4.0 / count;
        const double g = std::pow (10.0, drive / 20.0);
        EXPECT_NEAR (values[(size_t) zero + 1] / dx, g, 1e-2 * g) << drive;
    }
}

TEST (SlowDrive2ModuleDSP, GateAttenuatesBelowItsThresholdOnly)
{
    SlowDrive2ModuleDSP<1, 0> module;
    float open[85], gated[85], off[85], average;
    module.computeCurveLogLog (1, 0, 85, open, &average, 0.0f, 100.0f, -100.0f, 0.0f);
    module.computeCurveLogLog (1, 0, 85, gated, &average, 0.0f, 100.0f, -40.0f, 0.0f);
    EXPECT_FLOAT_EQ (module.gateAmount.current, 1.0f);
    EXPECT_FLOAT_EQ (module.gateThreshold.current, -40.0f);

    // Well below -40 dB the gate factor tends to the level itself, which
    // puts those levels on the view's -80 dB floor.
    EXPECT_EQ (gated[0], -80.0f);
    EXPECT_EQ (gated[10], -80.0f);
    // Here q * x * x is 0.1 and x is 0.0316, giving a factor of 0.12, or about -18 dB.
    EXPECT_LT (gated[30] - open[30], -15.0f); // -30 dB
    // Well above, unchanged.
    EXPECT_NEAR (gated[84] - open[84], 0.0, 0.01);
    EXPECT_NEAR (gated[60] - open[60], 0.0, 0.01);

    // In the linear view the gate's factor at a small input is the input.
    std::vector<float> linearOpen (40000), linearGated (40000);
    module.computeCurveLinear (1, 0, 40000, linearOpen.data(), &average, 0.0f, 100.0f, -100.0f, 0.0f);
    module.computeCurveLinear (1, 0, 40000, linearGated.data(), &average, 0.0f, 100.0f, -40.0f, 0.0f);
    // Points at 0.0001, 0.0005 and -0.001, one of them negative to cover the magnitude. Index
    // 20000 is x = 0 and must be left out, as the ratio below would be 0 / 0.
    for (size_t i : { 20001u, 20005u, 19990u })
    {
        const double x = 4.0 * (double) i / 40000 - 2.0;
        // The factor is close to |x| * (1 + 100 * |x|), so at 0.001 it is about 10% above |x|,
        // just inside the 11% allowed.
        EXPECT_NEAR (linearGated[i] / linearOpen[i], std::fabs (x), 0.11 * std::fabs (x)) << x;
    }

    // Below -95 dB the gate is off.
    module.computeCurveLogLog (1, 0, 85, off, &average, 0.0f, 100.0f, -95.5f, 0.0f);
    EXPECT_EQ (module.gateAmount.current, 0.0f);
    // Exact equality holds although the thresholds differ, because a gate amount of 0 removes the
    // threshold from the result.
    for (int i = 0; i < 85; ++i)
        EXPECT_EQ (off[i], open[i]);
}

TEST (SlowDrive2ModuleDSP, CountsOfZeroAndOne)
{
    SlowDrive2ModuleDSP<1, 0> module;
    // Marker values that no curve point would produce, so a write where none is allowed is
    // noticed.
    float values[2] = { 123.0f, 456.0f };
    float average = 7.0f;

    module.computeCurveLogLog (1, 0, 0, values, &average, 0.0f, 100.0f, -100.0f, 0.0f);
    EXPECT_EQ (average, 0.0f);
    EXPECT_EQ (values[0], 123.0f);
    average = 7.0f;
    // A negative count is treated like zero: the average is still written, as 0, and the array is
    // left alone.
    module.computeCurveLinear (1, 0, -3, values, &average, 0.0f, 100.0f, -100.0f, 0.0f);
    EXPECT_EQ (average, 0.0f);
    EXPECT_EQ (values[0], 123.0f);

    const DriveReference reference (1, 0, 0.0, 100.0, -100.0, 0.0);
    // A single point has no gap to divide by, so it sits at the start of the range, -60 dB here
    // and x = -2 in the linear view.
    module.computeCurveLogLog (1, 0, 1, values, &average, 0.0f, 100.0f, -100.0f, 0.0f);
    EXPECT_NEAR (values[0], reference.logLog (-60.0, 0.0), 1e-4);
    EXPECT_EQ (average, values[0]);
    EXPECT_EQ (values[1], 456.0f);
    module.computeCurveLinear (1, 0, 1, values, &average, 0.0f, 100.0f, -100.0f, 0.0f);
    EXPECT_NEAR (values[0], reference.linear (-2.0), 1e-6);
}

namespace
{
// The compressor's static curve solved by bisection instead of Newton steps.
struct CompressorReference
{
    // m is the knee, o the weight of the reduction itself in the equation, t the scale of the log
    // term, floor the level in dB where reduction begins, and d the gate threshold in dB.
    double m, o, t, floor, d;
    bool gateOn;

    CompressorReference (double ratio, double shape, double amount, double gateDb)
    {
        const double r = std::min (std::max (ratio, 2.0), 20.0);
        shape = std::min (std::max (shape, 0.0), 100.0);
        // For ratio 4 and shape 50, m is 8.686 * 3 - 8 = 18.06.
        m = std::max (dbPerNeper * (r - 1.0) - 8.0, 0.1);
        // Shape scales the knee by powers of two around 50: a quarter at 0, four times at 100.
        // Ratio 20 at shape 100 would give 628 and is held at 400.
        if (std::fabs (shape - 50.0) >= 0.01)
            m = std::min (std::max (m * std::pow (2.0, 0.04 * (shape - 50.0)), 0.1), 400.0);
        // Falls from 1 with no amount to 0.4 at full amount, so the same level then needs more
        // reduction to balance the equation.
        o = 1.0 - 0.6 * std::min (std::max (amount, 0.0), 1.0);
        // This scale fixes one point for every knee: at 8 dB of reduction the log term is -1 dB,
        // so the level there is 8 * o - 1, or 7 dB with no amount.
        t = 1.0 / (std::pow (10.0, 1.0 / 20.0) * (m + 8.0));
        // The level whose solution is exactly zero reduction. Continuing the example, t is 0.0342
        // and the floor is 8.686 * ln (0.618) = -4.18 dB.
        floor = dbPerNeper * std::log (m * t);
        d = std::min (std::max (gateDb, -100.0), 0.0);
        gateOn = gateDb >= -95.0;
    }

    // Finds the reduction g in dB where f crosses zero. f falls steadily as g grows and is
    // positive at g = 0 above the floor, so there is a single root and halving the bracket must
    // close in on it.
    double reduction (double level) const
    {
        if (level <= floor)
            return 0.0;
        auto f = [&] (double g) { return level - o * g - dbPerNeper * std::log ((g + m) * t); };
        double lo = 0.0, hi = 1000.0;
        for (int i = 0; i < 200; ++i)
        {
            // A positive f means the root lies further up, so the lower end moves. 200 halvings of
            // 1000 go well past double precision.
            const double mid = 0.5 * (lo + hi);
            (f (mid) > 0.0 ? lo : hi) = mid;
        }
        return std::min (0.5 * (lo + hi), 40.0);
    }

    // The drive's gate curve written in dB: b is the amplitude, and e is its square divided by the
    // threshold amplitude, which reaches 1 at half the threshold in dB.
    double gate (double level) const
    {
        if (! gateOn)
            return 1.0;
        const double b = std::pow (10.0, level / 20.0), e = std::pow (10.0, (2.0 * level - d) / 20.0);
        return (b + e) / (1.0 + e);
    }
};
} // namespace

TEST (GBusCompModuleDSP, ReductionStartsAtTheFloorAndSolvesTheKnee)
{
    GBusCompModuleDSP<1> module;
    const auto setup = module.makeCurveSetup (4.0f, 50.0f, 0.0f, -100.0f);
    EXPECT_NEAR (setup.floor, -4.18, 0.01);
    EXPECT_EQ (setup.threshold, 0.0);
    EXPECT_FALSE (setup.gateOn);

    float values[85], average;
    module.computeCurveLogLog (85, values, &average, 4.0f, 50.0f, 0.0f, -100.0f);
    for (int i = 0; i < 85; ++i)
    {
        const double level = i - 60.0;
        // With the gate off, input level minus output level is the reduction itself.
        const double g = level - values[i];
        // The floor falls between whole levels: -5 dB is still untouched and -4 dB is the first to
        // be reduced.
        if (level <= setup.floor)
        {
            EXPECT_NEAR (g, 0.0, 1e-4) << level;
        }
        else
        {
            EXPECT_GT (g, 0.0) << level;
            // The knee equation holds at the solution.
            EXPECT_NEAR (level - g, dbPerNeper * std::log ((g + setup.knee) * setup.scale), 1e-4) << level;
        }
    }
}

TEST (GBusCompModuleDSP, CurvesMatchAnIndependentSolution)
{
    struct Case
    {
        float ratio, shape, amount, gate;
    };
    const Case cases[] = {
        { 4.0f, 50.0f, 0.0f, -100.0f },
        { 2.0f, 0.0f, 0.5f, -100.0f },
        { 20.0f, 100.0f, 1.0f, -30.0f },
        { 8.0f, 70.0f, 0.25f, -60.0f },
        { 1.0f, -20.0f, 3.0f, 10.0f }, // limited to the rows
    };

    GBusCompModuleDSP<1> module;
    for (const auto& c : cases)
    {
        const CompressorReference reference (c.ratio, c.shape, c.amount, c.gate);
        float values[50], average;

        module.computeCurveLogLog (50, values, &average, c.ratio, c.shape, c.amount, c.gate);
        double sum = 0.0;
        for (int i = 0; i < 50; ++i)
        {
            const double level = 84.0 * i / 49.0 - 60.0;
            // The 1e-7 limit only keeps the logarithm finite. A disabled gate contributes 0 dB.
            const double gateDb = reference.gateOn ? 20.0 * std::log10 (std::max (reference.gate (level), 1e-7)) : 0.0;
            EXPECT_NEAR (values[i], level - reference.reduction (level) + gateDb, 1e-4)
                << "ratio " << c.ratio << " level " << level;
            // Adding the gate's share back leaves the reduction alone, which may not pass the cap.
            EXPECT_LE (level - values[i] + gateDb, 40.0 + 1e-4);
            sum += values[i];
        }
        EXPECT_NEAR (average, sum / 50, 1e-4);

        module.computeCurveLinear (50, values, &average, c.ratio, c.shape, c.amount, c.gate);
        for (int i = 0; i < 50; ++i)
        {
            const double x = 4.0 * i / 50 - 2.0;
            // Index 25 is x = 0, whose logarithm is infinite, so the magnitude is held at 1e-6, or
            // -120 dB. The expected value stays 0 there because it is multiplied by x.
            const double level = 20.0 * std::log10 (std::max (std::fabs (x), 1e-6));
            const double expected = x * std::pow (10.0, -reference.reduction (level) / 20.0) * reference.gate (level);
            EXPECT_NEAR (values[i], expected, 1e-5) << "ratio " << c.ratio << " x " << x;
        }
    }
}

TEST (GBusCompModuleDSP, ReductionIsCappedAt40Db)
{
    GBusCompModuleDSP<1> module;
    // Full amount halves the output term, so a hot level wants far more
    // than 40 dB.
    const auto setup = module.makeCurveSetup (20.0f, 0.0f, 1.0f, -100.0f);
    // The uncapped solution is above 400 dB, so this returns the cap itself and can be compared
    // exactly.
    EXPECT_EQ (setup.reduction (200.0), 40.0);

    float values[1], average;
    module.computeCurveLogLog (1, values, &average, 4.0f, 50.0f, 0.0f, -100.0f);
    EXPECT_NEAR (values[0], -60.0f, 1e-5); // one point, at -60 dB
    module.computeCurveLinear (0, values, &average, 4.0f, 50.0f, 0.0f, -100.0f);
    EXPECT_EQ (average, 0.0f);
}

TEST (Modules, SetUpAndCurvesNeverAllocate)
{
    SlowDrive2ModuleDSP<1, 0> drive;
    SlowDrive2ModuleDSP<2, 1> stereo;
    GBusCompModuleDSP<1> compressor;
    float values[256], average;

    // Created after the modules, so whatever their constructors allocate comes before it. The
    // output array is on the stack for the same reason.
    testsupport::AllocationCounter counter;
    drive.setSampleRate (96000.0f);
    stereo.setSampleRate (192000.0f);
    // The calls cover both drive curve types and both views, with the gate switched on throughout.
    drive.computeCurveLogLog (3, 0, 256, values, &average, 6.0f, 50.0f, -40.0f, 0.0f);
    drive.computeCurveLinear (3, 1, 256, values, &average, 6.0f, 50.0f, -40.0f, 0.3f);
    compressor.computeCurveLogLog (256, values, &average, 4.0f, 50.0f, 0.3f, -40.0f);
    compressor.computeCurveLinear (256, values, &average, 4.0f, 50.0f, 0.3f, -40.0f);
    EXPECT_EQ (counter.count(), 0u);
}
