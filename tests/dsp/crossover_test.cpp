#include "dsp/CrossoverBlock.h"
#include "dsp/ThreeBandSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
using crv::Zestrel::CrossoverBlock;
using crv::Zestrel::ThreeBandSplit;
using Complex = std::complex<double>;

struct BandResponse
{
    Complex low, mid, high;
};

// Measures the complex response of each band to a sine by correlation over
// whole periods after the split has settled.
BandResponse measure (double rate, double frequency, float lowHz, float highHz)
{
    ThreeBandSplit<float> split;
    const float Glow = CrossoverBlock::coefficientFor (lowHz, (float) rate);
    const float Ghigh = CrossoverBlock::coefficientFor (highHz, (float) rate);

    const double w = 2.0 * M_PI * frequency / rate;
    // Settle for several time constants of the lowest corner and of the
    // test frequency, then correlate over an integer number of periods.
    const int settle = (int) (rate * 8.0 / std::min (frequency, (double) lowHz)) + 1000;
    const int periods = std::max (1, (int) std::ceil (frequency * 0.25));
    const int length = (int) std::round (periods * rate / frequency);
    const double actualW = 2.0 * M_PI * periods / length; // exact whole periods

    Complex low, mid, high;
    for (int n = 0; n < settle + length; ++n)
    {
        const double phase = (n < settle ? w : actualW) * n;
        const auto bands = split.process ((float) std::sin (phase), Glow, Ghigh);
        if (n >= settle)
        {
            const Complex basis = std::polar (2.0 / length, -actualW * n + M_PI / 2.0);
            low += (double) bands.low * basis;
            mid += (double) bands.mid * basis;
            high += (double) bands.high * basis;
        }
    }
    // Reference phase is that of the input sine at the same samples.
    return { low, mid, high };
}

// The bands as their formulas give them, from the one-pole responses
// L = g / (g + j tan(pi f / rate)) at each crossover (the bilinear
// transform with prewarping that the sections implement).
BandResponse expected (double rate, double frequency, float lowHz, float highHz)
{
    auto onePole = [&] (float corner) {
        const double G = CrossoverBlock::coefficientFor (corner, (float) rate);
        const double g = G / (1.0 - G);
        return g / Complex (g, std::tan (M_PI * frequency / rate));
    };
    const Complex L = onePole (lowHz), H = onePole (highHz);
    const Complex a = -(1.0 - L) * (1.0 - L);
    return { (2.0 * H - 1.0) * L * L, H * H * a, (2.0 * H - 1.0 - H * H) * a };
}

std::vector<double> testFrequencies()
{
    std::vector<double> f;
    for (double v = 20.0; v <= 20000.0; v *= 1.37)
        f.push_back (v);
    f.push_back (20000.0);
    return f;
}
} // namespace

TEST (CrossoverSplit, SumIsFlatAndEachBandFollowsItsFormula)
{
    struct Case
    {
        float low, high;
    };
    const Case crossovers[] = { { 120.0f, 4000.0f }, { 20.0f, 1000.0f }, { 1000.0f, 20000.0f }, { 300.0f, 2500.0f } };

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& c : crossovers)
        {
            for (const double f : testFrequencies())
            {
                const auto got = measure (rate, f, c.low, c.high);
                const auto want = expected (rate, f, c.low, c.high);
                const std::string where = "rate " + std::to_string (rate) + " crossovers " + std::to_string (c.low) + "/"
                                        + std::to_string (c.high) + " at " + std::to_string (f) + " Hz";

                EXPECT_NEAR (std::abs (got.low + got.mid + got.high), 1.0, 2e-4) << where;
                EXPECT_NEAR (std::abs (got.low - want.low), 0.0, 2e-4) << where;
                EXPECT_NEAR (std::abs (got.mid - want.mid), 0.0, 2e-4) << where;
                EXPECT_NEAR (std::abs (got.high - want.high), 0.0, 2e-4) << where;
            }
        }
    }
}

TEST (CrossoverSplit, BandsSeparateAroundTheCrossovers)
{
    // Far below the low crossover only the low band passes, between them the
    // mid band, far above the high crossover the high band.
    const auto lowRegion = measure (48000.0, 30.0, 300.0f, 3000.0f);
    const auto midRegion = measure (48000.0, 950.0, 300.0f, 3000.0f);
    const auto highRegion = measure (48000.0, 18000.0, 300.0f, 3000.0f);
    EXPECT_GT (std::abs (lowRegion.low), 0.98);
    EXPECT_LT (std::abs (lowRegion.high), 0.01);
    EXPECT_GT (std::abs (midRegion.mid), 0.55);
    EXPECT_GT (std::abs (highRegion.high), 0.98);
    EXPECT_LT (std::abs (highRegion.low), 0.01);
}

TEST (CrossoverSplit, FrequenciesAtOrAboveNyquistAreHeldBelowIt)
{
    // 20 kHz at 32 kHz (and at 22.05 kHz) lies past Nyquist; the sections
    // run at 0.49 of the rate instead and stay stable.
    for (const float rate : { 22050.0f, 32000.0f })
    {
        CrossoverBlock block;
        block.set (20000.0f, rate);
        EXPECT_EQ (block.frequency, 20000.0f);
        EXPECT_FLOAT_EQ (block.G, CrossoverBlock::coefficientFor (0.49f * rate, rate));
        EXPECT_GT (block.G, 0.0f);
        EXPECT_LT (block.G, 1.0f);

        ThreeBandSplit<float> split;
        float peak = 0.0f;
        for (int n = 0; n < 200000; ++n)
        {
            const float u = (n % 2 == 0 ? 1.0f : -1.0f) * (n % 7 == 0 ? 0.3f : 1.0f);
            const auto b = split.process (u, CrossoverBlock::coefficientFor (1000.0f, rate), block.G);
            ASSERT_TRUE (std::isfinite (b.low) && std::isfinite (b.mid) && std::isfinite (b.high)) << n;
            peak = std::max (peak, std::fabs (b.low + b.mid + b.high));
        }
        EXPECT_LT (peak, 4.0f);
    }

    // Below that the coefficient is the plain formula.
    EXPECT_FLOAT_EQ (CrossoverBlock::coefficientFor (20000.0f, 48000.0f),
                     (float) (std::tan (M_PI * 20000.0 / 48000.0) / (1.0 + std::tan (M_PI * 20000.0 / 48000.0))));
}
