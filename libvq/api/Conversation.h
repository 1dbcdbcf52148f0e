#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace vq
{
// A conversation as the assistant service answers with it.
struct Conversation
{
    juce::String id;
    juce::String name;
    juce::String intent;                 // "create" or "modify" mean something
    std::vector<juce::String> roundIds;  // in conversation order, the last is the latest
    juce::Time modifiedAt;               // 0 when missing or malformed

    // "roundIds" missing or null gives no round ids; any other value that is
    // not a list throws DecodeError.
    static std::shared_ptr<Conversation> fromJson (const juce::var& json);
};
} // namespace vq
