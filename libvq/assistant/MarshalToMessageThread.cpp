/*
 * Asks JUCE for its message manager without creating one; while none exists the answer is false.
 */
#include "libvq/assistant/MarshalToMessageThread.h"

#include <juce_events/juce_events.h>

namespace vq
{
bool isLibraryMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}
} // namespace vq
