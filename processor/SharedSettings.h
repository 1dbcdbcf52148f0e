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
class SharedSettings : public juce::PropertiesFile
{
public:
    static constexpr int saveDelayMs = 3000;

    // The one object for `file` in this process, opened (and read) on first
    // use. Message thread.
    static std::shared_ptr<SharedSettings> getFor (const juce::File& file);

    ~SharedSettings() override;

    // Saves now, merging as described above, when anything changed.
    // Returns false when the file could not be written.
    bool saveNow();

    // The lock file that serialises saves between processes.
    juce::File getLockFile() const;

    // Use getFor; public only for std::make_shared.
    struct Token;
    SharedSettings (const juce::File& file, const Token&);

private:
    void timerCallback() override;
    bool mergeAndSave();
    void rememberDiskState();

    // The keys and values as this process last read or wrote them.
    juce::StringPairArray lastSynced;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedSettings)
};
