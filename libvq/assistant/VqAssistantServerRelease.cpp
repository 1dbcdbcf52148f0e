#include "libvq/assistant/VqAssistantServer.h"

#include "libvq/api/HandOver.h"
#include "libvq/api/VqApi.h"
#include "libvq/assistant/MarshalToMessageThread.h"

namespace vq
{
// Carries the server's last reference to the message thread, unless the
// call that went ahead of the queue has dropped it already.
class VqAssistantServer::DeferredRelease : public HandOverMessage
{
public:
    using HandOverMessage::HandOverMessage;
};

void VqAssistantServer::stopCallingHost()
{
    // Raised first, so that no call into the host starts while we wait for
    // the lock; a call running on another thread finishes first. Afterwards
    // none starts.
    clientReleased = true;

    const std::lock_guard<std::recursive_mutex> guard (clientLock);
    client = nullptr;
}

std::shared_ptr<VqAssistantServer> VqAssistantServer::releaseSelf()
{
    return std::move (selfReference);
}

void VqAssistantServer::release (AssistantServer* server)
{
    auto* engine = static_cast<VqAssistantServer*> (server);

    if (engine == nullptr)
        return;

    engine->stopCallingHost();

    // Counted until the server's destructor: see VqApi::releasedServersHolding.
    if (! engine->releasedByHost.exchange (true))
        ++engine->api.releasedServersHolding;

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

    auto handOver = std::make_shared<HandOver> (std::move (reference));

    if (! handOver->post (new DeferredRelease (handOver)))
        return;

    if (waitForIt && ! insideHost)
        handOver->wait (handOverWaitMs);
}
} // namespace vq
