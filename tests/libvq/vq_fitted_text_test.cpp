#include "libvq/ui/FittedText.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

// How the window's texts are fitted to their boxes: a one-line box shrinks
// its text down to 60 % but never below 9 px, then wraps it onto the lines
// the box holds; a single line that fits neither way is shortened with an
// ellipsis, a taller box wraps by word at full size first, and whatever
// cannot be fitted is reported as not whole. The glyphs' own bounds are the
// reference: every glyph of a whole text lies in its box.
namespace
{
struct Recorder : public vq::FittedText::Recorder
{
    Recorder() { vq::FittedText::setRecorder (this); }
    ~Recorder() override { vq::FittedText::setRecorder (nullptr); }
    void textDrawn (const vq::FittedText::Drawn& d) override { drawn.push_back (d); }
    std::vector<vq::FittedText::Drawn> drawn;
};

class FittedText : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    vq::VqLookAndFeel lookAndFeel;
    juce::Font font = lookAndFeel.getFont().withHeight (12.0f);
};

juce::String glyphText (const juce::GlyphArrangement& glyphs)
{
    juce::String text;
    for (auto& glyph : glyphs)
        text << glyph.getCharacter();
    return text;
}

TEST_F (FittedText, TheFloorIsSixtyPercentButNeverBelowNinePixels)
{
    const std::pair<float, float> cases[] = { { 12.0f, 9.0f }, { 16.0f, 9.6f }, { 20.0f, 12.0f }, { 8.0f, 8.0f } };

    for (const auto& [height, floor] : cases)
        EXPECT_NEAR (vq::FittedText::floorHeight (font.withHeight (height)), floor, 0.001f) << height;
}

TEST_F (FittedText, ShrinksOneLineWrapsTallerBoxesShortensASingleLineAndReportsWhatDoesNotFit)
{
    const juce::String shortText = "NAME:";
    const juce::String longText = "Error: The upload failed (the server answered 500). Try again.";
    const auto fullWidth = font.getStringWidthFloat (longText);
    using Lines = vq::FittedText::Lines;

    struct Case
    {
        const char* what;
        juce::String text;
        juce::Rectangle<float> area;
        Lines mode;
        bool whole, shortened;
        float minHeight, maxHeight; // the size the text is set in
        int lines;
    };

    const Case cases[] = {
        { "fits as it is", shortText, { 10, 10, 200, 18 }, Lines::asTheBoxAllows, true, false, 12.0f, 12.0f, 1 },
        { "a little too wide: shrunk", longText, { 0, 0, fullWidth * 0.8f, 18 }, Lines::asTheBoxAllows, true, false,
          9.0f, 12.0f * 0.8f + 0.01f, 1 },
        { "past the floor in one line: two lines at the floor", longText, { 0, 0, fullWidth * 0.5f, 18 }, Lines::asTheBoxAllows,
          true, false, 9.0f, 9.01f, 2 },
        { "past the floor, no room for two lines: shortened", longText, { 0, 0, fullWidth * 0.3f, 12 }, Lines::asTheBoxAllows,
          false, true, 9.0f, 9.01f, 1 },
        { "kept on one line: shrunk", longText, { 0, 0, fullWidth * 0.8f, 18 }, Lines::one, true, false, 9.0f, 9.61f, 1 },
        { "kept on one line past the floor: shortened, not wrapped", longText, { 0, 0, fullWidth * 0.5f, 60 }, Lines::one,
          false, true, 9.0f, 9.01f, 1 },
        { "a tall box wraps at full size", longText, { 0, 0, fullWidth * 0.4f, 60 }, Lines::asTheBoxAllows, true, false,
          12.0f, 12.0f, -1 },
        { "a tall box too low for its lines at full size", longText, { 0, 0, fullWidth * 0.4f, 30 }, Lines::asTheBoxAllows,
          true, false, 9.0f, 11.99f, -1 },
        { "a block too tall even at the floor: for its owner to scroll", juce::String ("one\ntwo\nthree\nfour"),
          { 0, 0, 200, 20 }, Lines::asTheBoxAllows, false, false, 9.0f, 9.01f, 4 },
        { "line breaks kept", juce::String ("one\n\nthree"), { 0, 0, 200, 40 }, Lines::asTheBoxAllows, true, false, 12.0f, 12.0f, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto arranged = vq::FittedText::arrange (c.text, c.area, juce::Justification::centred, font, c.mode);

        EXPECT_EQ (arranged.whole, c.whole);
        EXPECT_EQ (arranged.shortened, c.shortened);
        EXPECT_GE (arranged.height, c.minHeight);
        EXPECT_LE (arranged.height, c.maxHeight);

        const auto drawn = glyphText (arranged.glyphs);
        const auto box = arranged.glyphs.getBoundingBox (0, -1, false);

        if (c.shortened)
        {
            // The start of the text and an ellipsis, on one line inside the box.
            EXPECT_TRUE (drawn.endsWith ("...")) << drawn;
            EXPECT_TRUE (c.text.startsWith (drawn.dropLastCharacters (3))) << drawn;
            EXPECT_LT (drawn.length(), c.text.length());
            EXPECT_TRUE (c.area.expanded (1.0f).contains (box)) << box.toString() << " in " << c.area.toString();
        }
        else
        {
            // Every character is drawn: nothing is left out for an ellipsis.
            EXPECT_EQ (arranged.glyphs.getNumGlyphs(), c.text.length());
        }

        if (c.whole)
            EXPECT_TRUE (c.area.expanded (1.0f).contains (box)) << box.toString() << " in " << c.area.toString();

        if (c.lines > 0)
        {
            std::set<int> baselines;
            for (auto& glyph : arranged.glyphs)
                baselines.insert (juce::roundToInt (glyph.getBaselineY()));
            // An empty line has no glyph of its own but its break.
            EXPECT_EQ ((int) baselines.size(), c.lines);
        }
    }
}

TEST_F (FittedText, DrawingReportsTheTextItsBoxAndSize)
{
    Recorder recorder;
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (image);

    vq::FittedText::draw (g, "fits", { 0, 0, 100, 18 }, juce::Justification::centred, font);
    vq::FittedText::draw (g, "a text far too long for so small a box", { 0, 0, 40, 12 }, juce::Justification::centred, font);
    vq::FittedText::draw (g, "   ", { 0, 0, 100, 18 }, juce::Justification::centred, font);

    ASSERT_EQ (recorder.drawn.size(), 2u); // white space alone is not a text
    EXPECT_EQ (recorder.drawn[0].text, "fits");
    EXPECT_TRUE (recorder.drawn[0].whole);
    EXPECT_FLOAT_EQ (recorder.drawn[0].fontHeight, 12.0f);
    EXPECT_FALSE (recorder.drawn[1].whole);
    EXPECT_TRUE (recorder.drawn[1].shortened);
    EXPECT_FLOAT_EQ (recorder.drawn[1].fontHeight, 9.0f);
    EXPECT_EQ (recorder.drawn[1].area, (juce::Rectangle<float> (0, 0, 40, 12)));

    // A label's text is fitted the same way by the look-and-feel.
    juce::Label label ({}, "DESCRIPTION (optional):");
    label.setLookAndFeel (&lookAndFeel);
    label.setSize (100, 20);
    recorder.drawn.clear();
    label.createComponentSnapshot (label.getLocalBounds());
    ASSERT_EQ (recorder.drawn.size(), 1u);
    EXPECT_TRUE (recorder.drawn[0].whole);
    EXPECT_LT (recorder.drawn[0].fontHeight, 12.0f);
    EXPECT_GE (recorder.drawn[0].fontHeight, 9.0f);

    // Kept on one line, the same label is shortened instead of wrapped.
    vq::FittedText::keepOnOneLine (label);
    recorder.drawn.clear();
    label.createComponentSnapshot (label.getLocalBounds());
    ASSERT_EQ (recorder.drawn.size(), 1u);
    EXPECT_TRUE (recorder.drawn[0].shortened);
    EXPECT_TRUE (vq::FittedText::arrangeLabel (label).shortened);
    label.setLookAndFeel (nullptr);
}

TEST_F (FittedText, WrappedHeightCountsWholeLines)
{
    EXPECT_EQ (vq::FittedText::wrappedHeight ({}, font, 100.0f), 0);
    const auto one = vq::FittedText::wrappedHeight ("one", font, 100.0f);
    EXPECT_EQ (one, (int) std::ceil (font.getHeight()));
    EXPECT_EQ (vq::FittedText::wrappedHeight ("one\n\nthree", font, 100.0f), (int) std::ceil (3 * font.getHeight()));
}
} // namespace
