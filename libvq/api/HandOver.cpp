#include "libvq/api/HandOver.h"

#include "libvq/api/MessageThread.h"
#include "libvq/api/RAIIJuceGUI.h"

namespace vq
{
HandOver::HandOver (std::shared_ptr<void> referenceToDrop) : reference (std::move (referenceToDrop))
{
    RAIIJuceGUI::beginHandOver();
}

HandOver::~HandOver()
{
    finish();
}

void HandOver::drop()
{
    std::shared_ptr<void> taken;

    {
        const std::lock_guard<std::mutex> guard (lock);
        taken = std::move (reference);
    }

    // Outside the lock: the object's destructor runs here.
    taken.reset();
    finish();
}

void HandOver::finish()
{
    if (! finished.exchange (true))
    {
        done.signal();
        RAIIJuceGUI::endHandOver();
    }
}

bool HandOver::post (juce::MessageManager::MessageBase* message)
{
    callFirstOnMessageThread ([self = shared_from_this()] { self->drop(); });

    // post() destroys a message the loop refuses, which drops the reference.
    return message->post();
}

void HandOver::wait (int waitMs)
{
    done.wait (waitMs);
}
} // namespace vq
