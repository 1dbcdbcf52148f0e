#pragma once

#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellExitButton.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellPage.h"
#include "ui/controls/CorvellSectionHeader.h"
#include "ui/controls/FilledButton.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/controls/MiniLabelKnob.h"
#include "ui/controls/WarningBox.h"
#include "ui/editor/PluginInfoComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellAudioProcessor;
class CorvellParameterFloat;
class CorvellVersionChecker;
class ManagedTimerSource;

// The page the navigation bar's Settings button opens, in three sections
// one under the other: Info (logo, installed version, the update check,
// user guide, tutorial), Graphics (meters, brightness, OpenGL, colour
// scheme) and Presets (the preset folder, saving the current settings as
// the default). It hides the preset bar; its navigation component (title
// and exit button) covers the whole bar.
//
// Opening things for the user (the update link, the user guide, the preset
// folder) goes through LinkLauncher: the update link only when it is https,
// the guide and the folder only as file paths. A retry of the update check
// runs on the checker's own thread, never on the message thread.
class ZestrelSettingsPage : public CorvellPage,
                            public juce::Button::Listener
{
public:
    class NavComponent : public CorvellPage::NavigationComponent
    {
    public:
        explicit NavComponent (CorvellParameterFloat* uiScale);
        ~NavComponent() override;

        void resized() override;

        CorvellParameterFloat* const uiScale;
        CorvellLabel titleLabel;
        CorvellExitButton exitButton;
    };

    // The version, the update check's state, the user guide and the
    // tutorial. It follows the version checker's broadcasts.
    class InfoSection : public juce::Component,
                        public juce::ChangeListener
    {
    public:
        InfoSection (CorvellAudioProcessor& processor, CorvellVersionChecker& versionChecker);
        ~InfoSection() override;

        void resized() override;
        void changeListenerCallback (juce::ChangeBroadcaster* source) override;

        // Shows the checker's current result in the status row.
        void updateVersionDisplay();

        CorvellAudioProcessor* const processor;
        CorvellVersionChecker& versionChecker;
        CorvellSectionHeader header;
        PluginInfoComponent logo;
        CorvellLabel installedVersionLabel;
        CorvellLabel versionLabel;
        CorvellLabel updateStatusLabel;
        FilledButton updateButton;
        CorvellLabel userGuideLabel;
        FilledButton userGuideButton;
        CorvellLabel tutorialLabel;
        FilledButton tutorialButton;
    };

    class GraphicsSection : public juce::Component
    {
    public:
        GraphicsSection (CorvellAudioProcessor& processor, ManagedTimerSource& timerSource);
        ~GraphicsSection() override;

        void resized() override;

        CorvellAudioProcessor* const processor;
        CorvellSectionHeader header;
        CorvellLabel showMetersLabel;
        FilledToggleButton showMetersButton;
        CorvellLabel brightnessLabel;
        MiniLabelKnob brightnessKnob;
        CorvellLabel openGLLabel;
        FilledToggleButton openGLButton;
        CorvellLabel colourSchemeLabel;
        CorvellComboBox colourSchemeBox;
    };

    class PresetsSection : public juce::Component
    {
    public:
        explicit PresetsSection (CorvellAudioProcessor& processor);
        ~PresetsSection() override;

        void resized() override;

        CorvellAudioProcessor* const processor;
        CorvellSectionHeader header;
        CorvellLabel presetsFolderLabel;
        FilledButton revealButton;
        CorvellLabel defaultSettingsLabel;
        FilledButton saveDefaultButton;
    };

    ZestrelSettingsPage (CorvellAudioProcessor& processor, ManagedTimerSource& timerSource);
    // With a version checker other than the processor's (tests point one at
    // a service of their own).
    ZestrelSettingsPage (CorvellAudioProcessor& processor, ManagedTimerSource& timerSource, CorvellVersionChecker& versionChecker);
    ~ZestrelSettingsPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    bool shouldShowPresetBar() override;
    NavigationComponent* getNavigationComponent() override;

    void buttonClicked (juce::Button*) override;

    // What the warning of a failed SAVE says.
    static const char* const saveFailedTitle;
    static const char* const saveFailedMessage;
    // What the warning says when the desktop's opener could not be started
    // for SHOW, REVEAL or UPDATE.
    static const char* const openFailedTitle;
    static const char* const openFailedMessage;

    CorvellAudioProcessor& processor;
    NavComponent navComponent;
    InfoSection infoSection;
    GraphicsSection graphicsSection;
    PresetsSection presetsSection;
    // Shown over the page when the default settings could not be saved, or
    // when nothing could be opened.
    WarningBox warningBox;

private:
    void openUpdateLink();
    void saveDefaultSettings();
    void openOrSaySo (const juce::String& target, int accepted);

    JUCE_DECLARE_NON_COPYABLE (ZestrelSettingsPage)
};
