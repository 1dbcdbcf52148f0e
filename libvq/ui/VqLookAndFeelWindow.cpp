// The window parts of the library's look-and-feel: tooltips, the title bar
// and its buttons.

#include "libvq/ui/ExitButton.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

namespace vq
{
juce::TextLayout VqLookAndFeel::getTooltipLayout (const juce::String& text, float maxWidth)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setLineSpacing (0.0f);
    attributed.append (text, getFont().withPointHeight (9.0f), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, 400.0f);

    // Too wide for a narrow window: plainly wrapped to its width instead.
    // Unlike balanced lines, plain ones break the same at any width from
    // their own up to maxWidth, so drawing gets the lines the bounds had.
    if (layout.getWidth() > maxWidth)
        layout.createLayout (attributed, juce::jmax (1.0f, maxWidth));

    return layout;
}

juce::Rectangle<int> VqLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // An area narrower than the tip would be wraps its lines: limited
    // afterwards, the tip would cut its text at both sides.
    const auto layout = getTooltipLayout (tipText, (float) parentArea.getWidth() - 14.0f);
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // Away from the pointer, towards the middle of the area, so the tip
    // covers neither the pointer nor the edge it stands near.
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - (w + 12)
                                                                               : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - (h + 6)
                                                                                : screenPos.y + 6;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void VqLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));

    // Laid out again no wider than the bounds made room for: the width was
    // the layout's plus 14, cut to whole pixels, so 13 keeps every line.
    getTooltipLayout (text, (float) width - 13.0f).draw (g, juce::Rectangle<float> ((float) width, (float) height));
}

void VqLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                int titleSpaceX, int titleSpaceW,
                                                const juce::Image* icon, bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    g.fillAll (window.findColour (juce::ResizableWindow::backgroundColourId));

    const juce::Font font (16.0f, juce::Font::bold);
    g.setFont (font);

    auto textW = (int) std::ceil (font.getStringWidthFloat (window.getName()));
    int iconW = 0, iconH = 0;

    if (icon != nullptr)
    {
        iconH = (int) font.getHeight();
        iconW = (icon->getHeight() > 0 ? icon->getWidth() * iconH / icon->getHeight() : 0) + 4;
    }

    textW = juce::jmin (titleSpaceW, textW + iconW);
    auto textX = drawTitleTextOnLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (icon != nullptr)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    g.drawText (window.getName(), juce::Rectangle<float> ((float) textX, (float) ((h - 20) / 2), (float) textW, 20.0f),
                juce::Justification::centredLeft, true);
}

juce::Button* VqLookAndFeel::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
        return new ExitButton (2);

    return juce::LookAndFeel_V2::createDocumentWindowButton (buttonType);
}

void VqLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                   int titleBarW, int titleBarH,
                                                   juce::Button* minimiseButton, juce::Button* maximiseButton,
                                                   juce::Button* closeButton, bool positionTitleBarButtonsOnLeft)
{
    constexpr int size = 16;
    const int y = titleBarY + (titleBarH - size) / 2;

    if (positionTitleBarButtonsOnLeft)
    {
        int x = titleBarX + 4;

        for (auto* button : { closeButton, minimiseButton, maximiseButton })
        {
            if (button == nullptr)
                continue;

            button->setBounds (x, y, size, size);
            x += 16;
        }

        return;
    }

    // From the right: the close button keeps a little more room beside it.
    int x = titleBarX + titleBarW - 24;
    const std::pair<juce::Button*, int> order[] = { { closeButton, 20 }, { maximiseButton, 16 }, { minimiseButton, 16 } };

    for (const auto& [button, step] : order)
    {
        if (button == nullptr)
            continue;

        button->setBounds (x, y, size, size);
        x -= step;
    }
}
} // namespace vq
