/*
 * Draws its text in sizes of one shared font, which the constructor loads and keeps a pointer to.
 * The font methods return resized copies and leave the shared one as it is. Tick, menu item size
 * and combo box frame are handed on to CorvellShapes.
 */
#include "ui/controls/ValueLookAndFeel.h"

#include "ui/controls/CorvellShapes.h"
#include "ui/controls/EmbeddedFonts.h"

ValueLookAndFeel::ValueLookAndFeel()
{
    auto& fonts = EmbeddedFonts::shared();
    fonts.loadValueFont();
    // A plain pointer into the shared fonts, taken after the load; the value font must stay in
    // place there while this object is in use.
    font = fonts.valueFont.get();
}

ValueLookAndFeel::~ValueLookAndFeel() = default;

juce::Path ValueLookAndFeel::getTickShape (float height)
{
    return CorvellShapes::tickShape (height);
}

juce::Font ValueLookAndFeel::getPopupMenuFont()
{
    return font->withHeight (18.0f);
}

void ValueLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                  int& idealWidth, int& idealHeight)
{
    CorvellShapes::idealPopupMenuItemSize (getPopupMenuFont(), text, isSeparator, standardMenuItemHeight,
                                           idealWidth, idealHeight);
}

void ValueLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                     int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    // Covers the whole box, so it has to come before the frame and chevron.
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    CorvellShapes::drawComboBoxFrameAndChevron (g, width, height, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Font ValueLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return font->withHeight (14.0f);
}

juce::Font ValueLookAndFeel::getLabelFont (juce::Label& label)
{
    // The label's own font gives only the height, capped by the label: a 15 high font in a label
    // 12 high is drawn at 12.
    return font->withHeight (juce::jmin ((float) label.getHeight(), label.getFont().getHeight()));
}
