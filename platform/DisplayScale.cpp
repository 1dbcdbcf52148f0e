#include "platform/DisplayScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace
{
std::mutex sourceMutex;
DisplayScale::Source currentSource;
} // namespace

std::optional<double> DisplayScale::primaryScale()
{
    Source source;
    {
        const std::lock_guard<std::mutex> lock (sourceMutex);
        source = currentSource;
    }

    return source != nullptr ? source() : primaryScaleFromDesktop();
}

DisplayScale::Source DisplayScale::setPrimaryScaleSource (Source replacement)
{
    const std::lock_guard<std::mutex> lock (sourceMutex);
    std::swap (currentSource, replacement);
    return replacement;
}

std::optional<double> DisplayScale::primaryScaleFromDesktop()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->scale;

    return std::nullopt;
}
