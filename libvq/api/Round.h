#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace vq
{
// One round of a conversation as the assistant service answers with it.
struct Round
{
    juce::String id;
    juce::String parentRoundId;
    juce::String role;          // "system", "user" or "assistant"
    juce::String prompt;
    juce::var settings;         // the answer's own value, shared; void when missing
    juce::String description;
    juce::String intent;
    std::optional<int> orchestratorModelId;
    std::optional<int> workerModelId;
    std::optional<int> descriptionModelId;

    static std::shared_ptr<Round> fromJson (const juce::var& json);
};
} // namespace vq
