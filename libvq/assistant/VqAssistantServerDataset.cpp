#include "libvq/assistant/VqAssistantServer.h"

#include <utility>

// What the dataset builder sees of the engine.
namespace vq
{
VqApi& VqAssistantServer::getDatasetApi()
{
    return api;
}

juce::String VqAssistantServer::getDatasetProductId() const
{
    return productId;
}

juce::var VqAssistantServer::getDatasetSchema() const
{
    return schema;
}

juce::String VqAssistantServer::getDatasetSchemaHash() const
{
    return schemaHash;
}

void VqAssistantServer::showChatPage()
{
    setPage (chatPage);
}

void VqAssistantServer::setGeneratingDataset (bool generating)
{
    if (generating)
    {
        // The run loads preset after preset in the host: what the user
        // played before is kept, to be given back when the run ends.
        settingsBeforeDataset = hostGetSettings();
        generatingDataset = true;
        return;
    }

    generatingDataset = false;

    // The run is over, however it ended: the host plays again what it
    // played before, through the same path as a selected round's settings,
    // so that its reports of the change are not taken for the user's, and
    // the chat's selection, which the run never touched, matches it again.
    if (const auto before = std::exchange (settingsBeforeDataset, juce::var()); before.isObject())
        applySettingsToHost (before, false);

    // What the host still reports of its loads goes, and a conversation the
    // run kept from starting (the last one was deleted meanwhile) starts
    // now.
    dropNextSettingsDrain = true;
    settingsDrainTimer.start (settingsDrainIntervalMs);
    startNewConversationIfNoneLeft();
}

bool VqAssistantServer::isGeneratingDataset() const
{
    return generatingDataset;
}
} // namespace vq
