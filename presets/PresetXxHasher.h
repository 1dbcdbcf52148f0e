#pragma once

#include "presets/Preset.h"

// XXH3 with a 64-bit result and seed 0, written in lower-case hexadecimal
// without leading zeros.
class Preset::XxHasher : public Preset::Hasher
{
public:
    juce::String hashFile (const juce::File& file) const override;
    juce::String hashState (const juce::var& state) const override;
};
