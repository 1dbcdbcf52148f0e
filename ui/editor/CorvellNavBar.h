#pragma once

#include "ui/controls/CorvellPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvellAudioProcessor;
class ManagedTimerSource;

// The strip across the top of the editor. It shows the navigation
// component of the current page, at the right end or across the whole
// strip, and holds the pages the editor hands it for the editor's life:
// the settings page and the two main-page previews of the preset library
// and save pages.
class CorvellNavBar : public juce::Component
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

    // Takes the three pages over.
    CorvellNavBar (CorvellAudioProcessor& processor,
                   std::unique_ptr<CorvellPage> settingsPage,
                   std::unique_ptr<juce::Component> libraryPreview,
                   std::unique_ptr<juce::Component> savePreview,
                   ManagedTimerSource& timerSource);
    ~CorvellNavBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Called by the editor each time a page becomes current; `page` may be
    // null (then nothing is shown).
    void setPage (CorvellPage* page, bool isMainPage);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The width kept free at the right end of the strip on the main page,
    // at scale 1.
    static constexpr int mainPageReserve = 36;

    CorvellAudioProcessor* const processor;

    std::unique_ptr<CorvellPage> settingsPage;
    std::unique_ptr<juce::Component> libraryPreview;
    std::unique_ptr<juce::Component> savePreview;

    // The current page's, while shown here; not owned.
    CorvellPage::NavigationComponent* navigationComponent = nullptr;
    bool isMainPage = true;
    juce::ListenerList<Listener> listeners;

private:
    JUCE_DECLARE_NON_COPYABLE (CorvellNavBar)
};
