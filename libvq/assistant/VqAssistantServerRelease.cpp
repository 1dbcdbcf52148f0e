#include "libvq/assistant/VqAssistantServer.h"

#include "libvq/assistant/MarshalToMessageThread.h"

namespace vq
{
// Carries the server's last reference to the message thread. Dropped there
// by the callback, or by the destructor when the loop never runs it (it
// refused the post, or ended first).
class VqAssistantServer::DeferredRelease : public juce::MessageManager::MessageBase
{
public:
    DeferredRelease (std::shared_ptr<VqAssistantServer> referenceToDrop, std::shared_ptr<juce::WaitableEvent> doneEvent)
        : reference (std::move (referenceToDrop)), done (std::move (doneEvent))
    {
    }

    ~DeferredRelease() override
    {
        reference.reset();
        done->signal();
    }

    void messageCallback() override
    {
        reference.reset();
        done->signal();
    }

private:
    std::shared_ptr<VqAssistantServer> reference;
    const std::shared_ptr<juce::WaitableEvent> done;
};

std::shared_ptr<VqAssistantServer> VqAssistantServer::releaseSelf()
{
    return std::move (selfReference);
}

void VqAssistantServer::release (AssistantServer* server)
{
    auto* engine = static_cast<VqAssistantServer*> (server);

    if (engine == nullptr)
        return;

    {
        // Waits for a call into the host on another thread; afterwards none
        // starts.
        const std::lock_guard<std::recursive_mutex> guard (engine->clientLock);
        engine->client = nullptr;
    }

    releaseOnMessageThread (engine->releaseSelf());
}

void VqAssistantServer::releaseOnMessageThread (std::shared_ptr<VqAssistantServer> reference, bool waitForIt)
{
    if (reference == nullptr)
        return;

    // Work further up this thread's stack (the host call we are inside of)
    // may still use the server: it goes only after that work has returned.
    const bool insideHost = isInsideHostCall();

    if (isLibraryMessageThread() && ! insideHost)
    {
        reference.reset();
        return;
    }

    auto done = std::make_shared<juce::WaitableEvent> (true);

    // post() destroys a message the loop refuses, dropping the reference
    // here: there is then no loop left to run the window anyway.
    if (! (new DeferredRelease (std::move (reference), done))->post())
        return;

    if (waitForIt && ! insideHost)
        done->wait (releaseWaitMs);
}
} // namespace vq
