#pragma once

#include "dsp/DisplayChannel.h"
#include "dsp/DisplayChannelDB.h"
#include "dsp/DspParameters.h"
#include "dsp/FastMath.h"
#include "dsp/MathConstants.h"
#include "dsp/SimdDispatch.h"
#include "dsp/SimdMath.h"
#include "dsp/SlowDrive2ModuleDSP.h"
#include "dsp/StateImage.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace crv::Zestrel
{
namespace detail
{
// The curve's and the gate's antiderivatives for count frames (both
// channels of frame n in out[n]), with frame n's constants. Where the
// processor has 256-bit vectors, two frames go through each call of the
// vector functions; each frame gets the same result whichever frame it is
// paired with.
//   curve: ln(n1 (a + x)^n1) - c / (a + x)^n1
//   gate:  x - atan(sigma x) / sigma + [x > 0] ln(1 + q x^2) / twoQ
void curveAntiderivatives (const simd::Double2* x, const double* a, const double* c, double n1,
                           simd::Double2* out, int count) noexcept;
void gateAntiderivatives (const simd::Double2* x, const double* q, const double* sigma, const double* twoQ,
                          simd::Double2* out, int count) noexcept;

// Both channels of frame n (pairs[2 n] and pairs[2 n + 1]) to the power
// exponents[n], in place, for count frames. The standard single-precision
// power: glibc's scalar powf, or, where the processor has 256-bit vectors,
// its 8-lane vector form on four frames at a time (within one unit in the
// last place of the scalar one; each frame gets the same result whichever
// frames it is packed with).
void powers (float* pairs, const float* exponents, int count) noexcept;

// The same with one exponent for every frame.
void powers (float* pairs, float exponent, int count) noexcept;

// The same two formulas on one frame, with the operations in the order of
// the batched forms: an interval's start comes from either (the previous
// frame's batch value, or this when the constants moved), so they must
// agree. The curve's is (n + 1) times the static curve's antiderivative.
// (The 128-bit form: where the wide path runs, the curve's start comes from
// curveAntiderivatives on the one frame instead.)
inline simd::Double2 curveAntiderivative (simd::Double2 x, double a, double c, double n1) noexcept
{
    const simd::Double2 power = simd::pow (a + x, simd::double2 (n1));
    return simd::log (n1 * power) - c / power;
}

inline simd::Double2 gateAntiderivative (simd::Double2 x, double q, double sigma, double twoQ) noexcept
{
    const simd::Double2 arc = simd::atan (sigma * x);
    const simd::Double2 logarithm = simd::log (1.0 + q * (x * x)) / twoQ;
    const simd::Double2 positive = x > simd::double2 (0.0) ? logarithm : simd::double2 (0.0);
    return x - arc / sigma + positive;
}
} // namespace detail

// Turns the sidechain into a gain per channel: anti-pump weighting, the
// power-mean detector with attack and release, Link, the Morph blend
// between the averaging and the instantaneous detector, the
// Drive/Shape/Order transfer curve and the gate.
//
// The state belongs to a SlowDrive2ModuleDSP (its controls, filters,
// detector and held reductions); this class is the per-frame evaluation of
// it. Between beginBlock and endBlock it works on a copy of that state
// packed one channel per vector lane, so both channels go through every
// step together; endBlock writes the copy back, so the module holds the
// state between blocks.
//
// The transfer curve and the gate are averaged over the interval between
// the previous and the current detector value (the difference of their
// antiderivatives divided by the interval), which suppresses the aliasing
// a fast-moving gain would add. Values that depend only on slowly moving
// controls (filter coefficients, the curve's constants, the morph powers)
// are kept and recomputed only when their inputs change.
template <int NumChannels, int Metered>
class DetectorGainComputer
{
public:
    static_assert (NumChannels == 1 || NumChannels == 2, "one or two channels");

    using Module = SlowDrive2ModuleDSP<NumChannels, Metered>;
    using Float4 = simd::Float4;
    using Double2 = simd::Double2;

    explicit DetectorGainComputer (Module& moduleToDrive) noexcept : module (moduleToDrive) {}

    DetectorGainComputer (const DetectorGainComputer&) = delete;
    DetectorGainComputer& operator= (const DetectorGainComputer&) = delete;

    Module& getModule() noexcept { return module; }

    // Every rate-dependent coefficient of the module; the weighting
    // frequencies settle on their targets and the first-order highpass
    // states clear. Nothing else of the detector changes.
    void setSampleRate (float rate) noexcept
    {
        module.setSampleRate (rate);
        forgetDerivedValues();
    }

    // The detector state of every channel back to 1 (a level well above
    // the signal, so a fresh start attacks from above instead of pumping
    // from silence). Everything else keeps its value.
    void resetDetector() noexcept
    {
        for (int ch = 0; ch < NumChannels; ++ch)
            module.detectorState[ch] = 1.0f;
    }

    // The calibration's fixed start: every control and weighting frequency
    // on its target, the weighting filter's states clear and the detector
    // at 0. Call after setTargets; with the same targets the frames that
    // follow are the same whatever ran before.
    void restartAtTargets() noexcept
    {
        for (int slot = 0; slot < controlSlots; ++slot)
        {
            auto& control = moduleControl ((ControlSlot) slot);
            control.current = control.target;
        }

        for (auto& frequency : module.weighting.frequency)
            frequency.current = frequency.target;

        clearFilterStates();

        for (int ch = 0; ch < NumChannels; ++ch)
            module.detectorState[ch] = 0.0f;
    }

    // The weighting filter's states and the previous levels of the curve's
    // and the gate's averaging back to 0.
    void clearFilterStates() noexcept
    {
        auto& wf = module.weighting;

        for (int ch = 0; ch < NumChannels; ++ch)
        {
            for (int stage = 0; stage < 2; ++stage)
            {
                wf.svfState[stage][0][ch] = wf.svfState[stage][1][ch] = 0.0f;
                wf.firstOrderInput[stage][ch] = wf.firstOrderOutput[stage][ch] = 0.0f;
            }
            module.curvePrevious[ch] = module.gatePrevious[ch] = 0.0;
        }
    }

    // The module's eight controls and four weighting frequencies, each with
    // its target and current value.
    struct Controls
    {
        typename Module::Control controls[8];
        typename Module::Control frequencies[4];
    };

    Controls getControls() noexcept
    {
        static_assert (controlSlots == 8);
        Controls result;
        for (int slot = 0; slot < controlSlots; ++slot)
            result.controls[slot] = moduleControl ((ControlSlot) slot);
        for (int i = 0; i < 4; ++i)
            result.frequencies[i] = module.weighting.frequency[i];
        return result;
    }

    void setControls (const Controls& values) noexcept
    {
        for (int slot = 0; slot < controlSlots; ++slot)
            moduleControl ((ControlSlot) slot) = values.controls[slot];
        for (int i = 0; i < 4; ++i)
            module.weighting.frequency[i] = values.frequencies[i];
    }

    // Between beginBlock and endBlock: the detector follows with these
    // coefficients instead of the module's attack and release (the
    // calibration's warm-up).
    void followWith (float attack, float release) noexcept
    {
        attackCoefficient = attack;
        releaseCoefficient = release;
    }

    // The module's own attack and release again.
    void followAsSet() noexcept
    {
        attackCoefficient = module.detectorFollower.coefficientA;
        releaseCoefficient = module.detectorFollower.coefficientB;
    }

    float getAttackCoefficient() const noexcept { return module.detectorFollower.coefficientA; }
    float getReleaseCoefficient() const noexcept { return module.detectorFollower.coefficientB; }

    // The module's targets from the parameter record, every value limited
    // to its row of the module's table first. Link only where a partner
    // channel exists to link with.
    void setTargets (const DspParameters<2>& p, bool withLink) noexcept
    {
        using M = Module;
        module.driveGain.target = std::pow (10.0f, module.clampToRow (M::paramDrive, p.driveDb) / 20.0f);

        const float morph = module.clampToRow (M::paramModeMorph, p.modeMorph);
        module.detectorWeight.target = 4.0f * clamp (2.0f - morph, 0.0f, 1.0f);
        module.morphAmount.target = clamp (morph, 0.0f, 1.0f);

        module.detectorWarp.target = module.clampToRow (M::paramWarp, p.warp);

        const float rate = (float) module.sampleRate;
        const float attack = module.clampToRow (M::paramRmsAttack, p.rmsAttackMs) * 0.001f;
        const float release = module.clampToRow (M::paramRmsRelease, p.rmsReleaseMs) * 0.001f;
        module.detectorFollower.timeA = attack > 1.0e-6f ? attack : 1.0e-6f;
        module.detectorFollower.timeB = release > 1.0e-6f ? release : 1.0e-6f;
        module.detectorFollower.prepare (rate, 1.0f);

        // u = 1 at 200 Hz, where the four frequencies are the poles of the
        // A-weighting curve; above that they all scale on.
        const float u = module.clampToRow (M::paramHighpassFreq, p.antiPumpHz) * 0.005f;
        const float top = 20000.0f - 7800.0f * u;
        module.weighting.frequency[0].target = module.weighting.halfRate < top ? module.weighting.halfRate : top;
        module.weighting.frequency[1].target = 20.6f * u;
        module.weighting.frequency[2].target = 107.7f * u;
        module.weighting.frequency[3].target = 737.9f * u;

        module.shapeFactor.target = 1.0f + 0.04f * module.clampToRow (M::paramShape, p.shapePercent);

        // Thresholds below -95 dB switch the gate off.
        module.gateAmount.target = module.clampToRow (M::paramGateAmount, p.gateDb < -95.0f ? 0.0f : 100.0f) * 0.01f;
        module.gateThreshold.target = module.clampToRow (M::paramGateThreshold, p.gateDb);

        module.order = (int) std::round (module.clampToRow (M::paramOrder, (float) p.squashOrder));

        if (withLink)
            module.linkAmount.target = module.clampToRow (M::paramLink, p.linkPercent) * 0.01f;
    }

    // Takes the module's state into the packed working copy.
    void beginBlock() noexcept
    {
        for (int slot = 0; slot < controlSlots; ++slot)
        {
            const auto& control = moduleControl ((ControlSlot) slot);
            controlTarget[vectorOf (slot)][laneOf (slot)] = control.target;
            controlCurrent[vectorOf (slot)][laneOf (slot)] = control.current;
        }
        controlCoefficient = module.controlCoefficient;

        auto& wf = module.weighting;
        frequencyTarget = simd::float4 (wf.frequency[0].target, wf.frequency[1].target, wf.frequency[2].target, wf.frequency[3].target);
        frequencyCurrent = simd::float4 (wf.frequency[0].current, wf.frequency[1].current, wf.frequency[2].current, wf.frequency[3].current);
        glideCoefficient = wf.glideCoefficient;
        weightingRate = wf.sampleRate;

        svfState[0][0] = load (wf.svfState[0][0], 0.0f);
        svfState[0][1] = load (wf.svfState[0][1], 0.0f);
        svfState[1][0] = load (wf.svfState[1][0], 0.0f);
        svfState[1][1] = load (wf.svfState[1][1], 0.0f);
        firstOrderInput[0] = load (wf.firstOrderInput[0], 0.0f);
        firstOrderInput[1] = load (wf.firstOrderInput[1], 0.0f);
        firstOrderOutput[0] = load (wf.firstOrderOutput[0], 0.0f);
        firstOrderOutput[1] = load (wf.firstOrderOutput[1], 0.0f);
        detector = load (module.detectorState, 1.0f);
        attackCoefficient = module.detectorFollower.coefficientA;
        releaseCoefficient = module.detectorFollower.coefficientB;
        order = module.order;

        curvePrevious = NumChannels == 2 ? simd::double2 (module.curvePrevious[0], module.curvePrevious[NumChannels - 1])
                                         : simd::double2 (module.curvePrevious[0], 0.0);
        gatePrevious = NumChannels == 2 ? simd::double2 (module.gatePrevious[0], module.gatePrevious[NumChannels - 1])
                                        : simd::double2 (module.gatePrevious[0], 0.0);

        heldReduction = load (module.heldReduction, 0.0f);
        heldTotalReduction = module.heldTotalReduction;
        reductionDecay = module.reductionFollower.coefficientB;
        totalReductionDecay = module.totalReductionFollower.coefficientB;
    }

    // Writes the working copy back into the module.
    void endBlock() noexcept
    {
        for (int slot = 0; slot < controlSlots; ++slot)
            moduleControl ((ControlSlot) slot).current = current ((ControlSlot) slot);

        auto& wf = module.weighting;
        for (int i = 0; i < 4; ++i)
            wf.frequency[i].current = frequencyCurrent[i];
        store (svfState[0][0], wf.svfState[0][0]);
        store (svfState[0][1], wf.svfState[0][1]);
        store (svfState[1][0], wf.svfState[1][0]);
        store (svfState[1][1], wf.svfState[1][1]);
        store (firstOrderInput[0], wf.firstOrderInput[0]);
        store (firstOrderInput[1], wf.firstOrderInput[1]);
        store (firstOrderOutput[0], wf.firstOrderOutput[0]);
        store (firstOrderOutput[1], wf.firstOrderOutput[1]);
        wf.firstOrderCoefficient[0] = firstOrderCoefficient[0];
        wf.firstOrderCoefficient[1] = firstOrderCoefficient[1];

        store (detector, module.detectorState);
        for (int ch = 0; ch < NumChannels; ++ch)
        {
            module.curvePrevious[ch] = curvePrevious[ch];
            module.gatePrevious[ch] = gatePrevious[ch];
        }
        store (heldReduction, module.heldReduction);
        module.heldTotalReduction = heldTotalReduction;
    }

    // Longest run of frames processBlock takes at once.
    static constexpr int maxBlockFrames = 64;

    // Frames of the stereo kernel: side pairs in lanes 0 and 1 in, per frame
    // the gain (compressor curve times gate) and the held per-channel
    // reductions after that frame out. Pushes the module's meters, one
    // value each per frame. count is at most maxBlockFrames.
    //
    // Each step runs over all frames before the next one starts; the
    // steps only feed forward (the state that links frames belongs to a
    // single step), so the result is exactly that of running the frames one
    // by one, while the independent transcendental calls of different
    // frames overlap in the processor instead of waiting on each other.
    void processBlock (const Float4* side, int count, Float4* gainOut, Float4* heldOut) noexcept
    {
        static_assert (NumChannels == 2, "the averaged form runs on the stereo module");

        // The controls glide by one-pole steps. Once a step leaves them
        // where they are, every later step does too (the same operation on
        // the same values), so for the whole run every frame has the
        // controls of the first, and the values derived from them are
        // worked out once instead of checked frame by frame.
        // The weighting's frequencies glide the same way; a run counts as
        // still only when they rest too, and then the filter's coefficients
        // are those of the first frame as well.
        bool still = true;
        auto rests = [&still] (Float4 current, Float4 target, float coefficient)
        {
            const Float4 next = current + (target - current) * coefficient;
            for (int lane = 0; lane < 4; ++lane)
                still = still && std::bit_cast<std::uint32_t> (next[lane]) == std::bit_cast<std::uint32_t> (current[lane]);
        };
        rests (controlCurrent[0], controlTarget[0], controlCoefficient);
        rests (controlCurrent[1], controlTarget[1], controlCoefficient);
        rests (frequencyCurrent, frequencyTarget, glideCoefficient);

#if CRV_SIMD_FUSED
        if (simd::wideVectorsEnabled())
        {
            processBlockWide (side, count, gainOut, heldOut, still);
            return;
        }
#endif
        if (still)
            processFrames<true> (side, count, gainOut, heldOut);
        else
            processFrames<false> (side, count, gainOut, heldOut);
    }

    // processBlock's 256-bit path: the same steps, and the same bits, from a
    // build for AVX2 (its three-operand forms spare the register copies).
    // Nothing is fused here: the weighting filter's low corners and the
    // follower carry rounding errors for many frames. Defined in
    // DetectorGainComputer.cpp for the stereo module.
    void processBlockWide (const Float4* side, int count, Float4* gainOut, Float4* heldOut, bool still) noexcept;

    // One sample of the one-channel calibration: the curve and the gate at
    // the current level, without averaging, held reductions or meters.
    float processCalibrationSample (float side) noexcept
    {
        static_assert (NumChannels == 1, "the calibration runs on a one-channel module");

        const Float4 sideVector = simd::float4 (side, 0.0f, 0.0f, 0.0f);
        WeightingState state = weightingState();
        const Float4 yw = advanceAndWeight<false> (sideVector, state);
        setWeightingState (state);
        refreshWarp (current (warpSlot));
        const Float4 r = follow (powerPerChannel (simd::abs (yw), twoOverWarp), detector);
        const Float4 averaging = powerPerChannel (r, twoWarp);
        refreshMorph (current (driveSlot), current (morphSlot));
        const float k = current (weightSlot);
        const float m = current (morphSlot);
        const float level = simd::sqrt (simd::abs (k * averaging * morphPower + m * (sideVector * sideVector)))[0];
        const double x = level;

        refreshCurve (current (driveSlot), current (shapeSlot));
        const auto compGain = (float) (staticCurve (x, curveA, curveC) * unityPower);

        const double a = current (gateAmountSlot);
        if (a == 0.0)
            return compGain;

        refreshGate (current (gateThresholdSlot));
        const double gateGain = a * staticGate (x, gateQ) + (1.0 - a);
        return (float) ((double) compGain * gateGain);
    }

    // Everything a frame takes from the frames before it, as bits: the
    // working copy (beginBlock loads the module's state into it) and the
    // values derived from it. A frame that leaves these bits as they were
    // is followed by frames with the same gain while its input and controls
    // repeat. The scratch only carries values within a run; the held
    // reductions feed nothing but meters, and repeatLastFrame runs them on.
    void addStateTo (StateImage& image) const noexcept
    {
        const auto* first = reinterpret_cast<const std::byte*> (&controlTarget);
        const auto* levels = reinterpret_cast<const std::byte*> (&detector);
        const auto* afterLevels = levels + sizeof (detector);
        const auto* end = reinterpret_cast<const std::byte*> (&scratch);
        image.addBytes (first, (std::size_t) (levels - first));
        // The detector's lanes past the channels lead nowhere (the follower
        // works lane by lane and only the channels' lanes are stored), and
        // beginBlock fills them afresh, so they never settle: only the
        // channels count.
        for (int ch = 0; ch < NumChannels; ++ch)
            image.add ((float) detector[ch]);
        image.addBytes (afterLevels, (std::size_t) (end - afterLevels));
        image.add (driveDbKey);
        image.add (driveDbValue);
    }

    // count more frames of the last frame processed, for a caller that
    // found that frame leaving every value of addStateTo as it was (and
    // gives the same input again): the same gain, so only the held
    // reductions move on, as those frames would move them. Writes their
    // values to heldOut and pushes the module's meters.
    void repeatLastFrame (int count, Float4* heldOut) noexcept
    {
        // Locals: the stores into heldOut and the scratch might alias the
        // members as far as the compiler knows.
        const Float4 gain = lastGain;
        const float unity = lastUnityGain;
        const float waveform = lastWaveform;
        Float4 held = heldReduction;
        float heldTotal = heldTotalReduction;
        for (int n = 0; n < count; ++n)
        {
            holdReductions (gain, unity, held, heldTotal);
            heldOut[n] = held;
            if constexpr (Metered != 0)
                scratch.levelMeters[n] = simd::float4 (1.0f - heldTotal, waveform, 0.0f, 0.0f);
        }
        heldReduction = held;
        heldTotalReduction = heldTotal;

        if constexpr (Metered != 0)
        {
            DisplayChannelDB* const levelChannels[1][4] = { { module.reductionMeter, module.waveformMeter, nullptr, nullptr } };
            DisplayChannel* const curveChannels[1][4] = { { module.curveDriveMeter, module.curveShapeMeter, module.curveOrderMeter, module.curveGateThresholdMeter } };
            const Float4* const levelValues[1] = { scratch.levelMeters };
            DisplayChannelDB::pushFrames (levelChannels, levelValues, count);
            DisplayChannel::pushConstantFrames (curveChannels, lastCurveMeters, count);
        }
    }

    // What the evaluation keeps from earlier frames besides the module's
    // state (the derived values and their keys, the previous frame's
    // antiderivatives, the frame a rest repeats) back to how a new one has
    // it.
    void forgetHistory() noexcept
    {
        forgetDerivedValues();
        curveAntiderivativePrevious = Double2 {};
        gateAntiderivativePrevious = Double2 {};
        lastGain = Float4 {};
        lastUnityGain = 1.0f;
        lastWaveform = 0.0f;
        lastCurveMeters = Float4 {};
    }

    // The curve's constants as last computed.
    double getCurveA() const noexcept { return curveA; }
    double getCurveC() const noexcept { return curveC; }

private:
    // processBlock's steps; Still: neither the controls nor the weighting's
    // frequencies move in this run.
    template <bool Still>
    void processFrames (const Float4* side, int count, Float4* gainOut, Float4* heldOut) noexcept
    {
        processFramesOn<Still> (side, count, gainOut, heldOut);
    }

    // The steps themselves, inlined into processFrames and processBlockWide.
    template <bool Still>
    [[gnu::always_inline]] void processFramesOn (const Float4* side, int count, Float4* gainOut, Float4* heldOut) noexcept
    {
        // A control of frame n.
        const Float4 fixed[2] = { controlCurrent[0], controlCurrent[1] };
        auto control = [this, &fixed] (int n, ControlSlot slot)
        {
            if constexpr (Still)
                return fixed[vectorOf (slot)][laneOf (slot)];
            else
                return scratch.control (n, slot);
        };

        // The state that links frames lives in locals for each loop and
        // goes back into the members after it: the loops' stores into the
        // scratch arrays might alias the members as far as the compiler
        // knows, which would put every recurrence through memory.

        // Controls, weighting and the power mean's base.
        {
            WeightingState state = weightingState();
            if constexpr (Still)
            {
                refreshWarp (fixed[vectorOf (warpSlot)][laneOf (warpSlot)]);
                refreshWeighting (state.frequencies);
            }
            for (int n = 0; n < count; ++n)
            {
                const Float4 yw = advanceAndWeight<Still> (side[n], state);
                if constexpr (! Still)
                {
                    refreshWarp (state.controls[vectorOf (warpSlot)][laneOf (warpSlot)]);
                    scratch.controls[n][0] = state.controls[0];
                    scratch.controls[n][1] = state.controls[1];
                    scratch.twoOverWarp[n] = twoOverWarp;
                    scratch.twoWarp[n] = twoWarp;
                }
                storePair (simd::abs (yw), scratch.pairs, n);
            }
            setWeightingState (state);
        }

        // p = |yw|^(2 / w).
        if constexpr (Still)
            detail::powers (scratch.pairs, twoOverWarp, count);
        else
            detail::powers (scratch.pairs, scratch.twoOverWarp, count);

        // Attack/release follower, r = sqrt(s), Link.
        {
            Float4 level = detector;
            for (int n = 0; n < count; ++n)
            {
                const Float4 r = follow (loadPair (scratch.pairs, n), level);
                const float link = control (n, linkSlot);
                storePair ((1.0f - link) * r + link * ((r[0] + r[1]) / 2.0f), scratch.pairs, n);
            }
            detector = level;
        }

        // D = e^(2 w).
        if constexpr (Still)
            detail::powers (scratch.pairs, twoWarp, count);
        else
            detail::powers (scratch.pairs, scratch.twoWarp, count);

        // The Morph blend gives the level X.
        if constexpr (Still)
            refreshMorph (control (0, driveSlot), control (0, morphSlot));
        for (int n = 0; n < count; ++n)
        {
            if constexpr (! Still)
            {
                refreshMorph (control (n, driveSlot), control (n, morphSlot));
                scratch.unityPower[n] = unityPower;
                scratch.unityGain[n] = unityGain;
            }
            const float k = control (n, weightSlot);
            const float m = control (n, morphSlot);
            scratch.level[n] = simd::sqrt (simd::abs (k * loadPair (scratch.pairs, n) * morphPower + m * (side[n] * side[n])));
            scratch.x[n] = simd::toDouble2 (scratch.level[n]);
        }

        // Transfer curve, averaged over [X0, X]: the curve's constants per
        // frame (they move only while Drive or Shape glide), then H(X) of
        // every frame, then the averages. Still, only the first frame can
        // find new constants (a new Order or a reset); the others find the
        // same keys.
        bool curveChanged = false;
        if constexpr (Still)
            curveChanged = refreshCurve (control (0, driveSlot), control (0, shapeSlot));
        for (int n = 0; n < count; ++n)
        {
            if constexpr (! Still)
                scratch.constantsChanged[n] = refreshCurve (control (n, driveSlot), control (n, shapeSlot));
            scratch.curveA[n] = curveA;
            scratch.curveC[n] = curveC;
        }
        detail::curveAntiderivatives (scratch.x, scratch.curveA, scratch.curveC, curveN1, scratch.antiderivative, count);
        for (int n = 0; n < count; ++n)
        {
            const Double2 x = scratch.x[n];
            const double a = scratch.curveA[n], c = scratch.curveC[n];
            const bool changed = Still ? n == 0 && curveChanged : scratch.constantsChanged[n];
            const bool reuse = curveCacheValid && ! changed;
            const Double2 hx = scratch.antiderivative[n];
            Double2 hx0 = curveAntiderivativePrevious;
            if (! reuse)
                detail::curveAntiderivatives (&curvePrevious, &a, &c, curveN1, &hx0, 1);
            const Double2 dx = x - curvePrevious;
            Double2 z = (hx - hx0) / (curveN1 * dx);
            for (int ch = 0; ch < 2; ++ch)
                if (! (std::fabs (dx[ch]) > Module::curveAveragingThreshold))
                    z[ch] = staticCurve ((x[ch] + curvePrevious[ch]) * 0.5, a, c);
            curvePrevious = x;
            curveAntiderivativePrevious = hx;
            curveCacheValid = true;
            gainOut[n] = simd::toFloat4 (z * (Still ? unityPower : scratch.unityPower[n]));
        }

        // Gate, averaged the same way. With no gate amount its factor is
        // exactly 1 whatever its average, so it is not evaluated.
        bool anyGate = Still && control (0, gateAmountSlot) != 0.0f;
        for (int n = 0; ! Still && n < count; ++n)
            anyGate = anyGate || control (n, gateAmountSlot) != 0.0f;

        if (anyGate)
        {
            for (int n = 0; n < count; ++n)
            {
                scratch.constantsChanged[n] = false;
                if (control (n, gateAmountSlot) != 0.0f)
                    scratch.constantsChanged[n] = refreshGate (control (n, gateThresholdSlot));
                scratch.gateQ[n] = gateQ;
                scratch.gateSigma[n] = gateSigma;
                scratch.gateTwoQ[n] = gateTwoQ;
            }
            // Frames without gate get a value too (from the last constants);
            // it is not used.
            detail::gateAntiderivatives (scratch.x, scratch.gateQ, scratch.gateSigma, scratch.gateTwoQ, scratch.antiderivative, count);
        }

        if (! anyGate && count > 0)
        {
            gateCacheValid = false;
            gatePrevious = scratch.x[count - 1];
        }

        for (int n = 0; anyGate && n < count; ++n)
        {
            const Double2 x = scratch.x[n];
            const float amount = control (n, gateAmountSlot);
            if (amount != 0.0f)
            {
                const double q = scratch.gateQ[n], sigma = scratch.gateSigma[n], twoQ = scratch.gateTwoQ[n];
                const bool reuse = gateCacheValid && ! scratch.constantsChanged[n];
                const Double2 hg = scratch.antiderivative[n];
                const Double2 hg0 = reuse ? gateAntiderivativePrevious : detail::gateAntiderivative (gatePrevious, q, sigma, twoQ);
                const Double2 dg = x - gatePrevious;
                Double2 hbar = (hg - hg0) / dg;
                for (int ch = 0; ch < 2; ++ch)
                    if (! (std::fabs (dg[ch]) > Module::gateAveragingThreshold))
                        hbar[ch] = staticGate ((x[ch] + gatePrevious[ch]) * 0.5, q);
                gateAntiderivativePrevious = hg;
                gateCacheValid = true;

                const double a = amount;
                const Double2 gateGain = a * hbar + (1.0 - a);
                gainOut[n] = simd::toFloat4 (simd::toDouble2 (gainOut[n]) * gateGain);
            }
            else
            {
                gateCacheValid = false;
            }
            gatePrevious = x;
        }

        // Held reductions (100 ms decay) and the module's meters.
        Float4 held = heldReduction;
        float heldTotal = heldTotalReduction;
        Float4 curveMeterValues {};
        if constexpr (Metered != 0 && Still)
            curveMeterValues = simd::float4 (driveDb (control (0, driveSlot)), 25.0f * control (0, shapeSlot) - 25.0f,
                                             (float) order, control (0, gateThresholdSlot));
        for (int n = 0; n < count; ++n)
        {
            const float unity = Still ? unityGain : scratch.unityGain[n];
            holdReductions (gainOut[n], unity, held, heldTotal);
            heldOut[n] = held;

            if constexpr (Metered != 0)
            {
                scratch.levelMeters[n] = simd::float4 (1.0f - heldTotal, (scratch.level[n][0] + scratch.level[n][1]) / 2.0f, 0.0f, 0.0f);
                if constexpr (! Still)
                    scratch.curveMeters[n] = simd::float4 (driveDb (control (n, driveSlot)), 25.0f * control (n, shapeSlot) - 25.0f,
                                                           (float) order, control (n, gateThresholdSlot));
            }
        }

        heldReduction = held;
        heldTotalReduction = heldTotal;
        if (count > 0)
        {
            lastGain = gainOut[count - 1];
            lastUnityGain = Still ? unityGain : scratch.unityGain[count - 1];
        }

        // The module's meters, a run at a time (null slots are skipped).
        if constexpr (Metered != 0)
        {
            DisplayChannelDB* const levelChannels[1][4] = { { module.reductionMeter, module.waveformMeter, nullptr, nullptr } };
            DisplayChannel* const curveChannels[1][4] = { { module.curveDriveMeter, module.curveShapeMeter, module.curveOrderMeter, module.curveGateThresholdMeter } };
            const Float4* const levelValues[1] = { scratch.levelMeters };
            DisplayChannelDB::pushFrames (levelChannels, levelValues, count);
            if constexpr (Still)
            {
                DisplayChannel::pushConstantFrames (curveChannels, curveMeterValues, count);
            }
            else
            {
                const Float4* const curveValues[1] = { scratch.curveMeters };
                DisplayChannel::pushFrames (curveChannels, curveValues, count);
            }
            if (count > 0)
            {
                lastWaveform = scratch.levelMeters[count - 1][1];
                lastCurveMeters = Still ? curveMeterValues : scratch.curveMeters[count - 1];
            }
        }
    }

    // The held reductions (100 ms decay) after a frame of this gain.
    [[gnu::always_inline]] void holdReductions (Float4 gain, float unity, Float4& held, float& heldTotal) const noexcept
    {
        held = simd::max (1.0f - gain / unity, held * reductionDecay);
        const float smallest = gain[0] < gain[1] ? gain[0] : gain[1];
        const float total = 1.0f - smallest / unity;
        const float decayed = heldTotal * totalReductionDecay;
        heldTotal = decayed < total ? total : decayed;
    }

    static float clamp (float v, float lo, float hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }

    // The module's eight controls travel as two vectors of four and glide
    // together; a control's slot names its vector (slot / 4) and its lane
    // (slot % 4).
    enum ControlSlot
    {
        driveSlot = 0,        // G
        morphSlot,            // m
        weightSlot,           // k
        linkSlot,             // lambda
        shapeSlot,            // Ms
        gateAmountSlot,       // A
        gateThresholdSlot,    // dB
        warpSlot,             // w
        controlSlots
    };

    static constexpr int vectorOf (int slot) noexcept { return slot / 4; }
    static constexpr int laneOf (int slot) noexcept { return slot % 4; }

    float current (ControlSlot slot) const noexcept { return controlCurrent[vectorOf (slot)][laneOf (slot)]; }

    typename Module::Control& moduleControl (ControlSlot slot) noexcept
    {
        switch (slot)
        {
            case driveSlot: return module.driveGain;
            case morphSlot: return module.morphAmount;
            case weightSlot: return module.detectorWeight;
            case linkSlot: return module.linkAmount;
            case shapeSlot: return module.shapeFactor;
            case gateAmountSlot: return module.gateAmount;
            case gateThresholdSlot: return module.gateThreshold;
            case warpSlot:
            case controlSlots: break;
        }
        return module.detectorWarp;
    }

    // Lanes 0 .. NumChannels - 1 from the array, the others set to fill.
    static Float4 load (const float (&values)[NumChannels], float fill) noexcept
    {
        if constexpr (NumChannels == 2)
            return simd::float4 (values[0], values[1], fill, fill);
        else
            return simd::float4 (values[0], fill, fill, fill);
    }

    static void store (Float4 v, float (&values)[NumChannels]) noexcept
    {
        for (int ch = 0; ch < NumChannels; ++ch)
            values[ch] = v[ch];
    }

    // Single-precision powers, one call per channel: glibc's scalar powf
    // is faster than its four-lane vector form for two lanes.
    static Float4 powerPerChannel (Float4 base, float exponent) noexcept
    {
        if constexpr (NumChannels == 2)
            return simd::float4 (std::pow (base[0], exponent), std::pow (base[1], exponent), 0.0f, 0.0f);
        else
            return simd::float4 (std::pow (base[0], exponent), 0.0f, 0.0f, 0.0f);
    }

    void forgetDerivedValues() noexcept
    {
        constexpr float nan = std::numeric_limits<float>::quiet_NaN();
        svfFrequency[0] = svfFrequency[1] = nan;
        firstOrderFrequency[0] = firstOrderFrequency[1] = nan;
        warpKey = nan;
        morphKeyG = morphKeyM = nan;
        curveKeyOrder = -1;
        curveKeyShape = curveKeyG = nan;
        gateKey = nan;
        driveDbKey = nan;
        curveCacheValid = gateCacheValid = false;
    }

    // The state the weighting carries from frame to frame.
    struct WeightingState
    {
        Float4 controls[2];
        Float4 frequencies;
        Float4 svf[2][2];
        Float4 firstOrderInput[2];
        Float4 firstOrderOutput[2];
    };

    WeightingState weightingState() const noexcept
    {
        return { { controlCurrent[0], controlCurrent[1] }, frequencyCurrent,
                 { { svfState[0][0], svfState[0][1] }, { svfState[1][0], svfState[1][1] } },
                 { firstOrderInput[0], firstOrderInput[1] }, { firstOrderOutput[0], firstOrderOutput[1] } };
    }

    void setWeightingState (const WeightingState& state) noexcept
    {
        controlCurrent[0] = state.controls[0];
        controlCurrent[1] = state.controls[1];
        frequencyCurrent = state.frequencies;
        for (int stage = 0; stage < 2; ++stage)
        {
            svfState[stage][0] = state.svf[stage][0];
            svfState[stage][1] = state.svf[stage][1];
            firstOrderInput[stage] = state.firstOrderInput[stage];
            firstOrderOutput[stage] = state.firstOrderOutput[stage];
        }
    }

    // Advances the module's controls and weighting frequencies one frame
    // and runs the weighting filter: two state-variable stages (lowpass at
    // f1, highpass at f2) and two first-order highpasses (f3, f4).
    // Still: the controls and frequencies rest (their steps would leave
    // them as they are), and the caller has refreshed the coefficients for
    // them.
    template <bool Still>
    Float4 advanceAndWeight (Float4 side, WeightingState& state) noexcept
    {
        if constexpr (! Still)
        {
            state.controls[0] += (controlTarget[0] - state.controls[0]) * controlCoefficient;
            state.controls[1] += (controlTarget[1] - state.controls[1]) * controlCoefficient;
            state.frequencies += (frequencyTarget - state.frequencies) * glideCoefficient;

            refreshWeighting (state.frequencies);
        }

        Float4 in = side;
        for (int stage = 0; stage < 2; ++stage)
        {
            const Svf& c = svf[stage];
            Float4& s1 = state.svf[stage][0];
            Float4& s2 = state.svf[stage][1];
            const Float4 hp = c.h * (in - c.gk * s1 - s2);
            const Float4 bp = c.g * hp + s1;
            const Float4 lp = c.g * bp + s2;
            s1 = s1 + c.twoG * hp;
            s2 = s2 + c.twoG * bp;
            in = stage == 0 ? lp : hp;
        }
        for (int stage = 0; stage < 2; ++stage)
        {
            const Float4 y = in - state.firstOrderInput[stage] + firstOrderCoefficient[stage] * state.firstOrderOutput[stage];
            state.firstOrderInput[stage] = in;
            state.firstOrderOutput[stage] = y;
            in = y;
        }
        return in;
    }

    // A frame's two channels in and out of the packed pairs; lanes 2 and 3
    // come back as 0.
    static void storePair (Float4 v, float* pairs, int n) noexcept
    {
        pairs[2 * n] = v[0];
        pairs[2 * n + 1] = v[1];
    }

    static Float4 loadPair (const float* pairs, int n) noexcept { return simd::float4 (pairs[2 * n], pairs[2 * n + 1], 0.0f, 0.0f); }

    // The power mean followed with attack (rising) or release (falling);
    // returns r = sqrt(s).
    Float4 follow (Float4 p, Float4& level) const noexcept
    {
        const Float4 coefficient = p > level ? simd::float4 (attackCoefficient) : simd::float4 (releaseCoefficient);
        level = p + coefficient * (level - p);
        return simd::sqrt (level);
    }

    struct Svf
    {
        float g = 0.0f, h = 1.0f, gk = 2.0f, twoG = 0.0f;
    };

    void refreshWeighting (Float4 frequencies) noexcept
    {
        // State-variable stages: frequency limited to 0 .. 20 kHz and below
        // Nyquist (0.49 of the rate), so the tangent stays finite.
        for (int stage = 0; stage < 2; ++stage)
        {
            const float f = frequencies[stage];
            if (f == svfFrequency[stage])
                continue;
            svfFrequency[stage] = f;
            float fc = f > 0.0f ? f : 0.0f;
            fc = fc < 20000.0f ? fc : 20000.0f;
            const float limit = 0.49f * weightingRate;
            fc = fc < limit ? fc : limit;
            const float g = (float) std::tan (crv::pi * (double) fc / (double) weightingRate) * 1.0000001f;
            const float k = 2.0f;
            svf[stage].g = g;
            svf[stage].gk = g + k;
            svf[stage].h = 1.0f / (1.0f + g * (g + k));
            svf[stage].twoG = 2.0f * g;
        }

        for (int stage = 0; stage < 2; ++stage)
        {
            const float f = frequencies[2 + stage];
            if (f == firstOrderFrequency[stage])
                continue;
            firstOrderFrequency[stage] = f;
            firstOrderCoefficient[stage] = crv::fastExp (-crv::piFloat * f / weightingRate);
        }
    }

    void refreshWarp (float w) noexcept
    {
        if (w == warpKey)
            return;
        warpKey = w;
        twoOverWarp = 2.0f / w;
        twoWarp = 2.0f * w;
    }

    void refreshMorph (float G, float m) noexcept
    {
        if (G == morphKeyG && m == morphKeyM)
            return;
        morphKeyG = G;
        morphKeyM = m;
        morphPower = std::pow (2.0f * G, (1.0f - m) / 3.0f);
        unityPower = std::pow ((double) G, ((double) m - 1.0) / 3.0);
        unityGain = G * (float) unityPower;
    }

    // True when the constants changed.
    bool refreshCurve (float G, float Ms) noexcept
    {
        if (order == curveKeyOrder && Ms == curveKeyShape && G == curveKeyG)
            return false;
        curveKeyOrder = order;
        curveKeyShape = Ms;
        curveKeyG = G;
        const double n = order;
        curveA = std::pow (n, (n + 1.0) / (n + 4.0)) * (double) Ms / (double) G;
        curveC = std::pow (curveA, n + 2.0) * (double) G - std::pow (curveA, n + 1.0);
        curveN1 = n + 1.0;
        curveN2 = n + 2.0;
        return true;
    }

    // True when the constants changed.
    bool refreshGate (float threshold) noexcept
    {
        if (threshold == gateKey)
            return false;
        gateKey = threshold;
        gateQ = std::pow (10.0, -(double) threshold / 20.0);
        gateSigma = std::sqrt (gateQ);
        gateTwoQ = 2.0 * gateQ;
        return true;
    }

    float driveDb (float G) noexcept
    {
        if (G != driveDbKey)
        {
            driveDbKey = G;
            driveDbValue = 20.0f * std::log10 (G);
        }
        return driveDbValue;
    }

    // Z(x) = (C + (a + x)^(n + 1)) / (a + x)^(n + 2): G at 0, x Z(x) -> 1.
    double staticCurve (double x, double a, double c) const noexcept
    {
        const double u = a + x;
        return (c + std::pow (u, curveN1)) / std::pow (u, curveN2);
    }

    // h(x) = (|x| + q x^2) / (1 + q x^2): x itself far below the threshold,
    // 1 far above it.
    static double staticGate (double x, double q) noexcept
    {
        const double qx2 = q * (x * x);
        return (std::fabs (x) + qx2) / (1.0 + qx2);
    }

    // Per-frame values of one processBlock call.
    struct Scratch
    {
        Float4 controls[maxBlockFrames][2];   // the controls of each frame, by slot
        float pairs[2 * maxBlockFrames]; // both channels of each frame, packed for the powers
        Float4 level[maxBlockFrames];
        Double2 x[maxBlockFrames];
        Double2 antiderivative[maxBlockFrames];
        float twoOverWarp[maxBlockFrames];
        float twoWarp[maxBlockFrames];
        double unityPower[maxBlockFrames];
        float unityGain[maxBlockFrames];
        double curveA[maxBlockFrames];
        double curveC[maxBlockFrames];
        double gateQ[maxBlockFrames];
        double gateSigma[maxBlockFrames];
        double gateTwoQ[maxBlockFrames];
        bool constantsChanged[maxBlockFrames];
        Float4 levelMeters[maxBlockFrames];   // reduction (as a gain), waveform
        Float4 curveMeters[maxBlockFrames];   // drive, shape, order, gate threshold

        float control (int n, ControlSlot slot) const noexcept { return controls[n][vectorOf (slot)][laneOf (slot)]; }
    };

    Module& module;

    // Every member that frames read or write lies from controlTarget up to
    // scratch, or is added by addStateTo on its own, or (the held
    // reductions) is run on by repeatLastFrame.

    // Packed working copy (valid between beginBlock and endBlock); the
    // controls by slot.
    Float4 controlTarget[2] {};
    Float4 controlCurrent[2] {};
    float controlCoefficient = 0.0f;
    Float4 frequencyTarget {};
    Float4 frequencyCurrent {};
    float glideCoefficient = 0.0f;
    float weightingRate = 48000.0f;
    Float4 svfState[2][2] {};
    Float4 firstOrderInput[2] {};
    Float4 firstOrderOutput[2] {};
    Float4 detector {};
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    int order = 1;
    Double2 curvePrevious {};
    Double2 gatePrevious {};
    float reductionDecay = 0.0f;
    float totalReductionDecay = 0.0f;

    // Values derived from slowly moving controls, with the inputs they
    // were computed from.
    Svf svf[2];
    float svfFrequency[2] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    float firstOrderFrequency[2] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN() };
    float firstOrderCoefficient[2] {};
    float warpKey = std::numeric_limits<float>::quiet_NaN();
    float twoOverWarp = 2.0f, twoWarp = 2.0f;
    float morphKeyG = std::numeric_limits<float>::quiet_NaN(), morphKeyM = std::numeric_limits<float>::quiet_NaN();
    float morphPower = 1.0f;
    double unityPower = 1.0;
    float unityGain = 1.0f;
    int curveKeyOrder = -1;
    float curveKeyShape = std::numeric_limits<float>::quiet_NaN(), curveKeyG = std::numeric_limits<float>::quiet_NaN();
    double curveA = 1.0, curveC = 0.0, curveN1 = 2.0, curveN2 = 3.0;
    bool curveCacheValid = false;
    Double2 curveAntiderivativePrevious {};
    float gateKey = std::numeric_limits<float>::quiet_NaN();
    double gateQ = 1.0, gateSigma = 1.0, gateTwoQ = 2.0;
    bool gateCacheValid = false;
    Double2 gateAntiderivativePrevious {};
    Scratch scratch;
    float driveDbKey = std::numeric_limits<float>::quiet_NaN();
    float driveDbValue = 0.0f;

    // The held reductions only feed the meters and heldOut, never the
    // gain: repeatLastFrame runs them on, so they stay out of addStateTo.
    Float4 heldReduction {};
    float heldTotalReduction = 0.0f;

    // What repeatLastFrame repeats: the last frame's gain, unity gain and
    // meter values.
    Float4 lastGain {};
    float lastUnityGain = 1.0f;
    float lastWaveform = 0.0f;
    Float4 lastCurveMeters {};
};

#if CRV_SIMD_FUSED
template <>
void DetectorGainComputer<2, 1>::processBlockWide (const simd::Float4* side, int count, simd::Float4* gainOut,
                                                  simd::Float4* heldOut, bool still) noexcept;
#endif
} // namespace crv::Zestrel
