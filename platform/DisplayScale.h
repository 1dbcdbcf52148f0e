#pragma once

#include <functional>
#include <optional>

// The scale factor of the desktop's primary display (1 on a standard
// screen, 2 on a high-density one), read through one replaceable source so
// tests can pretend to sit on any kind of screen. The default asks JUCE's
// Displays, which must be done on the message thread.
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
};
