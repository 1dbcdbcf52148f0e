#pragma once

#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetContentPage.h"
#include "libvq/dataset/DatasetStepPages.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq
{
// The dataset builder's page of the assistant window: the four step pages
// stacked, only the builder's current step shown.
class DatasetComponent : public juce::Component,
                         public DatasetBuilder::Listener
{
public:
    explicit DatasetComponent (DatasetBuilder& builder);
    ~DatasetComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void datasetBuilderChanged() override;

    DatasetBuilder& builder;
    DatasetContentPage contentPage;
    DatasetInfoPage infoPage;
    DatasetGeneratePage generatePage;
    DatasetUploadPage uploadPage;

    JUCE_DECLARE_NON_COPYABLE (DatasetComponent)
};
} // namespace vq
