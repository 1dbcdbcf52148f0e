/*
 * Turns control sizes and slider positions into paths, rectangles and item sizes for the painting
 * code to use. The functions keep no state between calls, so a result depends on the arguments
 * alone; only drawComboBoxFrameAndChevron() paints. Line work goes through snap() and
 * addBracket(), while dots and the rotary gauge keep their unrounded coordinates.
 */
#include "ui/controls/CorvellShapes.h"

#include <cmath>

namespace CorvellShapes
{
namespace
{
bool isHorizontal (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar;
}

bool isVertical (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;
}

// Leaves the sub-path open, so a stroke draws three sides and no line from d back to a. Each call
// starts a new sub-path, which lets one path hold two separate brackets.
void addBracket (juce::Path& path, juce::Point<float> a, juce::Point<float> b,
                 juce::Point<float> c, juce::Point<float> d)
{
    path.startNewSubPath (a);
    path.lineTo (b);
    path.lineTo (c);
    path.lineTo (d);
}

juce::Path line (juce::Point<float> from, juce::Point<float> to)
{
    juce::Path path;
    path.startNewSubPath (from);
    path.lineTo (to);
    return path;
}
} // namespace

// Both 7.0 and 7.9 give 7.5. A one-pixel stroke centred there covers pixel 7 exactly, where one
// centred on 7.0 would be smeared over two pixels.
float snap (float v)
{
    return std::floor (v) + 0.5f;
}

juce::PathStrokeType stroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

juce::Path comboBoxFrame (float width, float height)
{
    // The 1 taken off keeps the lines inside the last pixel: a width of 100 gives 99.5, where snap
    // (100) would give 100.5, outside the box. At height 20 the sides break between 5.5 and 15.5.
    const float xR = snap (width - 1.0f);
    const float yB = snap (height - 1.0f);
    const float y1 = snap (0.25f * height);
    const float y3 = snap (0.75f * height);

    juce::Path frame;
    addBracket (frame, { 0.5f, y1 }, { 0.5f, 0.5f }, { xR, 0.5f }, { xR, y1 });
    addBracket (frame, { 0.5f, y3 }, { 0.5f, yB }, { xR, yB }, { xR, y3 });
    return frame;
}

// A 20 x 20 button area at (80, 0) gives the points (85.5, 7.5), (90.5, 12.5) and (95.5, 7.5).
juce::Path comboBoxChevron (float bx, float by, float bw, float bh)
{
    juce::Path chevron;
    chevron.startNewSubPath (snap (bx + 0.25f * bw), snap (by + 0.375f * bh));
    chevron.lineTo (snap (bx + 0.5f * bw), snap (by + 0.625f * bh));
    chevron.lineTo (snap (bx + 0.75f * bw), snap (by + 0.375f * bh));
    return chevron;
}

void drawComboBoxFrameAndChevron (juce::Graphics& g, int width, int height,
                                  int buttonX, int buttonY, int buttonWidth, int buttonHeight,
                                  juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.strokePath (comboBoxFrame ((float) width, (float) height), stroke (1.0f));

    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (comboBoxChevron ((float) buttonX, (float) buttonY, (float) buttonWidth, (float) buttonHeight),
                  stroke (0.5f));
}

juce::Path tickShape (float height)
{
    const auto h = (double) height;

    juce::Path path;
    // These two starts have no lines, so they draw nothing, but the path counts them in its
    // bounds. They matter for heights below 2.5, where the ellipse is smaller than 1 x 1.
    path.startNewSubPath (-0.5f, -0.5f);
    path.startNewSubPath (0.5f, 0.5f);
    path.addEllipse ((float) (-0.2 * h), (float) (-0.2 * h), (float) (0.4 * h), (float) (0.4 * h));
    return path;
}

ToggleGeometry toggleButton (float w, float h)
{
    const float s = juce::jmin (w, h);
    const float dx = (w - s) / 2.0f;
    const float dy = (h - s) / 2.0f;
    const float t = std::floor (0.3f * s + 0.5f);

    const float x0 = snap (dx);
    const float x1 = snap (dx + s - 1.0f);
    const float y0 = snap (dy);
    const float y1 = snap (dy + s - 1.0f);
    const float xm = snap (dx + s) - t;

    ToggleGeometry geometry;
    addBracket (geometry.brackets, { x0 + t - 1.0f, y0 }, { x0, y0 }, { x0, y1 }, { x0 + t - 1.0f, y1 });
    addBracket (geometry.brackets, { xm, y0 }, { x1, y0 }, { x1, y1 }, { xm, y1 });

    const float d = 0.35f * s;
    geometry.dot = { (w - d) / 2.0f, (h - d) / 2.0f, d, d };
    return geometry;
}

LinearTrack linearTrack (juce::Slider::SliderStyle style, float W, float H, float heightArgument,
                         float P, float inset)
{
    LinearTrack track;

    // The size check keeps the division by W below from dividing by zero; a slider without width
    // gets empty paths.
    if (isHorizontal (style) && W > 0.0f)
    {
        const float y = snap (heightArgument / 2.0f);
        const float start = snap (inset / 2.0f);

        track.whole = line ({ start, y }, { snap (W - inset / 2.0f), y });
        // Squeezes a position over the full width into the inset track, so P = 0 lands on the
        // start and P = W on the end of `whole`. With W = 100, inset = 10 and P = 50 the line runs
        // from 5.5 to 50.5.
        track.value = line ({ start, y }, { snap ((W - inset) * P / W + inset / 2.0f), y });
    }
    else if (isVertical (style) && H > 0.0f)
    {
        const float x = snap (W / 2.0f);
        const float bottom = snap (H - 12.0f);

        track.whole = line ({ x, 12.5f }, { x, bottom });
        // P counts down from the top, so the value line grows upwards from the bottom. With H =
        // 100 and P = 25 it runs from 88.5 up to 31.5.
        track.value = line ({ x, bottom }, { x, snap ((H - 24.0f) * P / H + 12.0f) });
    }

    return track;
}

LinearThumb linearThumb (juce::Slider::SliderStyle style, float W, float H, float P, float boxWidth)
{
    LinearThumb thumb;

    if (isHorizontal (style) && W > 0.0f)
    {
        const float s = juce::jmin (H, 24.0f);
        const float t = boxWidth;
        // The left edge travels over W - t, so the thumb ends flush with the slider at P = W. With
        // W = 200, t = 50 and P = 100, p is 75 and the frame spans 76.5 to 124.5.
        const float p = (W - t) * P / W;

        const float xL = snap (p + 1.0f);
        const float xR = snap (p + t - 1.0f);
        const float top = H / 2.0f - s / 2.0f + 1.0f;
        const float bottom = H / 2.0f + s / 2.0f - 1.0f;
        const float yT = snap (top);
        const float yB = snap (bottom);
        const float yA = snap (top + s / 4.0f);
        const float yC = snap (bottom - s / 4.0f);

        addBracket (thumb.frame, { xL, yA }, { xL, yT }, { xR, yT }, { xR, yA });
        addBracket (thumb.frame, { xL, yC }, { xL, yB }, { xR, yB }, { xR, yC });

        // The box behind the frame. It starts where the text area does, so
        // on sliders taller than the thumb it still covers the track, which
        // runs through the middle.
        thumb.backdrop = { xL - 1.0f, top - 1.0f, t, s };
        thumb.textArea = { (int) (xL - 1.0f), (int) (top - 1.0f), (int) t, (int) s };
    }
    else if (isVertical (style) && H > 0.0f)
    {
        const float b = juce::jmin (boxWidth, W);
        const float r = b / 2.0f;
        // The thumb is 24 high, so its top travels over H - 24. Its middle, q + 12, is the point
        // where linearTrack() ends the value line before snapping; change the two formulas
        // together.
        const float q = (H - 24.0f) * P / H;

        const float xL = snap (W / 2.0f - r + 1.0f);
        const float xR = snap (W / 2.0f + r - 1.0f);
        const float yT = snap (q + 1.0f);
        const float yB = snap (q + 23.0f);

        addBracket (thumb.frame, { xL + 8.0f, yT }, { xL, yT }, { xL, yB }, { xL + 8.0f, yB });
        addBracket (thumb.frame, { xR - 8.0f, yT }, { xR, yT }, { xR, yB }, { xR - 8.0f, yB });

        thumb.backdrop = { xL - 1.0f, yT - 1.0f, b, 24.0f };
        thumb.textArea = { (int) (xL - 1.0f), (int) (yT - 1.0f), (int) b, 24 };
    }

    return thumb;
}

// The track is 3.4 S long: 0.2 S of bottom edge, three full sides and 0.2 S again. A proportion of
// 0.5 is 1.7 S along it, which is the middle of the top edge.
RotaryGauge rotaryGauge (float width, float height, float proportion)
{
    const float S = juce::jmin (width, height);
    const float ox = (width - S) / 2.0f;
    const float oy = (height - S) / 2.0f;
    const juce::Point<float> centre { width / 2.0f, height / 2.0f };

    const juce::Point<float> start { ox + 0.2f * S, oy + S };
    const juce::Point<float> bottomLeft { ox, oy + S }, topLeft { ox, oy };
    const juce::Point<float> topRight { ox + S, oy }, bottomRight { ox + S, oy + S };

    RotaryGauge gauge;
    gauge.track.startNewSubPath (start);
    gauge.track.lineTo (bottomLeft);
    gauge.track.lineTo (topLeft);
    gauge.track.lineTo (topRight);
    gauge.track.lineTo (bottomRight);
    gauge.track.lineTo (ox + 0.8f * S, oy + S);

    const auto v = gauge.track.getPointAlongPath (gauge.track.getLength() * proportion);

    // Which edge the value point lies on decides the corners the value path
    // turns through; the points on an edge carry that edge's coordinate
    // exactly, so plain comparisons find it.
    gauge.value.startNewSubPath (start);

    // Both ends of the track lie on the bottom edge, so y alone can't tell them apart; the x test
    // picks the left end.
    if (v.y == oy + S && (double) v.x <= (double) ox + 0.2 * (double) S)
    {
        gauge.value.lineTo (v);
    }
    else if (v.x == ox)
    {
        gauge.value.lineTo (bottomLeft);
        gauge.value.lineTo (v);
    }
    else if (v.y == oy)
    {
        gauge.value.lineTo (bottomLeft);
        gauge.value.lineTo (topLeft);
        gauge.value.lineTo (v);
    }
    else if (v.x == ox + S)
    {
        gauge.value.lineTo (bottomLeft);
        gauge.value.lineTo (topLeft);
        gauge.value.lineTo (topRight);
        gauge.value.lineTo (v);
    }
    else
    {
        // What remains is the right end of the bottom edge, reached after 3.2 S of the 3.4 S, at
        // proportions above about 0.94.
        gauge.value.lineTo (bottomLeft);
        gauge.value.lineTo (topLeft);
        gauge.value.lineTo (topRight);
        gauge.value.lineTo (bottomRight);
        gauge.value.lineTo (v);
    }

    gauge.needle = { v, centre };
    return gauge;
}

void idealPopupMenuItemSize (juce::Font font, const juce::String& text, bool isSeparator,
                             int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    if (standardMenuItemHeight > 0)
    {
        // A standard height of 20 gives items 30 high and cuts a taller font down to 30. The font
        // is a copy, so the caller's stays as it was.
        const float h = 1.5f * (float) standardMenuItemHeight;

        if (font.getHeight() > h)
            font.setHeight (h);

        idealHeight = (int) h;
    }
    else
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.5f);
    }

    // Measured after the font may have shrunk, so the width matches the smaller text. A text 80.3
    // wide in an item 30 high needs 81 + 60 = 141.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

juce::Rectangle<int> tooltipBounds (int w, int h, juce::Point<int> screenPosition, juce::Rectangle<int> parentArea)
{
    const int px = parentArea.getX(), py = parentArea.getY();
    const int pw = parentArea.getWidth(), ph = parentArea.getHeight();
    const int sx = screenPosition.x, sy = screenPosition.y;

    const int x = sx > px + pw / 2 ? sx - w - 10 : sx + 10;
    const int y = sy > py + ph / 2 ? sy - h - 6 : sy + 6;

    // In an 800 x 600 area at the origin, a 100 x 30 tip for a mouse at (780, 20) goes to (670,
    // 26). jmax keeps the upper limit from falling below the lower one when the tip is larger than
    // the area; it then starts at the area's edge and is cut to its size.
    return { juce::jlimit (px, px + juce::jmax (0, pw - w), x),
             juce::jlimit (py, py + juce::jmax (0, ph - h), y),
             juce::jmin (w, pw),
             juce::jmin (h, ph) };
}
} // namespace CorvellShapes
