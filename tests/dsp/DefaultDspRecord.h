#pragma once

#include "dsp/DspParameters.h"

#include <bit>
#include <cstdint>

namespace testsupport
{
// The DSP record the parameter set writes with every parameter at its
// default, value for value (the processor tests compare it with the real
// parameter set field by field, exactly). Kernel tests and benchmarks
// start from it. Values that no short decimal gives exactly are written as
// their bit patterns.
inline crv::Zestrel::DspParameters<2> defaultDspRecord()
{
    crv::Zestrel::DspParameters<2> p;
    p.active = true;
    p.driveDb = 6.0f;
    p.modeMorph = 1.0f;
    p.dryGain = 1.0f;
    p.warp = std::bit_cast<float> (0x40DFCED8u);           // 6.9939995
    p.rmsAttackMs = 25.0f;
    p.rmsReleaseMs = 12.0f;
    p.linkPercent = 0.0f;
    p.shapePercent = 100.0f;
    p.gateDb = -100.0f;
    p.squashOrder = 5;
    p.antiPumpHz = 120.0f;
    p.mix = 1.0f;
    p.autoGain = true;
    p.nominalLevel = std::bit_cast<float> (0x3E809BCCu);   // -12 dB: 0.25118864
    p.nominalLevelLearn = false;
    p.inputGain = 1.0f;
    p.outputGain = 1.0f;
    p.lowBandWeight = std::bit_cast<float> (0x40909389u);  // 4.5180097
    p.midBandWeight = std::bit_cast<float> (0x3F99C7A9u);  // 1.2014056
    p.highBandWeight = std::bit_cast<float> (0x3EAB328Fu); // 0.3343701
    p.lowCrossoverHz = 120.0f;
    p.highCrossoverHz = 4000.0f;
    p.bandEqEnable = 1.0f;
    p.sensitivityLowGain = 1.0f;
    p.sensitivityMidGain = 1.0f;
    p.sensitivityHighGain = 1.0f;
    p.exciterLowGain = 1.0f;
    p.exciterMidGain = 1.0f;
    p.exciterHighGain = 1.0f;
    p.toneEnable = 1.0f;
    p.toneLowGain = 1.0f;
    p.toneMidGain = 1.0f;
    p.toneHighGain = 1.0f;
    return p;
}
} // namespace testsupport
