#pragma once

#include <cstdint>

namespace crv::Zestrel
{
// The algorithm's parameter values in DSP units: gains are linear, times
// are milliseconds, frequencies Hz. The parameter set fills it on the audio
// thread; the kernel reads it at every block start and the graph tick hands
// it to the gain-compensation update. The initial values are what the
// kernel sees before the parameter set has filled the record once.
template <int NumChannels>
struct DspParameters
{
    bool active = true;
    float driveDb = 0.0f;
    float modeMorph = 1.0f;
    float dryGain = 1.0f;
    float warp = 1.0f;
    float rmsAttackMs = 3.5f;
    float rmsReleaseMs = 35.0f;
    float linkPercent = 0.0f;
    float shapePercent = 100.0f;
    float gateDb = -100.0f;
    std::int32_t squashOrder = 1;
    float antiPumpHz = 120.0f;
    float mix = 1.0f;
    bool autoGain = false;
    float nominalLevel = 1.0f;
    bool nominalLevelLearn = false;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    float lowBandWeight = 1.0f;
    float midBandWeight = 1.0f;
    float highBandWeight = 1.0f;
    float lowCrossoverHz = 100.0f;
    float highCrossoverHz = 1000.0f;
    float bandEqEnable = 0.0f;
    float sensitivityLowGain = 1.0f;
    float sensitivityMidGain = 1.0f;
    float sensitivityHighGain = 1.0f;
    float exciterLowGain = 1.0f;
    float exciterMidGain = 1.0f;
    float exciterHighGain = 1.0f;
    float toneEnable = 0.0f;
    float toneLowGain = 1.0f;
    float toneMidGain = 1.0f;
    float toneHighGain = 1.0f;
};
} // namespace crv::Zestrel
