/*
 * Shows one preset as a row of a selector dot and three text cells, and keeps the dot and the text
 * colour in step with the preset's selected flag. A click goes out to the listeners and changes
 * nothing here; once setSelected changes the preset, presetChanged comes back and showSelection
 * updates the row. The cells are placed from columnWidths, which start at zero, so resized() has
 * to run again after they are set.
 */
#include "libvq/dataset/PresetComponent.h"

#include "libvq/ui/FittedText.h"
#include "libvq/ui/VqLookAndFeel.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
PresetComponent::PresetComponent (std::shared_ptr<Preset> p) : preset (std::move (p))
{
    jassert (preset != nullptr);

    addAndMakeVisible (selectorButton);
    // The dot and the labels let the mouse through, so a click anywhere on the row reaches its own
    // mouseUp.
    selectorButton.setInterceptsMouseClicks (false, false);

    const auto setUp = [this] (juce::Label& label, const juce::String& text, juce::Justification justification)
    {
        addAndMakeVisible (label);
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (justification);
        label.setInterceptsMouseClicks (false, false);
        // Cut, never squeezed: a squeezed id reads as another id. A cell
        // too narrow for its text is shortened, and the window's tooltip
        // shows the whole text.
        label.setMinimumHorizontalScale (1.0f);
        FittedText::keepOnOneLine (label);
        label.setColour (juce::Label::backgroundColourId, VqLookAndFeel::MiddleGrey.withAlpha ((juce::uint8) 0x80));
    };

    setUp (idLabel, preset->id, juce::Justification::centredRight);
    setUp (nameLabel, preset->name, juce::Justification::centredLeft);
    setUp (authorLabel, preset->author, juce::Justification::centredLeft);

    showSelection();
    preset->addListener (this);
}

PresetComponent::~PresetComponent()
{
    // The preset is shared and may outlive this row; left registered, the row would be called
    // after its destruction.
    preset->removeListener (this);
}

void PresetComponent::showSelection()
{
    const int state = preset->selected ? 1 : 0;

    if (selectorButton.state != state)
    {
        selectorButton.state = state;
        selectorButton.repaint();
    }

    const auto colour = getLookAndFeel().findColour (preset->selected ? VqLookAndFeel::presetSelectedTextColourId
                                                                      : VqLookAndFeel::presetTextColourId);

    for (auto* label : { &idLabel, &nameLabel, &authorLabel })
        label->setColour (juce::Label::textColourId, colour);
}

void PresetComponent::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag does not count as a click.
    if (! e.mouseWasDraggedSinceMouseDown())
        listeners.call ([this, &e] (Listener& l) { l.presetComponentClicked (*this, e.mods); });
}

void PresetComponent::lookAndFeelChanged()
{
    if (auto* vqLookAndFeel = dynamic_cast<VqLookAndFeel*> (&getLookAndFeel()))
        for (auto* label : { &idLabel, &nameLabel, &authorLabel })
            label->setFont (vqLookAndFeel->getFont().withPointHeight (11.0f));

    // The labels store the colours they were given, so a new look and feel needs them looked up
    // again.
    showSelection();
}

void PresetComponent::resized()
{
    const int g = columnGap;
    const int half = g / 2;
    const int h = getHeight();
    const int w0 = columnWidths[0];
    const int w1 = columnWidths[1];

    // With a gap of 2 and a first column of 50, the dot ends at 19, the id runs from 21 to 69 and
    // the name starts at 71.
    selectorButton.setBounds (0, 0, 20 - half, h);
    idLabel.setBounds (20 + half, 0, std::max (0, w0 - g), h);
    nameLabel.setBounds (20 + half + w0, 0, std::max (0, w1 - g), h);

    const int authorX = 20 + half + w0 + w1;
    // The author takes whatever width remains, and zero when the row is too narrow.
    authorLabel.setBounds (authorX, 0, std::max (0, getWidth() - authorX), h);
}

void PresetComponent::presetChanged (Preset&)
{
    showSelection();
}
} // namespace vq
