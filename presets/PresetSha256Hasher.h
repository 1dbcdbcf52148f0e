#pragma once

#include "presets/Preset.h"

// SHA-256, written as 64 lower-case hexadecimal digits.
class Preset::Sha256Hasher : public Preset::Hasher
{
public:
    juce::String hashFile (const juce::File& file) const override;
    juce::String hashState (const juce::var& state) const override;
};
