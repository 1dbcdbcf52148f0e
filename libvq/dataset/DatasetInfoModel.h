#pragma once

#include "libvq/dataset/DatasetBuilderStepModel.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace vq
{
// Step 1: the dataset's name and description. The info page writes both
// directly and then calls sendChanged.
class DatasetInfoModel : public DatasetBuilderStepModel
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void datasetDetailsChanged() = 0;
    };

    using DatasetBuilderStepModel::DatasetBuilderStepModel;

    void reset() override;

    // Any name will do, one of spaces too.
    bool isNextAllowed() const override;

    void sendChanged();
    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    juce::String name;
    juce::String description;
    juce::ListenerList<Listener> listeners;
};
} // namespace vq
