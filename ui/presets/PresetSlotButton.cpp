#include "ui/presets/PresetSlotButton.h"

#include <algorithm>
#include <cmath>

namespace
{
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

PresetSlotButton::PresetSlotButton (CorvellParameterFloat* scale)
    : FilledButton ("SLOT", scale)
{
}

PresetSlotButton::~PresetSlotButton() = default;

void PresetSlotButton::setShownSlot (int slot)
{
    if (slot == shownSlot)
        return;

    shownSlot = slot;
    repaint();
}

void PresetSlotButton::paintContent (juce::Graphics& g)
{
    const auto font = g.getCurrentFont();
    const auto colour = getContentColour();
    const auto faded = colour.withMultipliedAlpha (0.5f);
    const int height = getHeight();

    // The pieces share the width of the whole text; each is also cut to
    // what is left of the button, so in a narrow button the text ends in an
    // ellipsis instead of running past the edge.
    const int total = textWidth (font, "A / B");
    int x = std::max ((getWidth() - total) / 2, 0);
    int leftOfText = total;

    const auto drawPiece = [&] (const juce::String& text, juce::Colour pieceColour, bool withinText)
    {
        int width = textWidth (font, text);

        if (withinText)
            width = std::min (width, leftOfText);

        width = std::max (std::min (width, getWidth() - x), 0);
        g.setColour (pieceColour);
        g.drawText (text, x, 0, width, height, juce::Justification::topLeft, true);
        x += width;
        leftOfText -= width;
    };

    drawPiece ("A", shownSlot == 0 ? colour : faded, true);
    drawPiece (" / ", faded, true);
    drawPiece ("B", shownSlot == 1 ? colour : faded, false);
}
