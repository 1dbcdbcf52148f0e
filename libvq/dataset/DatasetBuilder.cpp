/*
 * Takes the user through picking presets, naming the dataset, generating examples and uploading
 * them, with the current step held as a number from 0 to 3. next() asks that step's model for
 * permission and carries results forward: the selected presets go to the generation run, the name,
 * description and examples to the upload. Work is started before the step changes, so listeners
 * told of the new step see a model whose startRun() or upload() has already been called. The
 * host's preset list enters at step 0, first through the constructor's queued call and later
 * through readPresets().
 */
#include "libvq/dataset/DatasetBuilder.h"

#include "libvq/api/MessageThread.h"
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
// A missing property, a number or an object gives an empty text, so a malformed field does not
// cost the preset its place in the list.
juce::String textOf (const juce::var& value)
{
    return value.isString() ? value.toString() : juce::String();
}

// Elements that are not objects still make presets, with empty texts.
std::shared_ptr<Preset> readPreset (const juce::var& element)
{
    auto preset = std::make_shared<Preset>();

    if (! element.getDynamicObject())
        return preset;

    // An id may come as a number; it goes back to the host as the text.
    const auto id = element["id"];
    // A numeric 7 becomes "7"; a missing id becomes empty.
    preset->id = id.isVoid() || id.isUndefined() ? juce::String() : id.toString();
    preset->name = textOf (element["name"]);
    preset->author = textOf (element["author"]);
    preset->category = textOf (element["category"]);

    if (const auto* tags = element["tags"].getArray())
        for (const auto& tag : *tags)
            preset->tags.add (tag.toString());

    return preset;
}
} // namespace

void DatasetBuilderStepModel::next()
{
    builder.next();
}

DatasetBuilder::DatasetBuilder (DatasetEngine& engine,
                                std::function<juce::var()> getSettings,
                                std::function<juce::var()> getPresetList,
                                std::function<void (const juce::String&)> loadPreset)
    : server (engine),
      contentModel (std::make_shared<DatasetContentModel> (*this, std::move (getPresetList))),
      infoModel (std::make_shared<DatasetInfoModel> (*this)),
      generateModel (std::make_shared<DatasetGenerateModel> (*this, std::move (loadPreset), std::move (getSettings))),
      uploadModel (std::make_shared<DatasetUploadModel> (*this, engine))
{
    // The call can run after the builder is gone, so it holds the model weakly and captures no
    // `this`. If the model has been destroyed, the host is not asked.
    callOnMessageThread ([weak = std::weak_ptr<DatasetContentModel> (contentModel)]
    {
        if (const auto model = weak.lock())
            readPresetsInto (*model);
    });
}

void DatasetBuilder::readPresetsInto (DatasetContentModel& model)
{
    // Without a reader function the list is a void value, which readPresetList() turns into an
    // empty vector.
    model.replacePresets (readPresetList (model.getPresetList != nullptr ? model.getPresetList() : juce::var()));
}

void DatasetBuilder::readPresets()
{
    if (step == 0)
        readPresetsInto (*contentModel);
}

std::vector<std::shared_ptr<Preset>> DatasetBuilder::readPresetList (const juce::var& list)
{
    std::vector<std::shared_ptr<Preset>> presets;

    if (const auto* elements = list.getArray())
    {
        presets.reserve ((size_t) elements->size());

        for (const auto& element : *elements)
            presets.push_back (readPreset (element));
    }

    return presets;
}

void DatasetBuilder::next()
{
    switch (step)
    {
        case 0:
            if (contentModel->isNextAllowed())
                moveTo (1);
            break;

        case 1:
            if (infoModel->isNextAllowed())
            {
                // One run at a time: back here during a run, NEXT returns
                // to it rather than loading every preset a second time.
                if (! generateModel->generating)
                {
                    std::vector<std::shared_ptr<Preset>> chosen;

                    // The presets go to the run in the table's current sort order, as shared
                    // pointers to the same objects the table holds.
                    for (const auto& preset : contentModel->presets)
                        if (preset->selected)
                            chosen.push_back (preset);

                    generateModel->startRun (std::move (chosen));
                }

                moveTo (2);
            }
            break;

        case 2:
            if (generateModel->isNextAllowed())
            {
                // An upload still in progress keeps the inputs it was started with; coming here
                // again just shows its page.
                if (! uploadModel->uploading)
                {
                    uploadModel->name = infoModel->name;
                    uploadModel->description = infoModel->description;
                    uploadModel->examples = generateModel->examples;
                    uploadModel->upload();
                }

                moveTo (3);
            }
            break;

        case 3:
            if (uploadModel->isNextAllowed())
            {
                // The models are reset before the move, so step 0's page appears with its fresh
                // state.
                resetModels();
                moveTo (0);
                server.showChatPage();
            }
            break;

        default:
            break;
    }
}

void DatasetBuilder::back()
{
    if (step > 0)
        moveTo (step - 1);
}

void DatasetBuilder::exit()
{
    resetModels();
    moveTo (0);
    server.showChatPage();
}

void DatasetBuilder::sendChanged()
{
    listeners.call ([] (Listener& l) { l.datasetBuilderChanged(); });
}

void DatasetBuilder::moveTo (int newStep)
{
    // Staying on the same step sends nothing: exit() at step 0 still resets the models, but
    // builder listeners hear no step change.
    if (step == newStep)
        return;

    step = newStep;
    sendChanged();
}

void DatasetBuilder::resetModels()
{
    contentModel->reset();
    infoModel->reset();
    generateModel->reset();
    uploadModel->reset();
}
} // namespace vq
