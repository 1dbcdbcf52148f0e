#pragma once

#include "libvq/dataset/DatasetContentModel.h"
#include "libvq/dataset/DatasetGenerateModel.h"
#include "libvq/dataset/DatasetInfoModel.h"
#include "libvq/dataset/DatasetUploadModel.h"

#include <functional>
#include <memory>

namespace vq
{
class DatasetEngine;

// The dataset builder's four steps: choose presets (0), name the dataset
// (1), generate the examples (2), upload them (3). It owns one model per
// step, never replaced, knows the current step and moves between them; the
// pages talk only to it and to the models. Message thread only.
class DatasetBuilder
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void datasetBuilderChanged() = 0;
    };

    // The three functions reach the host: its current settings, its preset
    // list, and the loading of one preset by id. The host's list is read
    // once, in a call posted from here: never inside the engine's
    // construction.
    DatasetBuilder (DatasetEngine& server,
                    std::function<juce::var()> getSettings,
                    std::function<juce::var()> getPresetList,
                    std::function<void (const juce::String&)> loadPreset);

    // Moves on from the current step when its model allows it (what each
    // step does on the way is in the .cpp).
    void next();

    // BACK: one step back; nothing is reset, a running generation or upload
    // goes on.
    void back();

    // EXIT: every model reset, step 0, the chat page.
    void exit();

    // Reads the host's preset list into the first step anew, so presets
    // saved since the last look show. Only at the first step: later steps
    // work on the presets chosen there. Message thread only.
    void readPresets();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    void sendChanged();

    // Reads one preset list value as the host gives it.
    static std::vector<std::shared_ptr<Preset>> readPresetList (const juce::var& list);
    static void readPresetsInto (DatasetContentModel& model);

    DatasetEngine& server;
    std::shared_ptr<DatasetContentModel> contentModel;
    std::shared_ptr<DatasetInfoModel> infoModel;
    std::shared_ptr<DatasetGenerateModel> generateModel;
    std::shared_ptr<DatasetUploadModel> uploadModel;
    int step = 0;
    juce::ListenerList<Listener> listeners;

    DatasetBuilder (const DatasetBuilder&) = delete;
    DatasetBuilder& operator= (const DatasetBuilder&) = delete;

private:
    void moveTo (int newStep);
    void resetModels();
};
} // namespace vq
