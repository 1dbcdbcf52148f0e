#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
class VqApi;

// What the dataset builder needs of the assistant engine that owns it. The
// builder lives below the engine, so it sees the engine only through this:
// where the dataset goes (the API object, the product, the schema and its
// digest), the chat page to return to, and the flag that keeps the engine
// from starting conversations while presets are being loaded.
class DatasetEngine
{
public:
    virtual ~DatasetEngine() = default;

    virtual VqApi& getDatasetApi() = 0;
    virtual juce::String getDatasetProductId() const = 0;
    virtual juce::var getDatasetSchema() const = 0;
    virtual juce::String getDatasetSchemaHash() const = 0;

    // The window's chat page, shown when the builder is left or finished.
    virtual void showChatPage() = 0;

    // Raised by the builder when a run of example generation starts and
    // lowered exactly once when that run ends, however it ends.
    virtual void setGeneratingDataset (bool generating) = 0;
    virtual bool isGeneratingDataset() const = 0;
};
} // namespace vq
