/*
 * Turns the state and error number of a sync into fixed text through two stateless lookups.
 */
#include "presets/FactorySyncResult.h"

juce::String FactorySyncResult::getStateText (State state)
{
    switch (state)
    {
        case idle:     return "idle";
        case skipped:  return "skipped";
        case upToDate: return "up to date";
        case synced:   return "synced";
        case failed:   return "failed";
    }

    return "idle";
}

juce::String getSyncSupportCode (int errorNumber)
{
    if (errorNumber == 0)
        return {};

    // Padding only fills up: 7 gives "CV-SYNC-007", while 1234 keeps its four digits.
    return "CV-SYNC-" + juce::String (errorNumber).paddedLeft ('0', 3);
}
