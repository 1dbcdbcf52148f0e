#pragma once

#include "ui/controls/CorvellPage.h"
#include "ui/presets/CorvellPresetBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvellAudioProcessor;
class ManagedTimerSource;

// The strip across the top of the editor: the preset bar across its whole
// area and, in front of it, the navigation component of the current page,
// at the right end or across the whole strip. On each page change it swaps
// that component, shows or hides the preset bar and tells it which of its
// page buttons apply. The preset bar's page requests pass through it to the
// editor.
class CorvellNavBar : public juce::Component,
                      public CorvellPresetBar::Listener
{
public:
    // What the bar asks of the editor.
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void pageRequested (CorvellNavBar* bar, CorvellPage* page) = 0;
        virtual void backRequested (CorvellNavBar* bar) = 0;
    };

    // The preset bar takes the three pages over.
    CorvellNavBar (CorvellAudioProcessor& processor,
                   std::unique_ptr<CorvellPage> settingsPage,
                   std::unique_ptr<juce::Component> libraryPreview,
                   std::unique_ptr<juce::Component> savePreview,
                   ManagedTimerSource& timerSource);
    ~CorvellNavBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // CorvellPresetBar::Listener: passed on to the editor.
    void presetBarPageRequested (CorvellPresetBar& bar, CorvellPage* page) override;
    void presetBarBackRequested (CorvellPresetBar& bar) override;

    // Called by the editor each time a page becomes current; `page` may be
    // null (then only the empty strip shows).
    void setPage (CorvellPage* page, bool isMainPage);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The width kept free at the right end of the strip on the main page,
    // at scale 1.
    static constexpr int mainPageReserve = 36;

    CorvellAudioProcessor* const processor;
    CorvellPresetBar presetBar;

    // The current page's, while shown here; not owned.
    CorvellPage::NavigationComponent* navigationComponent = nullptr;
    bool isMainPage = true;
    juce::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE (CorvellNavBar)
};
