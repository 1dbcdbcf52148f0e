#include "libvq/api/MessageThread.h"

#include <juce_events/juce_events.h>

namespace vq
{
bool callOnMessageThread (std::function<void()> call)
{
    // callAsync would create a message manager where none is left.
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::callAsync (std::move (call));
}
} // namespace vq
