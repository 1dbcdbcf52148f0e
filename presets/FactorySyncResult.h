#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// What one factory-content sync ended with. The preset store keeps one per
// instance and the editor reads it to tell the user about a failed sync.
struct FactorySyncResult
{
    enum State : std::int32_t
    {
        idle = 0,     // nothing decided yet, or stopped before the end
        skipped = 1,  // no staging folder, or the lock was not had in time
        upToDate = 2, // the stamp already names the payload's version
        synced = 3,   // the payload was applied and the stamp written
        failed = 4    // errorNumber holds the first failure
    };

    State state = idle;
    std::int32_t errorNumber = 0;
    juce::String step;
    juce::String path;
    juce::String systemError;
    juce::String detail;
    juce::String payloadVersion;
    juce::String logFile;
    bool changed = false;

    // The text "sync.log" uses for a state ("idle", "skipped", "up to date",
    // "synced", "failed").
    static juce::String getStateText (State state);
};

// "CV-SYNC-" and the error number, at least three digits; empty for 0. The
// user quotes it to support, so it appears both in the report and on screen.
juce::String getSyncSupportCode (int errorNumber);
