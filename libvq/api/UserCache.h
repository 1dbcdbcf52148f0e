#pragma once

#include "libvq/api/ObjectCache.h"
#include "libvq/api/User.h"

namespace vq
{
// A user is kept under its id text as the server sent it.
juce::String cacheIdOf (const User& user);

// The account service's users that VqApi::getUser delivered.
class UserCache : public ObjectCache<User>,
                  public std::enable_shared_from_this<UserCache>
{
public:
    using ObjectCache::ObjectCache;

    void fetchObject (const juce::String& id, FoundCallback onFound, MissingCallback onMissing) override;
};
} // namespace vq
