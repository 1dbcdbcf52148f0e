#include "ui/editor/ZestrelSettingsPage.h"

#include "ui/controls/CorvellLookAndFeel.h"

ZestrelSettingsPage::ZestrelSettingsPage (CorvellAudioProcessor& owningProcessor, ManagedTimerSource&)
    : processor (owningProcessor)
{
}

ZestrelSettingsPage::~ZestrelSettingsPage() = default;

void ZestrelSettingsPage::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
}

bool ZestrelSettingsPage::shouldShowPresetBar()
{
    return false;
}

CorvellPage::NavigationComponent* ZestrelSettingsPage::getNavigationComponent()
{
    return &navComponent;
}
