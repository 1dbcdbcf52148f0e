/*
 * Draws one of eight three-line shapes with the lines centred on pixels. paint reads style and
 * fade afresh on each call, so a changed value shows at the next repaint. A resize asks for that
 * repaint itself.
 */
#include "ui/displays/Bracket.h"

#include "ui/controls/SeparatorColour.h"

#include <cmath>

Bracket::Bracket() = default;

Bracket::~Bracket() = default;

void Bracket::paint (juce::Graphics& g)
{
    // style is a plain int, so a value outside 0 to 7 is possible and leaves the component blank.
    if (style < openTop || style > stepLeft)
        return;

    // Lines on half pixels cover whole pixels; the far edge is the last
    // pixel row and column, not the component's edge.
    const float W = (float) getWidth() - 1.0f;
    const float H = (float) getHeight() - 1.0f;
    const float x0 = 0.5f, y0 = 0.5f;
    const float X = W + 0.5f, Y = H + 0.5f;
    // A component 10 pixels wide has W 9: x0 is 0.5, X is 9.5 and mx is 4.5, the centres of
    // columns 0, 9 and 4.
    const float mx = std::floor (W * 0.5f) + 0.5f;
    const float my = std::floor (H * 0.5f) + 0.5f;

    using L = juce::Line<float>;
    L lines[3];

    switch (style)
    {
        case openTop:    lines[0] = L (x0, y0, x0, Y);  lines[1] = L (X, y0, X, Y);   lines[2] = L (x0, Y, X, Y);   break;
        case openBottom: lines[0] = L (x0, y0, x0, Y);  lines[1] = L (X, y0, X, Y);   lines[2] = L (x0, y0, X, y0); break;
        case stepDown:   lines[0] = L (x0, y0, x0, my); lines[1] = L (X, my, X, Y);   lines[2] = L (x0, my, X, my); break;
        case stepUp:     lines[0] = L (x0, my, x0, Y);  lines[1] = L (X, y0, X, my);  lines[2] = L (x0, my, X, my); break;
        case openLeft:   lines[0] = L (x0, y0, X, y0);  lines[1] = L (x0, Y, X, Y);   lines[2] = L (X, y0, X, Y);   break;
        case openRight:  lines[0] = L (x0, y0, X, y0);  lines[1] = L (x0, Y, X, Y);   lines[2] = L (x0, y0, x0, Y); break;
        case stepRight:  lines[0] = L (x0, y0, mx, y0); lines[1] = L (mx, Y, X, Y);   lines[2] = L (mx, y0, mx, Y); break;
        case stepLeft:   lines[0] = L (mx, y0, X, y0);  lines[1] = L (x0, Y, mx, Y);  lines[2] = L (mx, y0, mx, Y); break;
        default: return;
    }

    g.setColour (separatorColour (*this, fade));

    for (const auto& line : lines)
        g.drawLine (line);
}

void Bracket::resized()
{
    repaint();
}
