#pragma once

#include <juce_core/juce_core.h>

// Reading files that lie where anybody can put anything: the user's folders
// (settings, presets and their index files, artwork, sync stamps) and the
// factory content folder.
//
// juce::FileInputStream opens with a plain open(), which waits for ever when
// the name is a named pipe with no writer; a host that loads the plug-in, or
// a thread the plug-in later joins, would then freeze. Here a file is opened
// without blocking and used only when it is a regular file; anything else (a
// pipe, a socket, a device, a folder) counts as missing.
class RegularFile
{
public:
    // Opens the file (links followed) for reading when it is a regular file.
    explicit RegularFile (const juce::File& file);
    ~RegularFile();

    RegularFile (const RegularFile&) = delete;
    RegularFile& operator= (const RegularFile&) = delete;

    bool isOpen() const noexcept { return descriptor >= 0; }

    // The size when it was opened.
    juce::int64 getSize() const noexcept { return size; }

    // Up to `bytes` bytes; 0 at the end, −1 on an error.
    juce::int64 read (void* buffer, size_t bytes) noexcept;

    //==============================================================================
    // The whole file into `data`, reading at most maxBytes + 1 bytes so that a
    // file that grew after it was opened is still caught. False, with `data`
    // unspecified, for a missing or unreadable file, one that is not a
    // regular file, or one longer than maxBytes.
    static bool readAll (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data);

    // True when the name leads to a regular file (links followed).
    static bool isRegular (const juce::File& file);

    // Copies a regular file's bytes into `destination`, which is created or
    // replaced in place (no temporary of its own: callers that need the
    // replacement to be atomic copy to a temporary name and move it). False
    // when the source is no regular file or a write fails.
    static bool copy (const juce::File& source, const juce::File& destination);

private:
    int descriptor = -1;
    juce::int64 size = 0;
};
