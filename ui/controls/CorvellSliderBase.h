#pragma once

#include "ui/controls/CorvellLabel.h"
#include "ui/controls/ParameterSlider.h"

#include <optional>

class CorvellParameterFloat;

// The knob family: a parameter slider with a value read-out and a name,
// showing one or the other. The value shows while the pointer is over the
// control, while it is dragged and after every change; after `idleTicksToName`
// quiet ticks a control built with a name returns to it. A double-click
// opens the read-out for typing a value. Drags move the value relative to
// the press.
class CorvellSliderBase : public ParameterSlider,
                          public juce::Label::Listener
{
public:
    static constexpr int idleTicksToName = 11;

    CorvellSliderBase (CorvellParameter* parameter, ManagedTimerSource* timerSource, bool showName,
                       CorvellParameterFloat* uiScale);
    ~CorvellSliderBase() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void startedDragging() override;
    void valueChanged() override;
    juce::String getTextFromValue (double value) override;
    void managedTimerCallback() override;
    bool updateFromParameter() override;

    // Fills the value read-out; each kind of control fits the text its way.
    virtual void updateValueText();

    // Applies what was typed into the read-out.
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void labelTextChanged (juce::Label*) override;

    virtual void showValue();
    virtual void setActive (bool shouldBeActive);
    virtual void setLabelText (const juce::String& text);

    CorvellLabel valueLabel;
    CorvellLabel nameLabel;

    int decimals = 2;
    bool appendUnit = true;
    float boxWidth = 50.0f;
    float boxHeight = 18.0f;
    bool active = true;
    float alpha = 1.0f;
    const float fillAlpha = 0.66f;
    int idleTicks = 0;
    juce::String shortName;
    const bool showName;
    CorvellParameterFloat* const uiScale;

protected:
    // True while the pointer is over the control or drags it, or while the
    // read-out is being typed into (a value being typed is in use too).
    bool isInUse() const;

    // Gives the read-out a text, except while it is being typed into:
    // replacing the text would close the editor and commit what was typed.
    void setValueText (const juce::String& text);

    // The value as text in the parameter's own units: with the given
    // decimals and, when asked, the unit (any parameter that is not a
    // float gives its plain text).
    juce::String valueText (int decimalPlaces, bool withUnit) const;

    // What the small knob and the vertical slider measure before they fit
    // the value into their width by an estimated character count.
    struct TextFit
    {
        juce::String full;    // with `decimals` and, when `appendUnit`, the unit
        int sign = 0;         // 1 for a negative value
        int wholeLength = 0;  // digits without decimals, no minus
        int decimalLength = 0;
        int unitLength = 0;
        int characterWidth = 1;
        float available = 1.0f;
        int fit = 0;          // characters that fit; never below 0
    };

    TextFit measureTextFit();

    // The first of the common forms that fits: the full text, without the
    // unit, with fewer decimals; nothing when none does.
    std::optional<juce::String> fittedText (const TextFit&) const;

    // `count` spaces, at most ten.
    static juce::String spaces (int count);

    // A bound controller or a learn in progress shows in the secondary
    // accent instead of `colourId`, whether or not this control learns.
    juce::Colour colourShowingBinding (int colourId) const;

    // The knobs' value stretch along their track and the dot of diameter
    // 2 x `margin` at its end.
    void drawKnobValue (juce::Graphics&, const juce::Path& value, juce::Point<float> thumb, float margin);

private:
    juce::String textBeforeEdit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellSliderBase)
};
