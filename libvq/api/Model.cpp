/*
 * Builds a model from JSON; the braced values follow the order of the struct's fields, which must
 * change together.
 */
#include "libvq/api/Model.h"

#include "libvq/api/RecordJson.h"

namespace vq
{
std::shared_ptr<Model> Model::fromJson (const juce::var& json)
{
    return std::make_shared<Model> (Model {
        intField (json, "id"),
        intField (json, "providerId"),
        textField (json, "providerModelId"),
        optionalIntField (json, "parentModelId"),
        textField (json, "name") });
}
} // namespace vq
