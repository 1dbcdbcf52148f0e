#include "ui/controls/WholeText.h"

namespace
{
WholeText::Recorder* recorder = nullptr;

// A text exactly as wide as its box is whole; rounding in the glyph
// positions must not count against it.
constexpr float tolerance = 0.01f;
} // namespace

namespace WholeText
{
bool fits (const juce::Font& font, const juce::String& text, float width)
{
    return font.getStringWidthFloat (text) <= width + tolerance;
}

juce::Font fitting (const juce::Font& font, const juce::String& text, float width)
{
    const float textWidth = font.getStringWidthFloat (text);

    if (textWidth <= width + tolerance || textWidth <= 0.0f || width <= 0.0f)
        return font;

    // Width grows with the height (no hinting in the measure), so one step
    // nearly lands; the loop takes off what rounding left over.
    float height = font.getHeight() * juce::jmax (minimumShare, width / textWidth);
    auto fitted = font.withHeight (height);
    const float floor = font.getHeight() * minimumShare;

    for (int step = 0; step < 8 && ! fits (fitted, text, width) && height > floor; ++step)
    {
        height = juce::jmax (floor, height * 0.99f);
        fitted = font.withHeight (height);
    }

    return fitted;
}

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
               juce::Justification justification, const juce::Font& font)
{
    const auto fitted = fitting (font, text, area.getWidth());
    g.setFont (fitted);
    g.drawText (text, area, justification, true);
    report (text, area, fitted);
}

void drawFitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                 juce::Justification justification, const juce::Font& font, float minimumHorizontalScale)
{
    const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    const auto drawn = lines == 1 ? fitting (font, text, (float) area.getWidth()) : font;

    g.setFont (drawn);
    g.drawFittedText (text, area, justification, lines, minimumHorizontalScale);

    if (lines == 1)
        report (text, area.toFloat(), drawn);
}

void setRecorder (Recorder* newRecorder)
{
    recorder = newRecorder;
}

void report (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font)
{
    if (recorder != nullptr && text.isNotEmpty())
        recorder->textDrawn ({ text, area, font.getHeight(), fits (font, text, area.getWidth()) });
}
} // namespace WholeText
