#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vq
{
// One step of the plan the assistant service sends with new rounds. The
// round-posting handler decodes it.
struct PlanEntry
{
    juce::String section;
    juce::String workerPrompt;
    std::vector<juce::String> parameters;
};
} // namespace vq
