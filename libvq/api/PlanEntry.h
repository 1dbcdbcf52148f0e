#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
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

using Plan = std::vector<std::shared_ptr<PlanEntry>>;

// The plan of a round-posting answer: absent when its "plan" is missing or
// not a list, else one entry per element (an empty list is a present,
// empty plan). An entry whose "parameters" is missing or not a list throws
// DecodeError ("malformed Plan json"), which fails the whole answer.
std::optional<Plan> decodePlan (const juce::var& answer);
} // namespace vq
