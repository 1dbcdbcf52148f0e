/*
 * Sets the two fixed texts; the other fields keep their initialisers.
 */
#include "processor/parameters/CorvellParameterExtender.h"

CorvellParameterExtender::CorvellParameterExtender (const juce::String& displayName, const juce::String& unitLabel)
    : name (displayName), label (unitLabel)
{
}
