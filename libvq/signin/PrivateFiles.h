#pragma once

#include <juce_core/juce_core.h>

// Files that hold secrets (the session file with the user's tokens) are
// readable by their owner only, whatever the process's umask, and are
// replaced in one step so that no reader, in this process or another, ever
// sees half of one.
namespace vq::PrivateFiles
{
// Creates the folder (and any missing parent) with mode 0700, and takes
// from an existing folder whatever it allows others. False when it is not a
// folder afterwards.
bool makePrivateFolder (const juce::File& folder);

// Writes the text to a new file beside the target (created exclusively,
// mode 0600), flushes it to disk and renames it over the target. On any
// failure the target is left as it was and nothing is left behind.
bool replaceWithText (const juce::File& target, const juce::String& text);

// Mode 0600 on an existing file.
void makeOwnerOnly (const juce::File& file);

// Whether the path names a regular file (following symbolic links), with
// its modification time in milliseconds and its size; false, 0 and 0 for
// anything else.
struct FileState
{
    bool exists = false;
    juce::int64 modifiedMs = 0;
    juce::int64 size = 0;

    bool operator== (const FileState&) const = default;
};

FileState stateOf (const juce::File& file);
} // namespace vq::PrivateFiles
