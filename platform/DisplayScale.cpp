/*
 * Answers questions about the desktop's displays through two replaceable functions, one for the
 * primary scale and one for the list of areas, and asks JUCE where a function is empty. Both share
 * one mutex, held while a function is copied or swapped but not while it runs, so a source may
 * replace itself. The point search reads its list through displays(), so it follows a replaced
 * areas source.
 */
#include "platform/DisplayScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <limits>
#include <mutex>

namespace
{
std::mutex sourceMutex;
DisplayScale::Source currentSource;
DisplayScale::AreasSource currentAreasSource;

template <typename Function>
Function copyUnderLock (const Function& function)
{
    const std::lock_guard<std::mutex> lock (sourceMutex);
    return function;
}

template <typename Function>
Function swapUnderLock (Function& current, Function replacement)
{
    const std::lock_guard<std::mutex> lock (sourceMutex);
    std::swap (current, replacement);
    return replacement;
}
} // namespace

std::optional<double> DisplayScale::primaryScale()
{
    const auto source = copyUnderLock (currentSource);
    return source != nullptr ? source() : primaryScaleFromDesktop();
}

DisplayScale::Source DisplayScale::setPrimaryScaleSource (Source replacement)
{
    return swapUnderLock (currentSource, std::move (replacement));
}

std::optional<double> DisplayScale::primaryScaleFromDesktop()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return std::nullopt;
}

std::vector<DisplayScale::Area> DisplayScale::displays()
{
    const auto source = copyUnderLock (currentAreasSource);
    return source != nullptr ? source() : displaysFromDesktop();
}

std::optional<DisplayScale::Area> DisplayScale::displayForPoint (juce::Point<int> point)
{
    // The same search as juce::Displays::getDisplayForPoint, run on our own
    // list so that a replaced source is searched the same way.
    std::optional<Area> found;
    // Starting at the maximum lets the first display qualify at any distance, so the result stays
    // empty only for an empty list.
    auto nearest = std::numeric_limits<int>::max();

    for (const auto& display : displays())
    {
        // A display that holds the point wins at once, even if an earlier one has the nearer
        // centre.
        if (display.totalArea.contains (point))
            return display;

        const auto distance = display.totalArea.getCentre().getDistanceFrom (point);

        // With centres at (50, 50) and (250, 50), the point (150, 50) is 100 from both, and the
        // second is kept.
        if (distance <= nearest)
        {
            nearest = distance;
            found = display;
        }
    }

    return found;
}

DisplayScale::AreasSource DisplayScale::setDisplaysSource (AreasSource replacement)
{
    return swapUnderLock (currentAreasSource, std::move (replacement));
}

std::vector<DisplayScale::Area> DisplayScale::displaysFromDesktop()
{
    std::vector<Area> result;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        result.push_back ({ display.totalArea, display.userArea, display.scale });

    return result;
}
