/*
 * Keeps the expected id and compares each preset's id with it.
 */
#include "presets/PresetIdValidator.h"

Preset::IdValidator::IdValidator (juce::String expectedId_)
    : expectedId (std::move (expectedId_))
{
}

bool Preset::IdValidator::isValid (const Preset& preset) const
{
    return preset.pluginId == expectedId;
}
