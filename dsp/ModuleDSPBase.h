#pragma once

#include "dsp/ModuleDSPBaseClass.h"

#include <array>
#include <string>

// What every module shares: its rate and its port names. The first template
// argument is the number of audio channels the instance processes.
template <int NumChannels, typename Module>
class ModuleDSPBase : public ModuleDSPBaseClass
{
public:
    static constexpr int numChannels = NumChannels;
    static constexpr int numPorts = 6;

    ~ModuleDSPBase() override = default;

    double sampleRate = 48000.0;
    std::array<std::string, numPorts> portNames { "Input", "Sidechain", "Sidechain Distortion",
                                                  "Sidechain Compressor", "Output", "GR Meter" };
};
