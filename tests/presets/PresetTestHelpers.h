#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>
#include <utility>

namespace presettest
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

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
class TempFolder
{
public:
    TempFolder()
        : folder (makeUniqueFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                        .getChildFile ("zestrel-presets-test-XXXXXX")
                                        .getFullPathName()
                                        .toStdString()))
    {
    }

    ~TempFolder() { folder.deleteRecursively(); }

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

inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto result = juce::var (new juce::DynamicObject());

    for (const auto& [name, value] : members)
        result.getDynamicObject()->setProperty (name, value);

    return result;
}

inline juce::var array (std::initializer_list<juce::var> elements)
{
    juce::Array<juce::var> result;

    for (const auto& element : elements)
        result.add (element);

    return result;
}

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
