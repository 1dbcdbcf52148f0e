/*
 * Keeps a toggle and a bool parameter in step in both directions. A click flips the toggle first
 * and then writes the new state as one gesture; each tick reads the parameter back without
 * notifying, so following it never causes another write. With MIDI learn set, right-button presses
 * and releases go to the learn code instead of the button.
 */
#include "ui/controls/ParameterToggleButton.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "ui/controls/CorvellShapes.h"

ParameterToggleButton::ParameterToggleButton (CorvellParameterBool* boundParameter, ManagedTimerSource* timers)
    : juce::ToggleButton (boundParameter->getName (256)),
      ManagedTimer (timers),
      RightClickMidiLearn (*boundParameter, *this, *this),
      parameter (boundParameter)
{
    setWantsKeyboardFocus (false);
    addListener (this);
    followParameter();
}

ParameterToggleButton::~ParameterToggleButton()
{
    removeListener (this);
}

void ParameterToggleButton::followParameter()
{
    // A parameter outside any processor has no value worth showing.
    if (parameter->getParameterIndex() == -1)
        return;

    const float value = parameter->getValue();

    if (value != (getToggleState() ? 1.0f : 0.0f))
        setToggleState (value >= 0.5f, juce::dontSendNotification);
}

void ParameterToggleButton::setTooltip (const juce::String& text)
{
    setBaseTooltip (text);
}

void ParameterToggleButton::mouseDown (const juce::MouseEvent& e)
{
    // Recorded for each press, before any early return, because buttonClicked reads it later.
    rightClickDown = e.mods.isRightButtonDown();

    if (rightClickDown && midiLearn != nullptr)
    {
        armLearning();
        repaint();
        // The base class never sees this press, so it cannot start a click. Without MIDI learn, a
        // right press carries on as an ordinary one.
        return;
    }

    juce::ToggleButton::mouseDown (e);
}

void ParameterToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && midiLearn != nullptr)
    {
        releaseLearning();
        return;
    }

    juce::ToggleButton::mouseUp (e);
}

void ParameterToggleButton::buttonClicked (juce::Button*)
{
    if (rightClickDown && midiLearn != nullptr)
    {
        // The toggle has already flipped by now but nothing is written, so the next tick sets it
        // back to the parameter's state.
        rightClickDown = false;
        return;
    }

    parameter->setValueWithGesture (getToggleState() ? 1.0f : 0.0f);
}

void ParameterToggleButton::managedTimerCallback()
{
    followParameter();
    followMidiMapping();
}

void ParameterToggleButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto geometry = CorvellShapes::toggleButton ((float) getWidth(), (float) getHeight());

    if (getToggleState())
    {
        // The shorter side sets the dot's size: at 40 by 20 and the default fraction, it is 7
        // across, drawn from 16.5, 6.5.
        const float s = (float) juce::jmin (getWidth(), getHeight());
        const float d = dotSize * s;

        g.setColour (findColour (juce::ToggleButton::textColourId));
        g.fillEllipse (((float) getWidth() - d) / 2.0f, ((float) getHeight() - d) / 2.0f, d, d);
    }

    g.setColour (findColour (juce::ToggleButton::tickColourId));
    g.strokePath (geometry.brackets, CorvellShapes::stroke (1.0f));
}
