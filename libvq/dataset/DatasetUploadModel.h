#pragma once

#include "libvq/dataset/DatasetBuilderStepModel.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>

namespace vq
{
class DatasetEngine;
struct Dataset;

// Step 3: sends the examples to the service as a new dataset of the
// product, and keeps the new dataset's id or the failure's text. When the
// service made the dataset record but the examples did not reach it, the
// record is kept so that RETRY sends them to it rather than making another;
// its upload address (a signed link) is only handed back to the service
// client, never shown.
class DatasetUploadModel : public DatasetBuilderStepModel,
                           public std::enable_shared_from_this<DatasetUploadModel>
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void datasetUploadChanged() = 0;
    };

    DatasetUploadModel (DatasetBuilder& builder, DatasetEngine& server);

    // Empties the model. An upload in flight still reports into it.
    void reset() override;

    // The upload has ended, with a dataset id or with an error.
    bool isNextAllowed() const override;

    // Starts an upload of the name, description and examples held; nothing
    // while one is in flight or without a name or examples. RETRY calls it
    // again with the same data.
    void upload();

    void sendChanged();
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    DatasetEngine* server;
    bool uploading = false;
    juce::String name;
    juce::String description;
    juce::Array<juce::var> examples;
    juce::String datasetId;
    juce::String error;
    juce::ListenerList<Listener> listeners;

private:
    // The record the service made for the upload that is going on or last
    // failed, with the name and description it was made with; empty once
    // the examples reached it, and after a reset. Each upload and reset
    // takes a new number, so that a record arriving for an upload that was
    // reset meanwhile is not taken for the next one.
    std::shared_ptr<Dataset> createdRecord;
    juce::String createdName;
    juce::String createdDescription;
    std::uint64_t uploadNumber = 0;
};
} // namespace vq
