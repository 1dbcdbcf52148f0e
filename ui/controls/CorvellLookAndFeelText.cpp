// Fonts and sizes of popup menus, combo boxes, labels and alert windows;
// combo box and text editor drawing.

#include "ui/controls/CorvellLookAndFeel.h"

#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellComboBoxLabel.h"
#include "ui/controls/CorvellShapes.h"

juce::Font CorvellLookAndFeel::getAlertWindowFont()
{
    // The height is fixed and ignores the UI scale. getComboBoxFont() borrows this face and
    // replaces the height with a scaled one.
    return getFont ({}, "Regular", 14.0f);
}

juce::Font CorvellLookAndFeel::getPopupMenuFont()
{
    // The shared bold font is copied, not resized; at scale 1.5 the copy is 21 high.
    return boldFont->withHeight (14.0f * getScale());
}

void CorvellLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    CorvellShapes::idealPopupMenuItemSize (getPopupMenuFont(), text, isSeparator, standardMenuItemHeight,
                                           idealWidth, idealHeight);
}

void CorvellLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    CorvellShapes::drawComboBoxFrameAndChevron (g, width, height, buttonX, buttonY, buttonW, buttonH, box);
}

juce::Font CorvellLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    const auto* parameterBox = dynamic_cast<CorvellComboBox*> (&box);
    // A CorvellComboBox brings its own base height, and any other box uses 15. At scale 1.5 the
    // latter gives 22.5.
    return getAlertWindowFont().withHeight (getScale() * (parameterBox != nullptr ? parameterBox->fontHeight : 15.0f));
}

juce::Label* CorvellLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the returned label.
    return new CorvellComboBoxLabel (uiScale);
}

void CorvellLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label stops short of the right edge, and the framework passes the strip beyond it to
    // drawComboBox() as the button area. A box of 120 by 24 gets a label 99 wide that ends at 100,
    // leaving 20 px for the chevron.
    label.setBounds (1, 1, box.getWidth() - box.getHeight() + 3, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font CorvellLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto labelFont = label.getFont();

    // A placeholder name ("<Sans-Serif>") stands for whatever face the system
    // picks; the request names that face.
    auto typefaceName = labelFont.getTypefaceName();

    if (typefaceName.startsWithChar ('<'))
        typefaceName = labelFont.getTypefacePtr()->getName();

    // The height is cut to whole pixels and never exceeds the label's: 14.7 becomes 14 in a label
    // 20 px high, and 12 in one 12 px high.
    const float height = juce::jmin ((float) (int) labelFont.getHeight(), (float) label.getHeight());
    return getFont (typefaceName, labelFont.getTypefaceStyle(), height);
}

void CorvellLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const float w = (float) width, h = (float) height;

    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    // The radius is at most half the shorter side, so an editor 8 px high gets corners of 4
    // instead of 5.
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, juce::jmin (w / 2.0f, h / 2.0f, 5.0f));
}

// The empty override stops the base class from drawing its outline, so keyboard focus shows no
// border either.
void CorvellLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}
