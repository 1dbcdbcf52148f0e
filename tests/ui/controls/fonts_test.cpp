/*
 * Tests which embedded typeface, and at what height, the two look-and-feels return for font
 * requests, labels, menus and combo boxes. The fonts sit in one shared EmbeddedFonts cache, and
 * the fixture takes the expected faces from it. Faces are compared by typeface pointer, because a
 * font's name can differ from the face it draws with. The QuorralBuild tests create caches of
 * their own instead, since the build is settled by the first load and a fake display scale must be
 * in place before it.
 */
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/EmbeddedFonts.h"
#include "ui/controls/ValueLookAndFeel.h"

#include "UiTestSupport.h"

using Build = EmbeddedFonts::QuorralBuild;

namespace
{
class FontsTest : public ::testing::Test
{
public:
    // Declared first so that the display scale is already fixed if the members below are what
    // loads the shared fonts.
    uitest::FixedDisplayScale display;
    CorvellLookAndFeel lnf { nullptr };
    EmbeddedFonts& fonts = EmbeddedFonts::shared();

    // The face a font draws with, whatever its name says.
    static juce::Typeface* faceOf (const juce::Font& font) { return font.getTypefacePtr().get(); }

    // These four return the address of a cached face, for identity checks only. Their common
    // signature lets the request table below store them as member pointers.
    juce::Typeface* quorral() const { return faceOf (*fonts.quorralFont); }
    juce::Typeface* regular() const { return faceOf (*fonts.latoRegularFont); }
    juce::Typeface* bold() const { return faceOf (*fonts.latoBoldFont); }
    juce::Typeface* hairline() const { return faceOf (*fonts.latoHairlineFont); }
};
} // namespace

TEST_F (FontsTest, RequestsPickTheEmbeddedFaces)
{
    struct Case
    {
        const char* name;
        const char* style;
        float height;
        // Null marks a request with no cached face to expect. The test then only checks that it
        // did not get the cached bold one.
        juce::Typeface* (FontsTest::*face)() const;
    };

    const Case cases[] = {
        { "Razazedu", "Bold",    20.0f, &FontsTest::quorral },  // the name wins over the style
        { "Quorral",  "",        9.0f,  &FontsTest::quorral },
        { "Lato",     "Narrow",  12.0f, &FontsTest::hairline },
        { "",         "Bold",    15.0f, &FontsTest::bold },
        { "",         "Regular", 14.0f, &FontsTest::regular },  // the alert-window request
        { "Arial",    "Regular", 11.0f, &FontsTest::regular },
        { "quorral",  "Regular", 10.0f, &FontsTest::regular },  // names compare exactly
        { "Lato",     "bold",    10.0f, nullptr },              // so do styles: Lato looked up as "bold"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " / " + c.style);
        const auto font = lnf.getFont (c.name, c.style, c.height);

        EXPECT_EQ (font.getHeight(), c.height);

        if (c.face != nullptr)
            EXPECT_EQ (faceOf (font), (this->*c.face)());
        else
            EXPECT_NE (faceOf (font), bold());
    }

    // The Lato Regular answer keeps the cached face only when the style is
    // its own; any other style makes JUCE look the typeface up again.
    const auto regularAsItIs = lnf.getFont ("", "Regular", 14.0f);
    EXPECT_EQ (regularAsItIs.getTypefaceStyle(), "Regular");
    EXPECT_EQ (regularAsItIs.getTypefaceName(), "Lato");

    // The capitals miss the exact name compare and the empty style is neither Bold nor Narrow, so
    // this ends in the Lato Regular answer. That answer keeps the empty style, so the typeface is
    // looked up again.
    const auto shouted = lnf.getFont ("RAZAZEDU", "", 10.0f);
    EXPECT_EQ (shouted.getTypefaceName(), "Lato");
    EXPECT_EQ (shouted.getTypefaceStyle(), "");
    EXPECT_NE (faceOf (shouted), quorral());
}

TEST_F (FontsTest, EveryLookAndFeelSharesOneSetOfFonts)
{
    // Taken once the fixture's look-and-feel exists, so the shared fonts are already counted and
    // two more look-and-feels must add nothing.
    const int created = fonts.typefacesCreated;

    CorvellLookAndFeel second (nullptr);
    ValueLookAndFeel values;

    EXPECT_EQ (fonts.typefacesCreated, created);
    // These members are pointers, so equality means the very same font object, not merely an equal
    // font.
    EXPECT_EQ (second.regularFont, lnf.regularFont);
    EXPECT_EQ (second.boldFont, lnf.boldFont);
    EXPECT_EQ (second.narrowFont, lnf.narrowFont);
    EXPECT_EQ (values.font, lnf.valueLookAndFeel.font);
    EXPECT_EQ (values.font, fonts.valueFont.get());

    EXPECT_EQ (lnf.regularFont->getHeight(), 14.0f);
    EXPECT_EQ (lnf.regularFont->getTypefaceStyle(), "Regular");
    EXPECT_EQ (lnf.boldFont->getTypefaceStyle(), "Bold");
    // The narrow font is the Hairline face, which is also what the style "Narrow" gets in the
    // request table.
    EXPECT_EQ (lnf.narrowFont->getTypefaceStyle(), "Hairline");
}

TEST (QuorralBuild, FollowsThePrimaryDisplaysWholeScale)
{
    // The switch lies exactly at 2.0: 1.99 still gets the standard build, and 2.5 gets the same
    // build as 2.0. With no scale to go by, the answer is standard.
    const std::pair<std::optional<double>, Build> cases[] = {
        { std::nullopt, Build::standard },
        { 1.0, Build::standard },
        { 1.5, Build::standard },
        { 1.99, Build::standard },
        { 2.0, Build::highDensity },
        { 2.5, Build::highDensity },
        { 3.0, Build::highDensity },
    };

    // An absent scale is printed as -1 in a failure message.
    for (const auto& [scale, build] : cases)
        EXPECT_EQ (EmbeddedFonts::chooseQuorralBuild (scale), build) << scale.value_or (-1.0);
}

TEST (QuorralBuild, IsChosenOnceWhenTheEditorFontsFirstLoad)
{
    {
        uitest::FixedDisplayScale display (1.5);
        // A cache of its own, because the shared one may have been loaded by another test and its
        // build would then be settled.
        EmbeddedFonts fonts;
        fonts.loadEditorFonts();
        EXPECT_EQ (fonts.quorralBuild, Build::standard);

        // A later move to another screen changes nothing.
        uitest::FixedDisplayScale dense (2.0);
        const int created = fonts.typefacesCreated;
        // The second load must do nothing: neither the build nor the number of typefaces may
        // change, although the display scale is now 2.
        fonts.loadEditorFonts();
        EXPECT_EQ (fonts.quorralBuild, Build::standard);
        EXPECT_EQ (fonts.typefacesCreated, created);
    }

    {
        uitest::FixedDisplayScale display (2.0);
        EmbeddedFonts fonts;
        fonts.loadEditorFonts();
        fonts.loadValueFont();
        EXPECT_EQ (fonts.quorralBuild, Build::highDensity);
        // The value font's build is a constant of the class, not chosen from the display. At scale
        // 2 the chosen build happens to be the same.
        EXPECT_EQ (fonts.quorralBuild, EmbeddedFonts::valueFontBuild);
        EXPECT_EQ (fonts.typefacesCreated, 5);
    }
}

TEST_F (FontsTest, LabelFontsKeepTheirFaceAndFitTheLabel)
{
    juce::Label label;
    label.setSize (100, 30);

    // In the display face: named, or taken straight from the cache (whose
    // font carries the substitute's own family name).
    for (const auto& font : { juce::Font ("Quorral", 20.0f, juce::Font::plain), fonts.quorralFont->withHeight (20.0f),
                              fonts.valueFont->withHeight (20.0f) })
    {
        label.setFont (font);
        const auto result = lnf.getLabelFont (label);
        // The answer is the face of the cached quorralFont in all three cases, also for the font
        // that came from valueFont.
        EXPECT_EQ (faceOf (result), quorral());
        EXPECT_EQ (result.getHeight(), 20.0f);
    }

    // The framework's default font: Lato Regular in the label font's style.
    label.setFont (juce::Font (15.0f));
    EXPECT_EQ (faceOf (lnf.getLabelFont (label)), regular());

    label.setFont (juce::Font (15.0f, juce::Font::bold));
    EXPECT_EQ (faceOf (lnf.getLabelFont (label)), bold());

    // Never taller than the label; otherwise the whole part of the height.
    const std::tuple<int, float, float> heights[] = { { 10, 15.0f, 10.0f }, { 30, 12.7f, 12.0f }, { 12, 12.0f, 12.0f } };

    // A font of 15 in a label 10 high is cut to 10, and 12.7 in a label 30 high loses its fraction
    // and becomes 12. A font of 12 in a label just as high stays as it is.
    for (const auto& [labelHeight, fontHeight, expected] : heights)
    {
        label.setSize (100, labelHeight);
        label.setFont (juce::Font (fontHeight));
        EXPECT_EQ (lnf.getLabelFont (label).getHeight(), expected) << labelHeight << " " << fontHeight;
    }
}

TEST_F (FontsTest, MenuAndComboBoxFontsFollowTheUiScale)
{
    auto scale = uitest::makeUiScale (2.0f);
    CorvellLookAndFeel scaled (scale.get());
    juce::ComboBox box;

    EXPECT_EQ (faceOf (scaled.getPopupMenuFont()), bold());
    // The base heights are 14 for menus and 15 for combo boxes, so a scale of 2 gives 28 and 30.
    EXPECT_EQ (scaled.getPopupMenuFont().getHeight(), 28.0f);
    EXPECT_EQ (faceOf (scaled.getComboBoxFont (box)), regular());
    EXPECT_EQ (scaled.getComboBoxFont (box).getHeight(), 30.0f);

    // The fixture's look-and-feel was built with a null scale parameter, which counts as a scale
    // of 1.
    EXPECT_EQ (lnf.getPopupMenuFont().getHeight(), 14.0f);
    EXPECT_EQ (lnf.getComboBoxFont (box).getHeight(), 15.0f);

    // The alert-window font is never scaled.
    EXPECT_EQ (faceOf (scaled.getAlertWindowFont()), regular());
    EXPECT_EQ (scaled.getAlertWindowFont().getHeight(), 14.0f);

    // Scale changes are read when asked, not at construction.
    scale->value = 1.5f;
    // 14 times 1.5, from the same look-and-feel object that gave 28 before.
    EXPECT_EQ (scaled.getPopupMenuFont().getHeight(), 21.0f);
}

TEST_F (FontsTest, ValueFontsAreTheDisplayFaceAtFixedHeights)
{
    auto& values = lnf.valueLookAndFeel;
    // Taken from valueFont and not from quorral(), because the value font has its own build and
    // the two faces need not be the same object.
    const auto valueFace = faceOf (*fonts.valueFont);
    juce::ComboBox box;
    juce::Label label;

    EXPECT_EQ (faceOf (values.getPopupMenuFont()), valueFace);
    EXPECT_EQ (values.getPopupMenuFont().getHeight(), 18.0f);
    EXPECT_EQ (faceOf (values.getComboBoxFont (box)), valueFace);
    EXPECT_EQ (values.getComboBoxFont (box).getHeight(), 14.0f);

    // The smaller of label and font height, compared without rounding.
    const std::tuple<int, float, float> heights[] = { { 12, 15.0f, 12.0f }, { 30, 13.5f, 13.5f } };

    // 13.5 stays 13.5 here, where the main look-and-feel's getLabelFont would keep only the whole
    // part, 13.
    for (const auto& [labelHeight, fontHeight, expected] : heights)
    {
        label.setSize (80, labelHeight);
        label.setFont (juce::Font (fontHeight));
        const auto font = values.getLabelFont (label);
        EXPECT_EQ (font.getHeight(), expected);
        // The label holds JUCE's default font, yet the answer is in the value face: only the
        // height is taken from the label's font.
        EXPECT_EQ (faceOf (font), valueFace);
    }
}
