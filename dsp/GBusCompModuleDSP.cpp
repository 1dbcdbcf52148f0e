/*
 * Computes the points of a compressor's static transfer curve, with an optional gate at low
 * levels. Both curve methods condense their arguments into a CurveSetup once per call, then hand
 * the sampling helper a callback that maps one input to one output through the setup's reduction
 * in dB and its gate factor. The setup reads parameter limits, so the constructor has to load the
 * table before any curve call. No curve call changes a member.
 */
#include "dsp/GBusCompModuleDSP.h"

#include "dsp/ModuleParameterTable.h"
#include "dsp/TransferCurveSampling.h"

#include <cmath>

namespace
{
// dB per neper: 20 / ln 10.
constexpr double dbPerNeper = 8.685889638065035;
// 10^(1/20).
constexpr double oneDbGain = 1.1220184543019636;

// Rows are copied by position, so their order has to follow ParameterIndex: a swapped pair would
// compile and give each parameter the other's limits.
constexpr ModuleParameterRow compressorRows[GBusCompModuleDSP<1>::numParameters] = {
    { "Threshold", "dB", -60.0f, 12.0f, -18.0f },
    { "Ratio", "", 2.0f, 20.0f, 4.0f },
    { "Attack Tau", "mS", 0.05f, 100.0f, 10.0f },
    { "Release Tau", "mS", 50.0f, 2000.0f, 600.0f },
    { "Auto Release", "", 0.0f, 1.0f, 0.0f },
    { "Link", "%", 0.0f, 100.0f, 100.0f },
    { "Makeup", "dB", -12.0f, 24.0f, 0.0f },
    { "VCA Color", "", 0.0f, 3.0f, 1.0f },
    { "Filter Type", "", 0.0f, 4.0f, 0.0f },
    { "Highpass Freq", "Hz", 0.0f, 1000.0f, 0.0f },
    { "Morph", "", 0.0f, 2.0f, 0.0f },
    { "Shape", "%", 0.0f, 100.0f, 50.0f },
    { "Pump", "", 0.0f, 1.0f, 0.0f },
    { "Gate Amount", "%", 0.0f, 100.0f, 0.0f },
    { "Gate Threshold", "dB", -100.0f, 0.0f, -100.0f },
};
} // namespace

template <int NumChannels>
GBusCompModuleDSP<NumChannels>::GBusCompModuleDSP()
{
    this->sampleRate = 48000.0;
    loadParameterTable (*this, compressorRows);
}

template <int NumChannels>
GBusCompModuleDSP<NumChannels>::~GBusCompModuleDSP() = default;

template <int NumChannels>
typename GBusCompModuleDSP<NumChannels>::CurveSetup
    GBusCompModuleDSP<NumChannels>::makeCurveSetup (float ratioArg, float shapeArg, float amount,
                                                    float gateThresholdDb) const noexcept
{
    CurveSetup setup;

    const double r = clampToRow (paramRatio, ratioArg);
    // At shape 50 and amount 0 this makes the local ratio equal r at 8 dB of reduction, where the
    // input rises by 1 + dbPerNeper / (m + 8) = r / (r - 1) dB per dB of reduction. Ratio 4 gives
    // m = 26.06 - 8 = 18.06.
    double m = std::fmax (dbPerNeper * (r - 1.0) - 8.0, 0.1);

    // Shape bends the knee: every 25 % away from the middle doubles or
    // halves its width.
    const double shape = clampToRow (paramShape, shapeArg);
    if (std::fabs (shape - 50.0) >= 0.01)
        m = std::fmin (std::fmax (m * std::exp2 (0.04 * (shape - 50.0)), 0.1), 400.0);

    const double thresholdMin = parameterMin[paramThreshold];
    const double thresholdMax = parameterMax[paramThreshold];
    setup.threshold = std::fmin (std::fmax (thresholdMin, 0.0), thresholdMax);

    setup.knee = m;
    // Amount 0..1 maps to 1..0.4. The curve reaches 8 dB of reduction at a = 8 o - 1, so at 7 dB
    // for amount 0 and at 2.2 dB for amount 1.
    setup.output = 1.0 - 0.6 * std::fmin (std::fmax ((double) amount, 0.0), 1.0);
    setup.scale = 1.0 / (oneDbGain * (m + 8.0));
    // The level at which the equation in reduction has its root at g = 0. For ratio 4 and shape 50
    // it is about -4.2 dB, so the knee starts below the threshold.
    setup.floor = dbPerNeper * std::log (m * setup.scale);
    setup.gateDb = clampToRow (paramGateThreshold, gateThresholdDb);
    setup.gateOn = ! (gateThresholdDb < -95.0f);
    return setup;
}

template <int NumChannels>
double GBusCompModuleDSP<NumChannels>::CurveSetup::reduction (double level) const noexcept
{
    const double a = level - threshold;
    if (a <= floor)
        return 0.0;

    // Solves a - o g = K ln((g + m) t) with a fixed number of Newton steps:
    // the curve is drawn every frame and needs no convergence test.
    double g = std::fmax (a, 0.1);
    for (int step = 0; step < 16; ++step)
    {
        const double residual = a - output * g - dbPerNeper * std::log ((g + knee) * scale);
        g += residual / (dbPerNeper / (g + knee) + output);
        // Keeps g + knee positive for the logarithm, as knee is at least 0.1, and caps the
        // reduction at 40 dB.
        g = std::fmin (std::fmax (g, 0.0), 40.0);
    }
    return g;
}

template <int NumChannels>
double GBusCompModuleDSP<NumChannels>::CurveSetup::gate (double level) const noexcept
{
    if (! gateOn)
        return 1.0;

    const double a = level - threshold;
    const double b = std::pow (10.0, a / 20.0);
    // e is 1 at a = gateDb / 2. Well below that the factor tends to b, so the output falls 2 dB
    // per dB; well above it tends to 1. At a = 0 it is 1 whatever the gate threshold.
    const double e = std::pow (10.0, (2.0 * a - gateDb) / 20.0);
    return (b + e) / (1.0 + e);
}

template <int NumChannels>
void GBusCompModuleDSP<NumChannels>::computeCurveLogLog (int count, float* values, float* average, float ratio,
                                                         float shapePercent, float amount,
                                                         float gateThresholdDb) noexcept
{
    const auto setup = makeCurveSetup (ratio, shapePercent, amount, gateThresholdDb);
    const crv::curves::LogLogInputs<double> inputs (count);

    crv::curves::sampleCurve<double> (count, values, average, [&] (int i)
    {
        const double level = inputs.levelDb (i);
        double value = level - setup.reduction (level);
        if (setup.gateOn)
            value += 20.0 * std::log10 (std::fmax (setup.gate (level), 1.0e-7));
        return value;
    });
}

template <int NumChannels>
void GBusCompModuleDSP<NumChannels>::computeCurveLinear (int count, float* values, float* average, float ratio,
                                                         float shapePercent, float amount,
                                                         float gateThresholdDb) noexcept
{
    const auto setup = makeCurveSetup (ratio, shapePercent, amount, gateThresholdDb);

    crv::curves::sampleCurve<double> (count, values, average, [&] (int i)
    {
        const double x = crv::curves::linearInput<double> (i, count);
        // The floor of -120 dB keeps the logarithm finite at x = 0; the sign comes back through
        // the product with x.
        const double level = 20.0 * std::log10 (std::fmax (std::fabs (x), 1.0e-6));
        double value = x * (double) (float) std::pow (10.0, -setup.reduction (level) / 20.0);
        if (setup.gateOn)
            value *= setup.gate (level);
        return value;
    });
}

template class GBusCompModuleDSP<1>;
