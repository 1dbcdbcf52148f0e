#include "libvq/ui/FittedText.h"

#include <cmath>

namespace vq::FittedText
{
namespace
{
Recorder* recorder = nullptr;

// A text exactly as wide as its box is whole; rounding in the glyph
// positions must not count against it.
constexpr float tolerance = 0.01f;

const juce::Identifier oneLineProperty ("vqFittedTextOneLine");

bool oneLineFits (const juce::Font& font, const juce::String& text, float width)
{
    return ! text.containsAnyOf ("\r\n") && font.getStringWidthFloat (text) <= width + tolerance;
}

juce::GlyphArrangement wrapped (const juce::String& text, const juce::Font& font, float width)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, font.getAscent(), juce::jmax (1.0f, width), juce::Justification::left);
    return glyphs;
}

// The height of a wrapped text: whole lines of the font, so that a line of
// spaces or an empty one counts as much as a full one.
float linesHeight (const juce::GlyphArrangement& glyphs, const juce::Font& font)
{
    if (glyphs.getNumGlyphs() == 0)
        return 0.0f;

    float lastBaseline = 0.0f;

    for (auto& glyph : glyphs)
        lastBaseline = juce::jmax (lastBaseline, glyph.getBaselineY());

    return lastBaseline + font.getDescent();
}

// One line of glyphs, laid out at the origin, moved into the area as the
// justification says.
void placeLine (juce::GlyphArrangement& glyphs, const juce::Font& font, juce::Rectangle<float> area,
                juce::Justification justification)
{
    const auto box = glyphs.getBoundingBox (0, -1, false);
    const auto line = juce::Rectangle<float> (box.getX(), -font.getAscent(), box.getWidth(), font.getHeight());
    const auto placed = justification.appliedToRectangle (line, area);
    glyphs.moveRangeOfGlyphs (0, -1, placed.getX() - line.getX(), placed.getY() - line.getY());
}

juce::Rectangle<float> labelArea (juce::Label& label)
{
    return label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
}

Lines linesOf (const juce::Label& label)
{
    return label.getProperties()[oneLineProperty] ? Lines::one : Lines::asTheBoxAllows;
}

void report (const juce::String& text, juce::Rectangle<float> area, const Arranged& arranged)
{
    if (recorder != nullptr && text.trim().isNotEmpty())
        recorder->textDrawn ({ text, area, arranged.height, arranged.whole, arranged.shortened });
}
} // namespace

float floorHeight (const juce::Font& font)
{
    const auto height = font.getHeight();
    return juce::jmin (height, juce::jmax (height * minimumShare, readableHeight));
}

Arranged arrange (const juce::String& text, juce::Rectangle<float> area, juce::Justification justification,
                  const juce::Font& font, Lines lines)
{
    Arranged result;
    result.height = font.getHeight();

    if (text.isEmpty())
        return result;

    const auto width = area.getWidth();
    const auto floor = floorHeight (font);
    const auto singleLine = ! text.containsAnyOf ("\r\n");

    // A box one line high: the line made smaller as far as the floor
    // allows. A box that holds more lines wraps the text at full size first.
    const auto boxLines = (int) std::floor ((area.getHeight() + tolerance) / font.getHeight());

    if (singleLine && (boxLines <= 1 || lines == Lines::one))
    {
        const auto textWidth = font.getStringWidthFloat (text);
        auto height = juce::jmax (floor, font.getHeight() * juce::jmin (1.0f, textWidth > 0.0f ? width / textWidth : 1.0f));
        auto fitted = font.withHeight (height);

        for (int step = 0; step < 8 && ! oneLineFits (fitted, text, width) && height > floor; ++step)
        {
            height = juce::jmax (floor, height * 0.99f);
            fitted = font.withHeight (height);
        }

        if (oneLineFits (fitted, text, width) && fitted.getHeight() <= area.getHeight() + 1.0f)
        {
            result.glyphs.addLineOfText (fitted, text, 0.0f, 0.0f);
            placeLine (result.glyphs, fitted, area, justification);
            result.height = fitted.getHeight();
            return result;
        }
    }

    if (lines == Lines::asTheBoxAllows || ! singleLine)
    {
        // Wrapped by word: the largest size whose lines the area holds.
        auto fontNow = font;

        for (float share = 1.0f;; share -= 0.05f)
        {
            fontNow = font.withHeight (juce::jmax (floor, font.getHeight() * share));

            if (linesHeight (wrapped (text, fontNow, width), fontNow) <= area.getHeight() + tolerance
                || fontNow.getHeight() <= floor + 0.001f)
                break;
        }

        // Each line placed across the width as the justification says, then
        // the block as a whole up and down.
        auto& glyphs = result.glyphs;
        const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::top);
        glyphs.addJustifiedText (fontNow, text, area.getX(), fontNow.getAscent(), juce::jmax (1.0f, width), horizontal);

        const auto blockHeight = linesHeight (glyphs, fontNow);
        const auto block = juce::Rectangle<float> (area.getX(), 0.0f, width, blockHeight);
        const auto placed = juce::Justification (justification.getOnlyVerticalFlags() | juce::Justification::left)
                                .appliedToRectangle (block, area);
        glyphs.moveRangeOfGlyphs (0, -1, 0.0f, placed.getY());

        const auto box = glyphs.getBoundingBox (0, -1, false);
        result.height = fontNow.getHeight();
        result.whole = blockHeight <= area.getHeight() + tolerance && box.getX() >= area.getX() - 1.0f
                       && box.getRight() <= area.getRight() + 1.0f;

        // A block that does not fit at the floor is for its owner to
        // scroll; so is one line in a box that holds several.
        if (result.whole || ! singleLine || boxLines > 1)
            return result;
    }

    // A single line past the floor: shortened, its whole text is the tip.
    const auto atFloor = font.withHeight (floor);
    result.glyphs.clear();
    result.glyphs.addCurtailedLineOfText (atFloor, text, 0.0f, 0.0f, juce::jmax (1.0f, width), true);
    placeLine (result.glyphs, atFloor, area, justification);
    result.height = floor;
    result.whole = false;
    result.shortened = floor <= area.getHeight() + 1.0f;
    return result;
}

void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
           juce::Justification justification, const juce::Font& font, Lines lines)
{
    const auto arranged = arrange (text, area, justification, font, lines);
    arranged.glyphs.draw (g);
    report (text, area, arranged);
}

Arranged arrangeLabel (juce::Label& label)
{
    return arrange (label.getText(), labelArea (label), label.getJustificationType(),
                    label.getLookAndFeel().getLabelFont (label), linesOf (label));
}

void drawLabel (juce::Graphics& g, juce::Label& label)
{
    draw (g, label.getText(), labelArea (label), label.getJustificationType(),
          label.getLookAndFeel().getLabelFont (label), linesOf (label));
}

void keepOnOneLine (juce::Label& label)
{
    label.getProperties().set (oneLineProperty, true);
}

int wrappedHeight (const juce::String& text, const juce::Font& font, float width)
{
    if (text.isEmpty())
        return 0;

    return (int) std::ceil (linesHeight (wrapped (text, font, width), font));
}

void setRecorder (Recorder* newRecorder)
{
    recorder = newRecorder;
}
} // namespace vq::FittedText
