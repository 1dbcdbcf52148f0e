#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace crv
{
// The processor's parameter layout as the signal-processing layer passes
// it on: a parameter set receives it when the effect node is initialised
// and moves its parameters into `parameters`. That layer knows this record
// by name alone, so it never sees a parameter object.
struct ParameterLayout
{
    juce::AudioProcessorValueTreeState::ParameterLayout& parameters;
};
} // namespace crv
