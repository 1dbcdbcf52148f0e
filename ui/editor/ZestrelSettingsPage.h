#pragma once

#include "ui/controls/CorvellPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellAudioProcessor;
class ManagedTimerSource;

// The page the navigation bar's Settings button opens. It hides the preset
// bar; its navigation component covers the whole bar.
class ZestrelSettingsPage : public CorvellPage
{
public:
    class NavComponent : public CorvellPage::NavigationComponent
    {
    };

    ZestrelSettingsPage (CorvellAudioProcessor& processor, ManagedTimerSource& timerSource);
    ~ZestrelSettingsPage() override;

    void paint (juce::Graphics&) override;

    bool shouldShowPresetBar() override;
    NavigationComponent* getNavigationComponent() override;

    CorvellAudioProcessor& processor;
    NavComponent navComponent;

private:
    JUCE_DECLARE_NON_COPYABLE (ZestrelSettingsPage)
};
