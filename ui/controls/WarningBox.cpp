/*
 * Covers a page with a dimming layer and a centred panel until OK is pressed. show makes the box a
 * child of the page and listens to it, so that the box can take on the page's size. `page` is
 * non-null just while that listening lasts, and dismissal, the page's deletion and the destructor
 * all end it through stopFollowing. Panel, button and text sizes scale with the UI scale read at
 * the time.
 */
#include "ui/controls/WarningBox.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

#include <algorithm>

WarningBox::WarningBox (CorvellParameterFloat* uiScaleParameter)
    : uiScale (uiScaleParameter),
      okButton ("OK", uiScaleParameter)
{
    setVisible (false);
    addAndMakeVisible (okButton);
    okButton.onClick = [this]
    {
        // Hidden before the callback runs, so a callback that calls show again leaves its new
        // warning up.
        dismiss();

        if (onDismiss)
            onDismiss();
    };
}

WarningBox::~WarningBox()
{
    stopFollowing();
}

void WarningBox::show (juce::Component& pageToCover, const juce::String& titleText, const juce::String& messageText)
{
    title = titleText;
    message = messageText;

    // The listener moves only when the page changes; showing a second warning on the same page
    // just replaces the texts.
    if (page != &pageToCover)
    {
        stopFollowing();
        page = &pageToCover;
        page->addComponentListener (this);
    }

    if (getParentComponent() != page)
        page->addChildComponent (this);

    setBounds (page->getLocalBounds());
    setVisible (true);
    toFront (false);
    repaint();
}

void WarningBox::dismiss()
{
    // The box stays a hidden child of the page, so the next show there need not add it again.
    setVisible (false);
    stopFollowing();
}

bool WarningBox::isShown() const
{
    // Visibility alone is not enough: when the page is deleted the box lets go of it but keeps its
    // visible flag.
    return isVisible() && page != nullptr;
}

void WarningBox::stopFollowing()
{
    if (page != nullptr)
        page->removeComponentListener (this);

    page = nullptr;
}

void WarningBox::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A page that only moves needs nothing, as the box's bounds are relative to it.
    if (wasResized && &component == page)
        setBounds (page->getLocalBounds());
}

void WarningBox::componentBeingDeleted (juce::Component& component)
{
    // The last chance to unregister; keeping the pointer would leave stopFollowing to call into a
    // dead page later.
    if (&component == page)
        stopFollowing();
}

juce::Rectangle<int> WarningBox::getPanelBounds() const
{
    const float s = uiScaleOf (uiScale);
    // At scale 1 a page of 500 by 300 gets a panel of 360 by 150 at (70, 75); a smaller page
    // limits the panel to its own size.
    const int width = std::min (getWidth(), (int) (360.0f * s));
    const int height = std::min (getHeight(), (int) (150.0f * s));
    return { (getWidth() - width) / 2, (getHeight() - height) / 2, width, height };
}

void WarningBox::resized()
{
    const float s = uiScaleOf (uiScale);
    const auto panel = getPanelBounds();
    const int buttonWidth = std::min (panel.getWidth(), (int) (80.0f * s));
    const int buttonHeight = std::min (panel.getHeight(), (int) (24.0f * s));
    const int margin = (int) (12.0f * s);

    okButton.setBounds (panel.getCentreX() - buttonWidth / 2,
                        panel.getBottom() - std::min (panel.getHeight(), buttonHeight + margin),
                        buttonWidth, buttonHeight);
}

void WarningBox::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    const float s = uiScaleOf (uiScale);

    // The page stays in sight, dimmed, so the user sees what the warning
    // is about.
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId).withAlpha (0.6f));

    const auto panel = getPanelBounds();
    g.setColour (findColour (CorvellLookAndFeel::panelColourId));
    g.fillRect (panel);
    g.setColour (findColour (CorvellLookAndFeel::foregroundColourId));
    g.drawRect (panel);

    const int margin = (int) (12.0f * s);
    auto text = panel.reduced (margin);
    // Keeps the text off the button: at scale 1 it ends 42 pixels above the panel's bottom, and
    // the button starts at 36.
    text.removeFromBottom ((int) (30.0f * s));

    g.setColour (findColour (CorvellLookAndFeel::textColourId));
    g.setFont (lookAndFeel.getAlertWindowFont().withHeight (16.0f * s).boldened());
    g.drawFittedText (title, text.removeFromTop ((int) (24.0f * s)), juce::Justification::centred, 1);

    g.setFont (lookAndFeel.getAlertWindowFont().withHeight (13.0f * s));
    g.drawFittedText (message, text, juce::Justification::centred, 4, 0.9f);
}
