#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvellPageHost;

// A page the editor shows below its navigation bar. It tells the bar
// whether the preset bar stays visible and which small component of its own
// the bar shows for it. While it is the current page it knows its editor,
// and can switch pages itself through it.
class CorvellPage : public juce::Component
{
public:
    // What the navigation bar shows for the page while it is current. The
    // page owns it; the bar only shows it as a child.
    class NavigationComponent : public juce::Component
    {
    public:
        NavigationComponent();
        ~NavigationComponent() override;

        // The width the bar gives the component at scale 1, or -1 for the
        // whole bar.
        virtual int getPreferredWidth();
    };

    CorvellPage();
    ~CorvellPage() override;

    virtual bool shouldShowPresetBar() = 0;

    // A member of the page, or null for none.
    virtual NavigationComponent* getNavigationComponent() = 0;

    // Both do nothing while the page is not current.
    virtual void returnToMainPage();
    virtual void showPage (CorvellPage* page);

    // Called by the editor right after the page became current, and right
    // after it left because another page did. Overriders call these first.
    virtual void pageShown (CorvellPageHost* editorShowingThePage);
    virtual void pageHidden (CorvellPageHost* editorShowingThePage);

    // Set while the page is current, null otherwise.
    CorvellPageHost* editor = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (CorvellPage)
};
