/*
 * Arms and disarms its button as the page's modulation destination. A click changes only the
 * page's pointer and the strip's own flag; the next timer tick compares the two and passes the
 * result to the button, which is when its look changes.
 */
#include "ui/editor/DestinationPatcher.h"

#include "ui/editor/ModulationGUIComponent.h"

DestinationPatcher::DestinationPatcher (ManagedTimerSource* timers, ModulationGUIComponent* owningPage,
                                        CorvellParameterFloat* uiScale)
    : ManagedTimer (timers),
      label ("AltDisplayLabel", " . . .", uiScale),
      page (owningPage)
{
    addAndMakeVisible (button);
    button.setVisible (false);
    button.addListener (this);
    button.setTooltip ("Click this button to turn all Modulation Outputs into knobs which route that output to "
                       "this control, click again to turn them back.");

    addAndMakeVisible (label);
    label.setVisible (false);

    ellipsis.setBufferedToImage (true);
    addAndMakeVisible (ellipsis);
    ellipsis.setVisible (false);
}

DestinationPatcher::~DestinationPatcher()
{
    // A page that outlives the strip must not keep pointing at its button.
    if (page != nullptr && page->armedDestination == &button)
        page->armedDestination = nullptr;

    button.removeListener (this);
}

void DestinationPatcher::resized()
{
    const int w = getWidth(), h = getHeight();
    // With three routes, a strip 100 by 20 gives d = min(20, 25) = 20, so the button is 20 wide
    // and starts at 40, in the middle.
    const int d = juce::jmin (h, w / (maxVisibleRoutes + 1));
    const int f = juce::jmin (w, (w - d) / 2);
    const int g = juce::jmin (w - f, d);
    button.setBounds (f, 0, g, h);
}

void DestinationPatcher::buttonClicked (juce::Button* clicked)
{
    if (page == nullptr || clicked != &button)
        return;

    if (page->armedDestination == &button)
    {
        page->armedDestination = nullptr;
        armed = false;
    }
    else
    {
        // This replaces the button of another strip, if one was armed; that strip notices on its
        // own next tick.
        page->armedDestination = &button;
        armed = true;
    }
}

void DestinationPatcher::managedTimerCallback()
{
    if (page == nullptr)
        return;

    // A strip that is not showing gives up the page's armed destination.
    const bool pageArmsThis = page->armedDestination == &button;
    armed = pageArmsThis && isShowing();

    if (pageArmsThis && ! armed)
        page->armedDestination = nullptr;

    // Repainting only on a change keeps idle ticks free of drawing.
    if (button.patchingActive != armed)
    {
        button.patchingActive = armed;
        button.repaint();
    }

    ellipsis.setVisible (false);
}
