#pragma once

#include "dsp/AudioEffectAlgorithm.h"
#include "dsp/CrossoverBlock.h"
#include "dsp/DetectorGainComputer.h"
#include "dsp/DspMeters.h"
#include "dsp/DspParameters.h"
#include "dsp/GaussianNoise.h"
#include "dsp/OutputClipper.h"
#include "dsp/SimdMath.h"
#include "dsp/SlowDrive2ModuleDSP.h"
#include "dsp/ThreeBandSplit.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace crv::Zestrel
{
template <int NumChannels>
class Algorithm;

// The product's audio kernel: weights, detects, compresses, limits,
// saturates, equalises, mixes and soft-clips an interleaved stereo stream
// at the (oversampled) rate it was made for, and writes the effect's
// meters as it goes.
//
// Threads: process runs on the audio thread and never locks, allocates or
// waits. setParameters runs on the graph's tick (message thread, or the
// audio thread while rendering offline) and runs the gain-compensation
// calibration under updateMutex; its only result that process reads is
// the calibrated factor, an atomic float. reset and setSampleRate run on
// the thread that calls them (construction, or the audio thread when the
// oversampled rate changes); they take the same mutex for the calibration
// state they touch.
//
// Level: the signal is carried at 1/1.1 of its level from the input to the
// output clipper, whose knee has slope 1.1 at zero. Small signals therefore
// leave at unit gain, while a settled loud signal meets the clipper's
// ceiling at exactly full scale; the meters multiply by 1.1 to show real
// levels.
template <>
class Algorithm<2> final : public AudioEffectAlgorithm<float, DspParameters<2>, DspMeters<2>>
{
public:
    // Keeps a reference to the effect's parameter record (for reset) and
    // connects the main module's meter slots to the effect's meters, then
    // brings everything to the rate; that ends with a reset and a
    // 4096-sample calibration. Allocates (construct off the audio thread).
    Algorithm (float sampleRate, const DspParameters<2>& parameterSource, DspMeters<2>& meters);
    ~Algorithm() override;

    Algorithm (const Algorithm&) = delete;
    Algorithm& operator= (const Algorithm&) = delete;

    // Recomputes every rate-dependent coefficient and resets; nothing
    // happens when the rate is the current one and force is false.
    void setSampleRate (float rate, bool force);

    // Followers, clipper memory, detectors back to rest; coefficients
    // refreshed on the next frame; the calibration runs with 4096 samples
    // and eight more updates follow on the next ticks.
    void reset() override;

    // input[0] and output[0] hold numFrames interleaved stereo frames.
    // The two may be the same buffer.
    void process (const DspParameters<2>& params,
                  DspMeters<2>& meters,
                  int numFrames,
                  const float* const* inputs,
                  float* const* outputs,
                  void* context,
                  bool snap) override;

    // Copies what changed and recalibrates: after a change the calibration
    // runs on this tick and the next seven, so its filters and detector
    // settle across ticks; after that, idle ticks cost nothing.
    void setParameters (const DspParameters<2>& params, DspMeters<2>& meters) override;

    float getSampleRate() const noexcept { return sampleRate; }
    float getAutogainFactor() const noexcept { return autogainFactor.load (std::memory_order_relaxed); }
    int getUpdateCountdown() const;
    // How many calibration updates ran since construction.
    std::uint64_t getCalibrationCount() const;

    static constexpr float inputScale = 1.1f;

private:
    using Float4 = simd::Float4;

    // Linear ramps in five vectors of four, advanced together:
    // [onGain, inputGain, outputGain, mix], [bandEqEnable, toneEnable, -, -],
    // [sensitivity low, mid, high, -], [exciter ...], [tone ...].
    enum RampIndex
    {
        rampOnGain = 0,
        rampInputGain,
        rampOutputGain,
        rampMix,
        rampBandEqEnable,
        rampToneEnable,
        rampSensitivity = 8,
        rampExciter = 12,
        rampTone = 16,
        rampSlots = 20
    };

    struct OnePole
    {
        float target = 0.0f;
        float current = 0.0f;
    };

    // Follows a changing target in straight segments of fixed duration,
    // each ending on the target that was current when it began.
    struct SteppedInterpolator
    {
        float target = 0.0f;
        float output = 0.0f;
        float a = 0.0f;
        float b = 0.0f;
        float position = 0.0f;

        void advance (float increment) noexcept
        {
            output = a + (b - a) * position;
            position += increment;
            if (position >= 1.0f)
            {
                a = b;
                b = target;
                position = 0.0f;
            }
        }

        void snap() noexcept { output = a = b = target; }
    };

    // A level follower with its own rate and time constants; two lanes
    // (left, right) of state.
    struct Follower
    {
        float sampleRate = 0.0f;
        float attackTime;
        float releaseTime;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        Float4 state {};

        Follower (float attack, float release) noexcept : attackTime (attack), releaseTime (release) {}
        void prepare (float rate) noexcept;
    };

    // The output clipper's averaged gain needs its two antiderivatives at
    // the current and the two previous input magnitudes. The previous ones
    // were computed on earlier frames, so they are kept (with the
    // magnitudes they belong to) rather than evaluated again; both
    // channels are evaluated together.
    struct ClipperMemory
    {
        simd::Double2 x1 {}, f1AtX1 {}, f2AtX1 {};
        simd::Double2 x2 {}, f1AtX2 {}, f2AtX2 {};
        double row[shapeCoefficientCount] {};
        double weights1[shapeCoefficientCount] {};   // row[k] / (2k + 1)
        double weights2[shapeCoefficientCount] {};   // row[k] / (2k + 2)
        double f1AtOne = 0.0;
        double f2AtOne = 0.0;
        bool valid = false;
    };

    void prepareClipper() noexcept;
    void clipperAntiderivatives (simd::Double2 y, simd::Double2& f1, simd::Double2& f2) const noexcept;
    Float4 clipFrame (Float4 mixed) noexcept;

    // Per-frame values handed from the first half of a frame (controls,
    // input split) through the detector to the second half (compression,
    // tone, mix, clipper, output, meters), for one run of frames.
    static constexpr int maxRunFrames = DetectorGainComputer<2, 1>::maxBlockFrames;
    struct RunScratch
    {
        Float4 input[maxRunFrames];
        Float4 side[maxRunFrames];
        Float4 main[maxRunFrames];
        Float4 dry[maxRunFrames];
        Float4 gains[maxRunFrames];      // onGain, inputGain, outputGain, mix
        Float4 switches[maxRunFrames];   // bandEqEnable, toneEnable, autoGain, dryGain
        Float4 tone[maxRunFrames];       // tone gains low, mid, high
        Float4 toneCoefficients[maxRunFrames]; // G of the tone split's low and high blocks
        Float4 gain[maxRunFrames];       // from the detector
        Float4 held[maxRunFrames];       // held per-channel reductions
    };

    void processRun (const float* in, float* out, int count, DspMeters<2>& meters) noexcept;

    void calibrate (const DspParameters<2>& params, int count);
    void refreshCrossoverCoefficients() noexcept;
    void advanceRamps() noexcept;

    float sampleRate;
    bool coefficientsDirty = true;
    std::int16_t updateCountdown = 8;

    alignas (16) Float4 rampTarget[rampSlots / 4] {};
    alignas (16) Float4 rampCurrent[rampSlots / 4] {};
    float rampStep = 0.0f;
    bool rampsSettled = false;

    OnePole autoGain;
    OnePole dryGain;
    float onePoleCoefficient = 0.0f;

    SteppedInterpolator lowCrossover;
    SteppedInterpolator highCrossover;
    float crossoverIncrement = 0.0f;

    CrossoverBlock inputLow { 0.0f, 200.00006f, 0.0f };
    CrossoverBlock inputHigh { 0.0f, 2000.001f, 0.0f };
    CrossoverBlock toneLow { 0.0f, 200.00006f, 0.0f };
    CrossoverBlock toneHigh { 0.0f, 2000.001f, 0.0f };
    ThreeBandSplit<Float4> inputSplit;   // lanes: left, right
    ThreeBandSplit<Float4> toneSplit;    // lanes: dry left, dry right, compressed left, compressed right
    Float4 previousMain {};

    float learnSum = 0.0f;
    std::uint64_t learnCount = 0;
    float learnedRms = 0.0f;
    bool learning = false;
    bool learnRequestSeen = false;
    float learnedDbKey = -1.0f;
    float learnedDb = -30.0f;

    Follower inputPeak { 1.0e-6f, 0.3f };
    Follower inputMeanSquare { 1.0f, 1.0f };
    Follower outputPeak { 1.0e-6f, 0.3f };
    Follower outputMeanSquare { 1.0f, 1.0f };

    SlowDrive2ModuleDSP<2, 1> mainModule;
    DetectorGainComputer<2, 1> mainDetector { mainModule };
    OutputClipper<2> clipper;
    ClipperMemory clipperMemory;
    RunScratch run;
    Float4 meterCeiling {};

    // Gain compensation: a one-channel simulation driven by noise at the
    // nominal level, touched only under updateMutex.
    SlowDrive2ModuleDSP<1, 0> calibrationModule;
    DetectorGainComputer<1, 0> calibrationDetector { calibrationModule };
    CrossoverBlock calibrationLow { 48000.0f, 200.00006f, CrossoverBlock::coefficientFor (200.00006f, 48000.0f) };
    CrossoverBlock calibrationHigh { 48000.0f, 2000.001f, CrossoverBlock::coefficientFor (2000.001f, 48000.0f) };
    ThreeBandSplit<float> calibrationSplit;
    GaussianNoise noise { 1 };
    std::uint64_t calibrationCount = 0;
    static constexpr float calibrationRate = 48000.0f;

    std::atomic<float> autogainFactor { 1.0f };

    DspParameters<2> watchedParameters;
    const DspParameters<2>* parameterSource;
    mutable std::mutex updateMutex;
};
} // namespace crv::Zestrel
