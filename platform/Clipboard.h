#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Putting text on the system clipboard through one replaceable sink, so
// tests can see what would be copied without owning the desktop's
// clipboard. The default is JUCE's SystemClipboard, which must be used on
// the message thread.
class Clipboard
{
public:
    using Sink = std::function<void (const juce::String&)>;

    static void copyText (const juce::String& text);

    // Replaces the process-wide sink and returns the one it replaces. An
    // empty function restores the default.
    static Sink setSink (Sink replacement);

    // The default sink.
    static void copyToSystemClipboard (const juce::String& text);
};
