#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/ManagedTimer.h"

class CorvellParameterChoice;

// The drop-down list of a choice parameter: one item per choice (id =
// index + 1), following the parameter on the editor's tick and writing the
// user's pick back as one host gesture. Painted into a cached image.
class CorvellComboBox : public juce::ComboBox,
                        public juce::ComboBox::Listener,
                        public ManagedTimer
{
public:
    // The parameter must outlive the box; without `timers` the box keeps
    // the choice it showed at construction.
    CorvellComboBox (CorvellParameterChoice* parameter, ManagedTimerSource* timers);
    ~CorvellComboBox() override;

    void managedTimerCallback() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void paint (juce::Graphics&) override;

    CorvellParameterChoice* const parameter;
    // The choice index last shown by the tick; -1 before the first.
    int lastIndex = -1;
    // Multiplies the alpha of the background colour.
    float backgroundAlpha = 0.66f;
    // The text height at scale 1; the look-and-feel's combo box font reads it.
    float fontHeight = 15.0f;

private:
    int parameterIndex() const;
    void showParameter();

    JUCE_DECLARE_NON_COPYABLE (CorvellComboBox)
};
