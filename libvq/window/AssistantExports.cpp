// The assistant's C functions (see libvq/assistant/AssistantServer.h). They
// live here, above the engine, because they install the function that makes
// the engine's window. No exception leaves them: their caller is C.

#include "libvq/assistant/AssistantServer.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/AssistantWindow.h"

#include <cxxabi.h>

// The C linkage keeps the names unmangled, so a caller can look them up by name, and the
// visibility attribute exports them even from a library built with hidden symbols.
#define VQ_EXPORT extern "C" __attribute__ ((visibility ("default")))

namespace
{
// Hands the window on as its JUCE base class, so the code that receives it needs no knowledge of
// AssistantWindow.
std::unique_ptr<juce::DocumentWindow> makeAssistantWindow (vq::VqAssistantServer& server,
                                                           std::unique_ptr<vq::VqLookAndFeel> lookAndFeel,
                                                           std::function<void()> onClose)
{
    return std::make_unique<vq::AssistantWindow> (server, std::move (lookAndFeel), std::move (onClose));
}
} // namespace

VQ_EXPORT vq::AssistantServer* CreateAssistantServer (vq::VqApi* api,
                                                      const char* productId,
                                                      const char* datasetUserId,
                                                      const char* schemaJson,
                                                      const char* systemMessage,
                                                      const char* fallbackSettingsJson,
                                                      void (*freeString) (void*),
                                                      vq::AssistantClient* client)
{
    try
    {
        // Set before create, so that the factory is in place by the time a server exists. A
        // further call only sets the same function again.
        vq::VqAssistantServer::setWindowFactory (makeAssistantWindow);
        return vq::VqAssistantServer::create (api, productId, datasetUserId, schemaJson, systemMessage,
                                              fallbackSettingsJson, freeString, client);
    }
    catch (abi::__forced_unwind&)
    {
        // glibc unwinds a cancelled thread with this exception and aborts the process if a handler
        // swallows it, so it must go on ahead of the catch-all.
        throw;
    }
    catch (...)
    {
        // A C caller learns of an exception only through this null.
        return nullptr;
    }
}

VQ_EXPORT void ReleaseAssistantServer (vq::AssistantServer* server)
{
    try
    {
        vq::VqAssistantServer::release (server);
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (...)
    {
    }
}
