/*
 * Pairs a knob with the modulation strip beneath it and keeps the two together in layout and
 * visibility. The constructor builds both as owned children, and resized takes its pixel lengths
 * from the UI scale, then spends the height downwards: margin, knob, gap, strip.
 */
#include "ui/editor/MacroPatchKnob.h"

#include "ui/controls/UiScale.h"

MacroPatchKnob::MacroPatchKnob (CorvellParameterFloat* parameter, ManagedTimerSource* timers,
                                CorvellParameterFloat* uiScaleParameter, ModulationGUIComponent* page,
                                MidiMappingHolder* midiLearnHolder, int decimals)
    : uiScale (uiScaleParameter),
      midiLearn (midiLearnHolder)
{
    // Named after its parameter until the owner says otherwise; the caption
    // waits hidden for the value to show.
    knob = std::make_unique<LabelKnob> (parameter, timers, uiScale);
    // Non-owning alias of the same knob; resized goes through it, so replacing the knob means
    // updating this too.
    control = knob.get();
    addAndMakeVisible (*knob);

    knob->decimals = decimals;
    knob->updateValueText();
    knob->setMidiLearn (midiLearn);

    patcher = std::make_unique<DestinationPatcher> (timers, page, uiScale);
    addAndMakeVisible (*patcher);
}

MacroPatchKnob::~MacroPatchKnob()
{
    patcher.reset();
    knob.reset();
}

void MacroPatchKnob::setNames (const juce::String& labelText, const juce::String& caption)
{
    if (labelText.isNotEmpty())
        knob->setLabelText (labelText);

    if (caption.isNotEmpty())
        knob->extraLabel.setText (caption, juce::dontSendNotification);
}

void MacroPatchKnob::setVisible (bool shouldBeVisible)
{
    if (patcher != nullptr)
        patcher->setVisible (shouldBeVisible);

    juce::Component::setVisible (shouldBeVisible);
}

void MacroPatchKnob::resized()
{
    const float s = uiScaleOf (uiScale);
    margin = (int) (7.0f * s);
    patcherGap = (int) (3.0f * s);

    const int w = getWidth(), h = getHeight();
    const int x = juce::jmin (w, margin);
    // At scale 1, a 100 by 120 area gives margin 7 and an 86-pixel square knob; the 27 pixels left
    // hold the gap of 3 and a strip of 19 at y 96.
    knobWidth = (w - x) - juce::jmin (w - x, margin);
    const int y = juce::jmin (h, margin);
    int rest = h - y;
    const int knobHeight = juce::jmin (rest, knobWidth);

    control->setBounds (x, y, knobWidth, knobHeight);

    rest -= knobHeight;
    const int gap = juce::jmin (rest, patcherGap);

    // An odd height, so the strip's button has a middle pixel row.
    int patcherHeight = (int) (19.0f * s);
    // Even heights drop by one: 28 at scale 1.5 becomes 27, while 19 stays.
    patcherHeight = patcherHeight >= 1 ? ((patcherHeight - 1) | 1) : 1;

    patcher->setBounds (x, y + knobHeight + gap, knobWidth, juce::jmin (rest - gap, patcherHeight));
}
