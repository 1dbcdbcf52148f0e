#include "libvq/api/ModelCache.h"

#include "libvq/api/VqApi.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vq
{
namespace
{
// atoi's reading (leading white space, one sign, the digits up to the
// first other character, 0 without any), without its undefined result for
// a number out of range: that is clamped.
int leadingInteger (const juce::String& text)
{
    const auto value = std::strtol (text.toRawUTF8(), nullptr, 10);
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, value);
}
} // namespace

juce::String cacheIdOf (const Model& model)
{
    return juce::String (model.id);
}

std::shared_ptr<Model> ModelCache::getCachedObject (int id) const
{
    return lookUp (juce::String (id));
}

void ModelCache::fetchObject (const juce::String& id, FoundCallback onFound, MissingCallback onMissing)
{
    auto [found, missing] = whileAlive (std::move (onFound), std::move (onMissing));

    api.getModel (leadingInteger (id), std::move (found),
                  [missing] (std::optional<int>, std::optional<int>, const juce::String&) { missing(); });
}
} // namespace vq
