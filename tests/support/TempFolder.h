#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport
{
// Makes a new folder from a mkdtemp pattern (a full path ending in
// "XXXXXX"); an empty File where that fails. mkdtemp makes the folder
// atomically: CTest runs tests as separate processes in parallel, and a
// "first free name" search races between them (one test would delete
// another's folder).
inline juce::File makeUniqueFolder (const std::string& pattern)
{
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);
    const char* made = ::mkdtemp (buffer.data());
    return made != nullptr ? juce::File (made) : juce::File();
}

// Writes a file, making its folders first.
inline juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, nullptr);
    return file;
}

// A fresh folder under the system's temporary folder, named after `prefix`
// and never used before, removed with its content when the object goes.
class TempFolder
{
public:
    explicit TempFolder (const juce::String& prefix = "corvell-test")
        : folder (makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile (prefix + "-XXXXXX")
                                        .getFullPathName()
                                        .toStdString()))
    {
    }

    ~TempFolder() { folder.deleteRecursively(); }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const juce::File& get() const { return folder; }
    juce::File child (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File write (const juce::String& name, const juce::String& text) const
    {
        auto file = child (name);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

private:
    juce::File folder;
};
} // namespace testsupport
