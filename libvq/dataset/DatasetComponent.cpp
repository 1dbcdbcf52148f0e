/*
 * Shows the dataset builder's current step by keeping four pages at the same bounds and making one
 * visible. The constructor sets the first visibility itself, then registers as a listener; from
 * then on each step change arrives through datasetBuilderChanged(). The builder is held by
 * reference and must outlive this component, whose destructor unregisters from it.
 */
#include "libvq/dataset/DatasetComponent.h"

#include "libvq/ui/VqLookAndFeel.h"

namespace vq
{
DatasetComponent::DatasetComponent (DatasetBuilder& b)
    : builder (b),
      contentPage (*b.contentModel),
      infoPage (*b.infoModel),
      generatePage (*b.generateModel),
      uploadPage (*b.uploadModel)
{
    addChildComponent (contentPage);
    addChildComponent (infoPage);
    addChildComponent (generatePage);
    addChildComponent (uploadPage);
    datasetBuilderChanged();
    builder.addListener (this);
}

DatasetComponent::~DatasetComponent()
{
    builder.removeListener (this);
}

void DatasetComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (VqLookAndFeel::datasetBackgroundColourId));
}

void DatasetComponent::resized()
{
    // A 16 pixel margin on each side; a width of 20 gives 0 rather than -12.
    const juce::Rectangle<int> area (16, 16, std::max (0, getWidth() - 32), std::max (0, getHeight() - 32));

    for (auto* page : { (juce::Component*) &contentPage, (juce::Component*) &infoPage,
                        (juce::Component*) &generatePage, (juce::Component*) &uploadPage })
        page->setBounds (area);
}

void DatasetComponent::datasetBuilderChanged()
{
    const int step = builder.step;
    contentPage.setVisible (step == 0);
    infoPage.setVisible (step == 1);
    generatePage.setVisible (step == 2);
    uploadPage.setVisible (step == 3);
}
} // namespace vq
