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

void report (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font, bool whole)
{
    if (recorder != nullptr && text.trim().isNotEmpty())
        recorder->textDrawn ({ text, area, font.getHeight(), whole });
}
} // namespace

juce::GlyphArrangement arrange (const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification, const juce::Font& font, bool& whole,
                                float* drawnHeight)
{
    juce::GlyphArrangement glyphs;
    whole = true;

    if (drawnHeight != nullptr)
        *drawnHeight = font.getHeight();

    if (text.isEmpty())
        return glyphs;

    const auto width = area.getWidth();
    const auto floor = font.getHeight() * minimumShare;

    // A box one line high: the line made smaller as far as the floor
    // allows. A box that holds more lines wraps the text at full size first.
    const auto boxLines = (int) std::floor ((area.getHeight() + tolerance) / font.getHeight());

    if (! text.containsAnyOf ("\r\n") && boxLines <= 1)
    {
        const auto textWidth = font.getStringWidthFloat (text);
        auto height = font.getHeight() * juce::jlimit (minimumShare, 1.0f, textWidth > 0.0f ? width / textWidth : 1.0f);
        auto fitted = font.withHeight (height);

        for (int step = 0; step < 8 && ! oneLineFits (fitted, text, width) && height > floor; ++step)
        {
            height = juce::jmax (floor, height * 0.99f);
            fitted = font.withHeight (height);
        }

        if (oneLineFits (fitted, text, width) && fitted.getHeight() <= area.getHeight() + 1.0f)
        {
            glyphs.addLineOfText (fitted, text, 0.0f, 0.0f);
            const auto box = glyphs.getBoundingBox (0, -1, false);
            const auto line = juce::Rectangle<float> (box.getX(), -fitted.getAscent(), box.getWidth(), fitted.getHeight());
            const auto placed = justification.appliedToRectangle (line, area);
            glyphs.moveRangeOfGlyphs (0, -1, placed.getX() - line.getX(), placed.getY() - line.getY());

            if (drawnHeight != nullptr)
                *drawnHeight = fitted.getHeight();

            return glyphs;
        }
    }

    // Wrapped by word: the largest size whose lines the area holds.
    auto fontNow = font;

    for (float share = 1.0f;; share -= 0.05f)
    {
        fontNow = font.withHeight (font.getHeight() * juce::jmax (minimumShare, share));
        glyphs = wrapped (text, fontNow, width);

        if (linesHeight (glyphs, fontNow) <= area.getHeight() + tolerance || share <= minimumShare + 0.001f)
            break;
    }

    // Each line placed across the width as the justification says, then
    // the block as a whole up and down.
    glyphs.clear();
    const auto horizontal = juce::Justification (justification.getOnlyHorizontalFlags() | juce::Justification::top);
    glyphs.addJustifiedText (fontNow, text, area.getX(), fontNow.getAscent(), juce::jmax (1.0f, width), horizontal);

    const auto blockHeight = linesHeight (glyphs, fontNow);
    const auto block = juce::Rectangle<float> (area.getX(), 0.0f, width, blockHeight);
    const auto placed = juce::Justification (justification.getOnlyVerticalFlags() | juce::Justification::left)
                            .appliedToRectangle (block, area);
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, placed.getY());

    if (drawnHeight != nullptr)
        *drawnHeight = fontNow.getHeight();

    const auto box = glyphs.getBoundingBox (0, -1, false);
    whole = blockHeight <= area.getHeight() + tolerance && box.getX() >= area.getX() - 1.0f
            && box.getRight() <= area.getRight() + 1.0f;
    return glyphs;
}

void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
           juce::Justification justification, const juce::Font& font)
{
    bool whole = true;
    float drawnHeight = font.getHeight();
    const auto glyphs = arrange (text, area, justification, font, whole, &drawnHeight);
    glyphs.draw (g);
    report (text, area, font.withHeight (drawnHeight), whole);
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
