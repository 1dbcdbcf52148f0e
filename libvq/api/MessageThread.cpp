/*
 * Passes calls on to RAIIJuceGUI and returns its answer on whether they were queued.
 */
#include "libvq/api/MessageThread.h"

#include "libvq/api/RAIIJuceGUI.h"

namespace vq
{
bool callOnMessageThread (std::function<void()> call)
{
    return RAIIJuceGUI::post (std::move (call));
}

bool callFirstOnMessageThread (std::function<void()> call)
{
    return RAIIJuceGUI::postFirst (std::move (call));
}
} // namespace vq
