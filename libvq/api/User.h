#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vq
{
// The account service's user record.
struct User
{
    juce::String id;
    juce::String firstName;
    juce::String lastName;
    juce::String imageUrl;

    static std::shared_ptr<User> fromJson (const juce::var& json);
};
} // namespace vq
