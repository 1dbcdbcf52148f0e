/*
 * Prepares a drive module's filters and followers for a sample rate, and samples its static
 * transfer curve into arrays. Construction loads the parameter rows and the shape table, then
 * setSampleRate passes the rate to each stage. For a curve, both compute methods go through
 * sampleStaticCurve, which settles the controls, freezes them in a StaticDriveCurve and evaluates
 * one value per point. Settling writes the module's own control members, so asking for a curve
 * changes the state of the instance it is called on.
 */
#include "dsp/SlowDrive2ModuleDSP.h"

#include "dsp/FastMath.h"
#include "dsp/MathConstants.h"
#include "dsp/ModuleParameterTable.h"
#include "dsp/TransferCurveSampling.h"

#include <cmath>

namespace
{

// The static (not averaged) drive gain and gate of the settled controls.
// The point-independent powers are taken once per curve.
struct StaticDriveCurve
{
    // 0 selects the offset power sum, 1 the closed form without a and c.
    int type;
    double g, s1, r;
    double a = 0.0, c = 0.0, n = 1.0;
    double amount, q;

    StaticDriveCurve (int order, int curveType, double drive, double shape, double exponent, double ratio,
                      double gateAmount, double gateThresholdDb)
        : type (curveType), g (drive), s1 (exponent), r (ratio), n (order), amount (gateAmount),
          q (std::pow (10.0, -gateThresholdDb / 20.0))
    {
        if (type == 0)
        {
            // Z(0) = G, and x Z(x) grows like x^r for large x.
            a = std::pow (n, (n + 1.0) / (n + 4.0)) * shape / g;
            // c is chosen so that the two terms of gain() add up to g at x = 0. With n = 1, shape
            // 5, g = 2 and r = 1, a is 2.5 and c is 31.25 - 15.625 = 15.625; gain (0) is then 1 +
            // 1 = 2.
            c = std::pow (a, n + 2.0) * g - std::pow (a, n + 1.0 + r);
        }
    }

    // Expects a magnitude: a negative x could make u negative, and its fractional power would be
    // NaN.
    double gain (double x) const noexcept
    {
        // Runs from 1 at x = 0 towards |g x|^(r - 1) for large inputs. Unlike type 0 it leaves out
        // the small-signal gain g, which computeCurveLinear partly makes up for with its scale.
        if (type == 1)
            return std::pow (1.0 + std::pow (std::fabs (g * x), s1), -(1.0 - r) / s1);

        const double u = a + x;
        return c * std::pow (u, -(n + 2.0)) + std::pow (u, r - 1.0);
    }

    // Below the threshold the factor tends to the level itself; above it, 1.
    double gate (double x) const noexcept
    {
        // With amount 1 and a -40 dB threshold, q is 100: level 0.001 gives about 0.0011, level
        // 0.1 gives 1.1 / 2 = 0.55 and level 1 gives exactly 1. Amount 0 gives 1 at every level.
        const double qx2 = q * x * x;
        return amount * (x + qx2) / (1.0 + qx2) + (1.0 - amount);
    }
};

// One table serves every instantiation, though its length is taken from the <1, 0> one.
constexpr ModuleParameterRow driveRows[SlowDrive2ModuleDSP<1, 0>::numParameters] = {
    { "Drive", "dB", 0.0f, 48.0f, 0.0f },
    { "Mode Morph", "", 0.0f, 2.0f, 1.0f },
    { "RMS Attack", "mS", 0.0f, 100.0f, 1.0f },
    { "RMS Release", "mS", 0.0f, 1000.0f, 10.0f },
    { "Shape", "%", 0.0f, 100.0f, 100.0f },
    { "Gate Amount", "%", 0.0f, 100.0f, 0.0f },
    { "Gate Threshold", "dB", -100.0f, 0.0f, -50.0f },
    { "Order", "", 1.0f, 10.0f, 1.0f },
    { "Filter Type", "", 0.0f, 1.0f, 0.0f },
    { "Highpass Freq", "Hz", 0.0f, 1000.0f, 0.0f },
    { "Warp", "", 1.0f, 10.0f, 1.0f },
    { "Link", "%", 0.0f, 100.0f, 0.0f },
    { "Ratio", "", 0.01f, 1.0f, 0.01f },
    { "Curve Type", "", 0.0f, 1.0f, 0.0f },
};
} // namespace

template <int NumChannels, int Metered>
SlowDrive2ModuleDSP<NumChannels, Metered>::SlowDrive2ModuleDSP()
{
    this->sampleRate = 48000.0;
    loadParameterTable (*this, driveRows);

    crv::Zestrel::buildShapeTable (shapeTable, shapeSlopes);
    // Comes last because it derives coefficients from the times, frequencies and targets as they
    // stand at that point.
    setSampleRate (48000.0f);
}

template <int NumChannels, int Metered>
SlowDrive2ModuleDSP<NumChannels, Metered>::~SlowDrive2ModuleDSP() = default;

template <int NumChannels, int Metered>
void SlowDrive2ModuleDSP<NumChannels, Metered>::FollowerPair::prepare (float rate, float minFrames) noexcept
{
    coefficientA = crv::followerCoefficient (timeA, rate, minFrames);
    coefficientB = crv::followerCoefficient (timeB, rate, minFrames);
    // Derived from both coefficients, so changing either one alone would leave it stale.
    difference = coefficientA - coefficientB;
}

template <int NumChannels, int Metered>
void SlowDrive2ModuleDSP<NumChannels, Metered>::HighpassStage::prepare (float rate) noexcept
{
    // The pole is about e^(-pi f / rate): 0 Hz gives 1, and 1000 Hz at 48 kHz gives about 0.937.
    // The history is cleared with it, so no samples from the old rate reach the new filter.
    coefficient = crv::fastExp (-crv::piFloat * frequency / rate);
    for (int ch = 0; ch < NumChannels; ++ch)
        inputPrevious[ch] = outputPrevious[ch] = 0.0f;
}

template <int NumChannels, int Metered>
void SlowDrive2ModuleDSP<NumChannels, Metered>::setSampleRate (float rate) noexcept
{
    this->sampleRate = rate;

    smoothingFollower.prepare (rate, 0.001f);
    highpassA.prepare (rate);
    controlCoefficient = crv::onePoleCoefficient (0.01f, rate);
    detectorFollower.prepare (rate, 1.0f);
    highpassB.prepare (rate);

    // The weighting filter starts settled on its targets at every rate: a
    // glide from the old rate's values would colour the first 30 ms.
    weighting.sampleRate = rate;
    weighting.halfRate = 0.5f * rate;
    weighting.glideCoefficient = crv::onePoleCoefficient (0.03f, rate);
    for (auto& f : weighting.frequency)
        f.current = f.target;
    for (int stage = 0; stage < 2; ++stage)
    {
        // Frequencies 2 and 3 belong to first-order stages 0 and 1. This reads current, so it has
        // to follow the loop that snaps current to target.
        weighting.firstOrderCoefficient[stage] = crv::fastExp (-crv::piFloat * weighting.frequency[2 + stage].current / rate);
        for (int ch = 0; ch < NumChannels; ++ch)
            weighting.firstOrderInput[stage][ch] = weighting.firstOrderOutput[stage][ch] = 0.0f;
    }

    totalReductionFollower.prepare (rate, 0.001f);
    reductionFollower.prepare (rate, 1.0f);
}

template <int NumChannels, int Metered>
void SlowDrive2ModuleDSP<NumChannels, Metered>::settleCurveControls (int orderArg, int curveTypeArg, float driveDb,
                                                                     float shapePercent, float gateThresholdDb,
                                                                     float ratioArg) noexcept
{
    driveGain.settle (std::pow (10.0f, clampToRow (paramDrive, driveDb) / 20.0f));

    const float shape = clampToRow (paramShape, shapePercent);
    // Shape 50 gives a factor of 3, used by curve type 0, and an exponent of 5.5, used by type 1.
    // At shape 0 both are 1, which keeps the exponent clear of zero as a divisor.
    shapeFactor.settle (1.0f + 0.04f * shape);
    shapeExponent = 1.0f + 0.09f * shape;

    // The gate is either off or full here: a threshold under -95 dB sets the amount to 0, so
    // gate() returns 1 whatever the threshold, while -95 dB itself still gates fully.
    const float gatePercent = clampToRow (paramGateAmount, gateThresholdDb < -95.0f ? 0.0f : 100.0f);
    gateAmount.settle (gatePercent * 0.01f);
    gateThreshold.settle (clampToRow (paramGateThreshold, gateThresholdDb));

    // Whole-number controls pass through float for the row's clamp and are rounded back.
    order = (int) std::round (clampToRow (paramOrder, (float) orderArg));
    ratio = clampToRow (paramRatio, ratioArg);
    curveType = (int) std::round (clampToRow (paramCurveType, (float) curveTypeArg));
}

template <int NumChannels, int Metered>
template <typename PointValue>
void SlowDrive2ModuleDSP<NumChannels, Metered>::sampleStaticCurve (int orderArg, int curveTypeArg, int count,
                                                                   float* values, float* average, float driveDb,
                                                                   float shapePercent, float gateThresholdDb,
                                                                   float ratioArg, PointValue&& pointValue) noexcept
{
    // Must come before the curve is built, which reads the settled members and not the raw
    // arguments. The caller's point function may read those members too.
    settleCurveControls (orderArg, curveTypeArg, driveDb, shapePercent, gateThresholdDb, ratioArg);
    const StaticDriveCurve curve (order, curveType, driveGain.current, shapeFactor.current, shapeExponent, ratio,
                                  gateAmount.current, gateThreshold.current);

    crv::curves::sampleCurve<float> (count, values, average, [&] (int i) { return pointValue (curve, i); });
}

template <int NumChannels, int Metered>
void SlowDrive2ModuleDSP<NumChannels, Metered>::computeCurveLogLog (int orderArg, int curveTypeArg, int count,
                                                                    float* values, float* average, float driveDb,
                                                                    float shapePercent, float gateThresholdDb,
                                                                    float ratioArg) noexcept
{
    const crv::curves::LogLogInputs<float> inputs (count);

    sampleStaticCurve (orderArg, curveTypeArg, count, values, average, driveDb, shapePercent, gateThresholdDb, ratioArg,
                       [&] (const StaticDriveCurve& curve, int i)
    {
        // The drive's make-up is taken out so curves of different drive
        // overlay (ratio as the controls settled it).
        const float makeup = (1.0f - ratio) * driveDb;
        const float x = std::pow (10.0f, inputs.levelDb (i) / 20.0f);
        const auto z = (float) curve.gain (x);
        const auto gate = (float) curve.gate (x);
        const float y = x * z * gate;
        const float magnitude = std::fabs (y);
        // The floor of 0.0001 keeps the logarithm finite at silence and puts the lowest value at
        // -80 dB before make-up. A NaN fails the comparison and lands on the floor as well.
        return 20.0f * std::log10 (magnitude > 0.0001f ? magnitude : 0.0001f) - makeup;
    });
}

template <int NumChannels, int Metered>
void SlowDrive2ModuleDSP<NumChannels, Metered>::computeCurveLinear (int orderArg, int curveTypeArg, int count,
                                                                    float* values, float* average, float driveDb,
                                                                    float shapePercent, float gateThresholdDb,
                                                                    float ratioArg) noexcept
{
    sampleStaticCurve (orderArg, curveTypeArg, count, values, average, driveDb, shapePercent, gateThresholdDb, ratioArg,
                       [&] (const StaticDriveCurve& curve, int i)
    {
        // Curve type and drive as the controls settled them.
        const double scale = curveType == 1 ? 0.5 * (double) driveGain.current : 1.0;
        const float x = crv::curves::linearInput<float> (i, count);
        const double magnitude = std::fabs ((double) x);
        // Gain and gate see only the magnitude while x keeps its sign, so the curve is odd about
        // zero.
        return (float) (x * scale * curve.gain (magnitude) * curve.gate (magnitude));
    });
}

// The member templates are defined in this source file, so other sources can link only against the
// combinations instantiated here; a new one needs its own line.
template class SlowDrive2ModuleDSP<1, 0>;
template class SlowDrive2ModuleDSP<2, 1>;
