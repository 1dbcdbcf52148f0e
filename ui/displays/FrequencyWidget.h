#pragma once

#include "ui/controls/HorizontalLine.h"
#include "ui/controls/ParameterSlider.h"
#include "ui/displays/Bracket.h"

class CorvellParameter;
class GUIContext;

// The marker of one crossover frequency on a band display: a translucent
// strip framed by two brackets opening outwards, with a rule across the
// middle third, all in the accent colour; the middle third lights up while
// the crossover is hovered or dragged. It takes no mouse input itself: the
// band display owns the gestures and reaches the parameter through `slider`,
// which is never shown.
class FrequencyWidget : public juce::Component
{
public:
    FrequencyWidget (CorvellParameter* parameter, const GUIContext& context);
    ~FrequencyWidget() override;

    // Stores the flag and recolours the brackets and the rule; the owner
    // repaints.
    void setHighlighted (bool shouldBeHighlighted);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // Bound to the crossover parameter and ticked with the page; not a child.
    ParameterSlider slider;
    juce::Rectangle<int> highlightArea;
    bool highlighted = false;
    HorizontalLine line;
    Bracket leftBracket;
    Bracket rightBracket;

private:
    // The brackets and the rule draw their foreground in the accent.
    void applyAccent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyWidget)
};
