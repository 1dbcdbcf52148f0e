#include "tests/dsp/DefaultDspRecord.h"
#include "dsp/GaussianNoise.h"
#include "dsp/ZestrelAlgorithm.h"

#include "KernelReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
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

struct Fixture
{
    Params params;
    std::unique_ptr<DspMeters<2>> meters = std::make_unique<DspMeters<2>>();
    std::unique_ptr<Algorithm<2>> algorithm;

    explicit Fixture (Params p, float rate = 48000.0f) : params (p)
    {
        algorithm = std::make_unique<Algorithm<2>> (rate, params, *meters);
    }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            algorithm->setParameters (params, *meters);
    }
};
} // namespace

TEST (GaussianNoise, FollowsThePolarMethodOverMinimalStandard)
{
    crv::Zestrel::GaussianNoise noise;
    reference::Gaussian expected;
    double sum = 0.0, squares = 0.0;
    constexpr int count = 200000;
    for (int i = 0; i < count; ++i)
    {
        const float v = noise.next();
        ASSERT_EQ (v, expected.next()) << i;
        sum += v;
        squares += (double) v * v;
    }
    EXPECT_NEAR (sum / count, 0.0, 0.01);
    EXPECT_NEAR (squares / count, 1.0, 0.01);
}

TEST (GaussianNoise, GeneratorIsMinimalStandard)
{
    crv::Zestrel::GaussianNoise noise;
    std::minstd_rand expected (1);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (noise.nextRaw(), expected()) << i;
}

TEST (Calibration, FactorMatchesAnIndependentSimulation)
{
    struct Case
    {
        const char* name;
        void (*apply) (Params&);
    };
    const Case cases[] = {
        { "defaults", [] (Params&) {} },
        { "band gains and gate", [] (Params& p) { p.sensitivityLowGain = 3.0f; p.exciterMidGain = 0.5f; p.toneHighGain = 2.0f; p.gateDb = -50.0f; } },
        { "hard drive, morph 0", [] (Params& p) { p.driveDb = 30.0f; p.modeMorph = 0.0f; p.squashOrder = 9; p.nominalLevel = 0.5f; } },
        { "crossovers at the extremes", [] (Params& p) { p.lowCrossoverHz = 20.0f; p.highCrossoverHz = 20000.0f; p.lowBandWeight = 7.0710678f; p.midBandWeight = 1.2574334f; p.highBandWeight = 0.2236068f; } },
    };

    for (const auto& c : cases)
    {
        Params p = defaultRecord();
        c.apply (p);
        Fixture f (p, 96000.0f);   // the calibration runs at 48 kHz whatever the rate
        reference::Calibration model;

        // Construction: a window on the settings, its first 4096 samples.
        model.begin (p);
        EXPECT_NEAR (f.algorithm->getAutogainFactor(), model.run (4096), 1e-5f) << c.name;

        // Then ticks of 1024 until the window is complete; the ticks left
        // on the countdown change nothing.
        for (int tick = 0; tick < 8; ++tick)
        {
            f.tick();
            EXPECT_NEAR (f.algorithm->getAutogainFactor(), model.run (1024), 1e-5f) << c.name << ", tick " << tick;
        }

        // A change starts a window of its own.
        f.params.driveDb += 4.0f;
        p.driveDb += 4.0f;
        model.begin (p);
        for (int tick = 0; tick < 9; ++tick)
        {
            f.tick();
            EXPECT_NEAR (f.algorithm->getAutogainFactor(), model.run (1024), 1e-5f) << c.name << ", after a change, tick " << tick;
        }
    }
}

TEST (Calibration, DefaultsCompensateTheDrive)
{
    // 6 dB of drive and the default curve make noise at -12 dB louder; the
    // compensation brings it back down.
    Fixture f (defaultRecord());
    f.tick (8);
    const float factor = f.algorithm->getAutogainFactor();
    EXPECT_GT (factor, 0.3f);
    EXPECT_LT (factor, 1.0f);
}

TEST (Calibration, RunsOnEveryTickForEightTicksAfterAChangeThenNever)
{
    Fixture f (defaultRecord());
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 1u);   // construction: half the window
    EXPECT_EQ (f.algorithm->getUpdateCountdown(), 8);

    // Four ticks complete the window; the rest of the countdown is free.
    f.tick (8);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 5u);
    EXPECT_EQ (f.algorithm->getUpdateCountdown(), 0);

    // An hour of idle ticks at 50 ms costs nothing.
    f.tick (72000);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 5u);

    // A change: this tick and seven more.
    f.params.gateDb = -30.0f;
    f.tick();
    EXPECT_EQ (f.algorithm->getUpdateCountdown(), 7);
    f.tick (20);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 13u);

    // Every watched field counts, and only those.
    struct Field
    {
        const char* name;
        void (*change) (Params&);
        bool watched;
    };
    const Field fields[] = {
        { "driveDb", [] (Params& p) { p.driveDb += 1.0f; }, true },
        { "modeMorph", [] (Params& p) { p.modeMorph += 0.1f; }, true },
        { "warp", [] (Params& p) { p.warp += 0.1f; }, true },
        { "rmsAttackMs", [] (Params& p) { p.rmsAttackMs += 1.0f; }, true },
        { "rmsReleaseMs", [] (Params& p) { p.rmsReleaseMs += 1.0f; }, true },
        { "antiPumpHz", [] (Params& p) { p.antiPumpHz += 1.0f; }, true },
        { "shapePercent", [] (Params& p) { p.shapePercent -= 1.0f; }, true },
        { "gateDb", [] (Params& p) { p.gateDb -= 1.0f; }, true },
        { "squashOrder", [] (Params& p) { p.squashOrder += 1; }, true },
        { "nominalLevel", [] (Params& p) { p.nominalLevel *= 1.1f; }, true },
        { "lowCrossoverHz", [] (Params& p) { p.lowCrossoverHz += 1.0f; }, true },
        { "highCrossoverHz", [] (Params& p) { p.highCrossoverHz += 1.0f; }, true },
        { "sensitivityLowGain", [] (Params& p) { p.sensitivityLowGain *= 1.1f; }, true },
        { "sensitivityMidGain", [] (Params& p) { p.sensitivityMidGain *= 1.1f; }, true },
        { "sensitivityHighGain", [] (Params& p) { p.sensitivityHighGain *= 1.1f; }, true },
        { "exciterLowGain", [] (Params& p) { p.exciterLowGain *= 1.1f; }, true },
        { "exciterMidGain", [] (Params& p) { p.exciterMidGain *= 1.1f; }, true },
        { "exciterHighGain", [] (Params& p) { p.exciterHighGain *= 1.1f; }, true },
        { "toneLowGain", [] (Params& p) { p.toneLowGain *= 1.1f; }, true },
        { "toneMidGain", [] (Params& p) { p.toneMidGain *= 1.1f; }, true },
        { "toneHighGain", [] (Params& p) { p.toneHighGain *= 1.1f; }, true },
        { "mix", [] (Params& p) { p.mix *= 0.5f; }, false },
        { "linkPercent", [] (Params& p) { p.linkPercent += 10.0f; }, false },
        { "inputGain", [] (Params& p) { p.inputGain *= 2.0f; }, false },
        { "active", [] (Params& p) { p.active = ! p.active; }, false },
    };
    for (const auto& field : fields)
    {
        const auto before = f.algorithm->getCalibrationCount();
        field.change (f.params);
        f.tick (12);
        EXPECT_EQ (f.algorithm->getCalibrationCount() - before, field.watched ? 8u : 0u) << field.name;
    }
}

TEST (Calibration, NotANumberNeverTriggersAnUpdate)
{
    Fixture f (defaultRecord());
    f.tick (8);
    const auto settled = f.algorithm->getCalibrationCount();

    f.params.driveDb = std::numeric_limits<float>::quiet_NaN();
    f.params.toneMidGain = std::numeric_limits<float>::quiet_NaN();
    f.tick (20);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), settled);
}

TEST (Calibration, SilentProcessedPathCapsTheFactorAt100)
{
    Params p = defaultRecord();
    p.toneLowGain = p.toneMidGain = p.toneHighGain = 0.0f;
    Fixture f (p);
    EXPECT_EQ (f.algorithm->getAutogainFactor(), 100.0f);
}

TEST (Algorithm, SameRateWithoutForceChangesNothing)
{
    Fixture a (defaultRecord()), b (defaultRecord());
    const auto count = a.algorithm->getCalibrationCount();
    a.algorithm->setSampleRate (48000.0f, false);
    EXPECT_EQ (a.algorithm->getCalibrationCount(), count);

    std::vector<float> in (2 * 2000), outA (in.size()), outB (in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.01 * (double) i) * 0.7f;
    const float* input = in.data();
    float* pa = outA.data();
    float* pb = outB.data();
    a.algorithm->process (a.params, *a.meters, 2000, &input, &pa, nullptr, true);
    b.algorithm->process (b.params, *b.meters, 2000, &input, &pb, nullptr, true);
    EXPECT_EQ (outA, outB);
}

TEST (Algorithm, NewRateResetsAndRecalibrates)
{
    Fixture f (defaultRecord());
    f.tick (8);
    std::vector<float> in (2 * 4800, 0.5f), out (in.size());
    const float* input = in.data();
    float* output = out.data();
    f.algorithm->process (f.params, *f.meters, 4800, &input, &output, nullptr, true);

    const auto count = f.algorithm->getCalibrationCount();
    f.algorithm->setSampleRate (96000.0f, false);
    EXPECT_EQ (f.algorithm->getSampleRate(), 96000.0f);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), count + 1);
    EXPECT_EQ (f.algorithm->getUpdateCountdown(), 8);

    // The level followers start again from zero: with silence in, the first
    // frames meter nothing (-144 dB).
    std::vector<float> silence (2 * 64, 0.0f);
    input = silence.data();
    f.algorithm->process (f.params, *f.meters, 64, &input, &output, nullptr, false);
    EXPECT_EQ (f.meters->inputPeak[0].getCurrentMaximum(), 0.0f);
    EXPECT_EQ (f.meters->inputRms[1].getCurrentMaximum(), 0.0f);
}

// What the audio thread asks of the kernel: the reset and the change of
// rate of the blocking calls, in instalments of the work it grants, with a
// tick possibly finishing the calibration in between. Beside a kernel that
// does them in one go, the result must be the same bit for bit: the factor,
// the calibrations after it and the audio.
TEST (Algorithm, AudioThreadChangesInInstalmentsGiveTheBlockingResult)
{
    struct Case
    {
        const char* name;
        bool changeRate;
        bool tickInBetween;
    };
    const Case cases[] = {
        { "rate", true, false },
        { "rate, finished by a tick", true, true },
        { "reset", false, false },
        { "reset, finished by a tick", false, true },
    };

    std::vector<float> in (2 * 3000), out (in.size()), expected (in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.013 * (double) i) * 0.6f;
    const float* input = in.data();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Fixture blocking (defaultRecord()), stepped (defaultRecord());
        for (auto* f : { &blocking, &stepped })
        {
            float* output = out.data();
            f->algorithm->process (f->params, *f->meters, 3000, &input, &output, nullptr, true);
            f->tick (8);
        }

        if (c.changeRate)
            blocking.algorithm->setSampleRate (96000.0f, false);
        else
            blocking.algorithm->reset();
        if (c.tickInBetween)
            blocking.tick();

        auto step = [&] { return c.changeRate ? stepped.algorithm->trySetSampleRate (96000.0f) : stepped.algorithm->tryReset(); };
        stepped.algorithm->grantCalibrationWork (1000);
        EXPECT_FALSE (step());
        EXPECT_EQ (stepped.algorithm->getSampleRate(), 48000.0f);

        int calls = 1;
        if (c.tickInBetween)
        {
            stepped.tick();
            stepped.algorithm->grantCalibrationWork (0);
            EXPECT_TRUE (step());
        }
        else
        {
            for (bool done = false; ! done && calls < 100; ++calls)
            {
                stepped.algorithm->grantCalibrationWork (1000);
                done = step();
            }
            EXPECT_EQ (calls, 5); // 4096 samples, 1000 at a time
        }

        EXPECT_EQ (stepped.algorithm->getSampleRate(), blocking.algorithm->getSampleRate());
        EXPECT_EQ (stepped.algorithm->getAutogainFactor(), blocking.algorithm->getAutogainFactor());
        EXPECT_EQ (stepped.algorithm->getCalibrationCount(), blocking.algorithm->getCalibrationCount());
        EXPECT_EQ (stepped.algorithm->getUpdateCountdown(), blocking.algorithm->getUpdateCountdown());

        blocking.tick (3);
        stepped.tick (3);
        EXPECT_EQ (stepped.algorithm->getAutogainFactor(), blocking.algorithm->getAutogainFactor());

        float* output = out.data();
        float* reference = expected.data();
        stepped.algorithm->process (stepped.params, *stepped.meters, 3000, &input, &output, nullptr, false);
        blocking.algorithm->process (blocking.params, *blocking.meters, 3000, &input, &reference, nullptr, false);
        EXPECT_EQ (out, expected);
    }

    // The share of a block: an eighth of a calibration and a bit for 64
    // frames at 48 kHz, one whole calibration from 10 ms on, never more.
    EXPECT_EQ (Algorithm<2>::calibrationWorkFor (64, 48000.0), 547);
    EXPECT_EQ (Algorithm<2>::calibrationWorkFor (480, 48000.0), 4096);
    EXPECT_EQ (Algorithm<2>::calibrationWorkFor (8192, 48000.0), 4096);
    EXPECT_EQ (Algorithm<2>::calibrationWorkFor (0, 48000.0), 0);
}

// While another thread holds the kernel's lock (a tick in its
// calibration), the audio thread's forms return at once and change
// nothing; once the lock is free they go ahead.
TEST (Algorithm, AudioThreadFormsNeverWaitForTheLock)
{
    Fixture f (defaultRecord());
    const auto calibrations = f.algorithm->getCalibrationCount();

    std::atomic<int> phase { 0 };
    std::thread tick ([&]
                      {
                          auto lock = f.algorithm->holdCalibrationLock();
                          phase = 1;
                          while (phase.load() != 2)
                              std::this_thread::yield();
                      });
    while (phase.load() != 1)
        std::this_thread::yield();

    EXPECT_FALSE (f.algorithm->tryReset());
    EXPECT_FALSE (f.algorithm->trySetSampleRate (96000.0f));
    EXPECT_TRUE (f.algorithm->trySetSampleRate (48000.0f)); // already there
    EXPECT_EQ (f.algorithm->getSampleRate(), 48000.0f);

    phase = 2;
    tick.join();
    EXPECT_EQ (f.algorithm->getCalibrationCount(), calibrations);

    EXPECT_TRUE (f.algorithm->trySetSampleRate (96000.0f));
    EXPECT_EQ (f.algorithm->getSampleRate(), 96000.0f);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), calibrations + 1);
}

//==============================================================================
// Settings the gain compensation must get right whatever came before.
namespace
{
struct Setting
{
    const char* name;
    void (*apply) (Params&);
};

constexpr float minus100Db = 1.0e-5f;
constexpr float plus12Db = 3.9810717f;

const Setting compensationSettings[] = {
    { "defaults", [] (Params&) {} },
    { "Gain 18", [] (Params& p) { p.driveDb = 18.0f; } },
    { "Gain 36, Morph 2", [] (Params& p) { p.driveDb = 36.0f; p.modeMorph = 2.0f; } },
    { "Morph 0, Order 1", [] (Params& p) { p.modeMorph = 0.0f; p.squashOrder = 1; } },
    { "longest release", [] (Params& p) { p.rmsReleaseMs = 105.0f; } },
    { "longest attack and release", [] (Params& p) { p.rmsAttackMs = 50.0f; p.rmsReleaseMs = 105.0f; } },
    { "gate at -30 dB", [] (Params& p) { p.gateDb = -30.0f; } },
    { "nominal level -30 dB", [] (Params& p) { p.nominalLevel = 0.031622775f; p.driveDb = 24.0f; } },
    { "tone low +12", [] (Params& p) { p.toneLowGain = plus12Db; } },
    { "tone low -100", [] (Params& p) { p.toneLowGain = minus100Db; } },
    { "tone mid +12", [] (Params& p) { p.toneMidGain = plus12Db; } },
    { "tone mid -100", [] (Params& p) { p.toneMidGain = minus100Db; } },
    { "tone high +12", [] (Params& p) { p.toneHighGain = plus12Db; } },
    { "tone high -100", [] (Params& p) { p.toneHighGain = minus100Db; } },
    { "exciter low +12", [] (Params& p) { p.exciterLowGain = plus12Db; } },
    { "exciter low -100", [] (Params& p) { p.exciterLowGain = minus100Db; } },
    { "exciter mid +12", [] (Params& p) { p.exciterMidGain = plus12Db; } },
    { "exciter mid -100", [] (Params& p) { p.exciterMidGain = minus100Db; } },
    { "exciter high +12", [] (Params& p) { p.exciterHighGain = plus12Db; } },
    { "exciter high -100", [] (Params& p) { p.exciterHighGain = minus100Db; } },
    { "sensitivity high +12, anti-pump 0", [] (Params& p) { p.sensitivityHighGain = plus12Db; p.antiPumpHz = 0.0f; } },
};

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

Params settingFor (const Setting& setting)
{
    Params p = defaultRecord();
    setting.apply (p);
    return p;
}
} // namespace

// The factor reached eight ticks after the last change is a function of the
// settings: other settings before it, any number of ticks of them, a reset,
// a start from construction on the settings themselves all end on the same
// value.
TEST (Calibration, SettledFactorDependsOnTheSettingsAloneWhateverCameBefore)
{
    Params other = defaultRecord();
    other.driveDb = 30.0f;
    other.rmsReleaseMs = 80.0f;
    other.toneHighGain = 2.0f;

    for (const auto& setting : compensationSettings)
    {
        const Params p = settingFor (setting);

        // Made on the settings, then eight ticks.
        Fixture settled (p);
        settled.tick (8);
        const double expected = decibels (settled.algorithm->getAutogainFactor());

        // From other settings heard for 0 to 11 ticks, or after a reset, or
        // at another rate.
        for (int ticksBefore = 0; ticksBefore <= 11; ++ticksBefore)
        {
            for (int variant = 0; variant < 3; ++variant)
            {
                Fixture f (other, variant == 2 ? 96000.0f : 48000.0f);
                f.tick (ticksBefore);
                if (variant == 1)
                    f.algorithm->reset();
                f.params = p;
                f.tick (8);
                EXPECT_NEAR (decibels (f.algorithm->getAutogainFactor()), expected, 0.01)
                    << setting.name << ", " << ticksBefore << " ticks before, variant " << variant;
            }
        }

        // More ticks after settling change nothing; a reset settles back.
        settled.tick (30);
        EXPECT_NEAR (decibels (settled.algorithm->getAutogainFactor()), expected, 0.01) << setting.name;
        settled.algorithm->reset();
        settled.tick (8);
        EXPECT_NEAR (decibels (settled.algorithm->getAutogainFactor()), expected, 0.01) << setting.name << ", after a reset";
    }
}

// The settled factor against the loudness ratio measured over 10 s of the
// calibration's noise by an independent model of the same processing.
TEST (Calibration, SettledFactorIsCloseToTheTrueLoudnessRatio)
{
    std::printf ("%-36s %10s %10s %8s\n", "setting", "settled", "10 s", "dB off");

    for (const auto& setting : compensationSettings)
    {
        const Params p = settingFor (setting);
        Fixture f (defaultRecord());
        f.tick (3);
        f.params = p;
        f.tick (8);

        const double settled = decibels (f.algorithm->getAutogainFactor());
        const double truth = decibels (std::min (reference::trueLoudnessRatio (p, 10.0), 100.0));
        std::printf ("%-36s %+10.3f %+10.3f %+8.3f\n", setting.name, settled, truth, settled - truth);
        EXPECT_NEAR (settled, truth, 0.25) << setting.name;
    }
}

// While a control moves on every tick (automation) the compensation follows
// it: each tick's factor against the true ratio of that tick's settings.
TEST (Calibration, FollowsAutomationClosely)
{
    struct Sweep
    {
        const char* name;
        void (*at) (Params&, double position);
    };
    const Sweep sweeps[] = {
        { "Gain 0 to 36", [] (Params& p, double x) { p.driveDb = (float) (36.0 * x); } },
        { "Morph 0 to 2", [] (Params& p, double x) { p.modeMorph = (float) (2.0 * x); } },
        { "Release 1 to 105 ms", [] (Params& p, double x) { p.rmsReleaseMs = (float) (1.0 + 104.0 * x); } },
        { "Tone high -24 to +12", [] (Params& p, double x) { p.toneHighGain = (float) std::pow (10.0, (-24.0 + 36.0 * x) / 20.0); } },
        { "Exciter low -24 to +12", [] (Params& p, double x) { p.exciterLowGain = (float) std::pow (10.0, (-24.0 + 36.0 * x) / 20.0); } },
        { "Attack 50 to 0.01 ms", [] (Params& p, double x) { p.rmsAttackMs = (float) (50.0 - 49.99 * x); } },
        { "Gate -60 to -10 dB", [] (Params& p, double x) { p.gateDb = (float) (-60.0 + 50.0 * x); } },
    };
    constexpr int ticks = 40;   // two seconds of automation

    for (const auto& sweep : sweeps)
    {
        Fixture f (defaultRecord());
        f.tick (8);
        double squares = 0.0, worst = 0.0;

        for (int t = 1; t <= ticks; ++t)
        {
            sweep.at (f.params, (double) t / ticks);
            f.tick();
            const double error = decibels (f.algorithm->getAutogainFactor()) - decibels (reference::trueLoudnessRatio (f.params, 2.0));
            squares += error * error;
            worst = std::max (worst, std::abs (error));
        }

        const double rms = std::sqrt (squares / ticks);
        std::printf ("%-24s error rms %.3f dB, worst %.3f dB\n", sweep.name, rms, worst);
        EXPECT_LT (rms, 0.25) << sweep.name;
        EXPECT_LT (worst, 0.5) << sweep.name;
    }
}
