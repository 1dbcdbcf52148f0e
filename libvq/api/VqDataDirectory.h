#pragma once

#include <juce_core/juce_core.h>

namespace vq
{
// The library's data folder: "VQ" in the user's application data folder
// (~/.config/VQ here). It holds the session files and the assistant's
// settings. Not created here.
class VqDataDirectory
{
public:
    static juce::File get();

    // Letters, digits, "_" and "-" only (empty is allowed): a name part of a
    // file in the folder that cannot lead out of it.
    static bool isPlainName (const juce::String& name);
};
} // namespace vq
