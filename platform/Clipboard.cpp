/*
 * Sends each text to the sink set at that moment, or to JUCE's clipboard when none is set.
 */
#include "platform/Clipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace
{
std::mutex sinkMutex;
Clipboard::Sink currentSink;
} // namespace

void Clipboard::copyText (const juce::String& text)
{
    // Copied under the lock but called outside it, so a sink that calls setSink does not deadlock.
    Sink sink;
    {
        const std::lock_guard<std::mutex> lock (sinkMutex);
        sink = currentSink;
    }

    if (sink != nullptr)
        sink (text);
    else
        copyToSystemClipboard (text);
}

Clipboard::Sink Clipboard::setSink (Sink replacement)
{
    const std::lock_guard<std::mutex> lock (sinkMutex);
    std::swap (currentSink, replacement);
    return replacement;
}

void Clipboard::copyToSystemClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}
