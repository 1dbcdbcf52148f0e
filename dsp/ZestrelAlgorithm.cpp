#include "dsp/ZestrelAlgorithm.h"

#include "dsp/FastMath.h"
#include "dsp/ScopedFlushToZero.h"
#include "dsp/SimdDispatch.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#if CRV_SIMD_SSE2
 #include <xmmintrin.h>
#endif

namespace crv::Zestrel
{
namespace
{
// A split's bands on the path in use: the 256-bit path fuses the sections'
// multiply-adds (the fused form is only ever inlined into a function built
// for AVX2 and FMA).
template <bool Wide>
[[gnu::always_inline]] inline Bands<simd::Float4> splitBands (ThreeBandSplit<simd::Float4>& split, simd::Float4 u,
                                                             simd::Float4 lowG, simd::Float4 highG) noexcept
{
#if CRV_SIMD_FUSED
    if constexpr (Wide)
        return split.processFused (u, lowG, highG);
#endif
    return split.process (u, lowG, highG);
}

// Every sample of count interleaved stereo frames is +0 (bits, so that a
// -0 is not taken for the silence a resting frame was found on).
bool silentFrames (const float* in, int count) noexcept
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 2 * count; ++i)
        bits |= std::bit_cast<std::uint32_t> (in[i]);
    return bits == 0;
}

// Two floats count as different only when one is less or greater than the
// other, so a NaN never looks like a change (and never triggers work).
inline bool differs (float a, float b) noexcept
{
    return a < b || a > b;
}

bool calibrationInputsDiffer (const DspParameters<2>& a, const DspParameters<2>& b) noexcept
{
    return differs (a.driveDb, b.driveDb) || differs (a.modeMorph, b.modeMorph) || differs (a.warp, b.warp)
        || differs (a.rmsAttackMs, b.rmsAttackMs) || differs (a.rmsReleaseMs, b.rmsReleaseMs)
        || differs (a.antiPumpHz, b.antiPumpHz) || differs (a.shapePercent, b.shapePercent)
        || differs (a.gateDb, b.gateDb) || a.squashOrder != b.squashOrder
        || differs (a.nominalLevel, b.nominalLevel) || differs (a.lowCrossoverHz, b.lowCrossoverHz)
        || differs (a.highCrossoverHz, b.highCrossoverHz)
        || differs (a.sensitivityLowGain, b.sensitivityLowGain) || differs (a.sensitivityMidGain, b.sensitivityMidGain)
        || differs (a.sensitivityHighGain, b.sensitivityHighGain)
        || differs (a.exciterLowGain, b.exciterLowGain) || differs (a.exciterMidGain, b.exciterMidGain)
        || differs (a.exciterHighGain, b.exciterHighGain)
        || differs (a.toneLowGain, b.toneLowGain) || differs (a.toneMidGain, b.toneMidGain)
        || differs (a.toneHighGain, b.toneHighGain);
}

void copyCalibrationInputs (const DspParameters<2>& from, DspParameters<2>& to) noexcept
{
    to.driveDb = from.driveDb;
    to.modeMorph = from.modeMorph;
    to.warp = from.warp;
    to.rmsAttackMs = from.rmsAttackMs;
    to.rmsReleaseMs = from.rmsReleaseMs;
    to.antiPumpHz = from.antiPumpHz;
    to.shapePercent = from.shapePercent;
    to.gateDb = from.gateDb;
    to.squashOrder = from.squashOrder;
    to.nominalLevel = from.nominalLevel;
    to.lowCrossoverHz = from.lowCrossoverHz;
    to.highCrossoverHz = from.highCrossoverHz;
    to.sensitivityLowGain = from.sensitivityLowGain;
    to.sensitivityMidGain = from.sensitivityMidGain;
    to.sensitivityHighGain = from.sensitivityHighGain;
    to.exciterLowGain = from.exciterLowGain;
    to.exciterMidGain = from.exciterMidGain;
    to.exciterHighGain = from.exciterHighGain;
    to.toneLowGain = from.toneLowGain;
    to.toneMidGain = from.toneMidGain;
    to.toneHighGain = from.toneHighGain;
}

inline bool allEqual (simd::Float4 a, simd::Float4 b) noexcept
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// {a0, a1, b0, b1}
inline simd::Float4 lowHalves (simd::Float4 a, simd::Float4 b) noexcept
{
#if CRV_SIMD_SSE2
    return (simd::Float4) _mm_movelh_ps ((__m128) a, (__m128) b);
#else
    return simd::float4 (a[0], a[1], b[0], b[1]);
#endif
}

// {a2, a3, a2, a3}
inline simd::Float4 highHalf (simd::Float4 a) noexcept
{
#if CRV_SIMD_SSE2
    return (simd::Float4) _mm_movehl_ps ((__m128) a, (__m128) a);
#else
    return simd::float4 (a[2], a[3], a[2], a[3]);
#endif
}
} // namespace

//==============================================================================
void Algorithm<2>::Follower::prepare (float rate) noexcept
{
    sampleRate = rate;
    const float attackFrames = attackTime * rate;
    const float releaseFrames = releaseTime * rate;
    attackCoefficient = crv::riseTimeCoefficient (attackFrames > 1.0f ? attackFrames : 1.0f);
    releaseCoefficient = crv::riseTimeCoefficient (releaseFrames > 1.0f ? releaseFrames : 1.0f);
}

Algorithm<2>::Algorithm (float rate, const DspParameters<2>& source, DspMeters<2>& meters)
    : sampleRate (rate), parameterSource (&source)
{
    mainModule.reductionMeter = &meters.reduction;
    mainModule.curveDriveMeter = &meters.curveDrive;
    mainModule.curveShapeMeter = &meters.curveShape;
    mainModule.curveOrderMeter = &meters.curveOrder;
    mainModule.curveGateThresholdMeter = &meters.curveGateThreshold;
    mainModule.waveformMeter = &meters.waveform;

    setSampleRate (rate, true);
    startControls = mainDetector.getControls();
}

void Algorithm<2>::startAfresh() noexcept
{
    mainDetector.setControls (startControls);
    mainDetector.clearFilterStates();

    mainModule.heldReduction[0] = mainModule.heldReduction[1] = 0.0f;
    mainModule.heldTotalReduction = 0.0f;
    mainDetector.forgetHistory();
    clipper.forgetHistory();

    lowCrossover = SteppedInterpolator {};
    highCrossover = SteppedInterpolator {};
    inputSplit.clearLow();
    inputSplit.clearHigh();
    toneSplit.clearLow();
    toneSplit.clearHigh();
    previousMain = Float4 {};

    learnSum = 0.0f;
    learnCount = 0;
    learnedRms = 0.0f;
    learning = false;
    learnRequestSeen = false;
    learnedDbKey = -1.0f;
    learnedDb = -30.0f;

    resting = false;
    resetSignal();
}

Algorithm<2>::~Algorithm() = default;

int Algorithm<2>::getUpdateCountdown() const
{
    const std::lock_guard<std::mutex> lock (updateMutex);
    return updateCountdown;
}

std::uint64_t Algorithm<2>::getCalibrationCount() const
{
    const std::lock_guard<std::mutex> lock (updateMutex);
    return calibrationCount;
}

//==============================================================================
int Algorithm<2>::calibrationWorkFor (int frames, double rate) noexcept
{
    // At this pace the calibration takes about 6 % of each block's time
    // (4096 samples cost some 0.6 ms here), and a switch waits about 10 ms
    // longer in silence.
    constexpr double spreadSeconds = 0.01;
    const double share = std::ceil ((double) resetCalibrationSamples * (double) frames / (spreadSeconds * rate));
    return share < (double) resetCalibrationSamples ? (int) share : resetCalibrationSamples;
}

void Algorithm<2>::applyRate (float rate) noexcept
{
    sampleRate = rate;

    mainDetector.setSampleRate (rate);

    if (inputLow.sampleRate != rate)
    {
        inputLow.set (inputLow.frequency, rate);
        inputSplit.clearLow();
    }
    if (inputHigh.sampleRate != rate)
    {
        inputHigh.set (inputHigh.frequency, rate);
        inputSplit.clearHigh();
    }
    if (toneLow.sampleRate != rate)
    {
        toneLow.set (toneLow.frequency, rate);
        toneSplit.clearLow();
    }
    if (toneHigh.sampleRate != rate)
    {
        toneHigh.set (toneHigh.frequency, rate);
        toneSplit.clearHigh();
    }

    inputPeak.prepare (rate);
    inputMeanSquare.prepare (rate);
    outputPeak.prepare (rate);
    outputMeanSquare.prepare (rate);

    rampStep = 40.0f / rate;
    crossoverIncrement = 40.0f / rate;
    onePoleCoefficient = crv::onePoleCoefficient (0.01f, rate);
}

void Algorithm<2>::resetSignal() noexcept
{
    inputPeak.state = outputPeak.state = Float4 {};
    inputMeanSquare.state = outputMeanSquare.state = Float4 {};
    clipper.reset();

    coefficientsDirty = true;
    mainDetector.resetDetector();
}

void Algorithm<2>::setSampleRate (float rate, bool force)
{
    const std::lock_guard<std::mutex> lock (updateMutex);

    // A change the audio thread had under way is overtaken by this call;
    // the calibration it started still runs to its end, so the
    // calibrations keep their order.
    finishPendingCalibration();
    pendingChange = Change::none;

    if (rate == sampleRate && ! force)
        return;

    applyRate (rate);
    resetSignal();
    startResetCalibration (true);
    continueCalibration (resetCalibrationSamples);
}

void Algorithm<2>::reset()
{
    const std::lock_guard<std::mutex> lock (updateMutex);
    finishPendingCalibration();
    pendingChange = Change::none;

    resetSignal();
    startResetCalibration (false);
    continueCalibration (resetCalibrationSamples);
}

bool Algorithm<2>::tryReset()
{
    std::unique_lock<std::mutex> lock (updateMutex, std::try_to_lock);
    if (! lock.owns_lock())
        return false;

    if (pendingChange == Change::none)
    {
        startResetCalibration (false);
        pendingChange = Change::reset;
    }

    return advancePendingChange();
}

bool Algorithm<2>::trySetSampleRate (float rate) noexcept
{
    if (rate == sampleRate)
        return true;

    std::unique_lock<std::mutex> lock (updateMutex, std::try_to_lock);
    if (! lock.owns_lock())
        return false;

    if (pendingChange == Change::none)
        startResetCalibration (true);

    // A reset under way already runs the calibration a change of rate needs.
    pendingChange = Change::rate;
    pendingRate = rate;
    return advancePendingChange();
}

// Spends what the audio thread may spend on the calibration under way and,
// once it has run to its end (here or on a tick), completes the change.
bool Algorithm<2>::advancePendingChange() noexcept
{
    const int remaining = calibration.count - calibration.done;
    const int instalment = remaining < calibrationAllowance ? remaining : calibrationAllowance;
    if (instalment > 0)
    {
        calibrationAllowance -= instalment;
        continueCalibration (instalment);
    }

    if (calibrationPending())
        return false;

    if (pendingChange == Change::rate)
        applyRate (pendingRate);

    resetSignal();
    pendingChange = Change::none;
    return true;
}

void Algorithm<2>::setParameters (const DspParameters<2>& params, DspMeters<2>&)
{
    const std::lock_guard<std::mutex> lock (updateMutex);

    finishPendingCalibration();

    if (calibrationInputsDiffer (params, watchedParameters))
    {
        updateCountdown = 7;
        beginSettleWindow (params);
        extendCalibration (updateCalibrationSamples);
        continueCalibration (updateCalibrationSamples);
    }
    else if (updateCountdown > 0)
    {
        --updateCountdown;

        // After a reset the window is complete before the countdown ends:
        // the remaining ticks have nothing left to measure.
        if (calibration.done < settleWindowSamples)
        {
            extendCalibration (updateCalibrationSamples);
            continueCalibration (updateCalibrationSamples);
        }
    }
}

//==============================================================================
// What a reset contributes to the gain compensation: a new window on the
// parameters of the moment, its first 4096 samples at once, and eight ticks
// to come. (A change of rate also brings the calibration's module to its
// fixed rate.)
void Algorithm<2>::startResetCalibration (bool prepareCalibrationModule)
{
    if (prepareCalibrationModule)
        calibrationDetector.setSampleRate (calibrationRate);

    updateCountdown = 8;
    beginSettleWindow (*parameterSource);
    extendCalibration (resetCalibrationSamples);
}

void Algorithm<2>::finishPendingCalibration()
{
    if (calibrationPending())
        continueCalibration (calibration.count - calibration.done);
}

// The loudness the processing adds to noise at the nominal level, measured
// on a one-channel copy of the detector and curve at 48 kHz: noise tilted
// by -3 dB per octave (the band weights) goes through the band gains, the
// detector and the curve; the ratio of the reference's RMS to the
// processed RMS is the compensation.
//
// Every window starts from the same state (the noise at its seed, filters
// clear, controls on their targets) and the factor is measured over the
// whole window, so the settled compensation depends on the settings alone:
// not on what was heard, set or measured before, nor on how many ticks ran
// since. The same settings give the same level, and a render repeats.
void Algorithm<2>::beginSettleWindow (const DspParameters<2>& params)
{
    copyCalibrationInputs (params, watchedParameters);

    calibrationLow.set (params.lowCrossoverHz, calibrationRate);
    calibrationHigh.set (params.highCrossoverHz, calibrationRate);
    calibrationSplit.clearLow();
    calibrationSplit.clearHigh();
    noise = GaussianNoise { 1 };

    calibrationDetector.setTargets (params, false);
    calibrationDetector.restartAtTargets();
    refreshNoiseBandScales();

    calibration.params = params;
    calibration.count = 0;
    calibration.done = 0;
    calibration.referenceSum = 0.0;
    calibration.processedSum = 0.0;
}

void Algorithm<2>::refreshNoiseBandScales() noexcept
{
    if (noiseScales.lowG == calibrationLow.G && noiseScales.highG == calibrationHigh.G)
        return;

    noiseScales.lowG = calibrationLow.G;
    noiseScales.highG = calibrationHigh.G;

    // The power each band takes from unit white noise is the energy of its
    // impulse response (at the lowest crossover its tail has died away well
    // within a window's length). What the window's noise gives each band is
    // summed twice: over the measured part of the first tick, and over the
    // rest of the window.
    ThreeBandSplit<float> impulseSplit, windowSplit;
    GaussianNoise windowNoise { 1 };
    double expected[3] {}, firstTick[3] {}, rest[3] {};

    for (int i = 0; i < settleWindowSamples; ++i)
    {
        const auto response = impulseSplit.process (i == 0 ? 1.0f : 0.0f, calibrationLow.G, calibrationHigh.G);
        expected[0] += (double) response.low * response.low;
        expected[1] += (double) response.mid * response.mid;
        expected[2] += (double) response.high * response.high;

        const auto bands = windowSplit.process (windowNoise.next(), calibrationLow.G, calibrationHigh.G);
        double* const sums = i < warmUpSamples ? nullptr : (i < updateCalibrationSamples ? firstTick : rest);
        if (sums != nullptr)
        {
            sums[0] += (double) bands.low * bands.low;
            sums[1] += (double) bands.mid * bands.mid;
            sums[2] += (double) bands.high * bands.high;
        }
    }

    // The first tick's samples carry the expected power by themselves, so a
    // window that ends there (a control moving on every tick) measures at
    // the right level; the rest brings the whole measured part to it.
    constexpr double firstSamples = updateCalibrationSamples - warmUpSamples;
    constexpr double restSamples = settleWindowSamples - updateCalibrationSamples;

    for (int band = 0; band < 3; ++band)
    {
        const double first = firstTick[band] > 0.0 ? expected[band] * firstSamples / firstTick[band] : 1.0;
        const double wanted = expected[band] * (firstSamples + restSamples) - first * firstTick[band];
        const double later = rest[band] > 0.0 && wanted > 0.0 ? wanted / rest[band] : first;
        noiseScales.first[band] = (float) std::sqrt (first);
        noiseScales.rest[band] = (float) std::sqrt (later);
    }
}

// The next step: samples more of the window (never past its end).
void Algorithm<2>::extendCalibration (int samples) noexcept
{
    const int room = settleWindowSamples - calibration.done;
    calibration.count = calibration.done + (samples < room ? samples : room);
}

namespace
{
// The warm-up's detector: the same balance of attack and release, sped up
// so that the slower of the two settles within a few milliseconds. From 0
// the detector then reaches the level it holds on this noise before the
// measurement starts, whatever its time constants (a second of release
// would otherwise take most of the window to fall or rise into place).
struct WarmUpCoefficients
{
    float attack, release;
};

WarmUpCoefficients warmUpCoefficients (float attack, float release, float rate) noexcept
{
    const float target = 1.0f - crv::riseTimeCoefficient (0.003f * rate);
    const float attackStep = 1.0f - attack, releaseStep = 1.0f - release;
    const float slower = attackStep < releaseStep ? attackStep : releaseStep;
    const float scale = slower < target ? target / slower : 1.0f;
    const float fastAttack = attackStep * scale, fastRelease = releaseStep * scale;
    return { fastAttack < 1.0f ? 1.0f - fastAttack : 0.0f, fastRelease < 1.0f ? 1.0f - fastRelease : 0.0f };
}
} // namespace

void Algorithm<2>::continueCalibration (int samples)
{
    const ScopedFlushToZero noDenormals;
    const auto& params = calibration.params;

    double referenceSum = calibration.referenceSum;
    double processedSum = calibration.processedSum;
    const int end = calibration.done + samples < calibration.count ? calibration.done + samples : calibration.count;

    // Samples from..to of the window, with the band scales of that part;
    // measured ones add to the sums.
    auto runSamples = [&] (int from, int to, const float (&scales)[3], bool measured)
    {
        // The band weights carry the noise's band scales.
        const float wLow = params.lowBandWeight * scales[0];
        const float wMid = params.midBandWeight * scales[1];
        const float wHigh = params.highBandWeight * scales[2];
        const float sideLow = params.sensitivityLowGain * params.exciterLowGain * wLow;
        const float sideMid = params.sensitivityMidGain * params.exciterMidGain * wMid;
        const float sideHigh = params.sensitivityHighGain * params.exciterHighGain * wHigh;
        const float tonedLow = params.toneLowGain * params.exciterLowGain * wLow;
        const float tonedMid = params.toneMidGain * params.exciterMidGain * wMid;
        const float tonedHigh = params.toneHighGain * params.exciterHighGain * wHigh;

        for (int i = from; i < to; ++i)
        {
            const float n = noise.next() * params.nominalLevel;
            const auto bands = calibrationSplit.process (n, calibrationLow.G, calibrationHigh.G);

            const float side = sideLow * bands.low + sideMid * bands.mid + sideHigh * bands.high;
            const float gain = calibrationDetector.processCalibrationSample (side);

            if (! measured)
                continue;

            const float reference = wLow * bands.low + wMid * bands.mid + wHigh * bands.high;
            const float toned = tonedLow * bands.low + tonedMid * bands.mid + tonedHigh * bands.high;
            const float processed = gain * toned;
            referenceSum += (double) (reference * reference);
            processedSum += (double) (processed * processed);
        }
    };

    calibrationDetector.beginBlock();

    int i = calibration.done;

    if (i < warmUpSamples)
    {
        const auto warm = warmUpCoefficients (calibrationDetector.getAttackCoefficient(),
                                              calibrationDetector.getReleaseCoefficient(), calibrationRate);
        calibrationDetector.followWith (warm.attack, warm.release);
        const int warmEnd = end < warmUpSamples ? end : warmUpSamples;
        runSamples (i, warmEnd, noiseScales.first, false);
        calibrationDetector.followAsSet();
        i = warmEnd;
    }

    if (i < updateCalibrationSamples)
    {
        const int firstEnd = end < updateCalibrationSamples ? end : updateCalibrationSamples;
        runSamples (i, firstEnd, noiseScales.first, true);
        i = firstEnd;
    }

    runSamples (i, end, noiseScales.rest, true);

    calibrationDetector.endBlock();

    calibration.referenceSum = referenceSum;
    calibration.processedSum = processedSum;
    calibration.done = end;

    if (calibrationPending())
        return;

    // Both sums cover the same samples, so their count cancels.
    const auto ratio = (float) std::sqrt (referenceSum / processedSum);
    // A silent processed path gives an infinite or undefined ratio: cap it.
    autogainFactor.store (ratio < 100.0f ? ratio : 100.0f, std::memory_order_relaxed);
    ++calibrationCount;
}

//==============================================================================
void Algorithm<2>::refreshCrossoverCoefficients (float low, float high) noexcept
{
    if (inputLow.frequency != low)
        inputLow.set (low, inputLow.sampleRate);
    if (toneLow.frequency != low)
        toneLow.set (low, toneLow.sampleRate);
    if (inputHigh.frequency != high)
        inputHigh.set (high, inputHigh.sampleRate);
    if (toneHigh.frequency != high)
        toneHigh.set (high, toneHigh.sampleRate);

    coefficientsDirty = false;
}

void Algorithm<2>::advanceRamps() noexcept
{
    const Float4 step = simd::float4 (rampStep);
    bool settled = true;
    for (int i = 0; i < rampSlots / 4; ++i)
    {
        const Float4 target = rampTarget[i];
        const Float4 current = rampCurrent[i];
        const Float4 down = current - step;
        const Float4 up = simd::min (current + step, target);
        const Float4 next = down > target ? down : up;
        rampCurrent[i] = next;
        settled = settled && allEqual (next, target);
    }
    rampsSettled = settled;
}

// A one-pole step that leaves the value where it is does so on every later
// frame too (the same operation on the same values), and so does a
// crossover glide that has landed: its output stays on its target while its
// position runs on. Then the frames' controls are those of the first, and
// the per-frame copies of them are neither written nor read.
bool Algorithm<2>::runRests() const noexcept
{
    auto poleRests = [this] (const OnePole& pole)
    {
        const float next = pole.current + (pole.target - pole.current) * onePoleCoefficient;
        return std::bit_cast<std::uint32_t> (next) == std::bit_cast<std::uint32_t> (pole.current);
    };
    auto glideLanded = [] (const SteppedInterpolator& glide)
    {
        return glide.a == glide.b && glide.b == glide.target && glide.output == glide.a;
    };
    return rampsSettled && poleRests (autoGain) && poleRests (dryGain) && glideLanded (lowCrossover) && glideLanded (highCrossover)
        && ! coefficientsDirty && lowCrossover.output == inputLow.frequency && lowCrossover.output == toneLow.frequency
        && highCrossover.output == inputHigh.frequency && highCrossover.output == toneHigh.frequency;
}

// Frames in two halves around the detector, each half a loop over the run;
// nothing flows backwards between the halves, so this is the frame-by-frame
// signal flow with the detector's work batched.
template <bool Wide, bool Resting>
[[gnu::always_inline]] inline void Algorithm<2>::processRunOn (const float* in, float* out, int count, DspMeters<2>& meters) noexcept
{
    // The state that links one frame to the next lives in locals for each
    // loop and goes back into the members after it: the loops' stores into
    // the run's arrays might alias the members as far as the compiler
    // knows, which would put every recurrence through memory.
    float autoGainNow = autoGain.current;
    float dryGainNow = dryGain.current;
    SteppedInterpolator low = lowCrossover;
    SteppedInterpolator high = highCrossover;
    ThreeBandSplit<Float4> split = inputSplit;
    Float4 inputLowG = simd::float4 (inputLow.G), inputHighG = simd::float4 (inputHigh.G);
    Float4 toneG = simd::float4 (toneLow.G, toneHigh.G, 0.0f, 0.0f);

    // The ramps' values as the frames use them, read again only while the
    // ramps move: once settled they hold still, and in a local the compiler
    // keeps them out of the loop (the run's stores might alias the members).
    struct RampValues
    {
        Float4 inputGain, e, notE, exciter[3], sensedGain[3], onGains, tone;
        float toneEnable;
    };
    auto readRamps = [this]
    {
        const float e = ramp (rampBandEqEnable);
        const Float4 sensitivity = rampGroup (rampSensitivity);
        const Float4 exciter = rampGroup (rampExciter);
        RampValues v;
        v.inputGain = simd::float4 (ramp (rampInputGain));
        v.e = simd::float4 (e);
        v.notE = simd::float4 (1.0f - e);
        for (int band = 0; band < 3; ++band)
        {
            v.exciter[band] = simd::float4 (exciter[band]);
            v.sensedGain[band] = simd::float4 (sensitivity[band] * exciter[band]);
        }
        v.onGains = rampGroup (rampOnGain);
        v.tone = rampGroup (rampTone);
        v.toneEnable = ramp (rampToneEnable);
        return v;
    };
    static_assert (bandLow == 0 && bandMid == 1 && bandHigh == 2);
    bool settled = rampsSettled;
    RampValues ramps = readRamps();

    // Steps 1 to 4 and the dry path of step 7.
    for (int n = 0; n < count; ++n)
    {
        // 1. Smoothed controls.
        if (! Resting && ! settled)
        {
            advanceRamps();
            settled = rampsSettled;
            ramps = readRamps();
        }
        if constexpr (! Resting)
        {
            autoGainNow += (autoGain.target - autoGainNow) * onePoleCoefficient;
            dryGainNow += (dryGain.target - dryGainNow) * onePoleCoefficient;
        }
        low.advance (crossoverIncrement);
        high.advance (crossoverIncrement);

        // 2. Crossover coefficients follow a glide (states are kept). The
        // test is against the frequencies the blocks hold, not against the
        // target: the frame on which a glide lands on its target must
        // still move the coefficients there.
        if (! Resting
            && (coefficientsDirty || low.output != inputLow.frequency || low.output != toneLow.frequency
                || high.output != inputHigh.frequency || high.output != toneHigh.frequency))
        {
            refreshCrossoverCoefficients (low.output, high.output);
            inputLowG = simd::float4 (inputLow.G);
            inputHighG = simd::float4 (inputHigh.G);
            toneG = simd::float4 (toneLow.G, toneHigh.G, 0.0f, 0.0f);
        }

        // 3. Input, carried at 1/1.1 of its level.
        const Float4 input = simd::float4 (in[2 * n + left], in[2 * n + right], 0.0f, 0.0f);
        const Float4 x = input / inputScale;

        // 4. Input split: exciter on the main path, sensitivity on top of it
        // for the sidechain.
        const auto bands = splitBands<Wide> (split, x, inputLowG, inputHighG);
        const Float4 excited = ramps.exciter[(int) bandLow] * bands.low + ramps.exciter[(int) bandMid] * bands.mid + ramps.exciter[(int) bandHigh] * bands.high;
        const Float4 sensed = ramps.sensedGain[(int) bandLow] * bands.low + ramps.sensedGain[(int) bandMid] * bands.mid + ramps.sensedGain[(int) bandHigh] * bands.high;
        const Float4 plain = ramps.notE * x;
        const Float4 allpassed = bands.low + bands.mid + bands.high;

        run.input[n] = input;
        run.main[n] = ramps.inputGain * (plain + ramps.e * excited);
        run.side[n] = ramps.inputGain * (plain + ramps.e * sensed);
        // 7. Dry path through the same all-pass, to stay in phase.
        run.dry[n] = ramps.e * allpassed + ramps.notE * x;
        if constexpr (! Resting)
        {
            run.gains[n] = ramps.onGains;
            static_assert (switchBandEq == 0 && switchTone == 1 && switchAutoGain == 2 && switchDryGain == 3);
            run.switches[n] = simd::float4 (ramps.e[0], ramps.toneEnable, autoGainNow, dryGainNow);
            run.tone[n] = ramps.tone;
            run.toneCoefficients[n] = toneG;
        }
    }

    // What every frame of a resting run would have found in those copies.
    const Float4 restingGains = ramps.onGains;
    const Float4 restingSwitches = simd::float4 (ramps.e[0], ramps.toneEnable, autoGainNow, dryGainNow);
    const Float4 restingTone = ramps.tone;
    const Float4 restingToneCoefficients = toneG;

    autoGain.current = autoGainNow;
    dryGain.current = dryGainNow;
    lowCrossover = low;
    highCrossover = high;
    inputSplit = split;

    // 5. Detector and gain computer.
    mainDetector.processBlock (run.side, count, run.gain, run.held);

    LevelFollowers followers = loadLevelFollowers();

    // Steps 6, 8 and 9.
    Float4 previous = previousMain;
    ThreeBandSplit<Float4> toneBandSplit = toneSplit;
    for (int n = 0; n < count; ++n)
    {
        const Float4 gains = Resting ? restingGains : run.gains[n];
        const float inputGain = gains[laneOf (rampInputGain)];
        const float mix = gains[laneOf (rampMix)];
        const Float4 switches = Resting ? restingSwitches : run.switches[n];
        const float t = switches[(int) switchTone];
        const float autoGainNow = switches[(int) switchAutoGain];
        const float dryGainNow = switches[(int) switchDryGain];
        const Float4 tone = Resting ? restingTone : run.tone[n];
        const Float4 main = run.main[n];
        const Float4 dry = run.dry[n];

        // 6. The gain is centred half a frame back; so is this average.
        const Float4 compressed = run.gain[n] * (main + previous) / 2.0f;
        previous = main;

        // 8. Tone on [dry left, dry right, compressed left, compressed right].
        const Float4 toneInput = lowHalves (dry, compressed);
        const Float4 toneG = Resting ? restingToneCoefficients : run.toneCoefficients[n];
        const auto toneBands = splitBands<Wide> (toneBandSplit, toneInput, simd::float4 (toneG[0]), simd::float4 (toneG[1]));
        const Float4 tonedLanes = t * (tone[(int) bandLow] * toneBands.low + tone[(int) bandMid] * toneBands.mid + tone[(int) bandHigh] * toneBands.high)
                                + (1.0f - t) * toneInput;
        const Float4 dryOut = inputGain * (t * (toneBands.low + toneBands.mid + toneBands.high) + (1.0f - t) * toneInput);
        const Float4 toned = highHalf (tonedLanes);

        // 9. Mix.
        run.mixed[n] = mix * autoGainNow * toned + (1.0f - mix) * dryGainNow * dryOut;
        run.dryOut[n] = dryOut;
    }
    previousMain = previous;
    toneSplit = toneBandSplit;

    // 10. Output clipper (one frame of delay).
    clipper.processBlock (run.mixed, run.clipped, count);

    // Steps 11 to 13.
    for (int n = 0; n < count; ++n)
    {
        const Float4 gains = Resting ? restingGains : run.gains[n];
        const float onGain = gains[laneOf (rampOnGain)];
        const float outputGain = gains[laneOf (rampOutputGain)];
        const float mix = gains[laneOf (rampMix)];
        const Float4 input = run.input[n];
        const Float4 dryOut = run.dryOut[n];

        // 11. Output; with the effect off it is the untouched input.
        const Float4 output = input + onGain * (run.clipped[n] * outputGain - input);
        out[2 * n + left] = output[left];
        out[2 * n + right] = output[right];

        // 12. Nominal-level learning on the dry path.
        if (learning)
        {
            const float m = (dryOut[left] + dryOut[right]) / 2.0f;
            learnSum += m * m;
            learnCount += 1;
            learnedRms = std::sqrt (learnSum / (float) learnCount + 1.0e-8f);
        }

        // 13. Level followers and meters.
        followers.follow (meterLevels (dryOut, output));
        run.peaks[n] = followers.peak;
        run.rms[n] = simd::sqrt (followers.meanSquare);
        run.reduction[n] = reductionMeterValue (run.held[n], mix);
    }

    // The frames' meter values, a run at a time.
    pushLevelMeters (meters, count);
    storeLevelFollowers (followers);
}

Algorithm<2>::LevelFollowers Algorithm<2>::loadLevelFollowers() const noexcept
{
    LevelFollowers f;
    f.peak = lowHalves (inputPeak.state, outputPeak.state);
    f.meanSquare = lowHalves (inputMeanSquare.state, outputMeanSquare.state);
    f.peakDecay = simd::float4 (inputPeak.releaseCoefficient, inputPeak.releaseCoefficient,
                                outputPeak.releaseCoefficient, outputPeak.releaseCoefficient);
    f.meanSquareAttack = simd::float4 (inputMeanSquare.attackCoefficient, inputMeanSquare.attackCoefficient,
                                       outputMeanSquare.attackCoefficient, outputMeanSquare.attackCoefficient);
    f.meanSquareRelease = simd::float4 (inputMeanSquare.releaseCoefficient, inputMeanSquare.releaseCoefficient,
                                        outputMeanSquare.releaseCoefficient, outputMeanSquare.releaseCoefficient);
    return f;
}

void Algorithm<2>::storeLevelFollowers (const LevelFollowers& f) noexcept
{
    inputPeak.state = simd::float4 (f.peak[(int) meterInputLeft], f.peak[(int) meterInputRight], 0.0f, 0.0f);
    outputPeak.state = simd::float4 (f.peak[(int) meterOutputLeft], f.peak[(int) meterOutputRight], 0.0f, 0.0f);
    inputMeanSquare.state = simd::float4 (f.meanSquare[(int) meterInputLeft], f.meanSquare[(int) meterInputRight], 0.0f, 0.0f);
    outputMeanSquare.state = simd::float4 (f.meanSquare[(int) meterOutputLeft], f.meanSquare[(int) meterOutputRight], 0.0f, 0.0f);
}

simd::Float4 Algorithm<2>::meterLevels (Float4 dryOut, Float4 output) const noexcept
{
    const Float4 meterScale = simd::float4 (inputScale, inputScale, 1.0f, 1.0f);
    return simd::min (meterScale * lowHalves (dryOut, output), meterCeiling);
}

simd::Float4 Algorithm<2>::reductionMeterValue (Float4 heldReductions, float mix) noexcept
{
    const Float4 held = 1.0f - heldReductions;
    return simd::float4 ((1.0f - mix) + mix * (held[left] < held[right] ? held[left] : held[right]));
}

void Algorithm<2>::pushLevelMeters (DspMeters<2>& meters, int count) noexcept
{
    static_assert (meterInputLeft == 0 && meterInputRight == 1 && meterOutputLeft == 2 && meterOutputRight == 3);
    DisplayChannelDB* const channels[3][4] = { { &meters.inputPeak[left], &meters.inputPeak[right], &meters.outputPeak[left], &meters.outputPeak[right] },
                                               { &meters.inputRms[left], &meters.inputRms[right], &meters.outputRms[left], &meters.outputRms[right] },
                                               { &meters.outputReduction, nullptr, nullptr, nullptr } };
    const Float4* const values[3] = { run.peaks, run.rms, run.reduction };
    DisplayChannelDB::pushFrames (channels, values, count);
}

// Every member a frame reads or writes, but for the scratch of a run, the
// calibration's own parts (which frames never touch) and what
// repeatRestingFrame runs on as the frames would: the crossover glides'
// positions (which only matter while a glide is under way) and the
// meters' followers, the detector's held reductions among them (which feed
// nothing but meters).
void Algorithm<2>::takeStateImage (StateImage& image) const noexcept
{
    image.clear();
    image.add (coefficientsDirty);
    image.add (rampTarget);
    image.add (rampCurrent);
    image.add (rampStep);
    image.add (rampsSettled);
    image.add (autoGain);
    image.add (dryGain);
    image.add (onePoleCoefficient);
    for (const SteppedInterpolator* glide : { &lowCrossover, &highCrossover })
    {
        image.add (glide->target);
        image.add (glide->output);
        image.add (glide->a);
        image.add (glide->b);
    }
    image.add (crossoverIncrement);
    image.add (inputLow);
    image.add (inputHigh);
    image.add (toneLow);
    image.add (toneHigh);
    image.add (inputSplit);
    image.add (toneSplit);
    image.add (previousMain);
    image.add (learnSum);
    image.add (learnCount);
    image.add (learnedRms);
    image.add (learning);
    image.add (learnRequestSeen);
    image.add (learnedDbKey);
    image.add (learnedDb);
    for (const Follower* follower : { &inputPeak, &inputMeanSquare, &outputPeak, &outputMeanSquare })
    {
        image.add (follower->attackCoefficient);
        image.add (follower->releaseCoefficient);
    }
    image.add (meterCeiling);
    mainDetector.addStateTo (image);
    clipper.addStateTo (image);
}

// count frames of the frame that found the state at rest: the same output
// and gain; the glides' positions and the meters' followers run on.
void Algorithm<2>::repeatRestingFrame (float* out, int count, DspMeters<2>& meters) noexcept
{
    mainDetector.repeatLastFrame (count, run.held);

    // Locals, as in processRunOn: the stores into out and the run's arrays
    // might alias the members as far as the compiler knows.
    const float mix = ramp (rampMix);
    const float increment = crossoverIncrement;
    const float outLeft = restingOutput[left], outRight = restingOutput[right];
    const Float4 levels = restingLevels;
    SteppedInterpolator low = lowCrossover;
    SteppedInterpolator high = highCrossover;
    LevelFollowers followers = loadLevelFollowers();
    for (int n = 0; n < count; ++n)
    {
        low.advance (increment);
        high.advance (increment);
        out[2 * n + left] = outLeft;
        out[2 * n + right] = outRight;

        followers.follow (levels);
        run.peaks[n] = followers.peak;
        run.rms[n] = simd::sqrt (followers.meanSquare);
        run.reduction[n] = reductionMeterValue (run.held[n], mix);
    }
    lowCrossover = low;
    highCrossover = high;
    pushLevelMeters (meters, count);
    storeLevelFollowers (followers);
}

void Algorithm<2>::processRun (const float* in, float* out, int count, DspMeters<2>& meters) noexcept
{
    if (runRests())
        processRunOn<false, true> (in, out, count, meters);
    else
        processRunOn<false, false> (in, out, count, meters);
}

#if CRV_SIMD_FUSED
__attribute__ ((target ("avx2,fma"))) void Algorithm<2>::processRunWide (const float* in, float* out, int count, DspMeters<2>& meters) noexcept
{
    if (runRests())
        processRunOn<true, true> (in, out, count, meters);
    else
        processRunOn<true, false> (in, out, count, meters);
}
#else
void Algorithm<2>::processRunWide (const float* in, float* out, int count, DspMeters<2>& meters) noexcept
{
    processRun (in, out, count, meters);
}
#endif

void Algorithm<2>::process (const DspParameters<2>& params,
                            DspMeters<2>& meters,
                            int numFrames,
                            const float* const* inputs,
                            float* const* outputs,
                            void*,
                            bool snap)
{
    const ScopedFlushToZero noDenormals;

    // Block start.
    mainDetector.setTargets (params, true);
    autoGain.target = params.autoGain ? autogainFactor.load (std::memory_order_relaxed) : 1.0f;
    clipper.selectRow (inputScale);

    setRampTarget (rampOnGain, params.active ? 1.0f : 0.0f);
    setRampTarget (rampInputGain, params.inputGain);
    setRampTarget (rampOutputGain, params.outputGain);
    setRampTarget (rampMix, params.mix);
    setRampTarget (rampBandEqEnable, params.bandEqEnable);
    setRampTarget (rampToneEnable, params.toneEnable);
    setRampTarget (bandSlot (rampSensitivity, bandLow), params.sensitivityLowGain);
    setRampTarget (bandSlot (rampSensitivity, bandMid), params.sensitivityMidGain);
    setRampTarget (bandSlot (rampSensitivity, bandHigh), params.sensitivityHighGain);
    setRampTarget (bandSlot (rampExciter, bandLow), params.exciterLowGain);
    setRampTarget (bandSlot (rampExciter, bandMid), params.exciterMidGain);
    setRampTarget (bandSlot (rampExciter, bandHigh), params.exciterHighGain);
    setRampTarget (bandSlot (rampTone, bandLow), params.toneLowGain);
    setRampTarget (bandSlot (rampTone, bandMid), params.toneMidGain);
    setRampTarget (bandSlot (rampTone, bandHigh), params.toneHighGain);
    dryGain.target = params.dryGain;
    lowCrossover.target = params.lowCrossoverHz;
    highCrossover.target = params.highCrossoverHz;

    if (snap)
    {
        for (int i = 0; i < rampSlots / 4; ++i)
            rampCurrent[i] = rampTarget[i];
        autoGain.current = autoGain.target;
        dryGain.current = dryGain.target;
        lowCrossover.snap();
        highCrossover.snap();
    }

    rampsSettled = true;
    for (int i = 0; i < rampSlots / 4; ++i)
        rampsSettled = rampsSettled && allEqual (rampCurrent[i], rampTarget[i]);

    if (numFrames <= 0)
        return;

    mainDetector.beginBlock();

    const float* in = inputs[0];
    float* out = outputs[0];
    const bool clipOutput = meters.clip.load (std::memory_order_relaxed);

    // Nominal-level learning: the flag is constant over a block, so its
    // edges fall on the first frame.
    if (params.nominalLevelLearn && ! learnRequestSeen)
    {
        learnSum = 0.0f;
        learnCount = 0;
        learnedRms = 0.0f;
        learning = true;
    }
    else if (! params.nominalLevelLearn && learnRequestSeen)
    {
        learning = false;
    }
    learnRequestSeen = params.nominalLevelLearn;

    // The output followers see at most full scale while "clip" is on.
    constexpr float unbounded = std::numeric_limits<float>::infinity();
    const float outputBound = clipOutput ? 1.0f : unbounded;
    meterCeiling = simd::float4 (unbounded, unbounded, outputBound, outputBound);

    const bool wide = simd::wideVectorsEnabled();
    auto runFrames = [this, wide, &meters] (const float* runIn, float* runOut, int count)
    {
        if (wide)
            processRunWide (runIn, runOut, count, meters);
        else
            processRun (runIn, runOut, count, meters);
    };

    // Silence at rest. A frame is a function of its input, of the state
    // that earlier frames left (every value takeStateImage takes) and of
    // nothing else. When a silent frame leaves that state bit for bit as it
    // found it, the next silent frame finds the same state and does exactly
    // the same again, and so on: so while the input stays silent and the
    // state stays as it was, the frames repeat that one frame's output and
    // gain without computing them. Left out of the state, and run on frame
    // by frame instead: the glides' positions, which only matter while a
    // glide is under way (a frame is only tried while they have landed,
    // runRests), and the meters' followers and held reductions, which feed
    // nothing but the meters. The state is checked again here, after this
    // block's parameters went in, so any change of parameter, rate, reset,
    // learning or "clip" ends the rest, and anything but +0 input ends it
    // too. A run split around the trial frame gives the same bits as whole
    // runs (frames are frame by frame).
    if (resting)
    {
        takeStateImage (stateImage);
        resting = wide == restingWide && stateImage.sameAs (restingImage);
    }

    bool tried = false;
    for (int done = 0; done < numFrames;)
    {
        const int count = numFrames - done < maxRunFrames ? numFrames - done : maxRunFrames;
        const float* runIn = in + 2 * done;
        float* runOut = out + 2 * done;
        done += count;

        if (! restingShortcut || ! silentFrames (runIn, count))
        {
            resting = false;
            runFrames (runIn, runOut, count);
            continue;
        }

        if (resting)
        {
            repeatRestingFrame (runOut, count, meters);
            continue;
        }

        if (tried || learning || ! runRests())
        {
            runFrames (runIn, runOut, count);
            continue;
        }

        // One trial frame per block, on its first silent run: a state that
        // is still settling costs a split run and two images once a block,
        // and a settled one rests a block later at most.
        tried = true;
        takeStateImage (restingImage);
        runFrames (runIn, runOut, 1);
        takeStateImage (stateImage);
        resting = stateImage.sameAs (restingImage);

        if (resting)
        {
            restingWide = wide;
            restingOutput[left] = runOut[left];
            restingOutput[right] = runOut[right];
            restingLevels = meterLevels (run.dryOut[0], simd::float4 (runOut[left], runOut[right], 0.0f, 0.0f));
            repeatRestingFrame (runOut + 2, count - 1, meters);
        }
        else if (count > 1)
        {
            runFrames (runIn + 2, runOut + 2, count - 1);
        }
    }

    mainDetector.endBlock();

    if (learnedRms != learnedDbKey)
    {
        learnedDbKey = learnedRms;
        const float db = 20.0f * std::log10 (learnedRms);
        learnedDb = db < -30.0f ? -30.0f : (db > -8.0f ? -8.0f : db);
    }
    meters.learnedNominalLevelDb.store (learnedDb, std::memory_order_relaxed);
}
} // namespace crv::Zestrel
