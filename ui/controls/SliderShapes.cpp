/*
 * Turns sizes into paths, lines and rectangles without keeping any state; the caller does the
 * painting. Edges meant for one-pixel strokes are floored and moved by half a pixel, so a stroke
 * covers one pixel instead of smearing over two. The value box's brackets are the exception and
 * use their area as it is given.
 */
#include "ui/controls/SliderShapes.h"

#include <array>
#include <cmath>

namespace SliderShapes
{
KnobTrack knobTrack (float w, float W, float T, float B, float v)
{
    const float cx = w / 2.0f;
    const float a = std::floor (cx - W / 4.0f);
    const float b = std::floor (cx + W / 4.0f);
    const float L = std::floor (cx - W / 2.0f);
    // The extra half pixel keeps an even box its own width: with w 60 and W 40 the sides stand in
    // columns 10 and 49, which is 40 columns in all.
    const float R = std::floor (cx - 0.5f + W / 2.0f);

    const std::array<juce::Point<float>, 6> points { { { a + 0.5f, B + 0.5f }, { L + 0.5f, B + 0.5f },
                                                       { L + 0.5f, T + 0.5f }, { R + 0.5f, T + 0.5f },
                                                       { R + 0.5f, B + 0.5f }, { b + 0.5f, B + 0.5f } } };

    KnobTrack knob;
    knob.track.startNewSubPath (points[0]);

    for (size_t k = 1; k < points.size(); ++k)
        knob.track.lineTo (points[k]);

    float length = 0.0f;

    for (size_t k = 1; k < points.size(); ++k)
        length += points[k - 1].getDistanceFrom (points[k]);

    const float D = v * length;

    knob.value.startNewSubPath (points[0]);
    // Stands when no segment below takes the distance, as when rounding leaves it just past the
    // last point; the value path is then the whole track.
    knob.thumb = points.back();
    float acc = 0.0f;

    for (size_t k = 1; k < points.size(); ++k)
    {
        const float len = points[k - 1].getDistanceFrom (points[k]);

        // A segment of no length (a box too small to have one) is passed by.
        if (len > 0.0f)
        {
            // With w 60, W 40, T 10, B 40 and v 0.5 the track is 118 long and D is 59. The first
            // two segments use up 40, so t is 19/39 on the top edge and the thumb lands at (29.5,
            // 10.5).
            const float t = (D - acc) / len;

            if (t >= 0.0f && t <= 1.0f)
            {
                knob.thumb = points[k - 1] + (points[k] - points[k - 1]) * t;
                knob.value.lineTo (knob.thumb);
                return knob;
            }
        }

        knob.value.lineTo (points[k]);
        acc += len;
    }

    return knob;
}

VerticalSliderGlow verticalSliderGlow (float w, float h, float bh, float c)
{
    VerticalSliderGlow glow;
    const float cx = w / 2.0f;
    const float t = h > 0.0f ? (h - bh) * c / h : 0.0f;
    // Ends the side glows where the bottom strip begins: for h 200, bh 20 and c 100, t is 90 and
    // the glow runs from 110 to 190, leaving the last 10 rows to the strip.
    const float glowHeight = juce::jmax (0.0f, h - t - 1.5f * bh);
    const float xr = std::floor (w - 0.5f) + 0.5f;

    glow.travel = t;
    glow.right = { cx, bh + t, w - cx, glowHeight };
    glow.left = { 0.0f, bh + t, cx, glowHeight };
    glow.bottom = { 0.0f, h - bh / 2.0f, w, bh / 2.0f };
    glow.dimLine = { xr, std::floor (bh / 2.0f) + 0.5f, xr, std::floor (t) + 0.5f };
    glow.trackLine = { xr, std::floor (h - bh / 2.0f) + 0.5f, xr, std::floor (bh + t) + 0.5f };
    return glow;
}

juce::Path valueBoxBrackets (juce::Rectangle<float> area)
{
    const float X = area.getX(), Y = area.getY(), W = area.getWidth(), H = area.getHeight();

    juce::Path brackets;
    brackets.startNewSubPath (X + W / 4.0f, Y);
    brackets.lineTo (X, Y);
    brackets.lineTo (X, Y + H);
    brackets.lineTo (X + W / 4.0f, Y + H);

    brackets.startNewSubPath (X + 3.0f * W / 4.0f, Y);
    brackets.lineTo (X + W, Y);
    brackets.lineTo (X + W, Y + H);
    brackets.lineTo (X + 3.0f * W / 4.0f, Y + H);
    return brackets;
}
} // namespace SliderShapes
