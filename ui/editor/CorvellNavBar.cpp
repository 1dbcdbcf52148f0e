#include "ui/editor/CorvellNavBar.h"

#include "processor/CorvellAudioProcessor.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <algorithm>

CorvellNavBar::CorvellNavBar (CorvellAudioProcessor& owningProcessor,
                              std::unique_ptr<CorvellPage> settings,
                              std::unique_ptr<juce::Component> libraryPreviewPage,
                              std::unique_ptr<juce::Component> savePreviewPage,
                              ManagedTimerSource&)
    : processor (&owningProcessor),
      settingsPage (std::move (settings)),
      libraryPreview (std::move (libraryPreviewPage)),
      savePreview (std::move (savePreviewPage))
{
}

CorvellNavBar::~CorvellNavBar()
{
    listeners.clear();
}

void CorvellNavBar::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::panelColourId));
}

void CorvellNavBar::resized()
{
    if (navigationComponent == nullptr)
        return;

    const int width = getWidth();
    const int height = getHeight();
    const int preferred = navigationComponent->getPreferredWidth();

    if (preferred == -1)
    {
        navigationComponent->setBounds (0, 0, width, height);
        return;
    }

    const float s = uiScaleOf (processor->uiScaleParameter);
    int available = width;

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
        return;
    }

    navigationComponent = page->getNavigationComponent();

    if (navigationComponent != nullptr)
    {
        addAndMakeVisible (navigationComponent);
        navigationComponent->sendLookAndFeelChange();
    }

    resized();
}

void CorvellNavBar::addListener (Listener* listener)
{
    listeners.add (listener);
}

void CorvellNavBar::removeListener (Listener* listener)
{
    listeners.remove (listener);
}
