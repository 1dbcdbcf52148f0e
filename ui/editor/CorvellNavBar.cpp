/*
 * Lays the current page's navigation component over the preset bar and relays the preset bar's
 * requests to its own listeners. setPage swaps the component, lays the strip out again and then
 * sets the preset bar's state; resized works from whatever setPage left behind. The component is
 * only borrowed, so setPage must be given another page, or null, before its owner goes away.
 */
#include "ui/editor/CorvellNavBar.h"

#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <algorithm>

CorvellNavBar::CorvellNavBar (CorvellAudioProcessor& owningProcessor,
                              std::unique_ptr<CorvellPage> settings,
                              std::unique_ptr<juce::Component> libraryPreviewPage,
                              std::unique_ptr<juce::Component> savePreviewPage,
                              ManagedTimerSource& timerSource)
    : processor (&owningProcessor),
      presetBar (owningProcessor, std::move (settings), std::move (libraryPreviewPage), std::move (savePreviewPage),
                 timerSource)
{
    addAndMakeVisible (presetBar);
    presetBar.addListener (this);
}

CorvellNavBar::~CorvellNavBar()
{
    listeners.clear();
    presetBar.removeListener (this);
}

void CorvellNavBar::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

void CorvellNavBar::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    presetBar.setBounds (0, 0, width, height);

    if (navigationComponent == nullptr)
        return;

    const int preferred = navigationComponent->getPreferredWidth();

    // A preferred width of -1 asks for the whole strip, without the main page's reserve.
    if (preferred == -1)
    {
        navigationComponent->setBounds (0, 0, width, height);
        return;
    }

    const float s = uiScaleOf (processor->uiScaleParameter);
    int available = width;

    // On the main page at scale 1.5, a strip 800 wide gives up 54 and keeps 746; a preferred width
    // of 200 becomes 300 and starts at 446. The min keeps a very narrow strip from going negative.
    if (isMainPage)
        available -= std::min (available, (int) ((float) mainPageReserve * s));

    const int componentWidth = std::min (available, (int) (s * (float) preferred));
    navigationComponent->setBounds (available - componentWidth, 0, componentWidth, height);
}

void CorvellNavBar::setPage (CorvellPage* page, bool pageIsMainPage)
{
    isMainPage = pageIsMainPage;

    if (navigationComponent != nullptr)
        removeChildComponent (navigationComponent);

    if (page == nullptr)
    {
        navigationComponent = nullptr;
        presetBar.setVisible (false);
        presetBar.setPageState (false, true);
        return;
    }

    navigationComponent = page->getNavigationComponent();

    if (navigationComponent != nullptr)
    {
        addAndMakeVisible (navigationComponent);
        // The component now inherits its look-and-feel from this bar, so it is told to fetch its
        // colours again.
        navigationComponent->sendLookAndFeelChange();
    }

    // The bar's own size has not changed, so JUCE would not call this for the new component.
    resized();

    presetBar.setVisible (page->shouldShowPresetBar());
    presetBar.setPageState (page == &presetBar.getLibraryPage(), isMainPage || navigationComponent == nullptr);
}

void CorvellNavBar::presetBarPageRequested (CorvellPresetBar&, CorvellPage* page)
{
    listeners.call ([this, page] (Listener& l) { l.pageRequested (this, page); });
}

void CorvellNavBar::presetBarBackRequested (CorvellPresetBar&)
{
    listeners.call ([this] (Listener& l) { l.backRequested (this); });
}

void CorvellNavBar::addListener (Listener* listener)
{
    listeners.add (listener);
}

void CorvellNavBar::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
