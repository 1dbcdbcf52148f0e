/*
 * Holds one source's state between ticks: a reading enters through take, which updates the hold
 * before the caller places the bar, and reset drops both and rejoins the ring at the writer's
 * position.
 */
#include "ui/displays/TickMeterChannel.h"

TickMeterChannel::TickMeterChannel (const DisplayChannelMutableBase& source, int columnIndex, int average,
                                    int channelKind, int barStyle, std::unique_ptr<CorvellLabel> label)
    : readPosition (source.getWritePosition()),
      isAverage (average),
      column (columnIndex),
      kind (channelKind),
      style (barStyle),
      valueLabel (std::move (label))
{
    // Set here, not in the initialiser list: restValue() reads kind, which is declared after both
    // and would not be initialised yet.
    value = held = restValue();
}

TickMeterChannel::~TickMeterChannel() = default;

std::unique_ptr<CorvellLabel> TickMeterChannel::makeValueLabel (juce::Component& meter, juce::LookAndFeel& lookAndFeel,
                                                                CorvellParameterFloat* uiScale)
{
    auto label = std::make_unique<CorvellLabel> (juce::String(), juce::String(), uiScale);
    label->setLookAndFeel (&lookAndFeel);
    label->setBorderSize ({ 0, 0, 0, 0 });
    label->setInterceptsMouseClicks (false, false);
    meter.addAndMakeVisible (*label);
    return label;
}

void TickMeterChannel::reset (const DisplayChannelMutableBase* source)
{
    clipped = false;

    if (source != nullptr)
        readPosition = source->getWritePosition();

    value = held = restValue();
}

void TickMeterChannel::take (float newValue, bool followsMaximum) noexcept
{
    value = newValue;

    if (followsMaximum)
    {
        if (newValue > held)
            held = newValue;
    }
    else
    {
        // From rest at 0, readings of -3, -6 and -2 leave held at -6.
        if (newValue < held)
            held = newValue;

        // Must precede the caller's barPositionFor, which may set the flag again; a level's flag
        // stays until reset.
        clipped = false;
    }
}

void TickMeterChannel::showReadOut (const juce::String& text, juce::Colour colour)
{
    valueLabel->setColour (juce::Label::textColourId, colour);
    valueLabel->setText (text, juce::dontSendNotification);
}
