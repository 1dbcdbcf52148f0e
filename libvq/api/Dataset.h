#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// A dataset as the assistant service answers when one is created; the
// examples go to its upload address. The dataset upload decodes it.
struct Dataset
{
    juce::String id;
    juce::String userId;
    juce::String productId;
    juce::String name;
    juce::String description;
    juce::String url;
};
} // namespace vq
