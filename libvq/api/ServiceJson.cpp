/*
 * Hands text to BoundedJson together with the library's depth limit.
 */
#include "libvq/api/ServiceJson.h"

#include "platform/BoundedJson.h"

namespace vq
{
juce::var parseServiceJson (const juce::String& text)
{
    return BoundedJson::parse (text, maxServiceJsonDepth);
}
} // namespace vq
