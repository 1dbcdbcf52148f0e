#pragma once

#include "ui/controls/FilledButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class CorvellParameterFloat;

// A warning that a page shows over itself until the user presses OK. It
// never runs a modal loop (which would stall the host's window): `show`
// returns at once, and while the box is up it only takes the clicks that
// land on the page it covers. It follows the page's size.
class WarningBox : public juce::Component,
                   private juce::ComponentListener
{
public:
    explicit WarningBox (CorvellParameterFloat* uiScale);
    ~WarningBox() override;

    // Puts the box over `page` as its topmost child, replacing what it
    // showed before.
    void show (juce::Component& page, const juce::String& title, const juce::String& message);

    // Hides the box and lets the page go; nothing when it is not shown.
    void dismiss();

    bool isShown() const;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The framed panel in the middle, in the box's coordinates.
    juce::Rectangle<int> getPanelBounds() const;

    CorvellParameterFloat* const uiScale;
    juce::String title;
    juce::String message;
    FilledButton okButton;

    // Called after OK has hidden the box.
    std::function<void()> onDismiss;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;
    void stopFollowing();

    juce::Component* page = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WarningBox)
};
