// The one function every plug-in format wrapper calls to make an instance.

#include "processor/ZestrelProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZestrelProcessor();
}
