#pragma once

#include "libvq/dataset/DatasetBuilderStepModel.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace vq
{
class DatasetEngine;

// Step 3: sends the examples to the service as a new dataset of the
// product, and keeps the new dataset's id or the failure's text. The
// upload address the service hands out (a signed link) stays inside the
// service client: this model never holds it.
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
};
} // namespace vq
