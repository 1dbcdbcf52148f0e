#include "tests/dsp/DefaultDspRecord.h"
#include "dsp/SimdDispatch.h"
#include "dsp/ZestrelAlgorithm.h"

#include "KernelReference.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using crv::Zestrel::Algorithm;
using crv::Zestrel::DspMeters;
using Params = crv::Zestrel::DspParameters<2>;

Params defaultRecord()
{
    return testsupport::defaultDspRecord();
}

// The real kernel with its own parameter and meter records.
struct Kernel
{
    Params params;
    std::unique_ptr<DspMeters<2>> meters = std::make_unique<DspMeters<2>>();
    std::unique_ptr<Algorithm<2>> algorithm;

    Kernel (float rate, const Params& p) : params (p)
    {
        algorithm = std::make_unique<Algorithm<2>> (rate, params, *meters);
    }

    std::vector<float> process (const std::vector<float>& input, bool snap = false)
    {
        std::vector<float> output (input.size());
        const float* in = input.data();
        float* out = output.data();
        algorithm->process (params, *meters, (int) input.size() / 2, &in, &out, nullptr, snap);
        return output;
    }
};

std::vector<float> constant (int frames, float left, float right)
{
    std::vector<float> v ((std::size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        v[(std::size_t) (2 * i)] = left;
        v[(std::size_t) (2 * i + 1)] = right;
    }
    return v;
}

std::vector<float> music (float rate, int frames, unsigned seed, int offset = 0)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    std::vector<float> v ((std::size_t) frames * 2);
    for (int i = 0; i < frames; ++i)
    {
        const double t = (i + offset) / (double) rate;
        const double envelope = 0.2 + 0.8 * std::exp (-6.0 * std::fmod (t, 0.4));
        v[(std::size_t) (2 * i)] = (float) (envelope * 0.7 * std::sin (2 * M_PI * 82.0 * t)) + 0.5f * noise (rng);
        v[(std::size_t) (2 * i + 1)] = (float) (envelope * 0.5 * std::sin (2 * M_PI * 2300.0 * t)) + 0.3f * noise (rng);
    }
    return v;
}

// Values worked out by hand from the written formulas, in double
// precision, sharing nothing with the kernel or with the frame-by-frame
// model (which is written from the same reading as the kernel, so a
// misreading the two share would pass their comparison).
namespace byhand
{
// The detector and gain computer at a settled level, every section off:
// G = 10^(drive / 20); Morph M gives k = 4 clamp(2 - M, 0, 1) and
// m = clamp(M, 0, 1); X = sqrt(|k D (2G)^((1 - m) / 3) + m side^2|); the
// curve Z(X) = (C + (a + X)^(n + 1)) / (a + X)^(n + 2) with
// a = n^((n + 1) / (n + 4)) Ms / G, C = a^(n + 2) G - a^(n + 1),
// Ms = 1 + 0.04 Shape; the gain Z(X) G^((m - 1) / 3).
struct Compressor
{
    double driveDb, morph;
    int order;
    double shapePercent;

    double G() const { return std::pow (10.0, driveDb / 20.0); }
    double k() const { return 4.0 * std::clamp (2.0 - morph, 0.0, 1.0); }
    double m() const { return std::clamp (morph, 0.0, 1.0); }

    // D: the averaging detector's value; side: the sidechain sample.
    double level (double D, double side) const
    {
        return std::sqrt (std::fabs (k() * D * std::pow (2.0 * G(), (1.0 - m()) / 3.0) + m() * side * side));
    }

    double gain (double X) const
    {
        const double n = order, g = G();
        const double a = std::pow (n, (n + 1.0) / (n + 4.0)) * (1.0 + 0.04 * shapePercent) / g;
        const double c = std::pow (a, n + 2.0) * g - std::pow (a, n + 1.0);
        return (c + std::pow (a + X, n + 1.0)) / std::pow (a + X, n + 2.0) * std::pow (g, (m() - 1.0) / 3.0);
    }
};

// The output clipper's settled curve: the knee of slope 1.1 (the float 1.1
// lies a hair above 11/10, so a trace of the 9/8 row joins the 11/10 one),
// and full scale above 1.
double clipperCurve (double y)
{
    const double t = ((double) 1.1f - 1.1) / (9.0 / 8.0 - 1.1);
    const double magnitude = std::fabs (y);
    const double curve = magnitude >= 1.0 ? 1.0
                                          : (1.0 - t) * (11.0 * magnitude - std::pow (magnitude, 11)) / 10.0
                                                + t * (9.0 * magnitude - std::pow (magnitude, 9)) / 8.0;
    return y < 0.0 ? -curve : curve;
}
} // namespace byhand

// Every section off, no gain compensation, no anti-pump (the weighting then
// passes DC and reduces to a 20 kHz lowpass), no gate, no link.
Params cleanRecord()
{
    Params p = defaultRecord();
    p.bandEqEnable = 0.0f;
    p.toneEnable = 0.0f;
    p.autoGain = false;
    p.antiPumpHz = 0.0f;
    p.gateDb = -100.0f;
    p.linkPercent = 0.0f;
    p.mix = 1.0f;
    return p;
}

// A meter record fed by the reference model, in the kernel's order.
void pushModelMeters (DspMeters<2>& m, const reference::Kernel& model, const reference::Kernel::FrameOutput& f)
{
    const auto& d = model.detector;
    m.reduction.push (1.0f - d.heldTotal);
    m.curveDrive.push (20.0f * std::log10 (d.G.current));
    m.curveShape.push (25.0f * d.Ms.current - 25.0f);
    m.curveOrder.push ((float) d.order);
    m.curveGateThreshold.push (d.thr.current);
    m.waveform.push ((f.level[0] + f.level[1]) / 2.0f);
    for (int c = 0; c < 2; ++c)
    {
        m.inputPeak[(std::size_t) c].push (model.inPeak[c]);
        m.inputRms[(std::size_t) c].push (std::sqrt (model.inMs[c]));
        m.outputPeak[(std::size_t) c].push (model.outPeak[c]);
        m.outputRms[(std::size_t) c].push (std::sqrt (model.outMs[c]));
    }
    m.outputReduction.push (model.outputReduction());
}

// Compares two channels' visible state: write position, the frame before it
// and the running maximum of the frame in progress.
void expectSameChannel (const DisplayChannelMutableBase& got, const DisplayChannelMutableBase& want, float tolerance, const std::string& what)
{
    ASSERT_EQ (got.getWritePosition(), want.getWritePosition()) << what;
    ASSERT_EQ (got.countdown, want.countdown) << what;
    const int n = got.getFrameCount();
    const int last = (got.getWritePosition() + n - 1) % n;
    EXPECT_NEAR (got.getFrameLow (last), want.getFrameLow (last), tolerance) << what;
    EXPECT_NEAR (got.getFrameHigh (last), want.getFrameHigh (last), tolerance) << what;
    EXPECT_NEAR (got.getCurrentMaximum(), want.getCurrentMaximum(), tolerance) << what;
}
} // namespace

// The kernel against a plain frame-by-frame model of the same signal flow:
// stage order, every stage's formula, block handling (runs longer than the
// kernel's internal run length, zero-length blocks), parameter changes with
// their glides, the on/off crossfade, learning and every meter.
TEST (Kernel, MatchesTheFrameByFrameModel)
{
    struct Case
    {
        const char* name;
        void (*apply) (Params&, DspMeters<2>&);
        bool square;
    };
    const Case cases[] = {
        { "defaults", [] (Params&, DspMeters<2>&) {}, false },
        { "every section on", [] (Params& p, DspMeters<2>& m) { p.gateDb = -40.0f; p.linkPercent = 50.0f; p.mix = 0.6f; p.nominalLevelLearn = true; p.driveDb = 20.0f; m.clip = true; }, false },
        { "morph 0, order 10, shape 0, no anti-pump", [] (Params& p, DspMeters<2>&) { p.modeMorph = 0.0f; p.squashOrder = 10; p.shapePercent = 0.0f; p.antiPumpHz = 0.0f; }, false },
        { "morph 2, order 1, crossovers high", [] (Params& p, DspMeters<2>&) { p.modeMorph = 2.0f; p.squashOrder = 1; p.antiPumpHz = 200.0f; p.lowCrossoverHz = 1000.0f; p.highCrossoverHz = 20000.0f; p.gateDb = -10.0f; }, false },
        { "crossovers low, band gains", [] (Params& p, DspMeters<2>&) { p.lowCrossoverHz = 20.0f; p.highCrossoverHz = 1000.0f; p.sensitivityLowGain = 3.98f; p.exciterHighGain = 0.1f; p.toneMidGain = 2.0f; p.warp = 1.0f; }, false },
        { "bands and tone off, dry muted", [] (Params& p, DspMeters<2>&) { p.bandEqEnable = 0.0f; p.toneEnable = 0.0f; p.dryGain = 0.0f; p.mix = 0.3f; p.inputGain = 2.0f; p.outputGain = 0.5f; }, false },
        { "full drive, instant detector, full link", [] (Params& p, DspMeters<2>&) { p.driveDb = 48.0f; p.rmsAttackMs = 0.0f; p.rmsReleaseMs = 0.0f; p.linkPercent = 100.0f; }, false },
        { "full-scale square", [] (Params& p, DspMeters<2>& m) { p.mix = 0.8f; m.clip = true; }, true },
    };
    const int blockSizes[] = { 1, 7, 64, 65, 333, 512, 0, 1000 };

    for (const float rate : { 32000.0f, 44100.0f, 96000.0f })
    {
        for (const auto& c : cases)
        {
            Params p = defaultRecord();
            auto metersForSetup = std::make_unique<DspMeters<2>>();
            c.apply (p, *metersForSetup);
            const bool clip = metersForSetup->clip;

            Kernel kernel (rate, p);
            kernel.meters->clip = clip;
            reference::Kernel model (rate);
            auto modelMeters = std::make_unique<DspMeters<2>>();

            double worst = 0.0;
            std::string worstAt;
            int position = 0;
            for (int block = 0; block < 64; ++block)
            {
                if (block == 20)
                {
                    kernel.params.lowCrossoverHz *= 1.5f;
                    kernel.params.highCrossoverHz *= 0.7f;
                    kernel.params.driveDb = std::min (kernel.params.driveDb + 3.0f, 48.0f);
                    kernel.params.gateDb = kernel.params.gateDb < -95.0f ? -30.0f : -100.0f;
                }
                if (block == 30)
                    kernel.params.active = false;
                if (block == 45)
                {
                    kernel.params.active = true;
                    kernel.params.nominalLevelLearn = ! kernel.params.nominalLevelLearn;
                    kernel.params.toneEnable = 1.0f - kernel.params.toneEnable;
                }
                if (block % 4 == 0)
                    kernel.algorithm->setParameters (kernel.params, *kernel.meters);

                const int frames = blockSizes[block % 8];
                std::vector<float> input = music (rate, frames, (unsigned) block, position);
                if (c.square)
                {
                    for (int i = 0; i < frames; ++i)
                        input[(std::size_t) (2 * i)] = input[(std::size_t) (2 * i + 1)] = ((position + i) / 40) % 2 == 0 ? 1.0f : -1.0f;
                }
                position += frames;

                model.autogainFactor = kernel.algorithm->getAutogainFactor();
                const bool snap = block == 0;
                const auto output = kernel.process (input, snap);
                model.blockStart (kernel.params, snap);
                for (int i = 0; i < frames; ++i)
                {
                    const auto f = model.frame (kernel.params, input[(std::size_t) (2 * i)], input[(std::size_t) (2 * i + 1)], clip);
                    pushModelMeters (*modelMeters, model, f);
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const double error = std::fabs ((double) output[(std::size_t) (2 * i + ch)] - f.out[ch]);
                        if (error > worst)
                        {
                            worst = error;
                            worstAt = "block " + std::to_string (block) + " frame " + std::to_string (i);
                        }
                    }
                }

                if (frames > 0)
                {
                    EXPECT_NEAR (kernel.meters->learnedNominalLevelDb.load(), model.learnedDb(), 2e-3f) << c.name << " block " << block;
                }
            }

            const std::string where = std::string (c.name) + " at " + std::to_string (rate) + " Hz";
            EXPECT_LT (worst, 1e-4) << where << ", worst at " << worstAt;

            auto& got = *kernel.meters;
            auto& want = *modelMeters;
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                expectSameChannel (got.inputPeak[ch], want.inputPeak[ch], 1e-3f, where + " inputPeak");
                expectSameChannel (got.inputRms[ch], want.inputRms[ch], 1e-3f, where + " inputRms");
                expectSameChannel (got.outputPeak[ch], want.outputPeak[ch], 1e-3f, where + " outputPeak");
                expectSameChannel (got.outputRms[ch], want.outputRms[ch], 1e-3f, where + " outputRms");
            }
            expectSameChannel (got.reduction, want.reduction, 1e-3f, where + " reduction");
            expectSameChannel (got.outputReduction, want.outputReduction, 1e-3f, where + " outputReduction");
            expectSameChannel (got.curveDrive, want.curveDrive, 1e-4f, where + " curveDrive");
            expectSameChannel (got.curveShape, want.curveShape, 1e-4f, where + " curveShape");
            expectSameChannel (got.curveOrder, want.curveOrder, 0.0f, where + " curveOrder");
            expectSameChannel (got.curveGateThreshold, want.curveGateThreshold, 1e-4f, where + " curveGateThreshold");
            expectSameChannel (got.waveform, want.waveform, 1e-3f, where + " waveform");
        }
    }
}

TEST (Kernel, BandsOffIgnoreTheirGains)
{
    const auto input = music (48000.0f, 9600, 1);

    // Equaliser off: the sensitivity and exciter gains play no part (in the
    // signal path; the gain compensation is calibrated with them, so it is
    // left out here).
    Params a = defaultRecord(), b = defaultRecord();
    a.autoGain = b.autoGain = false;
    a.bandEqEnable = b.bandEqEnable = 0.0f;
    b.sensitivityLowGain = 3.9f;
    b.sensitivityHighGain = 0.01f;
    b.exciterMidGain = 2.5f;
    Kernel ka (48000.0f, a), kb (48000.0f, b);
    EXPECT_EQ (ka.process (input, true), kb.process (input, true));

    // Tone off: the tone gains play no part.
    Params c = defaultRecord(), d = defaultRecord();
    c.autoGain = d.autoGain = false;
    c.toneEnable = d.toneEnable = 0.0f;
    d.toneLowGain = 0.0f;
    d.toneHighGain = 3.0f;
    Kernel kc (48000.0f, c), kd (48000.0f, d);
    EXPECT_EQ (kc.process (input, true), kd.process (input, true));
}

TEST (Kernel, MixAtZeroLeavesOnlyTheDryPath)
{
    const auto input = music (48000.0f, 9600, 2);

    // The compressor's settings cannot reach the output.
    Params a = defaultRecord(), b = defaultRecord();
    a.mix = b.mix = 0.0f;
    b.driveDb = 40.0f;
    b.gateDb = -20.0f;
    b.modeMorph = 0.0f;
    Kernel ka (48000.0f, a), kb (48000.0f, b);
    const auto dry = ka.process (input, true);
    EXPECT_EQ (dry, kb.process (input, true));
    float peak = 0.0f;
    for (float v : dry)
        peak = std::max (peak, std::fabs (v));
    EXPECT_GT (peak, 0.1f);

    // And with the dry path muted ("killdry") nothing is left.
    Params muted = a;
    muted.dryGain = 0.0f;
    Kernel km (48000.0f, muted);
    for (float v : km.process (input, true))
        ASSERT_EQ (v, 0.0f);
}

TEST (Kernel, SwitchedOffItGivesTheInputBackUnchanged)
{
    const float rate = 48000.0f;
    Kernel k (rate, defaultRecord());
    k.process (music (rate, 4800, 3), true);

    k.params.active = false;
    const auto input = music (rate, 4800, 4, 4800);
    const auto output = k.process (input);
    // 25 ms (1200 frames) of crossfade, then the input itself: not the
    // kernel's internal level (the input divided by 1.1).
    for (std::size_t i = 2 * 1201; i < input.size(); ++i)
        ASSERT_EQ (output[i], input[i]) << i;
    bool differsDuringFade = false;
    for (std::size_t i = 0; i < 2 * 1100; ++i)
        differsDuringFade = differsDuringFade || output[i] != input[i];
    EXPECT_TRUE (differsDuringFade);

    // Back on: the processed signal returns over the same ramp.
    k.params.active = true;
    const auto back = k.process (music (rate, 4800, 5, 9600));
    const auto input3 = music (rate, 4800, 5, 9600);
    EXPECT_NE (back, input3);
}

TEST (Kernel, ZeroLengthBlocksOnlyTakeTheTargets)
{
    const auto input = music (48000.0f, 4800, 6);
    Params changed = defaultRecord();
    changed.inputGain = 2.0f;
    changed.lowCrossoverHz = 300.0f;
    changed.mix = 0.5f;

    // A zero-length call with snap moves the controls exactly as a snap on
    // the first real block would.
    Kernel a (48000.0f, changed), b (48000.0f, changed);
    auto& meters = *a.meters;
    const int writePosition = meters.waveform.getWritePosition();
    const int countdown = meters.inputPeak[0].countdown;
    const float learned = meters.learnedNominalLevelDb.load();
    a.process ({}, true);
    EXPECT_EQ (meters.waveform.getWritePosition(), writePosition);
    EXPECT_EQ (meters.inputPeak[0].countdown, countdown);
    EXPECT_EQ (meters.learnedNominalLevelDb.load(), learned);

    EXPECT_EQ (a.process (input, false), b.process (input, true));
}

TEST (Kernel, LearnsTheNominalLevelOfTheDryPath)
{
    const float rate = 48000.0f;
    Params p = defaultRecord();
    Kernel k (rate, p);

    // Before any learning the meter reads the bottom of its range.
    k.process (constant (1, 0.1f, 0.1f), true);
    EXPECT_EQ (k.meters->learnedNominalLevelDb.load(), -30.0f);

    // DC passes the all-passes unchanged, so the learner sees 0.1 / 1.1.
    // (The running sum is single precision; over a second it drifts by a
    // few hundredths of a dB.)
    k.params.nominalLevelLearn = true;
    for (int i = 0; i < 10; ++i)
        k.process (constant (4800, 0.1f, 0.1f));
    EXPECT_NEAR (k.meters->learnedNominalLevelDb.load(), 20.0f * std::log10 (0.1f / 1.1f), 0.05f);

    // Clearing the flag keeps the last value.
    k.params.nominalLevelLearn = false;
    const float learned = k.meters->learnedNominalLevelDb.load();
    k.process (constant (4800, 0.8f, 0.8f));
    EXPECT_EQ (k.meters->learnedNominalLevelDb.load(), learned);

    // Setting it again starts over; full-scale DC (1 / 1.1, about -0.8 dB)
    // is limited to -8 dB.
    k.params.nominalLevelLearn = true;
    for (int i = 0; i < 5; ++i)
        k.process (constant (4800, 1.0f, 1.0f));
    EXPECT_EQ (k.meters->learnedNominalLevelDb.load(), -8.0f);
}

TEST (Kernel, NegativeInputOnlyLetsTheInputPeakDecay)
{
    // Without the equaliser and the tone stage the dry path has no
    // all-pass, whose overshoot on a step would be a positive excursion.
    const float rate = 48000.0f;
    Params p = defaultRecord();
    p.bandEqEnable = 0.0f;
    p.toneEnable = 0.0f;
    Kernel k (rate, p);
    k.process (constant (24000, 0.5f, 0.5f), true);
    const float start = k.meters->inputPeak[0].getCurrentMaximum();
    EXPECT_NEAR (start, 0.5f, 0.01f);

    // The follower keeps decaying with a 300 ms rise time on negative input:
    // after 0.3 s it is at exp(-2.2) of where it started.
    float previous = start;
    for (int block = 0; block < 225; ++block)
    {
        k.process (constant (64, -0.5f, -0.5f));
        // The meter frame holds the last 32 pushes; its maximum is the
        // oldest of them while the follower decays.
        const float now = k.meters->inputPeak[0].getCurrentMaximum();
        ASSERT_LE (now, previous);
        previous = now;
    }
    EXPECT_NEAR (previous / start, std::exp (-2.2f), 0.01f);
}

TEST (Kernel, ProcessDoesNotAllocate)
{
    Kernel k (96000.0f, defaultRecord());
    const auto input = music (96000.0f, 2048, 7);
    std::vector<float> output (input.size());
    const float* in = input.data();
    float* out = output.data();

    testsupport::AllocationCounter counter;
    for (int block = 0; block < 40; ++block)
    {
        k.params.driveDb = (float) (block % 12);
        k.params.gateDb = block % 2 == 0 ? -40.0f : -100.0f;
        k.params.lowCrossoverHz = 100.0f + (float) block;
        k.params.nominalLevelLearn = block % 3 == 0;
        k.params.active = block % 5 != 0;
        k.algorithm->process (k.params, *k.meters, 2048, &in, &out, nullptr, block == 0);
        k.algorithm->process (k.params, *k.meters, 0, &in, &out, nullptr, false);
        k.algorithm->setParameters (k.params, *k.meters);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (Kernel, StaysFiniteAndFreeOfDenormalsAtEveryRate)
{
    struct Frequencies
    {
        float low, high, antiPump;
    };
    const Frequencies extremes[] = {
        { 20.0f, 1000.0f, 0.0f },   { 20.0f, 20000.0f, 200.0f }, { 1000.0f, 1000.0f, 0.0f },
        { 1000.0f, 20000.0f, 200.0f }, { 20.0f, 20000.0f, 1000.0f },
    };
    enum Signal
    {
        silence,
        dc,
        noise,
        square,
        nyquist
    };

    for (const float rate : { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        for (const auto& f : extremes)
        {
            for (const Signal s : { silence, dc, noise, square, nyquist })
            {
                Params p = defaultRecord();
                p.lowCrossoverHz = f.low;
                p.highCrossoverHz = f.high;
                p.antiPumpHz = f.antiPump;
                p.gateDb = -60.0f;
                p.linkPercent = 50.0f;
                p.driveDb = 36.0f;
                Kernel k (rate, p);

                std::mt19937 rng (5);
                std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
                const int frames = (int) (rate * 0.25f);
                std::vector<float> input ((std::size_t) frames * 2);
                for (int i = 0; i < frames; ++i)
                {
                    float v = 0.0f;
                    switch (s)
                    {
                        case silence: v = 0.0f; break;
                        case dc: v = 1.0f; break;
                        case noise: v = uniform (rng); break;
                        case square: v = (i / (int) (rate / 2000.0f)) % 2 == 0 ? 1.0f : -1.0f; break;
                        case nyquist: v = i % 2 == 0 ? 1.0f : -1.0f; break;
                    }
                    input[(std::size_t) (2 * i)] = v;
                    input[(std::size_t) (2 * i + 1)] = s == noise ? uniform (rng) : -v;
                }

                // A tail of silence after the signal, where decaying states
                // would turn denormal.
                for (int pass = 0; pass < 2; ++pass)
                {
                    const auto output = k.process (pass == 0 ? input : std::vector<float> (input.size(), 0.0f), pass == 0);
                    for (std::size_t i = 0; i < output.size(); ++i)
                    {
                        const float v = output[i];
                        ASSERT_TRUE (std::isfinite (v)) << rate << " Hz, signal " << s << ", sample " << i;
                        ASSERT_NE (std::fpclassify (v), FP_SUBNORMAL) << rate << " Hz, signal " << s << ", sample " << i;
                    }
                }
                const auto& m = *k.meters;
                for (const DisplayChannelMutableBase* c : { (const DisplayChannelMutableBase*) &m.reduction, (const DisplayChannelMutableBase*) &m.outputReduction,
                                                            (const DisplayChannelMutableBase*) &m.waveform, (const DisplayChannelMutableBase*) &m.outputRms[0] })
                    EXPECT_TRUE (std::isfinite (c->getCurrentMaximum())) << rate;
            }
        }
    }
}

// How the frames are cut into blocks changes nothing, bit for bit: blocks of
// one frame, of 32, of 512 (runs of 64) and of 2048, while the parameters
// change every 2048 frames and the controls, gains, ramps and crossovers
// glide and come to rest between the changes (a run in which everything
// rests skips the per-frame copies of its controls). On every path.
TEST (Kernel, BlockSizesDoNotChangeTheBits)
{
    constexpr int frames = 8 * 2048;
    const auto input = music (48000.0f, frames, 21);

    auto change = [] (Params& p, int stage)
    {
        switch (stage)
        {
            case 1: p.mix = 0.7f; p.inputGain = 1.5f; p.lowCrossoverHz = 300.0f; break;
            case 2: p.driveDb = 12.0f; p.dryGain = 0.5f; p.toneLowGain = 1.8f; p.autoGain = false; break;
            case 3: p.highCrossoverHz = 4000.0f; p.exciterMidGain = 1.3f; p.antiPumpHz = 60.0f; break;
            case 4: p.toneEnable = 0.0f; p.bandEqEnable = 0.0f; p.outputGain = 0.8f; break;
            case 5: p.active = false; break;
            case 6: p.active = true; p.autoGain = true; p.gateDb = -40.0f; break;
            default: break;
        }
    };

    auto run = [&] (int blockSize)
    {
        Kernel kernel (48000.0f, defaultRecord());
        std::vector<float> output (input.size());
        for (int start = 0; start < frames; start += blockSize)
        {
            if (start % 2048 == 0 && start > 0)
            {
                change (kernel.params, start / 2048);
                kernel.algorithm->setParameters (kernel.params, *kernel.meters);
            }
            const float* in = input.data() + 2 * start;
            float* out = output.data() + 2 * start;
            kernel.algorithm->process (kernel.params, *kernel.meters, blockSize, &in, &out, nullptr, start == 0);
        }
        return output;
    };

    for (const bool wide : { false, true })
    {
        if (wide && ! crv::simd::wideVectorsSupported())
            continue;
        crv::simd::enableWideVectors (wide);
        const auto reference = run (2048);
        for (const int blockSize : { 1, 32, 512 })
        {
            const auto output = run (blockSize);
            for (std::size_t i = 0; i < output.size(); ++i)
                ASSERT_EQ (output[i], reference[i]) << "blocks of " << blockSize << ", frame " << i / 2 << (wide ? ", wide" : ", narrow");
        }
    }
    crv::simd::enableWideVectors (true);
}

TEST (Kernel, ProcessesInPlace)
{
    Params p = defaultRecord();
    p.gateDb = -40.0f;
    Kernel apart (48000.0f, p), inPlace (48000.0f, p);
    auto buffer = music (48000.0f, 3000, 8);
    const auto expected = apart.process (buffer, true);

    float* data = buffer.data();
    const float* in = data;
    inPlace.algorithm->process (inPlace.params, *inPlace.meters, 3000, &in, &data, nullptr, true);
    EXPECT_EQ (buffer, expected);
}

// A constant input settles where the formulas put it by hand: x = v / 1.1;
// at DC the detector's D is x^2 whatever the warp, so X = |x| sqrt(k
// (2G)^((1 - m) / 3) + m); the output is the clipper's curve of gain x.
// The cases go from the linear part through the knee to full scale.
TEST (Kernel, SettledDcMatchesTheValueWorkedOutByHand)
{
    struct Case
    {
        byhand::Compressor compressor;
        double input;
    };
    const Case cases[] = {
        { { 0.0, 1.0, 1, 0.0 }, 0.5 },     // Z = 1 / (1 + X)
        { { 12.0, 0.0, 5, 100.0 }, 0.25 }, // only the averaging term
        { { 6.0, 2.0, 5, 100.0 }, 0.5 },   // only the instantaneous term, into the knee
        { { 24.0, 0.5, 3, 50.0 }, -0.8 },
        { { 0.0, 0.0, 1, 100.0 }, 0.05 },
        { { 24.0, 2.0, 5, 100.0 }, 0.9 },  // past full scale
    };

    for (const auto& c : cases)
    {
        const auto& comp = c.compressor;
        SCOPED_TRACE (testing::Message() << "drive " << comp.driveDb << ", morph " << comp.morph << ", order " << comp.order
                                         << ", shape " << comp.shapePercent << ", input " << c.input);
        Params p = cleanRecord();
        p.driveDb = (float) comp.driveDb;
        p.modeMorph = (float) comp.morph;
        p.squashOrder = comp.order;
        p.shapePercent = (float) comp.shapePercent;

        const double x = (double) (float) c.input / 1.1;
        const double X = comp.level (x * x, x);
        const double expected = byhand::clipperCurve (comp.gain (X) * x);

        // Two seconds of silence first: the anti-pump frequencies glide to 0
        // over 30 ms, and a DC level present during the glide would be
        // taken away by the weighting's highpasses.
        Kernel k (48000.0f, p);
        k.process (constant (96000, 0.0f, 0.0f), true);
        const auto out = k.process (constant (48000, (float) c.input, -(float) c.input));
        // Single-precision followers settle within a few hundred steps of
        // the last bit short of their targets, and the warp raises the
        // detector's error to its power: a few parts in 10^5.
        EXPECT_NEAR (out[out.size() - 2], expected, 2e-4 * std::fabs (expected));
        EXPECT_NEAR (out[out.size() - 1], -expected, 2e-4 * std::fabs (expected));
    }
}

// A sine's settled level at the three Morph positions, by hand: with attack
// and release equal the detector's D is the mean square of the weighted
// side, (A |H|)^2 / 2 (|H| the 20 kHz lowpass, 1 / (1 + tan^2(w / 2) / g^2)
// for a critically damped section); the instantaneous term follows the
// sine; the compression averages two frames, a factor cos(w / 2) on the
// sine; the clipper is the curve above. The RMS of that over one period,
// against the kernel's over 250 periods.
TEST (Kernel, SettledSineLevelAtThreeMorphPositionsMatchesTheValueWorkedOutByHand)
{
    const double rate = 48000.0, frequency = 500.0, amplitude = 0.2;
    const double w = 2.0 * M_PI * frequency / rate;
    const double g = (double) ((float) std::tan (M_PI * 20000.0 / rate) * 1.0000001f);
    const double lowpass = 1.0 / (1.0 + std::pow (std::tan (w / 2.0) / g, 2.0));
    const double side = amplitude / 1.1;
    const double D = side * lowpass * side * lowpass / 2.0;

    double previous = -1.0;
    for (const double morph : { 0.0, 1.0, 2.0 })
    {
        SCOPED_TRACE (testing::Message() << "morph " << morph);
        const byhand::Compressor comp { 6.0, morph, 5, 0.0 };

        double sum = 0.0;
        const int steps = 4000;
        for (int i = 0; i < steps; ++i)
        {
            const double theta = 2.0 * M_PI * (i + 0.5) / steps;
            const double X = comp.level (D, side * std::sin (theta));
            const double y = byhand::clipperCurve (comp.gain (X) * side * std::cos (w / 2.0) * std::sin (theta));
            sum += y * y;
        }
        const double expected = std::sqrt (sum / steps);

        Params p = cleanRecord();
        p.driveDb = 6.0f;
        p.modeMorph = (float) morph;
        p.squashOrder = 5;
        p.shapePercent = 0.0f;
        p.warp = 1.0f;
        p.rmsAttackMs = 100.0f;
        p.rmsReleaseMs = 100.0f;

        Kernel k (48000.0f, p);
        k.process (constant (96000, 0.0f, 0.0f), true);
        const int frames = 96000;
        std::vector<float> sine ((size_t) frames * 2);
        for (int i = 0; i < frames; ++i)
            sine[(size_t) (2 * i)] = sine[(size_t) (2 * i + 1)] = (float) (amplitude * std::sin (w * i));
        const auto out = k.process (sine);

        double measured = 0.0;
        const int from = frames - 24000;
        for (int i = from; i < frames; ++i)
            measured += (double) out[(size_t) (2 * i)] * out[(size_t) (2 * i)];
        measured = std::sqrt (measured / (frames - from));

        EXPECT_NEAR (measured / expected, 1.0, 1e-3) << "measured " << measured << ", expected " << expected;
        // The positions are far apart, so the check tells them apart.
        EXPECT_GT (std::fabs (expected - previous), 0.02);
        previous = expected;
    }
}

namespace
{
std::uint32_t bitsOf (float v)
{
    return std::bit_cast<std::uint32_t> (v);
}

// Every field of a channel, the writer's accumulators included, as bits.
void expectSameChannelBits (const DisplayChannelMutableBase& got, const DisplayChannelMutableBase& want, const std::string& what)
{
    ASSERT_EQ (got.getWritePosition(), want.getWritePosition()) << what;
    ASSERT_EQ (got.countdown, want.countdown) << what;
    ASSERT_EQ (bitsOf (got.accMin), bitsOf (want.accMin)) << what;
    ASSERT_EQ (bitsOf (got.getCurrentMaximum()), bitsOf (want.getCurrentMaximum())) << what;
    for (int i = 0; i < got.getFrameCount(); ++i)
    {
        ASSERT_EQ (bitsOf (got.getFrameLow (i)), bitsOf (want.getFrameLow (i))) << what << " frame " << i;
        ASSERT_EQ (bitsOf (got.getFrameHigh (i)), bitsOf (want.getFrameHigh (i))) << what << " frame " << i;
    }
}

void expectSameMeterBits (const DspMeters<2>& got, const DspMeters<2>& want, const std::string& what)
{
    for (std::size_t c = 0; c < 2; ++c)
    {
        expectSameChannelBits (got.inputPeak[c], want.inputPeak[c], what + ", input peak");
        expectSameChannelBits (got.inputRms[c], want.inputRms[c], what + ", input rms");
        expectSameChannelBits (got.outputPeak[c], want.outputPeak[c], what + ", output peak");
        expectSameChannelBits (got.outputRms[c], want.outputRms[c], what + ", output rms");
    }
    expectSameChannelBits (got.reduction, want.reduction, what + ", reduction");
    expectSameChannelBits (got.outputReduction, want.outputReduction, what + ", output reduction");
    expectSameChannelBits (got.curveDrive, want.curveDrive, what + ", drive");
    expectSameChannelBits (got.curveShape, want.curveShape, what + ", shape");
    expectSameChannelBits (got.curveOrder, want.curveOrder, what + ", order");
    expectSameChannelBits (got.curveGateThreshold, want.curveGateThreshold, what + ", gate threshold");
    expectSameChannelBits (got.waveform, want.waveform, what + ", waveform");
    ASSERT_EQ (bitsOf (got.learnedNominalLevelDb.load()), bitsOf (want.learnedNominalLevelDb.load())) << what;
}
} // namespace

// Silence at rest is repeated instead of computed. The same programme goes
// through a kernel that may do so and one that always computes: signal,
// long silence, parameter and "clip" changes while silent, -0 input, a
// reset, signal again. Every output sample and every meter field must have
// the same bits, and each long silence must really have come to rest (or
// the comparison would prove nothing). Odd block sizes move the blocks and
// runs against the programme's changes.
TEST (Kernel, SilenceAtRestGivesTheBitsOfTheFullComputation)
{
    struct Segment
    {
        const char* name;
        float seconds;
        bool signal;
        std::function<void (Params&, DspMeters<2>&)> change;
        bool mustRest;
    };

    const auto none = [] (Params&, DspMeters<2>&) {};
    const std::vector<Segment> programme {
        { "signal", 0.3f, true, none, false },
        { "silence", 2.0f, false, none, true },
        { "drive and mix", 2.0f, false, [] (Params& p, DspMeters<2>&) { p.driveDb = 9.0f; p.mix = 0.8f; }, true },
        { "clip", 0.5f, false, [] (Params&, DspMeters<2>& m) { m.clip = true; }, true },
        { "bands, tone and gate", 2.0f, false, [] (Params& p, DspMeters<2>&) { p.bandEqEnable = 1.0f; p.toneEnable = 1.0f; p.toneLowGain = 1.5f; p.gateDb = -50.0f; p.lowCrossoverHz = 250.0f; }, true },
        { "negative zero", 0.2f, false, none, false },
        { "silence again", 1.0f, false, none, true },
        { "learning", 0.5f, false, [] (Params& p, DspMeters<2>&) { p.nominalLevelLearn = true; }, false },
        { "learned", 1.0f, false, [] (Params& p, DspMeters<2>&) { p.nominalLevelLearn = false; }, true },
        { "signal again", 0.3f, true, none, false },
        { "off", 2.0f, false, [] (Params& p, DspMeters<2>&) { p.active = false; }, true },
        { "on, after a reset", 2.0f, false, [] (Params& p, DspMeters<2>&) { p.active = true; }, true },
    };
    const int blockSizes[] = { 512, 77, 1024, 63, 129 };

    for (const bool wide : { false, true })
    {
        if (wide && ! crv::simd::wideVectorsSupported())
            continue;
        crv::simd::enableWideVectors (wide);

        for (const float rate : { 96000.0f, 176400.0f, 44100.0f })
        {
            const std::string where = std::string (wide ? "wide" : "narrow") + " at " + std::to_string ((int) rate);
            Kernel shortcut (rate, defaultRecord()), full (rate, defaultRecord());
            full.algorithm->setRestingShortcut (false);
            unsigned seed = 1;
            int block = 0;

            for (const auto& segment : programme)
            {
                for (auto* k : { &shortcut, &full })
                {
                    segment.change (k->params, *k->meters);
                    k->algorithm->setParameters (k->params, *k->meters);
                    if (std::string (segment.name) == "on, after a reset")
                        k->algorithm->reset();
                }

                bool rested = false;
                const int frames = (int) (segment.seconds * rate);
                const auto signal = music (rate, frames, ++seed);
                for (int start = 0; start < frames; ++block)
                {
                    const int length = std::min (blockSizes[block % 5], frames - start);
                    std::vector<float> input ((std::size_t) length * 2, 0.0f);
                    if (segment.signal)
                        std::copy_n (signal.begin() + 2 * start, 2 * length, input.begin());
                    else if (std::string (segment.name) == "negative zero")
                        input[(std::size_t) (block % length)] = -0.0f;
                    start += length;

                    const auto got = shortcut.process (input);
                    const auto want = full.process (input);
                    for (std::size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ (bitsOf (got[i]), bitsOf (want[i])) << where << ", " << segment.name << ", block " << block << ", sample " << i;
                    expectSameMeterBits (*shortcut.meters, *full.meters, where + ", " + segment.name);
                    if (::testing::Test::HasFatalFailure())
                        return;
                    rested = rested || shortcut.algorithm->isResting();
                    EXPECT_FALSE (full.algorithm->isResting());
                }
                // At 44.1 kHz (no oversampling) the weighting filter's
                // first stage never settles in silence, so the kernel never
                // rests there; its bits must match all the same.
                if (segment.mustRest && rate != 44100.0f)
                    EXPECT_TRUE (rested) << where << ", " << segment.name;
            }
        }
    }
    crv::simd::enableWideVectors (true);
}
