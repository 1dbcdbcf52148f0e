/*
 * Keeps a text field's font height in step with the UI scale. A scale change arrives either as an
 * async update or as a flag the timer polls, and both end in applyFontHeight() on the message
 * thread, which rebuilds the font from the base height.
 */
#include "ui/controls/CorvellTextEditor.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"

CorvellTextEditor::CorvellTextEditor (CorvellParameterFloat* uiScaleParameter)
    : juce::TextEditor (juce::String()),
      uiScale (uiScaleParameter)
{
    if (uiScale != nullptr)
    {
        uiScale->addListener (this);
        startTimer (pollIntervalMs);
    }

    applyFontHeight();
}

CorvellTextEditor::~CorvellTextEditor()
{
    // Once removed, the parameter is not calling us on any thread (it holds
    // its listener lock while it calls), so nothing raises the flag again.
    if (uiScale != nullptr)
        uiScale->removeListener (this);

    stopTimer();
    cancelPendingUpdate();
}

void CorvellTextEditor::lookAndFeelChanged()
{
    setColour (juce::TextEditor::textColourId, findColour (CorvellLookAndFeel::textColourId));
    applyFontToAllText (getFont());
}

void CorvellTextEditor::parameterValueChanged (int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }

    scaleChangePending.store (true, std::memory_order_release);
}

void CorvellTextEditor::parameterGestureChanged (int, bool)
{
}

void CorvellTextEditor::handleAsyncUpdate()
{
    scaleChangePending.store (false, std::memory_order_release);
    applyFontHeight();
}

void CorvellTextEditor::timerCallback()
{
    // The flag is taken before the scale is read, so a change that lands during the update raises
    // it again for the next tick.
    if (! scaleChangePending.exchange (false, std::memory_order_acq_rel))
        return;

    cancelPendingUpdate();
    applyFontHeight();
}

void CorvellTextEditor::applyFontHeight()
{
    // Starts from baseFontHeight, not the current height, so repeated updates don't compound: 15
    // at scale 2 gives 30 each time.
    const auto font = getFont().withHeight (baseFontHeight * uiScaleOf (uiScale));
    setFont (font);
    applyFontToAllText (font);
}
