#include "libvq/api/VqDataDirectory.h"

namespace vq
{
juce::File VqDataDirectory::get()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("VQ");
}
} // namespace vq
