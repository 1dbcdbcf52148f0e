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
}

bool VqAssistantServer::isGeneratingDataset() const
{
    return generatingDataset;
}
} // namespace vq
