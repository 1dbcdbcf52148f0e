#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace vq
{
class AssistantClient;

using FreeStringFunction = void (*) (void*);

// The host's client and the lock under which alone it is read, called or
// cleared. Released servers hold a null client: every bridge is then a
// no-op.
struct HostClientSlot
{
    std::recursive_mutex& lock;
    AssistantClient*& client;
};

// The four ways in which the library calls the host. Each takes the lock
// for exactly one call into the host and lets go of it also when an
// exception passes.
//
// The readers yield a void value when there is no client, the host returns
// null or its text is no JSON; a returned text is passed to freeString once
// it has been read, before the reader returns.
std::function<juce::var()> makeHostSettingsReader (HostClientSlot slot, FreeStringFunction freeString);
std::function<juce::var()> makeHostPresetListReader (HostClientSlot slot, FreeStringFunction freeString);

// The value goes to the host as multi-line JSON text.
std::function<void (const juce::var&, bool)> makeHostSettingsApplier (HostClientSlot slot);
std::function<void (const juce::String&)> makeHostPresetLoader (HostClientSlot slot);

// Calls the host's visibilityChanged under the lock, when a client is set.
void notifyHostOfVisibility (HostClientSlot slot);

// True while this thread is inside a call into a host. A host may call
// the library back from there, and work that is running further up the
// stack must not be pulled from under it.
bool isInsideHostCall();
} // namespace vq
