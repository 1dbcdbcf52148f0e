#pragma once

#include "ui/controls/CorvellPageHost.h"
#include "ui/controls/ManagedTimer.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/displays/ManagedOpenGLRenderer.h"
#include "ui/editor/CorvellNavBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvellAudioProcessor;
class CorvellLookAndFeel;
class CorvellPage;
class CorvellResizableCornerComponent;
class SyncErrorOverlay;

// The plug-in's window, without anything product-specific: one page at a
// time below a navigation bar, sized by the "uiscale" parameter from a
// design size of 767 x 952, owner of the editor's one timer source and of
// its OpenGL decision.
//
// Construction sets up the look-and-feel, the shared tool-tip window and
// the size, and starts the OpenGL test; the pages are built only when the
// test reports (renderingModeChosen). The editor follows the processor's
// broadcasts for the colour scheme, the scale and restored states, and on
// every tick checks whether the factory content failed to install.
//
// The scale lives in the processor, not here: every resize writes it back,
// and the processor's "ui_scale_changed" sizes the editor from it.
// Everything runs on the message thread.
class ScalableMultiPageOpenGLEditor : public juce::AudioProcessorEditor,
                                      public ManagedOpenGLRenderer,
                                      public ManagedTimerSource,
                                      public ManagedTimer,
                                      public CorvellNavBar::Listener,
                                      public juce::ActionListener,
                                      public juce::ActionBroadcaster,
                                      public CorvellPageHost
{
public:
    explicit ScalableMultiPageOpenGLEditor (CorvellAudioProcessor& processor);
    ~ScalableMultiPageOpenGLEditor() override;

    // Builds the pages, the navigation bar and shows the main page. Called
    // once, when the OpenGL test has reported.
    void renderingModeChosen (bool usingOpenGL) override;
    virtual std::unique_ptr<CorvellPage> createMainPage (bool usingOpenGL) = 0;
    virtual std::unique_ptr<CorvellPage> createSettingsPage() = 0;
    // A main page for the preset library or save page to show, built
    // without OpenGL and never made current. It takes no clicks, so
    // products build it without anything that waits for the user (the
    // first-run tutorial). By default a plain main page.
    virtual std::unique_ptr<CorvellPage> createMainPagePreview();

    // Hides the current page (even when it is `page`) and shows `page`.
    void setCurrentPage (CorvellPage* page) override;
    void showMainPage() override;

    // CorvellNavBar::Listener.
    void pageRequested (CorvellNavBar* bar, CorvellPage* page) override;
    void backRequested (CorvellNavBar* bar) override;

    // Every 50 ms: the factory-content check.
    void managedTimerCallback() override;

    // "color_scheme_changed", "ui_scale_changed", "processor_state_restored".
    void actionListenerCallback (const juce::String& message) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Host support: a parameter's highlight, and which parameter a control
    // is bound to.
    void setControlHighlight (juce::AudioProcessorEditor::ParameterControlHighlightInfo info) override;
    int getControlParameterIndex (juce::Component& control) override;

    static constexpr float designWidth = 767.0f;
    static constexpr float designHeight = 952.0f;
    // The part of the display's usable height the editor may take.
    static constexpr float maximumHeightShare = 0.85f;
    static constexpr int tooltipDelayMs = 1400;

    // The settings key that holds the last failure the user dismissed.
    static constexpr const char* syncErrorAcknowledgedKey = "sync_error_acknowledged";

    // Never null.
    CorvellAudioProcessor* const processor;
    const float baseWidth = designWidth;
    const float baseHeight = designHeight;
    std::unique_ptr<CorvellLookAndFeel> lookAndFeel;
    std::shared_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<CorvellNavBar> navBar;
    std::unique_ptr<CorvellPage> mainPage;
    CorvellPage* currentPage = nullptr;
    bool initialising = true;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<CorvellResizableCornerComponent> resizableCorner;
    std::unique_ptr<SyncErrorOverlay> syncErrorOverlay;
    juce::String shownSyncErrorKey;

private:
    void applyColourScheme();
    void applyScale();
    void setInitialSize();
    void updateSizeLimits();
    void writeScaleForWidth (int width);
    void checkFactorySync();

    JUCE_DECLARE_NON_COPYABLE (ScalableMultiPageOpenGLEditor)
};
