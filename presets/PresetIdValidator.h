#pragma once

#include "presets/Preset.h"

// Accepts the presets whose plug-in id is exactly the expected one (case
// and white space count).
class Preset::IdValidator : public Preset::Validator
{
public:
    explicit IdValidator (juce::String expectedId);

    bool isValid (const Preset& preset) const override;

    const juce::String expectedId;
};
