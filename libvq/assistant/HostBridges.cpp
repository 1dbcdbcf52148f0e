#include "libvq/assistant/HostBridges.h"

#include "libvq/assistant/AssistantServer.h"
#include "libvq/assistant/HostText.h"
#include "platform/JsonWriter.h"

namespace vq
{
namespace
{
thread_local int hostCallDepth = 0;

// Marks the thread as inside the host for one call.
struct HostCallScope
{
    HostCallScope() noexcept { ++hostCallDepth; }
    ~HostCallScope() { --hostCallDepth; }

    HostCallScope (const HostCallScope&) = delete;
    HostCallScope& operator= (const HostCallScope&) = delete;
};

// Makes one call into the host. What the host throws stays here, and the
// call counts as made: an exception must not unwind through the library's
// loop or leave the engine's state half-changed.
template <typename Call>
void callHost (Call&& call) noexcept
{
    const HostCallScope inHost;

    try
    {
        call();
    }
    catch (...)
    {
    }
}

// Frees the host's text when it goes out of scope, after it has been read.
struct HostTextOwner
{
    ~HostTextOwner()
    {
        if (text != nullptr && freeString != nullptr)
            callHost ([this] { freeString (const_cast<char*> (text)); });
    }

    const char* text = nullptr;
    FreeStringFunction freeString = nullptr;
};

using TextGetter = const char* (AssistantClient::*)();

std::function<juce::var()> makeReader (HostClientSlot slot, FreeStringFunction freeString, TextGetter getter)
{
    return [slot, freeString, getter]
    {
        const std::lock_guard<std::recursive_mutex> guard (slot.lock);

        if (slot.client == nullptr)
            return juce::var();

        HostTextOwner owner;
        owner.freeString = freeString;

        callHost ([&] { owner.text = (slot.client->*getter)(); });

        return parseHostJson (owner.text);
    };
}
} // namespace

std::function<juce::var()> makeHostSettingsReader (HostClientSlot slot, FreeStringFunction freeString)
{
    return makeReader (slot, freeString, &AssistantClient::getSettings);
}

std::function<juce::var()> makeHostPresetListReader (HostClientSlot slot, FreeStringFunction freeString)
{
    return makeReader (slot, freeString, &AssistantClient::getPresetList);
}

std::function<void (const juce::var&, bool)> makeHostSettingsApplier (HostClientSlot slot)
{
    return [slot] (const juce::var& settings, bool newConversation)
    {
        const std::lock_guard<std::recursive_mutex> guard (slot.lock);

        if (slot.client == nullptr)
            return;

        const auto text = JsonWriter::toText (settings, false);
        callHost ([&] { slot.client->applySettings (text.toRawUTF8(), newConversation); });
    };
}

std::function<void (const juce::String&)> makeHostPresetLoader (HostClientSlot slot)
{
    return [slot] (const juce::String& id)
    {
        const std::lock_guard<std::recursive_mutex> guard (slot.lock);

        if (slot.client == nullptr)
            return;

        callHost ([&] { slot.client->loadPreset (id.toRawUTF8()); });
    };
}

void notifyHostOfVisibility (HostClientSlot slot)
{
    const std::lock_guard<std::recursive_mutex> guard (slot.lock);

    if (slot.client == nullptr)
        return;

    callHost ([&] { slot.client->visibilityChanged(); });
}

bool isInsideHostCall()
{
    return hostCallDepth > 0;
}
} // namespace vq
