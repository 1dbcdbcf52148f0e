/*
 * Builds seven vector shapes as juce::Path values from fixed coordinates. The functions share no
 * state and can run in any order, and each call returns a new path by value. The two rounded
 * outlines go through lineThroughArc, which turns an arc into short straight segments. The
 * coordinate boxes differ, from 2 units wide to 15.
 */
#include "ui/presets/PresetBrowserIcons.h"

#include <cmath>

namespace
{
// Points along an arc, joined by straight lines to whatever came before:
// `point (a)` for a from `from` in steps of 0.05 while a < `to`. The angle
// steps in single precision, as the shapes were first drawn.
template <typename Point>
void lineThroughArc (juce::Path& path, float from, float to, Point&& point)
{
    // The end angle is left out, so the caller adds the end point itself. From 0 to 1.5707964 this
    // gives 32 points, the last near 1.55.
    for (float a = from; a < to; a += 0.05f)
    {
        const auto p = point (a);
        path.lineTo (p.x, p.y);
    }
}
} // namespace

juce::Path createBankIcon()
{
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 15.0f, 3.0f);
    path.addRectangle (0.0f, 6.0f, 15.0f, 3.0f);
    path.addRectangle (0.0f, 12.0f, 15.0f, 3.0f);
    return path;
}

juce::Path createCategoryIcon()
{
    juce::Path path;
    path.addRectangle (-6.0f, -6.0f, 5.0f, 5.0f);
    path.addRectangle (1.0f, -6.0f, 5.0f, 5.0f);
    path.addRectangle (-6.0f, 1.0f, 5.0f, 5.0f);
    path.addRectangle (1.0f, 1.0f, 5.0f, 5.0f);
    return path;
}

juce::Path createPersonIcon()
{
    juce::Path path;
    path.addEllipse (-0.6f, -1.0f, 1.2f, 1.2f);

    // The shoulders: an arc of radius 1 around the head's centre passing
    // below the head, then down to the bottom edge.
    path.startNewSubPath (0.70710677f, 0.30710679f);
    lineThroughArc (path, 2.3561945f, 3.926991f,
                    [] (float a) { return juce::Point<float> (std::sin (a), -0.4f - std::cos (a)); });
    // The exact end of the arc: at 3.926991 the sine is -0.7071, and -0.4 + 0.7071 gives 0.3071.
    path.lineTo (-0.70710689f, 0.30710667f);
    path.lineTo (-1.0f, 0.3071068f);
    path.lineTo (-1.0f, 1.0f);
    path.lineTo (1.0f, 1.0f);
    path.lineTo (1.0f, 0.3071068f);
    path.closeSubPath();
    return path;
}

juce::Path createTagIcon()
{
    juce::Path path;
    path.setUsingNonZeroWinding (false);

    path.startNewSubPath (0.6f, -1.0f);
    lineThroughArc (path, 0.0f, 1.5707964f,
                    [] (float a) { return juce::Point<float> (0.6f + 0.4f * std::sin (a), -0.6f - 0.4f * std::cos (a)); });
    path.lineTo (1.0f, -0.6f);
    path.lineTo (1.0f, 0.0f);
    // Rounds the lower tip about (0, 0.434). The first point is (0.283, 0.717), so its lineTo also
    // draws the slanted edge from (1, 0).
    lineThroughArc (path, 2.3561945f, 3.926991f,
                    [] (float a) { return juce::Point<float> (0.4f * std::sin (a), 0.43431455f - 0.4f * std::cos (a)); });
    path.lineTo (-0.28284281f, 0.71715724f);
    lineThroughArc (path, 3.926991f, 5.4977875f,
                    [] (float a) { return juce::Point<float> (0.4f * std::sin (a) - 0.43431455f, -0.4f * std::cos (a)); });
    path.lineTo (-0.7171571f, -0.28284276f);
    path.lineTo (0.0f, -1.0f);
    path.closeSubPath();

    path.addEllipse (0.2f, -0.6f, 0.4f, 0.4f);
    return path;
}

juce::Path createSlidersIcon()
{
    juce::Path path;

    // The line is broken at the knob: rail (1.5, 7) draws 0 to 7, a knob from 7 to 9, then 9 to
    // 11. The open lines enclose no area, so they show only when the path is stroked.
    const auto rail = [&path] (float y, float knobX)
    {
        path.startNewSubPath (0.0f, y);
        path.lineTo (knobX, y);
        path.addRectangle (knobX, y - 1.5f, 2.0f, 3.0f);
        path.startNewSubPath (knobX + 2.0f, y);
        path.lineTo (11.0f, y);
    };

    rail (1.5f, 7.0f);
    rail (5.5f, 2.0f);
    rail (9.5f, 6.0f);
    return path;
}

juce::Path createSearchIcon()
{
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 2.0f, 2.0f);
    path.startNewSubPath (2.0f, 2.0f);
    path.lineTo (3.0f, 3.0f);
    path.startNewSubPath (1.0f, 0.5f);
    path.lineTo (0.5f, 0.5f);
    path.lineTo (0.5f, 1.0f);
    return path;
}

juce::Path createHeartIcon()
{
    juce::Path path;
    path.startNewSubPath (0.0f, 2.0f);
    path.lineTo (-2.0f, 0.0f);
    path.lineTo (-1.0f, -1.0f);
    path.lineTo (0.0f, 0.0f);
    path.lineTo (1.0f, -1.0f);
    path.lineTo (2.0f, 0.0f);
    path.closeSubPath();
    return path;
}
