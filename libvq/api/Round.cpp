/*
 * Turns one parsed round object into a shared Round.
 */
#include "libvq/api/Round.h"

#include "libvq/api/RecordJson.h"

namespace vq
{
std::shared_ptr<Round> Round::fromJson (const juce::var& json)
{
    // Values fill Round's members by position, so both lists must keep the same order; swapping
    // two neighbouring text fields would still compile.
    return std::make_shared<Round> (Round {
        textField (json, "id"),
        textField (json, "parentRoundId"),
        textField (json, "role"),
        textField (json, "prompt"),
        json["settings"],
        textField (json, "description"),
        textField (json, "intent"),
        optionalIntField (json, "orchestratorModelId"),
        optionalIntField (json, "workerModelId"),
        optionalIntField (json, "descriptionModelId") });
}
} // namespace vq
