/*
 * Builds a shared Conversation from the service's JSON; the round ids are read first, so a
 * malformed list throws before any record exists.
 */
#include "libvq/api/Conversation.h"

#include "libvq/api/RecordJson.h"

namespace vq
{
std::shared_ptr<Conversation> Conversation::fromJson (const juce::var& json)
{
    auto roundIds = textListField (json, "roundIds", "malformed Conversation json");

    return std::make_shared<Conversation> (Conversation {
        textField (json, "id"),
        textField (json, "name"),
        textField (json, "intent"),
        std::move (roundIds),
        juce::Time::fromISO8601 (textField (json, "modifiedAt")) });
}
} // namespace vq
