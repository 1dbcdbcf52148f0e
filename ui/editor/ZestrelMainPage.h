#pragma once

#include "ui/controls/GUIContext.h"
#include "ui/controls/ManagedTimer.h"
#include "ui/editor/ModulationGUIComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZestrelEditor;

// The editor's first page. The editor makes three: the live one and two
// previews (built without OpenGL) for the preset library and save pages.
// Each holds the context record its controls and displays will be built
// from; the record sits at a fixed address for the page's life.
class ZestrelMainPage : public ModulationGUIComponent,
                        public ManagedTimer
{
public:
    // The navigation bar shows nothing of its own for the main page.
    class NavComponent : public CorvellPage::NavigationComponent
    {
    public:
        int getPreferredWidth() override;
        void resized() override;
    };

    ZestrelMainPage (ZestrelProcessor& processor, ZestrelEditor& editor, bool usingOpenGL);
    ~ZestrelMainPage() override;

    // With OpenGL the renderer clears each frame in the background colour.
    void lookAndFeelChanged() override;
    // Without OpenGL the page paints its own background.
    void paint (juce::Graphics&) override;

    bool shouldShowPresetBar() override;
    NavigationComponent* getNavigationComponent() override;

    void managedTimerCallback() override;

    juce::CriticalSection lock;
    GUIContext context;
    const bool usingOpenGL;
    NavComponent navComponent;

private:
    JUCE_DECLARE_NON_COPYABLE (ZestrelMainPage)
};
