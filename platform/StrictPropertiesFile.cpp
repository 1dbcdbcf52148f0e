#include "platform/StrictPropertiesFile.h"

#include "platform/PropertiesXml.h"
#include "platform/RegularFile.h"

namespace
{
// The element names of JUCE's settings files.
constexpr char fileTag[] = "PROPERTIES";
constexpr char valueTag[] = "VALUE";
constexpr char nameAttribute[] = "name";
constexpr char valueAttribute[] = "val";
} // namespace

juce::PropertiesFile::Options StrictPropertiesFile::makeOptions (int saveDelayMs)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = saveDelayMs;
    options.ignoreCaseOfKeyNames = false;
    options.commonToAllUsers = false;
    options.doNotSave = false;
    options.processLock = nullptr;
    return options;
}

juce::StringPairArray StrictPropertiesFile::readEntries (const juce::File& file)
{
    juce::StringPairArray entries (false);
    juce::MemoryBlock data;

    if (RegularFile::readAll (file, maxFileBytes, data)
        && ! PropertiesXml::read (juce::String::createStringFromData (data.getData(), (int) data.getSize()), fileTag, entries))
        entries.clear();

    return entries;
}

bool StrictPropertiesFile::writeEntries (const juce::File& file, const juce::StringPairArray& entries)
{
    juce::XmlElement document (fileTag);

    for (int i = 0; i < entries.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, entries.getAllKeys()[i]);
        element->setAttribute (valueAttribute, entries.getAllValues()[i]);
    }

    // XmlElement::writeTo writes a temporary file and moves it over the old
    // one, so a reader never sees half of it.
    return file.getParentDirectory().createDirectory() && document.writeTo (file);
}

StrictPropertiesFile::StrictPropertiesFile (const juce::File& file, int saveDelayMs)
    : juce::PropertiesFile (juce::File(), makeOptions (saveDelayMs)),
      settingsFile (file)
{
    const juce::ScopedLock sl (getLock());
    getAllProperties() = readEntries (settingsFile);
}

StrictPropertiesFile::~StrictPropertiesFile()
{
    saveNow();

    // What could not be saved is lost rather than handed to the base class.
    setNeedsToBeSaved (false);
}

bool StrictPropertiesFile::saveNow()
{
    const juce::ScopedLock sl (getLock());

    if (! needsToBeSaved())
        return true;

    if (! writeEntries (settingsFile, getAllProperties()))
        return false;

    setNeedsToBeSaved (false);

    // Stops the base's timer; having no file, it writes nothing.
    juce::PropertiesFile::save();
    return true;
}

void StrictPropertiesFile::timerCallback()
{
    // A failed save leaves the timer running, so it is tried again.
    saveNow();
}
