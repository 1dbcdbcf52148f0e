#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// A dataset as the assistant service answers when one is created; the
// examples go to its upload address. The dataset upload decodes it.
struct Dataset
{
    Dataset() = default;

    // Each field from its key ("id", "user_id", "product_id", "name",
    // "description", "url") as text; missing keys give empty texts.
    explicit Dataset (const juce::var& json);

    juce::String id;
    juce::String userId;
    juce::String productId;
    juce::String name;
    juce::String description;
    juce::String url;
};
} // namespace vq
