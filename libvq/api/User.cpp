/*
 * Builds a User from parsed JSON.
 */
#include "libvq/api/User.h"

#include "libvq/api/RecordJson.h"

namespace vq
{
std::shared_ptr<User> User::fromJson (const juce::var& json)
{
    // Filled in member order; all four are strings, so a swap would compile.
    return std::make_shared<User> (User {
        textField (json, "id"),
        textField (json, "firstname"),
        textField (json, "lastname"),
        textField (json, "imageUrl") });
}
} // namespace vq
