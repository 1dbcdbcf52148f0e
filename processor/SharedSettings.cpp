#include "processor/SharedSettings.h"

#include "platform/StrictPropertiesFile.h"
#include "platform/UserProcessLock.h"

#include <map>
#include <mutex>

struct SharedSettings::Token
{
};

namespace
{
// Another process holds the lock only while it reads and writes one small
// file; a save that cannot get it in this time is retried by the timer.
constexpr int lockTimeoutMs = 1000;

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<juce::String, std::weak_ptr<SharedSettings>>& registry()
{
    static std::map<juce::String, std::weak_ptr<SharedSettings>> map;
    return map;
}
} // namespace

std::shared_ptr<SharedSettings> SharedSettings::getFor (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (registryMutex());
    auto& entry = registry()[file.getFullPathName()];

    if (auto existing = entry.lock())
        return existing;

    auto created = std::make_shared<SharedSettings> (file, Token {});
    entry = created;
    return created;
}

SharedSettings::SharedSettings (const juce::File& file, const Token&)
    : juce::PropertiesFile (juce::File(), StrictPropertiesFile::makeOptions (saveDelayMs)),
      settingsFile (file),
      lastSynced (false)
{
    {
        const juce::ScopedLock sl (getLock());
        getAllProperties() = readFromDisk();
    }

    rememberDiskState();
}

SharedSettings::~SharedSettings()
{
    if (needsToBeSaved())
        mergeAndSave();

    // What could not be saved is lost rather than handed to the base class,
    // which would run each value through JUCE's XML parser.
    setNeedsToBeSaved (false);
}

bool SharedSettings::saveNow()
{
    return ! needsToBeSaved() || mergeAndSave();
}

juce::File SharedSettings::getLockFile() const
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".lock");
}

juce::StringPairArray SharedSettings::readFromDisk() const
{
    return StrictPropertiesFile::readEntries (settingsFile);
}

bool SharedSettings::writeToDisk (const juce::StringPairArray& entries) const
{
    return StrictPropertiesFile::writeEntries (settingsFile, entries);
}

void SharedSettings::timerCallback()
{
    // A failed save leaves the timer running, so it is tried again.
    saveNow();
}

void SharedSettings::rememberDiskState()
{
    const juce::ScopedLock sl (getLock());
    lastSynced = getAllProperties();
}

bool SharedSettings::mergeAndSave()
{
    const auto lockFile = getLockFile();
    UserProcessLock fileLock (lockFile.getFileName(), lockFile.getParentDirectory());
    const UserProcessLock::ScopedLock processLock (fileLock, lockTimeoutMs);

    if (! processLock.isLocked())
        return false;

    const juce::ScopedLock sl (getLock());

    juce::StringPairArray merged (false);
    merged.addArray (readFromDisk());

    auto& current = getAllProperties();

    // What this process set or removed since it last synchronised wins;
    // everything else is as the file now has it.
    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];
        const auto& value = current.getAllValues()[i];

        if (! lastSynced.containsKey (key) || lastSynced[key] != value)
            merged.set (key, value);
    }

    for (const auto& key : lastSynced.getAllKeys())
        if (! current.containsKey (key))
            merged.remove (juce::StringRef (key));

    current = merged;

    if (! writeToDisk (current))
        return false;

    setNeedsToBeSaved (false);

    // The base's timer (a private base) stops only in its save(), which,
    // having no file, stops it and writes nothing.
    juce::PropertiesFile::save();

    lastSynced = current;
    return true;
}
