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
};
} // namespace vq
