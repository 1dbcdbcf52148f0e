/*
 * Builds the folder's path afresh on each call, and accepts name parts by whitelist, so dots and
 * path separators fail.
 */
#include "libvq/api/VqDataDirectory.h"

namespace vq
{
juce::File VqDataDirectory::get()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("VQ");
}

bool VqDataDirectory::isPlainName (const juce::String& name)
{
    return name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
}
} // namespace vq
