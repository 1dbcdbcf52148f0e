#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
#include <vector>

// What the editor reads of the desktop's displays: the primary display's
// scale factor (1 on a standard screen, 2 on a high-density one) and each
// display's whole and usable area. Each is read through a replaceable
// source, so tests can pretend to sit on any kind of screen. The defaults
// ask JUCE's Displays, which must be done on the message thread.
class DisplayScale
{
public:
    // Empty when there is no primary display (no X server, say).
    using Source = std::function<std::optional<double>()>;

    static std::optional<double> primaryScale();

    // Replaces the process-wide source and returns the one it replaces. An
    // empty function restores the default.
    static Source setPrimaryScaleSource (Source replacement);

    // The default source: JUCE's primary display.
    static std::optional<double> primaryScaleFromDesktop();

    //==============================================================================
    // One display in logical pixels: its whole area, the part of it left
    // for windows (without panels, docks and menu bars), and its scale
    // factor (physical pixels per logical pixel).
    struct Area
    {
        juce::Rectangle<int> totalArea;
        juce::Rectangle<int> userArea;
        double scale = 1.0;
    };

    // In the desktop's own order; empty without any display.
    using AreasSource = std::function<std::vector<Area>()>;

    static std::vector<Area> displays();

    // The display a point lies on, by the desktop's own rule: the first
    // whose whole area holds it (left and top edges inside, right and bottom
    // outside), else the one whose centre is nearest (whole pixels; on equal
    // distance the later one). Empty without any display.
    static std::optional<Area> displayForPoint (juce::Point<int> point);

    // As setPrimaryScaleSource, for the areas.
    static AreasSource setDisplaysSource (AreasSource replacement);

    // The default source: JUCE's displays.
    static std::vector<Area> displaysFromDesktop();
};
