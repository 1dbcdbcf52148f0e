#include "dsp/DetectorGainComputer.h"
#include "dsp/DspMeters.h"
#include "dsp/SimdDispatch.h"

#include "KernelReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using crv::Zestrel::DetectorGainComputer;
using crv::Zestrel::DspMeters;
using crv::simd::Float4;
using Params = crv::Zestrel::DspParameters<2>;
using Module = SlowDrive2ModuleDSP<2, 1>;

// The module and its evaluator, prepared as the kernel prepares them.
struct Stereo
{
    std::unique_ptr<Module> module = std::make_unique<Module>();
    DetectorGainComputer<2, 1> detector { *module };

    explicit Stereo (float rate, DspMeters<2>* meters = nullptr)
    {
        if (meters != nullptr)
        {
            module->reductionMeter = &meters->reduction;
            module->curveDriveMeter = &meters->curveDrive;
            module->curveShapeMeter = &meters->curveShape;
            module->curveOrderMeter = &meters->curveOrder;
            module->curveGateThresholdMeter = &meters->curveGateThreshold;
            module->waveformMeter = &meters->waveform;
        }
        detector.setSampleRate (rate);
        detector.resetDetector();
    }

    // Runs count frames in runs of at most runLength, with the targets of
    // later from frame change on; returns the gains.
    std::vector<Float4> run (const Params& p, const std::vector<Float4>& side, int runLength,
                             const Params* later = nullptr, std::size_t change = 0)
    {
        std::vector<Float4> gains (side.size());
        Float4 held[64];
        for (std::size_t start = 0; start < side.size(); start += (std::size_t) runLength)
        {
            const int count = (int) std::min ((std::size_t) runLength, side.size() - start);
            detector.setTargets (later != nullptr && start >= change ? *later : p, true);
            detector.beginBlock();
            detector.processBlock (side.data() + start, count, gains.data() + start, held);
            detector.endBlock();
        }
        return gains;
    }
};

// Program-like sidechain: tones, noise bursts, held constant stretches
// (which exercise the midpoint forms of the averages) and silence.
std::vector<Float4> makeSide (float rate, int frames, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.25f);
    std::vector<Float4> side ((std::size_t) frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / (double) rate;
        float l = (float) (0.6 * std::sin (2 * M_PI * 97.0 * t) * std::exp (-3.0 * std::fmod (t, 0.3)));
        float r = (float) (0.4 * std::sin (2 * M_PI * 1310.0 * t));
        if ((n / 2000) % 4 == 1)
        {
            l += noise (rng);
            r -= noise (rng);
        }
        if ((n / 1500) % 7 == 3)
            l = r = 0.25f;     // constant: detector values settle closer than 1e-6
        if ((n / 3000) % 9 == 5)
            l = r = 0.0f;      // silence
        side[(std::size_t) n] = crv::simd::float4 (l, r, 0.0f, 0.0f);
    }
    return side;
}

// The paths this machine can take: 128-bit; 256-bit; 256-bit with the
// vector function calls 512 bits wide. Each test below that names them runs
// on every one of them.
struct Path
{
    const char* name;
    bool wide;
    bool wide512;
};

std::vector<Path> availablePaths()
{
    std::vector<Path> paths { { "128-bit", false, false } };
    if (crv::simd::wideVectorsSupported())
        paths.push_back ({ "256-bit", true, false });
    if (crv::simd::vectors512Supported())
        paths.push_back ({ "512-bit calls", true, true });
    return paths;
}

// Takes a path for its lifetime and leaves the machine's own choice behind.
struct ScopedPath
{
    explicit ScopedPath (const Path& path)
    {
        crv::simd::enableWideVectors (path.wide);
        crv::simd::enableVectors512 (path.wide512);
    }

    ~ScopedPath()
    {
        crv::simd::enableWideVectors (true);
        crv::simd::enableVectors512 (true);
    }
};

Params baseParams()
{
    Params p;
    p.driveDb = 6.0f;
    p.warp = 6.994f;
    p.rmsAttackMs = 25.0f;
    p.rmsReleaseMs = 12.0f;
    p.squashOrder = 5;
    p.antiPumpHz = 120.0f;
    return p;
}
} // namespace

TEST (DetectorGainComputer, MatchesTheFrameByFrameReference)
{
    struct Case
    {
        const char* name;
        void (*apply) (Params&);
    };
    const Case cases[] = {
        { "defaults", [] (Params&) {} },
        { "morph 0, order 10", [] (Params& p) { p.modeMorph = 0.0f; p.squashOrder = 10; } },
        { "morph 0.5, gate -40", [] (Params& p) { p.modeMorph = 0.5f; p.gateDb = -40.0f; } },
        { "morph 1.5, link 50", [] (Params& p) { p.modeMorph = 1.5f; p.linkPercent = 50.0f; } },
        { "morph 2, link 100, gate -10", [] (Params& p) { p.modeMorph = 2.0f; p.linkPercent = 100.0f; p.gateDb = -10.0f; } },
        { "warp 1, shape 0, order 1", [] (Params& p) { p.warp = 1.0f; p.shapePercent = 0.0f; p.squashOrder = 1; } },
        { "drive 48, attack 0, release 0", [] (Params& p) { p.driveDb = 48.0f; p.rmsAttackMs = 0.0f; p.rmsReleaseMs = 0.0f; } },
        { "anti-pump 0 and 200", [] (Params& p) { p.antiPumpHz = 0.0f; p.gateDb = -60.0f; } },
        { "anti-pump 1000, release 1000", [] (Params& p) { p.antiPumpHz = 1000.0f; p.rmsReleaseMs = 1000.0f; p.rmsAttackMs = 100.0f; } },
        { "out of range values clamp to the table", [] (Params& p) { p.driveDb = 80.0f; p.modeMorph = 3.0f; p.squashOrder = 40; p.warp = 0.2f; p.linkPercent = 150.0f; } },
    };

    for (const auto& path : availablePaths())
    {
        const ScopedPath use (path);
        for (const float rate : { 48000.0f, 96000.0f })
        {
            for (const auto& c : cases)
            {
                Params p = baseParams();
                c.apply (p);
                const int frames = (int) (rate * 0.6f);
                const auto side = makeSide (rate, frames, 11);

                Stereo stereo (rate);
                reference::Detector model (2, rate, true);

                // Change the parameters halfway, so the glides run too.
                std::vector<Float4> gains;
                Params second = p;
                second.driveDb = std::min (p.driveDb + 9.0f, 48.0f);
                second.shapePercent = 40.0f;
                second.gateDb = p.gateDb < -95.0f ? -35.0f : -100.0f;
                second.antiPumpHz = p.antiPumpHz == 0.0f ? 200.0f : 0.0f;

                double worst = 0.0;
                int worstFrame = -1;
                for (int half = 0; half < 2; ++half)
                {
                    const Params& q = half == 0 ? p : second;
                    const std::vector<Float4> part (side.begin() + half * frames / 2, side.begin() + (half + 1) * frames / 2);
                    const auto got = stereo.run (q, part, 64);
                    model.setTargets (q, true);
                    for (std::size_t n = 0; n < part.size(); ++n)
                    {
                        const float s[2] = { part[n][0], part[n][1] };
                        float gain[2], level[2], unity;
                        model.frame (s, gain, level, unity);
                        for (int ch = 0; ch < 2; ++ch)
                        {
                            const double error = std::fabs ((double) got[n][ch] - gain[ch]) / std::max (1e-3, std::fabs ((double) gain[ch]));
                            if (error > worst)
                            {
                                worst = error;
                                worstFrame = (int) n + half * frames / 2;
                            }
                        }
                    }
                }
                EXPECT_LT (worst, 1e-5) << c.name << " at " << rate << " Hz, frame " << worstFrame << ", " << path.name;
            }
        }
    }
}

// On every path, runs of one frame, of 64, of 17 and of 3 give the same
// bits (a run that is no whole number of vector calls pads its end), also
// while every control and the weighting frequencies glide to new targets and
// after they come to rest (a run in which they rest is worked out with its
// slow values computed once).
TEST (DetectorGainComputer, RunLengthDoesNotChangeTheResult)
{
    Params p = baseParams();
    p.gateDb = -45.0f;
    p.linkPercent = 30.0f;
    Params q = p;
    q.driveDb = 14.0f;
    q.modeMorph = 0.4f;
    q.warp = 3.5f;
    q.linkPercent = 80.0f;
    q.shapePercent = 60.0f;
    q.gateDb = -30.0f;
    q.antiPumpHz = 40.0f;
    const auto side = makeSide (48000.0f, 30000, 3);

    for (const auto& path : availablePaths())
    {
        const ScopedPath use (path);
        Stereo one (48000.0f), many (48000.0f), odd (48000.0f), three (48000.0f);
        const auto a = one.run (p, side, 1, &q, 64 * 17 * 6);
        const auto b = many.run (p, side, 64, &q, 64 * 17 * 6);
        const auto c = odd.run (p, side, 17, &q, 64 * 17 * 6);
        const auto d = three.run (p, side, 3, &q, 64 * 17 * 6);
        for (std::size_t n = 0; n < side.size(); ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_EQ (a[n][ch], b[n][ch]) << n << ", " << path.name;
                ASSERT_EQ (a[n][ch], c[n][ch]) << n << ", " << path.name;
                ASSERT_EQ (a[n][ch], d[n][ch]) << n << ", " << path.name;
            }
    }
}

TEST (DetectorGainComputer, CurveConstantsAndUnityGain)
{
    // Drive 0 dB, Mode Morph 1, Shape 100 %, Order 1: G = 1, Ms = 5, a = 5,
    // C = 125 - 25 = 100 and Z(0) = 1.
    Params p;
    p.driveDb = 0.0f;
    p.modeMorph = 1.0f;
    p.shapePercent = 100.0f;
    p.squashOrder = 1;
    p.gateDb = -100.0f;
    Stereo stereo (48000.0f);
    const std::vector<Float4> silence (48000, Float4 {});
    const auto gains = stereo.run (p, silence, 64);
    // The float glides of Shape and Drive settle within a few units of
    // their last place, hence the tolerances.
    const auto& module = stereo.detector.getModule();
    const double a = (double) module.shapeFactor.current / (double) module.driveGain.current;
    EXPECT_NEAR (stereo.detector.getCurveA(), a, 1e-12);
    EXPECT_NEAR (stereo.detector.getCurveC(), a * a * a - a * a, 1e-9);
    EXPECT_NEAR (stereo.detector.getCurveA(), 5.0, 1e-4);
    EXPECT_NEAR (stereo.detector.getCurveC(), 100.0, 1e-2);
    // Silence: X -> 0 and the gain tends to G * G^((m - 1) / 3) = 1.
    EXPECT_NEAR (gains.back()[0], 1.0f, 1e-5f);
    EXPECT_NEAR (gains.back()[1], 1.0f, 1e-5f);
}

TEST (DetectorGainComputer, SilenceClosesTheGateByItsAmount)
{
    for (const float gateDb : { -100.0f, -40.0f })
    {
        Params p = baseParams();
        p.gateDb = gateDb;
        p.modeMorph = 0.5f;
        Stereo stereo (48000.0f);
        const std::vector<Float4> silence (96000, Float4 {});
        const auto gains = stereo.run (p, silence, 64);
        const double G = std::pow (10.0, 6.0 / 20.0), m = 0.5;
        const double unity = G * std::pow (G, (m - 1.0) / 3.0);
        const double amount = gateDb < -95.0f ? 0.0 : 1.0;
        EXPECT_NEAR (gains.back()[0], unity * (1.0 - amount), 1e-4) << gateDb;
    }
}

TEST (DetectorGainComputer, ModeMorphTwoIsTheInstantaneousLevel)
{
    Params p = baseParams();
    p.modeMorph = 2.0f;
    DspMeters<2> meters;
    Stereo stereo (48000.0f, &meters);
    const auto side = makeSide (48000.0f, 24000, 5);
    stereo.run (p, side, 64);

    // Once k has glided to 0, X = |side| and the waveform meter shows the
    // mean of both channels' |side|.
    const std::vector<Float4> probe (32, crv::simd::float4 (0.5f, -0.3f, 0.0f, 0.0f));
    stereo.run (p, probe, 64);
    EXPECT_NEAR (meters.waveform.getCurrentMaximum(), 0.4f, 1e-5f);
}

TEST (DetectorGainComputer, GateSwitchedOffGlidesAwayWithinTenMilliseconds)
{
    Params p = baseParams();
    p.gateDb = -40.0f;
    Stereo stereo (48000.0f);
    const auto side = makeSide (48000.0f, 9600, 9);
    stereo.run (p, side, 64);
    EXPECT_NEAR (stereo.detector.getModule().gateAmount.current, 1.0f, 1e-4f);

    p.gateDb = -96.0f;
    stereo.run (p, std::vector<Float4> (side.begin(), side.begin() + 432), 64);   // 9 ms
    EXPECT_GT (stereo.detector.getModule().gateAmount.current, 0.1f);
    stereo.run (p, std::vector<Float4> (side.begin(), side.begin() + 48), 64);    // 10 ms
    EXPECT_NEAR (stereo.detector.getModule().gateAmount.current, 0.1f, 1e-3f);
    stereo.run (p, std::vector<Float4> (side.begin(), side.begin() + 4800), 64);
    EXPECT_LT (stereo.detector.getModule().gateAmount.current, 1e-4f);
}

TEST (DetectorGainComputer, AntiPumpAt200HzSettlesOnTheAWeightingPoles)
{
    Params p = baseParams();
    p.antiPumpHz = 0.0f;
    Stereo stereo (48000.0f);
    stereo.run (p, std::vector<Float4> (4800, Float4 {}), 64);

    p.antiPumpHz = 200.0f;
    stereo.run (p, std::vector<Float4> (1440, Float4 {}), 64);   // 30 ms: 90 % of the way
    const auto& w = stereo.detector.getModule().weighting;
    EXPECT_NEAR (w.frequency[1].current, 20.6f * 0.9f, 0.05f);

    stereo.run (p, std::vector<Float4> (48000, Float4 {}), 64);
    // Float glides settle within a few units of their last place.
    EXPECT_NEAR (w.frequency[0].current, 12200.0f, 12200.0f * 1e-4f);   // not limited by half of 48 kHz
    EXPECT_NEAR (w.frequency[1].current, 20.6f, 20.6f * 1e-4f);
    EXPECT_NEAR (w.frequency[2].current, 107.7f, 107.7f * 1e-4f);
    EXPECT_NEAR (w.frequency[3].current, 737.9f, 737.9f * 1e-4f);
}

TEST (DetectorGainComputer, FullLinkGivesEqualGainsForEqualSquares)
{
    Params p = baseParams();
    p.linkPercent = 100.0f;
    p.gateDb = -30.0f;
    Stereo stereo (48000.0f);
    auto side = makeSide (48000.0f, 20000, 4);
    for (auto& s : side)
        s = crv::simd::float4 (s[0], -s[0], 0.0f, 0.0f);
    const auto gains = stereo.run (p, side, 64);
    for (std::size_t n = 0; n < gains.size(); ++n)
        ASSERT_EQ (gains[n][0], gains[n][1]) << n;
}

TEST (DetectorGainComputer, PushesItsMetersOncePerFrame)
{
    Params p = baseParams();
    p.driveDb = 12.0f;
    p.shapePercent = 60.0f;
    p.squashOrder = 7;
    p.gateDb = -42.0f;
    auto meters = std::make_unique<DspMeters<2>>();
    Stereo stereo (48000.0f, meters.get());
    const auto side = makeSide (48000.0f, 48000, 2);
    stereo.run (p, side, 64);

    // 48000 pushes: the first commits at once, then one commit per 32.
    EXPECT_EQ (meters->waveform.getWritePosition(), (1 + (48000 - 1) / 32) % 1024);
    EXPECT_EQ (meters->curveOrder.countdown, meters->waveform.countdown);
    EXPECT_FLOAT_EQ (meters->curveOrder.getCurrentMaximum(), 7.0f);
    EXPECT_NEAR (meters->curveDrive.getCurrentMaximum(), 12.0f, 1e-3f);
    EXPECT_NEAR (meters->curveShape.getCurrentMaximum(), 60.0f, 1e-3f);
    EXPECT_NEAR (meters->curveGateThreshold.getCurrentMaximum(), -42.0f, 1e-3f);
    const float reduction = meters->reduction.getCurrentMaximum();
    EXPECT_GT (reduction, 0.0f);
    EXPECT_LE (reduction, 1.0f);
}

// The packed powers, on every path this machine can take, against the exact
// power rounded to float: within one unit in the last place, as the library's
// powf is. Levels from far below to far above full scale with the edges
// (zero, overflow, underflow), exponents like the detector's, a count that
// leaves a short end, and the two channels of a frame holding different levels.
TEST (DetectorGainComputer, PowersAreTheExactPowerWithinOneUnit)
{
    std::mt19937 random (7);
    std::vector<float> levels { 0.0f, 1.0f, 0.5f, 2.0f, 1e-30f, 1e-38f, 3.0e38f, 1.0f - 6e-8f, 1.0f + 1.2e-7f };
    std::uniform_real_distribution<float> logLevel (-30.0f, 30.0f);
    for (int i = 0; i < 4000; ++i)
        levels.push_back (std::exp2 (logLevel (random)));

    const auto unitsApart = [] (float a, float b) {
        if (a == b)
            return 0.0;
        if (! std::isfinite (a) || ! std::isfinite (b) || a == 0.0f || b == 0.0f)
            return 1e9;
        return std::abs (static_cast<double> (a) - b) / (std::nextafter (b, INFINITY) - b);
    };

    for (const auto& path : availablePaths())
    {
        const ScopedPath use (path);
        SCOPED_TRACE (path.name);
        for (const float exponent : { 0.28594f, 13.988f, 2.0f, 0.5f, 1.0f / 6.994f, 6.994f, 40.0f })
        {
            const int count = static_cast<int> (levels.size());
            std::vector<float> pairs (2 * levels.size());
            // Per frame: a different exponent every third frame, so a frame given
            // its neighbour's exponent shows.
            std::vector<float> exponents (levels.size());
            for (int n = 0; n < count; ++n)
                exponents[n] = n % 3 == 0 ? exponent : 0.5f * exponent;
            for (int n = 0; n < count; ++n)
            {
                pairs[2 * n] = levels[n];
                pairs[2 * n + 1] = levels[(n + count / 2) % count];
            }
            std::vector<float> perFrame = pairs;
            crv::Zestrel::detail::powers (pairs.data(), exponent, count);
            crv::Zestrel::detail::powers (perFrame.data(), exponents.data(), count);

            const auto check = [&] (float result, float x, float y) {
                const double exact = std::pow (static_cast<double> (x), static_cast<double> (y));
                // Below the normal range the flush to zero may round either way.
                if (exact < 1.1754944e-38)
                    EXPECT_LE (result, 1.2e-38f) << "x = " << x << ", y = " << y;
                else
                    EXPECT_LE (unitsApart (result, static_cast<float> (exact)), 1.0) << "x = " << x << ", y = " << y;
            };
            for (int n = 0; n < 2 * count; ++n)
            {
                const float x = levels[(n / 2 + (n % 2) * (count / 2)) % count];
                check (pairs[n], x, exponent);
                check (perFrame[n], x, exponents[n / 2]);
            }
        }
    }
}
