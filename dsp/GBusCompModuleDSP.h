#pragma once

#include "dsp/ModuleDSPBase.h"
#include "dsp/ModuleParameterTable.h"

// A bus-compressor gain computer. This product uses its parameter table and
// its static transfer curves only (the transfer-curve display keeps a
// private instance); nothing runs it on audio, so it carries no processing
// state.
template <int NumChannels>
class GBusCompModuleDSP : public ModuleDSPBase<NumChannels, GBusCompModuleDSP<NumChannels>>,
                          public ModuleParameterArrays<15>
{
public:
    enum ParameterIndex : int
    {
        paramThreshold = 0,
        paramRatio,
        paramAttackTau,
        paramReleaseTau,
        paramAutoRelease,
        paramLink,
        paramMakeup,
        paramVcaColor,
        paramFilterType,
        paramHighpassFreq,
        paramMorph,
        paramShape,
        paramPump,
        paramGateAmount,
        paramGateThreshold
    };

    GBusCompModuleDSP();
    ~GBusCompModuleDSP() override;

    GBusCompModuleDSP (const GBusCompModuleDSP&) = delete;
    GBusCompModuleDSP& operator= (const GBusCompModuleDSP&) = delete;

    // Static transfer curves relative to the threshold: count values and
    // their mean. Log-log: output dB for inputs from -60 to +24 dB. Linear:
    // output for inputs -2 + 4 i / count. Ratio and shape are limited to
    // their rows, amount to 0..1 (it softens the reduction); a gate
    // threshold below -95 dB switches the gate off. count <= 0 writes
    // nothing and a mean of 0. No allocation.
    void computeCurveLogLog (int count, float* values, float* average,
                             float ratio, float shapePercent, float amount, float gateThresholdDb) noexcept;
    void computeCurveLinear (int count, float* values, float* average,
                             float ratio, float shapePercent, float amount, float gateThresholdDb) noexcept;

    // The static curve's constants for one call: reduction g(A) in dB for a
    // level A relative to the threshold, and the gate factor D(A).
    struct CurveSetup
    {
        double knee;        // m
        double output;      // o
        double scale;       // t
        double floor;       // no reduction at or below this level
        double threshold;   // T
        double gateDb;      // d
        bool gateOn;

        double reduction (double level) const noexcept;
        double gate (double level) const noexcept;
    };

    CurveSetup makeCurveSetup (float ratio, float shapePercent, float amount, float gateThresholdDb) const noexcept;
};

extern template class GBusCompModuleDSP<1>;
