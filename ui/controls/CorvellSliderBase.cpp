/*
 * Switches a parameter slider between a value label and a name label, and lets the value be typed.
 * Pointer entry, drags and value changes lead to showValue(), which restarts the idle count that
 * managedTimerCallback() raises until the name returns. Typed text goes from mouseDoubleClick()
 * through editorHidden() to valueChanged(), inside one change gesture. For derived controls,
 * measureTextFit() supplies the estimate from which fittedText() picks the longest form that fits.
 */
#include "ui/controls/CorvellSliderBase.h"

#include "ui/controls/CorvellLookAndFeel.h"

#include "processor/parameters/CorvellParameterFloat.h"

#include <cmath>

namespace
{
constexpr int labelNameLength = 20;
constexpr int shortNameLength = 10;
constexpr int initialValueTextLength = 5;
constexpr int textLength = 1024;

// The labels let the mouse through, so hovering, dragging and double-clicking on the text reach
// the slider itself. addAndMakeVisible() turns the label on, so a caller that wants it hidden must
// do so afterwards.
void setUpLabel (CorvellLabel& label, juce::Component& owner)
{
    owner.addAndMakeVisible (label);
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({ 0, 2, 0, 2 });
}
} // namespace

// The parameter is read while the members are being initialised, so it must not be null.
CorvellSliderBase::CorvellSliderBase (CorvellParameter* boundParameter, ManagedTimerSource* timerSource,
                                      bool showNameWhenIdle, CorvellParameterFloat* uiScaleParameter)
    : ParameterSlider (boundParameter, timerSource),
      valueLabel (boundParameter->getName (labelNameLength),
                  boundParameter->getText (boundParameter->getValue(), initialValueTextLength), uiScaleParameter),
      nameLabel (boundParameter->getName (labelNameLength), boundParameter->getName (shortNameLength), uiScaleParameter),
      shortName (boundParameter->getName (shortNameLength)),
      showName (showNameWhenIdle),
      uiScale (uiScaleParameter)
{
    setUpLabel (valueLabel, *this);
    valueLabel.addListener (this);
    valueLabel.setEnabled (true);
    valueLabel.setVisible (! showName);
    valueLabel.setWantsKeyboardFocus (true);

    setUpLabel (nameLabel, *this);
    nameLabel.setVisible (showName);

    setSliderSnapsToMousePosition (false);
    // The slider runs over 0 to 1 without steps; converting to the parameter's own units is left
    // to the parameter when text is made.
    setRange (0.0, 1.0, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    setBufferedToImage (false);
}

CorvellSliderBase::~CorvellSliderBase()
{
    valueLabel.removeListener (this);
    // lookAndFeelChanged() may have pointed the label at an object inside the look-and-feel, which
    // this control doesn't own, so the label lets go of it before it is destroyed.
    valueLabel.setLookAndFeel (nullptr);
}

bool CorvellSliderBase::isInUse() const
{
    return isMouseOverOrDragging() || valueLabel.isBeingEdited();
}

void CorvellSliderBase::setValueText (const juce::String& text)
{
    if (! valueLabel.isBeingEdited())
        valueLabel.setText (text, juce::dontSendNotification);
}

void CorvellSliderBase::showValue()
{
    valueLabel.setVisible (true);
    nameLabel.setVisible (false);
    idleTicks = 0;
}

void CorvellSliderBase::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;
    alpha = active ? 1.0f : 0.5f;
    repaint();
}

void CorvellSliderBase::setLabelText (const juce::String& text)
{
    shortName = text;
    nameLabel.setText (text, juce::dontSendNotification);
}

void CorvellSliderBase::updateValueText()
{
}

void CorvellSliderBase::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    showValue();
}

// The text is remembered before the editor opens because editorHidden() compares against it. The
// base handler isn't called, so JUCE's own double-click reset to a default value doesn't run.
void CorvellSliderBase::mouseDoubleClick (const juce::MouseEvent&)
{
    showValue();
    textBeforeEdit = valueLabel.getText();
    valueLabel.showEditor();
}

void CorvellSliderBase::editorHidden (juce::Label* label, juce::TextEditor& editor)
{
    if (label != &valueLabel)
        return;

    // Escape (or Return on an untouched text) leaves the value alone: the
    // shown text is rounded, and reading it back would move the value.
    const auto typed = editor.getText();

    if (typed == textBeforeEdit)
        return;

    // Set silently, because a notification here would send the change before the gesture has
    // begun. valueChanged() is therefore called by hand between the begin and end calls.
    setValue (getValueFromText (typed), juce::dontSendNotification);

    // A typed value is one edit, so the host and the undo history see it
    // as one gesture.
    parameter->beginChangeGesture();
    valueChanged();
    parameter->endChangeGesture();
}

void CorvellSliderBase::labelTextChanged (juce::Label*)
{
}

void CorvellSliderBase::lookAndFeelChanged()
{
    // The state is the same, so the version in this class returns at once; the call is there for
    // overrides, since setActive() is virtual.
    setActive (active);

    // Must precede updateValueText(), since measureTextFit() takes its font from the label's
    // look-and-feel. Under a look-and-feel of another type the label keeps the one it has.
    if (auto* corvell = dynamic_cast<CorvellLookAndFeel*> (&getLookAndFeel()))
        valueLabel.setLookAndFeel (&corvell->valueLookAndFeel);

    // The read-out is fitted by its font's measure, which may just have
    // changed.
    updateValueText();
}

void CorvellSliderBase::startedDragging()
{
    ParameterSlider::startedDragging();
    showValue();
}

void CorvellSliderBase::valueChanged()
{
    ParameterSlider::valueChanged();
    updateValueText();
    showValue();
}

juce::String CorvellSliderBase::valueText (int decimalPlaces, bool withUnit) const
{
    if (auto* floatParameter = dynamic_cast<const CorvellParameterFloat*> (parameter))
        return floatParameter->formatValue ((float) getValue(), textLength, decimalPlaces, withUnit);

    return parameter->getText ((float) getValue(), textLength);
}

juce::String CorvellSliderBase::getTextFromValue (double value)
{
    if (auto* floatParameter = dynamic_cast<const CorvellParameterFloat*> (parameter))
        return floatParameter->formatValue ((float) value, textLength, decimals, appendUnit);

    return parameter->getText ((float) value, textLength);
}

bool CorvellSliderBase::updateFromParameter()
{
    const bool changed = ParameterSlider::updateFromParameter();

    // Only a real change brings the value up; doing so on every call would keep resetting the idle
    // count and the name would never return.
    if (changed)
    {
        updateValueText();
        showValue();
    }

    return changed;
}

void CorvellSliderBase::managedTimerCallback()
{
    if (isInUse())
    {
        idleTicks = 0;
    }
    else
    {
        ++idleTicks;

        // showValue() and use both reset the count to 0, so the name comes back on the eleventh
        // idle tick in a row.
        if (showName && idleTicks >= idleTicksToName)
        {
            nameLabel.setVisible (true);
            valueLabel.setVisible (false);
        }
    }

    ParameterSlider::managedTimerCallback();
}

CorvellSliderBase::TextFit CorvellSliderBase::measureTextFit()
{
    TextFit m;
    m.full = valueText (decimals, appendUnit);
    m.sign = m.full.getDoubleValue() < 0.0 ? 1 : 0;

    const auto* floatParameter = dynamic_cast<const CorvellParameterFloat*> (parameter);

    // Minus signs are stripped here because `sign` counts them separately in fittedText().
    m.wholeLength = valueText (0, false).removeCharacters ("-").length();
    m.decimalLength = valueText (decimals, false).removeCharacters ("-").length();
    m.unitLength = floatParameter != nullptr ? floatParameter->formatValue (0.0f, textLength, -1, false).length()
                                             : parameter->getText (0.0f, textLength).length();

    const auto font = valueLabel.getLookAndFeel().getLabelFont (valueLabel);
    // At least 1, since the estimate below divides by it.
    m.characterWidth = juce::jmax (1, (int) std::ceil (font.getStringWidthFloat ("O")));
    m.available = getWidth() < 2 ? 1.0f : (float) getWidth();

    const auto border = valueLabel.getBorderSize();
    // An average character is taken as 0.7 of an "O". With a width of 44, borders of 2 + 2 and an
    // "O" 8 wide, 40 / 5.6 gives a fit of 7.
    const float room = m.available - (float) (border.getLeft() + border.getRight());

    // A control narrower than the read-out's borders has room for nothing.
    m.fit = juce::jmax (0, (int) std::floor (room / ((float) m.characterWidth * 0.7f)));
    return m;
}

std::optional<juce::String> CorvellSliderBase::fittedText (const TextFit& m) const
{
    if (m.unitLength + m.decimalLength + m.sign <= m.fit)
        return m.full;

    if (m.decimalLength + m.sign <= m.fit)
        return valueText (decimals, false);

    // The extra 1 is the decimal point. For -12.34 with a fit of 5, two digits and the sign leave
    // 5 - 3 - 1 = 1 decimal, so -12.3; a fit of 3 or 4 leaves none, so -12.
    if (m.wholeLength + m.sign <= m.fit)
        return valueText (juce::jmin (decimals, juce::jmax (m.fit - (m.wholeLength + m.sign) - 1, 0)), false);

    return std::nullopt;
}

// A negative count gives an empty string.
juce::String CorvellSliderBase::spaces (int count)
{
    return juce::String::repeatedString (" ", juce::jlimit (0, 10, count));
}

juce::Colour CorvellSliderBase::colourShowingBinding (int colourId) const
{
    // -1 means that no controller is bound. Relaxed order is enough because only this one number
    // is read and no other data depends on it.
    const bool bound = parameter->midiCC.load (std::memory_order_relaxed) != -1 || learnHighlight;
    return findColour (bound ? (int) CorvellLookAndFeel::secondaryAccentColourId : colourId);
}

void CorvellSliderBase::drawKnobValue (juce::Graphics& g, const juce::Path& value, juce::Point<float> thumb, float margin)
{
    const auto colour = colourShowingBinding (juce::Slider::trackColourId);
    g.setColour (colour);
    g.strokePath (value, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // Drawn after the value line so that the filled dot covers the line's end; the outline then
    // goes over the fill.
    const juce::Rectangle<float> dot (thumb.x - margin, thumb.y - margin, 2.0f * margin, 2.0f * margin);
    g.setColour (findColour (juce::Slider::textBoxBackgroundColourId));
    g.fillEllipse (dot);
    g.setColour (colour);
    g.drawEllipse (dot, 1.0f);
}
