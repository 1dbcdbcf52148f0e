/*
 * Sends the held examples to the dataset service and turns the asynchronous answer into a dataset
 * id or an error text, telling the listeners at each change. One request runs at a time, and its
 * callbacks hold the model weakly, so an answer that comes after the model is gone does nothing.
 * The record the service creates on the way is kept, which lets a later upload() send the examples
 * alone.
 */
#include "libvq/dataset/DatasetUploadModel.h"

#include "libvq/api/Dataset.h"
#include "libvq/api/VqApi.h"
#include "libvq/dataset/DatasetEngine.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
DatasetUploadModel::DatasetUploadModel (DatasetBuilder& owner, DatasetEngine& engine)
    : DatasetBuilderStepModel (owner), server (&engine)
{
}

void DatasetUploadModel::reset()
{
    name.clear();
    description.clear();
    datasetId.clear();
    error.clear();
    examples.clear();
    uploading = false;
    createdRecord.reset();
    ++uploadNumber;
    sendChanged();
}

bool DatasetUploadModel::isNextAllowed() const
{
    return datasetId.isNotEmpty() || error.isNotEmpty();
}

void DatasetUploadModel::upload()
{
    if (uploading || name.isEmpty() || examples.isEmpty())
        return;

    datasetId.clear();
    error.clear();
    uploading = true;
    sendChanged();

    // Empty unless a shared_ptr owns this model, and then no answer would reach it.
    const auto weak = weak_from_this();
    auto& api = server->getDatasetApi();
    // If this upload takes 1, a reset makes it 2 and the next upload takes 3, so a record arriving
    // with 1 is dropped.
    const auto number = ++uploadNumber;

    const auto onUploaded = [weak, number] (std::shared_ptr<Dataset> record)
    {
        if (const auto model = weak.lock())
        {
            model->datasetId = record != nullptr ? record->id : juce::String();

            // The record has its examples now, so a later upload must not send them to it again.
            if (model->uploadNumber == number)
                model->createdRecord.reset();

            model->uploading = false;
            model->sendChanged();
        }
    };

    const auto onFailure = [weak] (std::optional<int>, std::optional<int>, const juce::String& text)
    {
        if (const auto model = weak.lock())
        {
            model->error = text;
            model->uploading = false;
            model->sendChanged();
        }
    };

    // Only the examples failed last time: the record the service made then
    // takes them now, unless the dataset was named or described anew since.
    if (createdRecord != nullptr && createdName == name && createdDescription == description)
    {
        // A failure here leaves createdRecord in place, so the next upload() with the same name
        // and description takes this path again.
        api.uploadExamples (createdRecord, juce::var (examples), onUploaded, onFailure);
        return;
    }

    createdRecord.reset();

    // The last callback carries its own copies of the name and description, because the members
    // may have changed by the time the record arrives.
    api.uploadDataset (server->getDatasetProductId(), name, description, server->getDatasetSchema(), server->getDatasetSchemaHash(),
                       juce::var (examples), onUploaded, onFailure,
                       [weak, number, sentName = name, sentDescription = description] (std::shared_ptr<Dataset> record)
                       {
                           if (const auto model = weak.lock(); model != nullptr && model->uploadNumber == number)
                           {
                               model->createdRecord = std::move (record);
                               model->createdName = sentName;
                               model->createdDescription = sentDescription;
                           }
                       });
}

void DatasetUploadModel::sendChanged()
{
    listeners.call ([] (Listener& l) { l.datasetUploadChanged(); });
}
} // namespace vq
