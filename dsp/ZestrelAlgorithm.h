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
#include "dsp/StateImage.h"
#include "dsp/ThreeBandSplit.h"

#include <atomic>
#include <climits>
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
// the calibrated factor, an atomic float.
//
// Why the audio thread never waits: a reset and a change of rate include a
// 4096-sample calibration under updateMutex, and the tick may hold that
// lock for a calibration of its own. The audio thread therefore asks with
// tryReset and trySetSampleRate, which only try the lock and report whether
// the change is complete: a caller that hears "not yet" keeps its output
// silent and asks again on its next block. The calibration of such a
// change also runs in instalments of at most the work the caller granted
// for the block (grantCalibrationWork), so no block pays for more than its
// share of one calibration; a tick that finds an instalment pending
// finishes it first. The result is that of the blocking reset and
// setSampleRate, which the other threads use: the same calibration, run in
// the same order, only spread out.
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
    // happens when the rate is the current one and force is false. Waits
    // for a running tick: not for the audio thread.
    void setSampleRate (float rate, bool force);

    // Followers, clipper memory, detectors back to rest; coefficients
    // refreshed on the next frame; the calibration runs with 4096 samples
    // and eight more updates follow on the next ticks. Waits for a running
    // tick: not for the audio thread.
    void reset() override;

    // Audio thread: the same two changes without waiting. Each call moves
    // the change on as far as the lock and the granted work allow and
    // returns true once it is complete; until then the kernel processes as
    // before (at its old rate). A reset asked for while a change of rate is
    // under way completes with it, and so does a change of rate asked for
    // while a reset is; trySetSampleRate with the current rate is true at
    // once and leaves a change under way alone.
    bool tryReset() override;
    bool trySetSampleRate (float rate) noexcept;

    // Audio thread, between blocks (or any thread while no block runs):
    // every value a frame takes from the frames before it back to how
    // construction left it, so that what follows sounds as it would from a
    // new kernel. The next block must snap the controls and be preceded by
    // a completed tryReset, as the effect's first block with a kernel is.
    // Allocates nothing and takes no lock.
    void startAfresh() noexcept;

    // Audio thread: how many calibration samples tryReset and
    // trySetSampleRate may still run until the next grant. Until a first
    // grant the work is unlimited (only the lock is tried).
    void grantCalibrationWork (int samples) noexcept { calibrationAllowance = samples; }

    // The work a block of the given length at the given rate may spend on
    // calibration: its share of one calibration spread over 10 ms of audio,
    // and never more than one whole calibration.
    static int calibrationWorkFor (int frames, double rate) noexcept;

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
    // settle across ticks; after that, idle ticks cost nothing. Finishes
    // the calibration of a reset or change of rate that the audio thread
    // has under way.
    void setParameters (const DspParameters<2>& params, DspMeters<2>& meters) override;

    float getSampleRate() const noexcept { return sampleRate; }
    float getAutogainFactor() const noexcept { return autogainFactor.load (std::memory_order_relaxed); }
    int getUpdateCountdown() const;
    // How many calibrations ran to their end since construction.
    std::uint64_t getCalibrationCount() const;

    // For tests: whether silence at rest may be repeated instead of
    // computed (on by default), and whether the kernel is at rest now.
    void setRestingShortcut (bool enabled) noexcept
    {
        restingShortcut = enabled;
        resting = resting && enabled;
    }
    bool isResting() const noexcept { return resting; }

    // Holds the lock that calibrations run under, as a long tick would: for
    // tests of what the audio thread does meanwhile.
    [[nodiscard]] std::unique_lock<std::mutex> holdCalibrationLock() const { return std::unique_lock<std::mutex> (updateMutex); }

    static constexpr float inputScale = 1.1f;

    // The calibration that every reset and change of rate runs at once.
    static constexpr int resetCalibrationSamples = 4096;
    // The calibration of a tick.
    static constexpr int updateCalibrationSamples = 1024;
    // The noise one set of settings is measured on: the eight ticks after a
    // change, or a reset's samples and the ticks that complete them.
    static constexpr int settleWindowSamples = 8 * updateCalibrationSamples;
    // The start of a window that brings the detector to its level and is
    // left out of the measurement.
    static constexpr int warmUpSamples = 256;

private:
    using Float4 = simd::Float4;

    // Linear ramps in five vectors of four, advanced together; a ramp's
    // slot names its vector (slot / 4) and its lane (slot % 4). The three
    // band gains of a group share a vector, in the lanes of BandLane.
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

    enum BandLane
    {
        bandLow = 0,
        bandMid,
        bandHigh
    };

    // The per-frame switches and one-pole controls the second half of a
    // frame needs, packed into one vector.
    enum SwitchLane
    {
        switchBandEq = 0,
        switchTone,
        switchAutoGain,
        switchDryGain
    };

    // The level followers run in one vector: inputs first, outputs after.
    enum MeterLane
    {
        meterInputLeft = 0,
        meterInputRight,
        meterOutputLeft,
        meterOutputRight
    };

    static constexpr int left = 0;
    static constexpr int right = 1;

    static constexpr int vectorOf (int slot) noexcept { return slot / 4; }
    static constexpr int laneOf (int slot) noexcept { return slot % 4; }

    float ramp (RampIndex slot) const noexcept { return rampCurrent[vectorOf (slot)][laneOf (slot)]; }
    Float4 rampGroup (RampIndex first) const noexcept { return rampCurrent[vectorOf (first)]; }
    void setRampTarget (RampIndex slot, float value) noexcept { rampTarget[vectorOf (slot)][laneOf (slot)] = value; }
    static constexpr RampIndex bandSlot (RampIndex group, BandLane band) noexcept { return (RampIndex) ((int) group + (int) band); }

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

    // Per-frame values handed from the first half of a frame (controls,
    // input split) through the detector to the second half (compression,
    // tone, mix, clipper, output, meters), for one run of frames.
    static constexpr int maxRunFrames = DetectorGainComputer<2, 1>::maxBlockFrames;
    static_assert (maxRunFrames <= OutputClipper::maxBlockFrames);
    struct RunScratch
    {
        Float4 input[maxRunFrames];
        Float4 side[maxRunFrames];
        Float4 main[maxRunFrames];
        Float4 dry[maxRunFrames];
        Float4 gains[maxRunFrames];      // the ramps of vector 0 (on, input, output, mix)
        Float4 switches[maxRunFrames];   // by SwitchLane
        Float4 tone[maxRunFrames];       // tone gains by BandLane
        Float4 toneCoefficients[maxRunFrames]; // G of the tone split's low and high blocks
        Float4 gain[maxRunFrames];       // from the detector
        Float4 held[maxRunFrames];       // held per-channel reductions
        Float4 mixed[maxRunFrames];      // into the clipper
        Float4 clipped[maxRunFrames];    // out of it
        Float4 dryOut[maxRunFrames];     // the dry path after the tone stage
        Float4 peaks[maxRunFrames];      // level followers by MeterLane
        Float4 rms[maxRunFrames];
        Float4 reduction[maxRunFrames];  // the output reduction meter's value in lane 0
    };

    // The settle window of the settings last changed to: how far into it
    // the calibration has run (done) and how far the step under way goes
    // (count; a step is pending while done < count). The sums cover the
    // window from the end of its warm-up and carry over between steps and
    // instalments, so a window run in any number of pieces gives exactly
    // the result of one run in one go.
    struct CalibrationRun
    {
        DspParameters<2> params;
        int count = 0;
        int done = 0;
        double referenceSum = 0.0;
        double processedSum = 0.0;
    };

    // A reset or change of rate that the audio thread has under way.
    enum class Change
    {
        none,
        reset,
        rate
    };

    // One run of frames: the 128-bit path, and the 256-bit path's build of
    // the same steps (AVX2 encoding, the splits' sections fused), which runs
    // where simd::wideVectorsEnabled says so.
    // Resting: the ramps, the two one-pole gains and the crossover glides
    // are all at rest for the whole run (runRests), so every frame has the
    // values of the first.
    template <bool Wide, bool Resting>
    void processRunOn (const float* in, float* out, int count, DspMeters<2>& meters) noexcept;
    bool runRests() const noexcept;
    void processRun (const float* in, float* out, int count, DspMeters<2>& meters) noexcept;
    void processRunWide (const float* in, float* out, int count, DspMeters<2>& meters) noexcept;

    // The rate-dependent coefficients and the signal state (audio-thread
    // state, or any thread while no block runs).
    void applyRate (float rate) noexcept;
    void resetSignal() noexcept;

    // Under updateMutex.
    void startResetCalibration (bool prepareCalibrationModule);
    void beginSettleWindow (const DspParameters<2>& params);
    void extendCalibration (int samples) noexcept;
    void continueCalibration (int samples);
    bool calibrationPending() const noexcept { return calibration.done < calibration.count; }
    void finishPendingCalibration();
    bool advancePendingChange() noexcept;

    // The level followers of the meters, packed by MeterLane, and the
    // step of one frame.
    struct LevelFollowers
    {
        Float4 peak, meanSquare, peakDecay, meanSquareAttack, meanSquareRelease;

        [[gnu::always_inline]] void follow (Float4 levels) noexcept
        {
            peak = simd::max (levels, peak * peakDecay);
            const Float4 power = levels * levels;
            const Float4 meanSquareCoefficient = power > meanSquare ? meanSquareAttack : meanSquareRelease;
            meanSquare = power + meanSquareCoefficient * (meanSquare - power);
        }
    };
    LevelFollowers loadLevelFollowers() const noexcept;
    void storeLevelFollowers (const LevelFollowers& followers) noexcept;
    // The levels the followers take from a frame's dry path and output.
    Float4 meterLevels (Float4 dryOut, Float4 output) const noexcept;
    static Float4 reductionMeterValue (Float4 heldReductions, float mix) noexcept;
    // The run's peaks, rms and reduction values to the meters.
    void pushLevelMeters (DspMeters<2>& meters, int count) noexcept;

    // Silence at rest (see process): the bits of every value a frame takes
    // from the frames before it, and count more frames of the frame that
    // found them unchanged.
    void takeStateImage (StateImage& image) const noexcept;
    void repeatRestingFrame (float* out, int count, DspMeters<2>& meters) noexcept;

    void refreshCrossoverCoefficients (float low, float high) noexcept;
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
    // The main module's controls and weighting frequencies as construction
    // left them, for startAfresh.
    DetectorGainComputer<2, 1>::Controls startControls {};
    OutputClipper clipper;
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
    CalibrationRun calibration;
    // The window's noise, band by band, scaled to carry exactly the power
    // such noise has on average: a window's worth of noise tilted towards
    // the low band is too short to hold its expected power, and a limiter
    // measured on a little too much or too little level misjudges the
    // loudness by tenths of a dB. One set of scales for the first tick's
    // samples, one for the rest of the window. Depends on the crossovers
    // alone (the noise is the same in every window), so it is worked out
    // again only when they change.
    struct NoiseBandScales
    {
        float lowG = -1.0f, highG = -1.0f;
        float first[3] { 1.0f, 1.0f, 1.0f };   // low, mid, high
        float rest[3] { 1.0f, 1.0f, 1.0f };
    };
    NoiseBandScales noiseScales;
    void refreshNoiseBandScales() noexcept;
    std::uint64_t calibrationCount = 0;
    static constexpr float calibrationRate = 48000.0f;

    std::atomic<float> autogainFactor { 1.0f };

    // The audio thread's change under way and the calibration work it may
    // still spend (audio thread, or any thread while no block runs).
    Change pendingChange = Change::none;
    float pendingRate = 0.0f;
    int calibrationAllowance = INT_MAX;

    // The frame that found the state unchanged on silent input: its
    // output and the levels its meters follow, the state it left, and the vector width it
    // ran with (audio thread).
    bool restingShortcut = true;
    bool resting = false;
    bool restingWide = false;
    float restingOutput[2] {};
    Float4 restingLevels {};
    StateImage restingImage;
    StateImage stateImage;

    DspParameters<2> watchedParameters;
    const DspParameters<2>* parameterSource;
    mutable std::mutex updateMutex;
};
} // namespace crv::Zestrel
