#pragma once

#include "libvq/api/Model.h"
#include "libvq/api/ObjectCache.h"

namespace vq
{
// A model is kept under its id in decimal ("-3" for minus three).
juce::String cacheIdOf (const Model& model);

// The models every model endpoint delivers, looked up by id when rounds are
// labelled with their models' names.
class ModelCache : public ObjectCache<Model>,
                   public std::enable_shared_from_this<ModelCache>
{
public:
    using ObjectCache::ObjectCache;

    // The stored model, however old, or null. Never fetches.
    std::shared_ptr<Model> getCachedObject (int id) const;

    // Reads the id as atoi does ("12abc" is 12, "abc" is 0) and asks the
    // service for that model.
    void fetchObject (const juce::String& id, FoundCallback onFound, MissingCallback onMissing) override;
};
} // namespace vq
