#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

namespace vq
{
// One of the assistant service's models.
struct Model
{
    int id = 0;
    int providerId = 0;
    juce::String providerModelId;
    std::optional<int> parentModelId;
    juce::String name;

    static std::shared_ptr<Model> fromJson (const juce::var& json);
};
} // namespace vq
