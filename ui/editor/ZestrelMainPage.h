#pragma once

#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/HorizontalLine.h"
#include "ui/controls/ManagedTimer.h"
#include "ui/controls/TextOverlayComponent.h"
#include "ui/controls/VerticalLine.h"
#include "ui/editor/ModulationGUIComponent.h"
#include "ui/editor/PluginInfoComponent.h"
#include "ui/editor/TutorialManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ZestrelEditor;

// The editor's first page: a header with the two logos and the global
// controls (Active, Oversampling, Hard Limit), a rule, and below it the
// product's control page, which the processor's parameter set builds. Two
// translucent overlays cover the control page while the effect is
// bypassed. The page owns the context record its controls and displays are
// built from (at a fixed address for the page's life) and the first-run
// tutorial.
//
// The editor makes three: the live one, and two previews (built without
// OpenGL, never shown as a page, taking no clicks) for the preset library
// and save pages. A preview never runs the tutorial: nobody could dismiss
// it there.
class ZestrelMainPage : public ModulationGUIComponent,
                        public ManagedTimer
{
public:
    enum class Kind
    {
        live,
        preview
    };

    // The navigation bar shows nothing of its own for the main page.
    class NavComponent : public CorvellPage::NavigationComponent
    {
    public:
        int getPreferredWidth() override;
        void resized() override;
    };

    ZestrelMainPage (ZestrelProcessor& processor, ZestrelEditor& editor, bool usingOpenGL, Kind kind = Kind::live);
    ~ZestrelMainPage() override;

    // With OpenGL the renderer clears each frame in the background colour.
    void lookAndFeelChanged() override;
    // Without OpenGL the page paints its own background.
    void paint (juce::Graphics&) override;
    void resized() override;

    bool shouldShowPresetBar() override;
    NavigationComponent* getNavigationComponent() override;
    // Starts the tutorial when the settings page asked for it.
    void pageShown (CorvellPageHost* editorShowingThePage) override;

    // The bypass overlays follow the Active button.
    void managedTimerCallback() override;

    // The settings file's record that the user has been through the
    // tutorial, and the settings page's request to run it again.
    static constexpr const char* hasSeenTutorialKey = "hasSeenZestrelTutorial";
    static constexpr const char* shouldRunTutorialKey = "shouldRunTutorial";

    const Kind kind;

    // Recursive; handed to the product page through the context.
    juce::CriticalSection lock;
    GUIContext context;

    FilledToggleButton activeButton;
    VerticalLine leftDivider;
    CorvellLabel oversamplingLabel;
    CorvellComboBox oversamplingBox;
    VerticalLine rightDivider;
    FilledToggleButton hardLimitButton;
    PluginInfoComponent leftLogo;
    PluginInfoComponent rightLogo;
    HorizontalLine headerRule;
    // Null until the parameter set builds one; its place is kept.
    std::unique_ptr<juce::Component> productPage;
    const bool usingOpenGL;
    TextOverlayComponent bypassOverlayTop;
    TextOverlayComponent bypassOverlayBottom;
    NavComponent navComponent;
    TutorialManager tutorial;

    // Where the product page lies, whether or not there is one.
    juce::Rectangle<int> productPageBounds;

private:
    void addTutorialSteps();

    JUCE_DECLARE_NON_COPYABLE (ZestrelMainPage)
};
