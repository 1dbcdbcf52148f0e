/*
 * Draws the custom rows of the preset menu: a preset, a submenu title with its count, and a
 * separator. The popup menu asks each row for its ideal size, gives it bounds and has it paint
 * itself, so text, icon and arrow positions are all worked out here from the row's height and the
 * UI scale. Only preset rows pass true to the base class, which lets a click on them choose the
 * item. The helpers at the top give the rows one font source, background and width.
 */
#include "ui/presets/CorvellPresetList.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/UiScale.h"
#include "ui/presets/PresetBrowserIcons.h"

#include <algorithm>
#include <cmath>

namespace
{
// The face comes from the look-and-feel in force for the row; the caller supplies a height that is
// already scaled.
juce::Font alertFont (juce::Component& component, float height)
{
    auto font = component.getLookAndFeel().getAlertWindowFont();
    font.setHeight (height);
    return font;
}

void fillRowBackground (juce::Graphics& g, juce::PopupMenu::CustomComponent& row)
{
    // The highlight tint replaces the background fill instead of covering it, so whatever the menu
    // window painted shows through at about 90 percent.
    if (row.isItemHighlighted())
        g.setColour (row.findColour (CorvellLookAndFeel::highlightColourId).withAlpha ((juce::uint8) 26));
    else
        g.setColour (row.findColour (CorvellLookAndFeel::backgroundColourId));

    g.fillAll();
}

void rowSize (CorvellParameterFloat* uiScale, float height, int& idealWidth, int& idealHeight)
{
    const float s = uiScaleOf (uiScale);
    // Sizes are truncated to whole pixels: at scale 1.25 a row of height 20 asks for 300 by 25.
    idealWidth = (int) (240.0f * s);
    idealHeight = (int) (height * s);
}
} // namespace

//==============================================================================
CorvellPresetList::Item::Item (const juce::String& itemName, bool current, bool favorite, CorvellParameterFloat* scale)
    : juce::PopupMenu::CustomComponent (true),
      name (itemName),
      isCurrent (current),
      isFavorite (favorite),
      uiScale (scale)
{
    if (isFavorite)
    {
        heart = std::make_unique<CorvellClosedPathButton> (createHeartIcon(), 5, scale);
        addAndMakeVisible (*heart);
        heart->setHighlighted (true);
        // Without this the heart would swallow the click, and pressing it would not choose the
        // preset.
        heart->setInterceptsMouseClicks (false, false);
    }
}

CorvellPresetList::Item::~Item() = default;

juce::Font CorvellPresetList::Item::rowFont() const
{
    // The cast only satisfies the helper's non-const parameter; the helper does not modify the
    // row.
    return alertFont (const_cast<Item&> (*this), 15.0f * uiScaleOf (uiScale));
}

void CorvellPresetList::Item::getIdealSize (int& idealWidth, int& idealHeight)
{
    rowSize (uiScale, 20.0f, idealWidth, idealHeight);
}

void CorvellPresetList::Item::paint (juce::Graphics& g)
{
    fillRowBackground (g, *this);

    const int w = getWidth(), h = getHeight();
    const int e = (int) (4.0f * uiScaleOf (uiScale));

    g.setColour (findColour (isCurrent ? CorvellLookAndFeel::accentColourId : CorvellLookAndFeel::foregroundColourId));
    g.setFont (rowFont());
    // The width leaves room for a square heart and a margin on both sides. At scale 1 in a 240 by
    // 20 row the text gets 240 - 20 - 8 = 212 pixels, from 4 to 216, whether or not the row has a
    // heart.
    g.drawText (name, e, 0, std::max (std::max (w - h, 0) - 2 * e, 0), h, juce::Justification::left, true);
}

void CorvellPresetList::Item::resized()
{
    if (heart == nullptr)
        return;

    const int h = getHeight();
    const int e = (int) (4.0f * uiScaleOf (uiScale));
    // Measured with the same font that `paint` uses, so the heart follows directly after the name.
    // The two must keep sharing `rowFont` and the left margin.
    heart->setBounds (e + (int) std::ceil (rowFont().getStringWidthFloat (name)), 0, std::max (h, 0), h);
}

//==============================================================================
CorvellPresetList::SubmenuItem::SubmenuItem (const juce::String& itemName, int presetCount, bool navigationList,
                                             bool isItalic, CorvellParameterFloat* scale, const juce::Path& iconPath)
    : juce::PopupMenu::CustomComponent (false),
      name (itemName),
      count (presetCount),
      isNavigationList (navigationList),
      italic (isItalic),
      uiScale (scale),
      icon (iconPath, 4, scale)
{
    addAndMakeVisible (icon);
    icon.setAlpha (0.5f);
    icon.setInterceptsMouseClicks (false, false);
}

CorvellPresetList::SubmenuItem::~SubmenuItem() = default;

void CorvellPresetList::SubmenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    rowSize (uiScale, 20.0f, idealWidth, idealHeight);
}

void CorvellPresetList::SubmenuItem::resized()
{
    // A square at the left edge; `paint` starts the name at x = height to clear it.
    icon.setBounds (0, 0, std::min (getWidth(), getHeight()), getHeight());
}

void CorvellPresetList::SubmenuItem::paint (juce::Graphics& g)
{
    fillRowBackground (g, *this);

    const float s = uiScaleOf (uiScale);
    const int w = getWidth(), h = getHeight();

    auto font = alertFont (*this, 15.0f * s);
    // Set before measuring as well as drawing, since the position of the count depends on the
    // width of the styled name.
    font.setItalic (italic);
    g.setFont (font);

    const auto colour = findColour (isNavigationList ? CorvellLookAndFeel::accentColourId : CorvellLookAndFeel::textColourId);
    g.setColour (colour);
    g.drawText (name, h, 0, std::max (w - h, 0), h, juce::Justification::left, true);

    // At scale 1, a name 60 wide in a row 20 high puts the count at 20 + 60 + 8 = 88. If the name
    // reaches the row's end, the width below becomes 0 and no count is drawn.
    const int countX = (int) ((float) h + std::ceil (font.getStringWidthFloat (name)) + 8.0f * s);
    g.setColour (colour.withMultipliedAlpha (0.5f));
    g.drawText ("(" + juce::String (count) + ")", countX, 0, std::max (w - countX, 0), h, juce::Justification::left, true);

    // A custom component replaces the menu's standard item drawing, so the submenu arrow is drawn
    // here. At scale 1 in a 240 by 20 row its tip is at (237, 10) and its base at x = 229, from y
    // = 5 to 15.
    const float middle = (float) (h / 2);
    juce::Path arrow;
    arrow.addTriangle ((float) w - 3.0f * s, middle,
                       (float) w - 11.0f * s, middle + 5.0f * s,
                       (float) w - 11.0f * s, middle - 5.0f * s);
    g.setColour (colour);
    g.fillPath (arrow);
}

//==============================================================================
CorvellPresetList::SeparatorItem::SeparatorItem (CorvellParameterFloat* scale)
    : juce::PopupMenu::CustomComponent (false),
      uiScale (scale)
{
}

CorvellPresetList::SeparatorItem::~SeparatorItem() = default;

void CorvellPresetList::SeparatorItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    rowSize (uiScale, 8.0f, idealWidth, idealHeight);
}

void CorvellPresetList::SeparatorItem::paint (juce::Graphics& g)
{
    g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
    g.setColour (findColour (CorvellLookAndFeel::textColourId).withAlpha ((juce::uint8) 128));
    // The half pixel centres the line on a pixel row: with height 8, y = 4.5 covers exactly 4 to 5
    // instead of blending over two rows.
    const float y = (float) (getHeight() / 2) + 0.5f;
    g.drawLine (0.0f, y, (float) getWidth(), y, 1.0f);
}
