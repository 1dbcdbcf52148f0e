#include "processor/MessageThreadPause.h"

#include "platform/Watchdog.h"

MessageThreadPause::MessageThreadPause (int timeLimitMs)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr
        || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
        return;

    // tryEnter waits until the message thread takes the request or the wait
    // is aborted; the watchdog aborts it when the time is up, and is gone
    // (joined) before the lock is used.
    const Watchdog watchdog (timeLimitMs, [this] { lock.abort(); });
    holding = lock.tryEnter();
}

MessageThreadPause::~MessageThreadPause()
{
    if (holding)
        lock.exit();
}
