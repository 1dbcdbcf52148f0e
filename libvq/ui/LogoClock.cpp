/*
 * Reads milliseconds from a replaceable source held in one function-local static, and falls back
 * to the system counter while that source is empty.
 */
#include "libvq/ui/LogoClock.h"

namespace vq
{
namespace
{
LogoClock::Source& currentSource()
{
    static LogoClock::Source source;
    return source;
}
} // namespace

juce::uint32 LogoClock::now()
{
    const auto& source = currentSource();
    return source != nullptr ? source() : juce::Time::getMillisecondCounter();
}

LogoClock::Source LogoClock::setSource (Source replacement)
{
    // After the swap `replacement` holds the previous source, ready to be returned.
    std::swap (currentSource(), replacement);
    return replacement;
}

juce::uint32 LogoClock::elapsed (juce::uint32 last, juce::uint32 now)
{
    return now >= last ? now - last : 0xffffffffu - (last - now);
}
} // namespace vq
