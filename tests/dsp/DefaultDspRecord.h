#pragma once

#include "dsp/DspParameters.h"

namespace testsupport
{
// The DSP record the parameter set writes with every parameter at its
// default (checked against the real parameter set in the processor tests).
// Kernel tests and benchmarks start from it.
inline crv::Zestrel::DspParameters<2> defaultDspRecord()
{
    crv::Zestrel::DspParameters<2> p;
    p.active = true;
    p.driveDb = 6.0f;
    p.modeMorph = 1.0f;
    p.dryGain = 1.0f;
    p.warp = 6.994f;
    p.rmsAttackMs = 25.0f;
    p.rmsReleaseMs = 12.0f;
    p.linkPercent = 0.0f;
    p.shapePercent = 100.0f;
    p.gateDb = -100.0f;
    p.squashOrder = 5;
    p.antiPumpHz = 120.0f;
    p.mix = 1.0f;
    p.autoGain = true;
    p.nominalLevel = 0.25118864f;
    p.lowBandWeight = 4.5180097f;
    p.midBandWeight = 1.2014056f;
    p.highBandWeight = 0.3343701f;
    p.lowCrossoverHz = 120.0f;
    p.highCrossoverHz = 4000.0f;
    p.bandEqEnable = 1.0f;
    p.toneEnable = 1.0f;
    return p;
}
} // namespace testsupport
