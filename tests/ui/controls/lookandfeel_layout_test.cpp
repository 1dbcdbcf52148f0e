/*
 * Checks the sizes the look-and-feel reports for popup menu items and where it puts the label of a
 * combo box, without opening a window. Expected text widths are measured with the same fonts, so
 * the tests depend on the layout rules and not on exact glyph widths. The fixture's look-and-feel
 * has no scale parameter and is expected to behave as at scale 1; scaled ones are made inside the
 * tests.
 */
#include "ui/controls/CorvellComboBoxLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"

#include "UiTestSupport.h"

#include <cmath>

namespace
{
class LayoutTest : public ::testing::Test
{
protected:
    uitest::FixedDisplayScale display;
    CorvellLookAndFeel lnf { nullptr };

    // Rounds up to whole pixels, as the expected item width does before the margins are added.
    static int widthOf (const juce::String& text, const juce::Font& font)
    {
        return (int) std::ceil (font.getStringWidthFloat (text));
    }
};
} // namespace

TEST_F (LayoutTest, PopupMenuItemsAreOneAndAHalfItemsHigh)
{
    auto scale = uitest::makeUiScale (2.0f);
    CorvellLookAndFeel scaled (scale.get());
    const juce::String text = "TANDEM GLOW";
    const auto bold14 = lnf.boldFont->withHeight (14.0f);

    struct Case
    {
        juce::LookAndFeel* lookAndFeel;
        bool separator;
        int standard;
        int width, height; // -1: 2 x height plus the text in `font`
        juce::Font font;
    };

    // Item heights are 1.5 times the font: 28 gives 42, 18 gives 27 and 12 gives 12 x 1.5 = 18
    // only if the standard height of 8 did not limit it to 12. Separators are 50 wide and 10 high,
    // or half the standard height: 25 gives 12.
    const Case cases[] = {
        { &lnf,                  false, 0,  -1, 21, bold14 },                      // 14 x 1.5 rounded
        { &lnf,                  false, 20, -1, 30, bold14 },                      // a 14 font keeps its height
        { &lnf,                  false, 8,  -1, 12, lnf.boldFont->withHeight (12.0f) }, // a 14 font is cut to 12
        { &scaled,               false, 0,  -1, 42, lnf.boldFont->withHeight (28.0f) },
        { &lnf.valueLookAndFeel, false, 0,  -1, 27, lnf.valueLookAndFeel.font->withHeight (18.0f) },
        { &lnf,                  true,  0,  50, 10, bold14 },
        { &lnf,                  true,  25, 50, 12, bold14 },
        { &lnf.valueLookAndFeel, true,  0,  50, 10, bold14 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.standard) + (c.separator ? " separator" : ""));
        int width = 0, height = 0;
        c.lookAndFeel->getIdealPopupMenuItemSize (text, c.separator, c.standard, width, height);

        EXPECT_EQ (height, c.height);
        EXPECT_EQ (width, c.width >= 0 ? c.width : widthOf (text, c.font) + 2 * c.height);
    }
}

TEST_F (LayoutTest, ComboBoxLabelIsPlacedBesideTheButton)
{
    for (float scaleValue : { 1.0f, 2.0f })
    {
        auto scale = uitest::makeUiScale (scaleValue);
        CorvellLookAndFeel scaled (scale.get());

        juce::ComboBox box;
        box.setLookAndFeel (&scaled);
        box.setBounds (0, 0, 100, 20);

        // Setting the look-and-feel made the box create its label, which is its first child.
        auto* label = dynamic_cast<CorvellComboBoxLabel*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->uiScale, scale.get());
        // The width is box width + 3 - box height, here 100 + 3 - 20 = 83, at both scales. Only
        // the font grows with the scale.
        EXPECT_EQ (label->getBounds(), (juce::Rectangle<int> (1, 1, 83, 18)));
        EXPECT_EQ (label->getFont().getHeight(), 15.0f * scaleValue);

        // Clicks go to the box, which opens its menu.
        bool takesClicks = true, childrenTakeClicks = true;
        // Both flags start as true, so the false checked below must come from the label.
        label->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        EXPECT_FALSE (takesClicks);

        box.setBounds (0, 0, 60, 30);
        // A resize alone must move the label: 60 + 3 - 30 = 33 wide and 30 - 2 = 28 high.
        EXPECT_EQ (label->getBounds(), (juce::Rectangle<int> (1, 1, 33, 28)));

        box.setLookAndFeel (nullptr);
    }
}
