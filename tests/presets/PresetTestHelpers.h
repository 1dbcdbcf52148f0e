#pragma once

// Running programs from a test: the second processes of the factory sync
// tests, and Python's standard library as an independent reader of what the
// store writes.

#include <juce_core/juce_core.h>

namespace presettest
{
struct ProcessResult
{
    bool started = false;
    juce::uint32 exitCode = 0;
    juce::String output;
};

// Runs a program with an argument vector (no shell) and collects what it
// writes to stdout and stderr.
inline ProcessResult run (const juce::StringArray& arguments)
{
    ProcessResult result;
    juce::ChildProcess process;

    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;

    result.started = true;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = process.getExitCode();
    return result;
}

inline bool pythonAvailable()
{
    const auto result = run ({ "python3", "-c", "import json, hashlib" });
    return result.started && result.exitCode == 0;
}
} // namespace presettest
