#pragma once

#include <juce_data_structures/juce_data_structures.h>

// A settings file in JUCE's properties XML form that lies where anything
// can be put (the user's own folders), read and written without JUCE's
// file and XML code.
//
// JUCE's PropertiesFile opens its file with a plain open() (a named pipe
// there waits for a writer for ever), reads it with its XML parser (crafted
// text loops or overflows the stack) and saves a value that looks like XML
// as an element, which no strict reader reads back. Here the base class is
// built on no file at all, so its own reload finds nothing and its save()
// writes nothing; the file is read as a regular file of bounded size in the
// one shape a settings file has (a damaged one counts as empty), and written
// with every value as an attribute, replacing the old file in one step.
//
// Saved saveDelayMs after the last change (as the base class schedules it)
// and when destroyed; keys are case-sensitive. No lock between processes.
class StrictPropertiesFile : public juce::PropertiesFile
{
public:
    // Larger files are no settings of ours, which hold a few short values.
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    StrictPropertiesFile (const juce::File& file, int saveDelayMs);
    ~StrictPropertiesFile() override;

    // Writes now, when anything changed. False when the file could not be
    // written.
    bool saveNow();

    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    // The entries of a settings file; empty for a missing, unreadable or
    // damaged one, or one that is no regular file.
    static juce::StringPairArray readEntries (const juce::File& file);

    // Replaces the file with these entries in one step.
    static bool writeEntries (const juce::File& file, const juce::StringPairArray& entries);

    // Options of a file that the base class never touches.
    static juce::PropertiesFile::Options makeOptions (int saveDelayMs);

private:
    void timerCallback() override;

    const juce::File settingsFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrictPropertiesFile)
};
