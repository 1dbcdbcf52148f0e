/*
 * Fills the six texts of a dataset from the service's JSON answer, one key for each field.
 */
#include "libvq/api/Dataset.h"

#include "libvq/api/RecordJson.h"

namespace vq
{
Dataset::Dataset (const juce::var& json)
    : id (textField (json, "id")),
      userId (textField (json, "user_id")),
      productId (textField (json, "product_id")),
      name (textField (json, "name")),
      description (textField (json, "description")),
      url (textField (json, "url"))
{
}
} // namespace vq
