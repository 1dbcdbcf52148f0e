#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// A product's settings file, shared by every instance in the process that
// names the same file, and merged with other processes on every save.
//
// Two instances with a PropertiesFile each would each write their own copy
// and the last one closed would erase what the other changed. So one object
// per file serves the whole process (`getFor`), and a save first takes the
// per-user lock beside the file and re-reads it: keys another process wrote
// meanwhile are kept, while the keys this process set or removed since it
// last read or wrote the file take this process's values.
//
// XML storage, saved 3000 ms after the last change and when the last holder
// lets go; keys are case-sensitive.
//
// The file lies where anything can be put, so JUCE's own PropertiesFile
// never sees it: JUCE opens it with a plain open() (a named pipe there waits
// for a writer for ever) and reads it with its XML parser (crafted text
// loops or overflows the stack), and it saves any value that looks like XML
// through that parser too. The base class is therefore built on no file at
// all: its reload finds nothing and its save() refuses. The file is read
// here, as a regular file of bounded size in the one shape a settings file
// has (a damaged one counts as missing), and written here.
class SharedSettings : public juce::PropertiesFile
{
public:
    static constexpr int saveDelayMs = 3000;

    // Larger files are no settings of ours, which hold a few short values.
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    // The one object for `file` in this process, opened (and read) on first
    // use. Message thread.
    static std::shared_ptr<SharedSettings> getFor (const juce::File& file);

    ~SharedSettings() override;

    // Saves now, merging as described above, when anything changed.
    // Returns false when the file could not be written.
    bool saveNow();

    // The settings file. juce::PropertiesFile::getFile answers an empty
    // File, for the reason above.
    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    // The lock file that serialises saves between processes.
    juce::File getLockFile() const;

    // Use getFor; public only for std::make_shared.
    struct Token;
    SharedSettings (const juce::File& file, const Token&);

private:
    void timerCallback() override;
    bool mergeAndSave();
    void rememberDiskState();

    // The file's entries, or none when it is missing or damaged.
    juce::StringPairArray readFromDisk() const;
    bool writeToDisk (const juce::StringPairArray& entries) const;

    const juce::File settingsFile;

    // The keys and values as this process last read or wrote them.
    juce::StringPairArray lastSynced;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedSettings)
};
