#pragma once

#include "ui/controls/ParameterToggleButton.h"

#include <memory>

class CorvellParameterFloat;

// A parameter switch in the look of a FilledButton: off, a translucent body
// with corner brackets; on, filled with the accent and framed. A parameter
// with a MIDI controller, or one being learned, shows its frame or brackets
// in the secondary accent. Painted into a cached image.
class FilledToggleButton : public ParameterToggleButton
{
public:
    FilledToggleButton (CorvellParameterBool* parameter, ManagedTimerSource* timers, CorvellParameterFloat* uiScale);
    ~FilledToggleButton() override;

    // Colours are read at paint time; there is nothing to redo here.
    void lookAndFeelChanged() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The font drawn in: the look-and-feel's alert-window font at
    // `fontHeight` x scale while `font` is unset, else `font` with its
    // height times the scale.
    juce::Font getButtonFont();

    juce::Font font;
    float fontHeight = 12.0f;
    // When false every colour but the MIDI one is drawn at half its alpha.
    bool bright = true;
    float fillAlpha = 0.66f;
    CorvellParameterFloat* const uiScale;
    // Shown while off instead of the button text, when not empty.
    juce::String offText;
    std::unique_ptr<juce::Drawable> icon;
    // The colour the icon's content is drawn in now.
    juce::Colour iconColour;

private:
    bool showsMidiColour() const;

    JUCE_DECLARE_NON_COPYABLE (FilledToggleButton)
};
