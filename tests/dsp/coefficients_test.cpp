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

        // Construction: one run of 4096 samples.
        EXPECT_NEAR (f.algorithm->getAutogainFactor(), model.run (p, 4096), 1e-5f) << c.name;

        // Then eight ticks of 1024, each carrying on from the last.
        for (int tick = 0; tick < 8; ++tick)
        {
            f.tick();
            EXPECT_NEAR (f.algorithm->getAutogainFactor(), model.run (p, 1024), 1e-5f) << c.name << ", tick " << tick;
        }

        // A change carries on from the same filters, detector and noise.
        f.params.driveDb += 4.0f;
        p.driveDb += 4.0f;
        f.tick();
        EXPECT_NEAR (f.algorithm->getAutogainFactor(), model.run (p, 1024), 1e-5f) << c.name << ", after a change";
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
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 1u);   // construction
    EXPECT_EQ (f.algorithm->getUpdateCountdown(), 8);

    f.tick (8);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 9u);
    EXPECT_EQ (f.algorithm->getUpdateCountdown(), 0);

    // An hour of idle ticks at 50 ms costs nothing.
    f.tick (72000);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 9u);

    // A change: this tick and seven more.
    f.params.gateDb = -30.0f;
    f.tick();
    EXPECT_EQ (f.algorithm->getUpdateCountdown(), 7);
    f.tick (20);
    EXPECT_EQ (f.algorithm->getCalibrationCount(), 17u);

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
