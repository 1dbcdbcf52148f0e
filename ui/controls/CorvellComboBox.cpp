/*
 * Keeps a choice parameter and a drop-down list in step in both directions. The timer tick carries
 * parameter changes to the list without a notification, and a pick by the user comes back through
 * comboBoxChanged as a parameter write.
 */
#include "ui/controls/CorvellComboBox.h"

#include "processor/parameters/CorvellParameterChoice.h"
#include "ui/controls/ButtonDrawing.h"
#include "ui/controls/CorvellShapes.h"

CorvellComboBox::CorvellComboBox (CorvellParameterChoice* boundParameter, ManagedTimerSource* timers)
    : juce::ComboBox (boundParameter->getName (256)),
      ManagedTimer (timers),
      parameter (boundParameter)
{
    // Ids start at 1 because JUCE keeps 0 for "nothing selected".
    addItemList (parameter->choices, 1);
    setWantsKeyboardFocus (false);
    showParameter();
    addListener (this);

    if (getCachedComponentImage() == nullptr)
        setBufferedToImage (true);
}

CorvellComboBox::~CorvellComboBox()
{
    removeListener (this);
}

int CorvellComboBox::parameterIndex() const
{
    return juce::roundToInt (parameter->index.load (std::memory_order_relaxed));
}

void CorvellComboBox::showParameter()
{
    const int index = parameterIndex();

    // Comparing with the last shown index, not the selected id, leaves the list alone until the
    // parameter itself moves.
    if (index == lastIndex)
        return;

    lastIndex = index;
    // A notification here would reach comboBoxChanged and write a host change back as if the user
    // had made it.
    setSelectedId (index + 1, juce::dontSendNotification);
}

void CorvellComboBox::managedTimerCallback()
{
    showParameter();
}

void CorvellComboBox::comboBoxChanged (juce::ComboBox*)
{
    // One gesture per pick, also when the parameter already holds the
    // choice (a host change the tick has not shown yet).
    parameter->beginChangeGesture();

    const int id = getSelectedId();

    if (id != parameterIndex() + 1)
    {
        // Id 3 is choice index 2, which is then mapped to the 0 to 1 range that hosts use.
        const float normalised = parameter->convertTo0to1 ((float) (id - 1));
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }

    parameter->endChangeGesture();
}

void CorvellComboBox::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    g.setColour (findColour (juce::ComboBox::backgroundColourId).withMultipliedAlpha (backgroundAlpha));
    g.fillRect (0.5f, 0.5f, w + 0.5f, h + 0.5f);

    juce::ComboBox::paint (g);

    // Drawn after the base class so that the brackets lie on top.
    if (parameter->highlighted.load (std::memory_order_relaxed))
    {
        g.setColour (parameter->highlightColour);
        g.strokePath (ButtonDrawing::cornerBrackets (w, h), CorvellShapes::stroke (1.0f));
    }
}
