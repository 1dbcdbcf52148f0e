/*
 * Asks the account service for "me" or for a user by id; both answers carry the record under
 * "user", but only getUser passes it to the cache.
 */
#include "libvq/api/VqApi.h"

#include "libvq/api/PathPieces.h"
#include "libvq/api/UserCache.h"

namespace vq
{
namespace
{
struct UserResponse
{
    // Anything thrown here reaches the caller as onFailure with status 200 and decodeFailureText.
    explicit UserResponse (const juce::var& json) : user (User::fromJson (json["user"])) {}

    std::shared_ptr<User> user;
};
} // namespace

void VqApi::getMe (UserCallback onUser, FailureCallback onFailure)
{
    sendGetRequest<UserResponse> (scheduler, tokens, juce::URL (accountApiBaseUrl), "me",
                                  [onUser] (std::shared_ptr<UserResponse> response) { onUser (response->user); },
                                  std::move (onFailure));
}

void VqApi::getUser (const juce::String& id, UserCallback onUser, FailureCallback onFailure)
{
    // The cache is held weakly: a late reply does not keep it alive, and onUser still runs when it
    // is gone.
    sendGetRequest<UserResponse> (scheduler, tokens, juce::URL (accountApiBaseUrl), "me/users/" + pathSegment (id),
                                  [cache = std::weak_ptr<UserCache> (userCache), onUser] (std::shared_ptr<UserResponse> response)
                                  {
                                      // Stored first, so the cache has been given the user before
                                      // onUser runs.
                                      if (auto stillThere = cache.lock())
                                          stillThere->storeObjects ({ response->user });

                                      onUser (response->user);
                                  },
                                  std::move (onFailure));
}
} // namespace vq
