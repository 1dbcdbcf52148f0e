#pragma once

#include "dsp/ModuleDSPBase.h"
#include "dsp/ModuleParameterTable.h"
#include "dsp/OutputClipper.h"

class DisplayChannel;
class DisplayChannelDB;

// The drive and saturation gain computer: an anti-pump weighting filter, a
// power-mean detector with Link and the Morph blend, the Drive/Shape/Order
// transfer curve and a gate. The kernel runs one stereo instance
// (SlowDrive2ModuleDSP<2, 1>, which feeds the effect's meters); one-channel
// instances (<1, 0>) serve the gain-compensation calibration and the
// transfer-curve display.
//
// The processing state is public on purpose: the kernel evaluates it per
// frame together with its own stages, and the calibration drives the
// one-channel instance the same way. This class owns the parameter table,
// the rate-dependent set-up and the static transfer curves.
template <int NumChannels, int Metered>
class SlowDrive2ModuleDSP : public ModuleDSPBase<NumChannels, SlowDrive2ModuleDSP<NumChannels, 0>>,
                            public ModuleParameterArrays<14>
{
public:
    enum ParameterIndex : int
    {
        paramDrive = 0,
        paramModeMorph,
        paramRmsAttack,
        paramRmsRelease,
        paramShape,
        paramGateAmount,
        paramGateThreshold,
        paramOrder,
        paramFilterType,
        paramHighpassFreq,
        paramWarp,
        paramLink,
        paramRatio,
        paramCurveType
    };

    SlowDrive2ModuleDSP();
    ~SlowDrive2ModuleDSP() override;

    SlowDrive2ModuleDSP (const SlowDrive2ModuleDSP&) = delete;
    SlowDrive2ModuleDSP& operator= (const SlowDrive2ModuleDSP&) = delete;

    // Recomputes every rate-dependent coefficient; settles the weighting
    // frequencies on their targets and clears the first-order highpass
    // states. Does not allocate.
    void setSampleRate (float rate) noexcept;

    // Static transfer curves for the display. Both settle the module's
    // controls on the given values (drive dB, Shape %, gate threshold dB,
    // ratio, each limited by its row; a threshold below -95 dB switches the
    // gate off) and write count values and their mean. Log-log: output dB
    // for inputs from -60 to +24 dB, relative to the drive's make-up.
    // Linear: output for inputs -2 + 4 i / count. count <= 0 writes nothing
    // and a mean of 0. No allocation.
    void computeCurveLogLog (int order, int curveType, int count, float* values, float* average,
                             float driveDb, float shapePercent, float gateThresholdDb, float ratio) noexcept;
    void computeCurveLinear (int order, int curveType, int count, float* values, float* average,
                             float driveDb, float shapePercent, float gateThresholdDb, float ratio) noexcept;

    //==============================================================================
    // A control glided by a one-pole once per frame:
    // current += (target - current) * controlCoefficient.
    struct Control
    {
        float target;
        float current;

        void advance (float coefficient) noexcept { current += (target - current) * coefficient; }
        void settle (float value) noexcept { target = current = value; }
    };

    Control driveGain { 1.0f, 1.0f };       // G, linear
    Control detectorWeight { 2.0f, 2.0f };  // k
    Control morphAmount { 1.0f, 1.0f };     // m
    Control shapeFactor { 0.0f, 0.0f };     // Ms = 1 + 0.04 Shape
    Control gateAmount { 0.0f, 0.0f };      // A, 0..1
    Control gateThreshold { 0.0f, 0.0f };   // dB
    Control detectorWarp { 1.0f, 1.0f };    // w
    Control linkAmount { 1.0f, 1.0f };      // lambda, 0..1
    // 1 - exp(-ln 10 / (0.01 rate)): 90 % of a step in 10 ms.
    float controlCoefficient = 0.0f;

    int order = 1;
    float ratio = 0.0f;
    int curveType = 0;
    float shapeExponent = 1.0f;             // 1 + 0.09 Shape, for curve type 1

    // Two time constants (seconds) and their coefficients
    // exp(-2.2 / max(T rate, minimum frames)).
    struct FollowerPair
    {
        float timeA;
        float timeB;
        float coefficientA = 0.0f;
        float coefficientB = 0.0f;
        float difference = 0.0f;            // coefficientA - coefficientB

        void prepare (float rate, float minFrames) noexcept;
    };

    FollowerPair smoothingFollower { 0.001f, 0.01f };      // frames >= 0.001
    FollowerPair detectorFollower { 0.001f, 0.01f };       // attack, release; frames >= 1
    // coefficientB: the 100 ms decay of the held overall reduction.
    FollowerPair totalReductionFollower { 0.001f, 0.1f };  // frames >= 0.001
    // coefficientB: the 100 ms decay of the held per-channel reduction.
    FollowerPair reductionFollower { 0.001f, 0.1f };       // frames >= 1

    // First-order highpass y = x - xPrev + c yPrev, c = exp(-pi f / rate).
    struct HighpassStage
    {
        float frequency = 5.0f;
        float coefficient = 0.0f;
        float inputPrevious[NumChannels] {};
        float outputPrevious[NumChannels] {};

        void prepare (float rate) noexcept;
    };

    HighpassStage highpassA;
    HighpassStage highpassB;

    // The anti-pump weighting: a state-variable lowpass at f1 and highpass
    // at f2 (damping 2), then first-order highpasses at f3 and f4. The
    // frequencies glide to their targets over 30 ms.
    struct WeightingFilter
    {
        float sampleRate = 48000.0f;
        float halfRate = 24000.0f;
        Control frequency[4] { { 12200.0f, 0.0f }, { 20.6f, 0.0f }, { 107.7f, 0.0f }, { 737.9f, 0.0f } };
        float glideCoefficient = 0.0f;      // 1 - exp(-ln 10 / (0.03 rate))
        float svfState[2][2][NumChannels] {}; // [stage][s1, s2][channel]
        float firstOrderCoefficient[2] {};  // exp(-pi f3 / rate), exp(-pi f4 / rate)
        float firstOrderInput[2][NumChannels] {};
        float firstOrderOutput[2][NumChannels] {};
    };

    WeightingFilter weighting;

    // Detector and averaging state.
    float detectorState[NumChannels] {};    // s
    double curvePrevious[NumChannels] {};   // X0 of the curve's averaging
    double gatePrevious[NumChannels] {};    // X0 of the gate's averaging
    float heldReduction[NumChannels] {};
    float heldTotalReduction = 0.0f;
    static constexpr double curveAveragingThreshold = 1.0e-6;
    static constexpr double gateAveragingThreshold = 1.0e-6;

    // The effect's meters this module feeds (null: not pushed).
    DisplayChannelDB* reductionMeter = nullptr;
    DisplayChannel* curveDriveMeter = nullptr;
    DisplayChannel* curveShapeMeter = nullptr;
    DisplayChannel* curveOrderMeter = nullptr;
    DisplayChannel* curveGateThresholdMeter = nullptr;
    DisplayChannelDB* waveformMeter = nullptr;

    // The knee family in single precision.
    float shapeTable[crv::Zestrel::shapeRowCount][crv::Zestrel::shapeCoefficientCount];
    float shapeSlopes[crv::Zestrel::shapeRowCount];

private:
    void settleCurveControls (int order, int curveType, float driveDb, float shapePercent,
                              float gateThresholdDb, float ratio) noexcept;

    // What both curves do: settle the controls, then write count points,
    // pointValue (static curve, i), and their mean.
    template <typename PointValue>
    void sampleStaticCurve (int order, int curveType, int count, float* values, float* average, float driveDb,
                            float shapePercent, float gateThresholdDb, float ratio, PointValue&& pointValue) noexcept;
};

extern template class SlowDrive2ModuleDSP<1, 0>;
extern template class SlowDrive2ModuleDSP<2, 1>;
