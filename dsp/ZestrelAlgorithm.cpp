#include "dsp/ZestrelAlgorithm.h"

#include "dsp/FastMath.h"

#include <cmath>
#include <limits>

#if CRV_SIMD_SSE2
 #include <xmmintrin.h>
#endif

namespace crv::Zestrel
{
namespace
{
constexpr float ln10 = 2.30258509f;

// Denormals cost hundreds of cycles each in decaying filter states; the
// caller normally runs us with flush-to-zero already set, this keeps the
// kernel safe when it does not. The caller's mode comes back on return.
class ScopedFlushToZero
{
public:
#if CRV_SIMD_SSE2
    ScopedFlushToZero() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~ScopedFlushToZero() { _mm_setcsr (saved); }

private:
    unsigned int saved;
#endif
};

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
void Algorithm<2>::setSampleRate (float rate, bool force)
{
    if (rate == sampleRate && ! force)
        return;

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

    {
        const std::lock_guard<std::mutex> lock (updateMutex);
        calibrationDetector.setSampleRate (calibrationRate);
    }

    rampStep = 40.0f / rate;
    crossoverIncrement = 40.0f / rate;
    onePoleCoefficient = 1.0f - crv::fastExp (-ln10 / (0.01f * rate));

    reset();
}

void Algorithm<2>::reset()
{
    inputPeak.state = outputPeak.state = Float4 {};
    inputMeanSquare.state = outputMeanSquare.state = Float4 {};
    clipper.reset();

    coefficientsDirty = true;
    mainDetector.resetDetector();

    const std::lock_guard<std::mutex> lock (updateMutex);
    updateCountdown = 8;
    calibrationDetector.resetDetector();
    calibrate (*parameterSource, 4096);
}

void Algorithm<2>::setParameters (const DspParameters<2>& params, DspMeters<2>&)
{
    const std::lock_guard<std::mutex> lock (updateMutex);

    if (calibrationInputsDiffer (params, watchedParameters))
    {
        updateCountdown = 7;
        calibrate (params, 1024);
    }
    else if (updateCountdown > 0)
    {
        --updateCountdown;
        calibrate (params, 1024);
    }
}

// The loudness the processing adds to noise at the nominal level, measured
// on a one-channel copy of the detector and curve at 48 kHz: noise tilted
// by -3 dB per octave (the band weights) goes through the band gains, the
// detector and the curve; the ratio of the reference's RMS to the
// processed RMS is the compensation. The filters, detector and noise carry
// over between updates, so successive ticks refine a settling estimate.
void Algorithm<2>::calibrate (const DspParameters<2>& params, int count)
{
    const ScopedFlushToZero noDenormals;

    copyCalibrationInputs (params, watchedParameters);

    if (differs (params.lowCrossoverHz, calibrationLow.frequency))
        calibrationLow.set (params.lowCrossoverHz, calibrationRate);
    if (differs (params.highCrossoverHz, calibrationHigh.frequency))
        calibrationHigh.set (params.highCrossoverHz, calibrationRate);

    calibrationDetector.setTargets (params, false);
    calibrationDetector.beginBlock();

    const float wLow = params.lowBandWeight, wMid = params.midBandWeight, wHigh = params.highBandWeight;
    const float sideLow = params.sensitivityLowGain * params.exciterLowGain * wLow;
    const float sideMid = params.sensitivityMidGain * params.exciterMidGain * wMid;
    const float sideHigh = params.sensitivityHighGain * params.exciterHighGain * wHigh;
    const float tonedLow = params.toneLowGain * params.exciterLowGain * wLow;
    const float tonedMid = params.toneMidGain * params.exciterMidGain * wMid;
    const float tonedHigh = params.toneHighGain * params.exciterHighGain * wHigh;

    double referenceSum = 0.0;
    double processedSum = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const float n = noise.next() * params.nominalLevel;
        const auto bands = calibrationSplit.process (n, calibrationLow.G, calibrationHigh.G);

        const float reference = wLow * bands.low + wMid * bands.mid + wHigh * bands.high;
        const float side = sideLow * bands.low + sideMid * bands.mid + sideHigh * bands.high;
        const float toned = tonedLow * bands.low + tonedMid * bands.mid + tonedHigh * bands.high;

        const float gain = calibrationDetector.processCalibrationSample (side);
        const float processed = gain * toned;

        referenceSum += (double) (reference * reference);
        processedSum += (double) (processed * processed);
    }

    calibrationDetector.endBlock();

    const auto ratio = (float) (std::sqrt (referenceSum / count) / std::sqrt (processedSum / count));
    // A silent processed path gives an infinite or undefined ratio: cap it.
    autogainFactor.store (ratio < 100.0f ? ratio : 100.0f, std::memory_order_relaxed);
    ++calibrationCount;
}

//==============================================================================
void Algorithm<2>::refreshCrossoverCoefficients() noexcept
{
    const float low = lowCrossover.output;
    const float high = highCrossover.output;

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

void Algorithm<2>::prepareClipper() noexcept
{
    auto& memory = clipperMemory;
    bool same = memory.valid;
    for (int k = 0; k < shapeCoefficientCount; ++k)
        same = same && memory.row[k] == clipper.clipperRow[k];
    if (same)
        return;

    for (int k = 0; k < shapeCoefficientCount; ++k)
    {
        memory.row[k] = clipper.clipperRow[k];
        memory.weights1[k] = clipper.clipperRow[k] * (1.0 / (2 * k + 1));
        memory.weights2[k] = clipper.clipperRow[k] * (1.0 / (2 * k + 2));
    }
    memory.f1AtOne = clipper.F1 (1.0);
    memory.f2AtOne = clipper.F2 (1.0);
    memory.valid = false;
}

// F1(y) = sum row[k] y^(2k+1) / (2k+1) and F2(y) = sum row[k] y^(2k+2) / (2k+2)
// up to 1; above 1, F1(1) + ln y and F2(1) + (y - 1). Even and odd terms
// run as two chains to halve the dependency on the powers.
void Algorithm<2>::clipperAntiderivatives (simd::Double2 y, simd::Double2& f1, simd::Double2& f2) const noexcept
{
    using simd::Double2;
    const auto& memory = clipperMemory;
    const Double2 one = simd::double2 (1.0);
    const Double2 yc = simd::min (y, one);
    const Double2 y2 = yc * yc;
    const Double2 y4 = y2 * y2;

    Double2 evenPower = one, oddPower = y2;
    Double2 f1Even {}, f1Odd {}, f2Even {}, f2Odd {};
    for (int k = 0; k < shapeCoefficientCount; k += 2)
    {
        f1Even += memory.weights1[k] * evenPower;
        f1Odd += memory.weights1[k + 1] * oddPower;
        f2Even += memory.weights2[k] * evenPower;
        f2Odd += memory.weights2[k + 1] * oddPower;
        evenPower *= y4;
        oddPower *= y4;
    }
    f1 = yc * (f1Even + f1Odd);
    f2 = y2 * (f2Even + f2Odd);

    for (int ch = 0; ch < 2; ++ch)
    {
        if (y[ch] > 1.0)
        {
            f1[ch] = memory.f1AtOne + std::log (y[ch]);
            f2[ch] = memory.f2AtOne + (y[ch] - 1.0);
        }
    }
}

// The gain applied to the previous frame's sample is the mean of g under a
// triangular window from x2 through x1 to x: a falling half over [x1, x]
// and a rising half over [x2, x1], each from the antiderivatives, or half
// of g at its end when the interval is too short to divide by.
simd::Float4 Algorithm<2>::clipFrame (Float4 mixed) noexcept
{
    using simd::Double2;
    auto& memory = clipperMemory;
    const double threshold = OutputClipper<2>::clipperThreshold;
    const double drive = clipper.clipperDrive;

    const Double2 x = simd::abs (simd::toDouble2 (mixed)) * drive;
    const Double2 x1 = simd::double2 (clipper.x1[0], clipper.x1[1]);
    const Double2 x2 = simd::double2 (clipper.x2[0], clipper.x2[1]);

    Double2 f1x, f2x;
    clipperAntiderivatives (x, f1x, f2x);

    if (! (memory.valid && x1[0] == memory.x1[0] && x1[1] == memory.x1[1]))
        clipperAntiderivatives (x1, memory.f1AtX1, memory.f2AtX1);
    if (! (memory.valid && x2[0] == memory.x2[0] && x2[1] == memory.x2[1]))
        clipperAntiderivatives (x2, memory.f1AtX2, memory.f2AtX2);

    const Double2 falling = x - x1;
    Double2 a = (memory.f2AtX1 - f2x + x * (f1x - memory.f1AtX1)) / (falling * falling);
    const Double2 rising = x1 - x2;
    Double2 b = (memory.f2AtX1 - memory.f2AtX2 - x2 * (memory.f1AtX1 - memory.f1AtX2)) / (rising * rising);

    for (int ch = 0; ch < 2; ++ch)
    {
        if (! (std::fabs (falling[ch]) >= threshold))
            a[ch] = clipper.gain (x[ch]) * 0.5;
        if (! (std::fabs (rising[ch]) >= threshold))
            b[ch] = clipper.gain (x2[ch]) * 0.5;
    }

    // Gain times the previous sample in double, rounded once: rounding the
    // gain to float first would let a settled constant land one step short
    // of full scale.
    const Float4 out = simd::toFloat4 ((a + b) * drive * simd::double2 (clipper.vPrev[0], clipper.vPrev[1]));

    memory.x2 = x1;
    memory.f1AtX2 = memory.f1AtX1;
    memory.f2AtX2 = memory.f2AtX1;
    memory.x1 = x;
    memory.f1AtX1 = f1x;
    memory.f2AtX1 = f2x;
    memory.valid = true;

    for (int ch = 0; ch < 2; ++ch)
    {
        clipper.x2[ch] = x1[ch];
        clipper.x1[ch] = x[ch];
        clipper.vPrev[ch] = mixed[ch];
    }
    return out;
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

// Frames in two halves around the detector, each half a loop over the run;
// nothing flows backwards between the halves, so this is the frame-by-frame
// signal flow with the detector's work batched.
void Algorithm<2>::processRun (const float* in, float* out, int count, DspMeters<2>& meters) noexcept
{
    // Steps 1 to 4 and the dry path of step 7.
    for (int n = 0; n < count; ++n)
    {
        // 1. Smoothed controls.
        if (! rampsSettled)
            advanceRamps();
        autoGain.current += (autoGain.target - autoGain.current) * onePoleCoefficient;
        dryGain.current += (dryGain.target - dryGain.current) * onePoleCoefficient;
        lowCrossover.advance (crossoverIncrement);
        highCrossover.advance (crossoverIncrement);

        // 2. Crossover coefficients follow a glide (states are kept). The
        // test is against the frequencies the blocks hold, not against the
        // target: the frame on which a glide lands on its target must
        // still move the coefficients there.
        if (coefficientsDirty || lowCrossover.output != inputLow.frequency || lowCrossover.output != toneLow.frequency
            || highCrossover.output != inputHigh.frequency || highCrossover.output != toneHigh.frequency)
            refreshCrossoverCoefficients();

        const float inputGain = rampCurrent[0][1];
        const float e = rampCurrent[1][0];
        const Float4 sensitivity = rampCurrent[2];
        const Float4 exciter = rampCurrent[3];

        // 3. Input, carried at 1/1.1 of its level.
        const Float4 input = simd::float4 (in[2 * n], in[2 * n + 1], 0.0f, 0.0f);
        const Float4 x = input / inputScale;

        // 4. Input split: exciter on the main path, sensitivity on top of it
        // for the sidechain.
        const auto bands = inputSplit.process (x, simd::float4 (inputLow.G), simd::float4 (inputHigh.G));
        const Float4 excited = exciter[0] * bands.low + exciter[1] * bands.mid + exciter[2] * bands.high;
        const Float4 sensed = sensitivity[0] * exciter[0] * bands.low + sensitivity[1] * exciter[1] * bands.mid
                            + sensitivity[2] * exciter[2] * bands.high;
        const Float4 plain = (1.0f - e) * x;
        const Float4 allpassed = bands.low + bands.mid + bands.high;

        run.input[n] = input;
        run.main[n] = inputGain * (plain + e * excited);
        run.side[n] = inputGain * (plain + e * sensed);
        // 7. Dry path through the same all-pass, to stay in phase.
        run.dry[n] = e * allpassed + (1.0f - e) * x;
        run.gains[n] = rampCurrent[0];
        run.switches[n] = simd::float4 (e, rampCurrent[1][1], autoGain.current, dryGain.current);
        run.tone[n] = rampCurrent[4];
        run.toneCoefficients[n] = simd::float4 (toneLow.G, toneHigh.G, 0.0f, 0.0f);
    }

    // 5. Detector and gain computer.
    mainDetector.processBlock (run.side, count, run.gain, run.held);

    DisplayChannelDB& inputPeak0 = meters.inputPeak[0];
    DisplayChannelDB& inputPeak1 = meters.inputPeak[1];
    DisplayChannelDB& inputRms0 = meters.inputRms[0];
    DisplayChannelDB& inputRms1 = meters.inputRms[1];
    DisplayChannelDB& outputPeak0 = meters.outputPeak[0];
    DisplayChannelDB& outputPeak1 = meters.outputPeak[1];
    DisplayChannelDB& outputRms0 = meters.outputRms[0];
    DisplayChannelDB& outputRms1 = meters.outputRms[1];

    // Followers packed as [input left, input right, output left, output right].
    Float4 peak = lowHalves (inputPeak.state, outputPeak.state);
    Float4 meanSquare = lowHalves (inputMeanSquare.state, outputMeanSquare.state);
    const Float4 peakDecay = simd::float4 (inputPeak.releaseCoefficient, inputPeak.releaseCoefficient,
                                           outputPeak.releaseCoefficient, outputPeak.releaseCoefficient);
    const Float4 meanSquareAttack = simd::float4 (inputMeanSquare.attackCoefficient, inputMeanSquare.attackCoefficient,
                                                  outputMeanSquare.attackCoefficient, outputMeanSquare.attackCoefficient);
    const Float4 meanSquareRelease = simd::float4 (inputMeanSquare.releaseCoefficient, inputMeanSquare.releaseCoefficient,
                                                   outputMeanSquare.releaseCoefficient, outputMeanSquare.releaseCoefficient);
    const Float4 meterScale = simd::float4 (inputScale, inputScale, 1.0f, 1.0f);

    // Steps 6 and 8 to 13.
    for (int n = 0; n < count; ++n)
    {
        const Float4 gains = run.gains[n];
        const float onGain = gains[0];
        const float inputGain = gains[1];
        const float outputGain = gains[2];
        const float mix = gains[3];
        const Float4 switches = run.switches[n];
        const float t = switches[1];
        const float autoGainNow = switches[2];
        const float dryGainNow = switches[3];
        const Float4 tone = run.tone[n];
        const Float4 input = run.input[n];
        const Float4 main = run.main[n];
        const Float4 dry = run.dry[n];

        // 6. The gain is centred half a frame back; so is this average.
        const Float4 compressed = run.gain[n] * (main + previousMain) / 2.0f;
        previousMain = main;

        // 8. Tone on [dry left, dry right, compressed left, compressed right].
        const Float4 toneInput = lowHalves (dry, compressed);
        const Float4 toneG = run.toneCoefficients[n];
        const auto toneBands = toneSplit.process (toneInput, simd::float4 (toneG[0]), simd::float4 (toneG[1]));
        const Float4 tonedLanes = t * (tone[0] * toneBands.low + tone[1] * toneBands.mid + tone[2] * toneBands.high)
                                + (1.0f - t) * toneInput;
        const Float4 dryOut = inputGain * (t * (toneBands.low + toneBands.mid + toneBands.high) + (1.0f - t) * toneInput);
        const Float4 toned = highHalf (tonedLanes);

        // 9. Mix.
        const Float4 mixed = mix * autoGainNow * toned + (1.0f - mix) * dryGainNow * dryOut;

        // 10. Output clipper (one frame of delay).
        const Float4 clipped = clipFrame (mixed);

        // 11. Output; with the effect off it is the untouched input.
        const Float4 output = input + onGain * (clipped * outputGain - input);
        out[2 * n] = output[0];
        out[2 * n + 1] = output[1];

        // 12. Nominal-level learning on the dry path.
        if (learning)
        {
            const float m = (dryOut[0] + dryOut[1]) / 2.0f;
            learnSum += m * m;
            learnCount += 1;
            learnedRms = std::sqrt (learnSum / (float) learnCount + 1.0e-8f);
        }

        // 13. Level followers and meters.
        const Float4 levels = simd::min (meterScale * lowHalves (dryOut, output), meterCeiling);
        peak = simd::max (levels, peak * peakDecay);
        const Float4 power = levels * levels;
        const Float4 meanSquareCoefficient = power > meanSquare ? meanSquareAttack : meanSquareRelease;
        meanSquare = power + meanSquareCoefficient * (meanSquare - power);
        const Float4 rms = simd::sqrt (meanSquare);

        inputPeak0.push (peak[0]);
        inputRms0.push (rms[0]);
        outputPeak0.push (peak[2]);
        outputRms0.push (rms[2]);
        inputPeak1.push (peak[1]);
        inputRms1.push (rms[1]);
        outputPeak1.push (peak[3]);
        outputRms1.push (rms[3]);

        const Float4 held = 1.0f - run.held[n];
        meters.outputReduction.push ((1.0f - mix) + mix * (held[0] < held[1] ? held[0] : held[1]));
    }

    inputPeak.state = simd::float4 (peak[0], peak[1], 0.0f, 0.0f);
    outputPeak.state = simd::float4 (peak[2], peak[3], 0.0f, 0.0f);
    inputMeanSquare.state = simd::float4 (meanSquare[0], meanSquare[1], 0.0f, 0.0f);
    outputMeanSquare.state = simd::float4 (meanSquare[2], meanSquare[3], 0.0f, 0.0f);
}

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
    prepareClipper();

    rampTarget[0] = simd::float4 (params.active ? 1.0f : 0.0f, params.inputGain, params.outputGain, params.mix);
    rampTarget[1] = simd::float4 (params.bandEqEnable, params.toneEnable, 0.0f, 0.0f);
    rampTarget[2] = simd::float4 (params.sensitivityLowGain, params.sensitivityMidGain, params.sensitivityHighGain, 0.0f);
    rampTarget[3] = simd::float4 (params.exciterLowGain, params.exciterMidGain, params.exciterHighGain, 0.0f);
    rampTarget[4] = simd::float4 (params.toneLowGain, params.toneMidGain, params.toneHighGain, 0.0f);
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

    for (int done = 0; done < numFrames;)
    {
        const int count = numFrames - done < maxRunFrames ? numFrames - done : maxRunFrames;
        processRun (in + 2 * done, out + 2 * done, count, meters);
        done += count;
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
