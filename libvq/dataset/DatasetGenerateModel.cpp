#include "libvq/dataset/DatasetGenerateModel.h"

#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetEngine.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace
{
// The example of one preset, its keys in the order the service reads them.
// Neither the id nor the author is part of it.
juce::var makeExample (const Preset& preset, const juce::var& settings)
{
    juce::Array<juce::var> tags;

    for (const auto& tag : preset.tags)
        tags.add (tag);

    auto* example = new juce::DynamicObject();
    example->setProperty ("name", preset.name);
    example->setProperty ("category", preset.category);
    example->setProperty ("tags", tags);
    example->setProperty ("settings", settings);
    return juce::var (example);
}
} // namespace

DatasetGenerateModel::DatasetGenerateModel (DatasetBuilder& owner,
                                            std::function<void (const juce::String&)> presetLoader,
                                            std::function<juce::var()> settingsReader)
    : DatasetBuilderStepModel (owner), loadPreset (std::move (presetLoader)), getSettings (std::move (settingsReader))
{
}

void DatasetGenerateModel::reset()
{
    const bool wasGenerating = generating;
    ++runNumber;

    presets.clear();
    results.clear();
    examples.clear();
    generating = false;
    stopRequested = false;
    message.clear();

    if (wasGenerating)
        builder.server.setGeneratingDataset (false);

    sendChanged();
}

bool DatasetGenerateModel::isNextAllowed() const
{
    return (size_t) examples.size() == presets.size();
}

void DatasetGenerateModel::startRun (std::vector<std::shared_ptr<Preset>> presetsToGenerate)
{
    ++runNumber;
    presets = std::move (presetsToGenerate);
    results.clear();
    examples.clear();
    generating = true;
    stopRequested = false;

    builder.server.setGeneratingDataset (true);
    generateNextExample();
}

void DatasetGenerateModel::generateNextExample()
{
    if (! generating)
        return;

    const auto index = (size_t) examples.size();

    if (index >= presets.size())
    {
        endRun (finished, finishedText);
        return;
    }

    if (stopRequested)
    {
        endRun (cancelled, cancelledText);
        return;
    }

    const auto preset = presets[index];
    const auto run = runNumber;

    // The host must have applied the preset when its load returns: the
    // settings are read at once.
    loadPreset (preset->id);
    const auto settings = getSettings();

    // A host that turned the library's loop inside its calls may have reset
    // the model meanwhile; this step then belongs to nobody.
    if (run != runNumber)
        return;

    if (! settings.isObject())
    {
        results.emplace_back (invalidSettings, preset->name);
        generating = false;
        message = invalidSettingsText;
        builder.server.setGeneratingDataset (false);
        sendChanged();
        return;
    }

    examples.add (makeExample (*preset, settings));
    results.emplace_back (success, preset->name);
    postNextStep();
    sendChanged();
}

void DatasetGenerateModel::requestStop()
{
    if (generating)
        stopRequested = true;
}

void DatasetGenerateModel::endRun (Result result, const juce::String& text)
{
    results.emplace_back (result, text);
    generating = false;
    sendChanged();
    builder.server.setGeneratingDataset (false);
}

void DatasetGenerateModel::postNextStep()
{
    if (nextStep == nullptr)
        nextStep = std::make_unique<WakeSignal> ([this]
                                                 {
                                                     if (stepRun == runNumber)
                                                         generateNextExample();
                                                 });

    stepRun = runNumber;
    nextStep->ring();
}

void DatasetGenerateModel::sendChanged()
{
    listeners.call ([] (Listener& l) { l.datasetGenerateChanged(); });
}
} // namespace vq
