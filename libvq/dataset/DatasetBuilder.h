#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vq
{
class VqApi;

// What the dataset builder uses of the assistant engine that owns it: the
// service client, the product and its schema, and two switches of the
// engine. Every reference outlives the builder.
struct DatasetServerSide
{
    VqApi& api;
    const juce::String& productId;
    const juce::var& schema;
    const juce::String& schemaHash;

    // Raised while examples are generated: the engine then starts no new
    // conversation.
    std::function<void (bool generating)> setGeneratingDataset;

    // Switches the window's page.
    std::function<void (int page)> setPage;
};

// The engine-side owner of the dataset builder. Message thread only, except
// construction, which happens with the engine's.
class DatasetBuilder
{
public:
    // The three functions are the engine's bridges to the host: its current
    // settings, its preset list (both as JSON values) and the loading of one
    // preset by id.
    DatasetBuilder (DatasetServerSide server,
                    std::function<juce::var()> getSettings,
                    std::function<juce::var()> getPresetList,
                    std::function<void (const juce::String&)> loadPreset);

    ~DatasetBuilder();

    DatasetServerSide server;
    std::function<juce::var()> getSettings;
    std::function<juce::var()> getPresetList;
    std::function<void (const juce::String&)> loadPreset;

private:
    JUCE_DECLARE_NON_COPYABLE (DatasetBuilder)
};
} // namespace vq
