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

// Frees the host's text when it goes out of scope, after it has been read.
struct HostTextOwner
{
    ~HostTextOwner()
    {
        if (text != nullptr && freeString != nullptr)
        {
            const HostCallScope inHost;
            freeString (const_cast<char*> (text));
        }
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

        {
            const HostCallScope inHost;
            owner.text = (slot.client->*getter)();
        }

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
        const HostCallScope inHost;
        slot.client->applySettings (text.toRawUTF8(), newConversation);
    };
}

std::function<void (const juce::String&)> makeHostPresetLoader (HostClientSlot slot)
{
    return [slot] (const juce::String& id)
    {
        const std::lock_guard<std::recursive_mutex> guard (slot.lock);

        if (slot.client == nullptr)
            return;

        const HostCallScope inHost;
        slot.client->loadPreset (id.toRawUTF8());
    };
}

void notifyHostOfVisibility (HostClientSlot slot)
{
    const std::lock_guard<std::recursive_mutex> guard (slot.lock);

    if (slot.client == nullptr)
        return;

    const HostCallScope inHost;
    slot.client->visibilityChanged();
}

bool isInsideHostCall()
{
    return hostCallDepth > 0;
}
} // namespace vq
