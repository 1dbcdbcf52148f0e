/*
 * Fetches users for the cache through VqApi::getUser, which stores each one before reporting it.
 */
#include "libvq/api/UserCache.h"

#include "libvq/api/VqApi.h"

namespace vq
{
juce::String cacheIdOf (const User& user)
{
    return user.id;
}

void UserCache::fetchObject (const juce::String& id, FoundCallback onFound, MissingCallback onMissing)
{
    auto [found, missing] = whileAlive (std::move (onFound), std::move (onMissing));

    // A failure's status, code and message are dropped here.
    api.getUser (id, std::move (found),
                 [missing] (std::optional<int>, std::optional<int>, const juce::String&) { missing(); });
}
} // namespace vq
