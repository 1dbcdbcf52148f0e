#include "libvq/assistant/VqAssistantServer.h"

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
    generatingDataset = generating;

    if (generating)
        return;

    // The run is over: what the host still reports of its loads goes, and
    // a conversation the run kept from starting (the last one was deleted
    // meanwhile) starts now.
    dropNextSettingsDrain = true;
    settingsDrainTimer.start (settingsDrainIntervalMs);
    startNewConversationIfNoneLeft();
}

bool VqAssistantServer::isGeneratingDataset() const
{
    return generatingDataset;
}
} // namespace vq
