#pragma once

// Shared by libvq's tests: a private HOME (set before anything asks for a
// folder, so nothing touches the real ~/.config), waiting on conditions with
// deadlines, and the threads of the process as /proc shows them.

#include "support/Waiting.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace vqtest
{
// A folder made from a mkdtemp pattern; removed when the process ends.
inline const juce::File& testHome()
{
    static const juce::File home = []
    {
        std::string pattern = "/tmp/libvq-test-home-XXXXXX";
        const char* made = ::mkdtemp (pattern.data());

        if (made == nullptr)
            std::abort();

        ::setenv ("HOME", made, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        return juce::File (made);
    }();

    static const bool removedAtExit = (std::atexit ([] { testHome().deleteRecursively(); }) == 0);
    juce::ignoreUnused (removedAtExit);
    return home;
}

inline const bool homeReady = (testHome(), true);

using testsupport::pumpUntil;
using testsupport::waitUntil;

struct TaskInfo
{
    int id = 0;
    juce::String name;
};

// The threads of this process, with the names Linux keeps (15 characters
// at most).
inline std::vector<TaskInfo> processThreads()
{
    std::vector<TaskInfo> tasks;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        tasks.push_back ({ entry.getFile().getFileName().getIntValue(),
                           entry.getFile().getChildFile ("comm").loadFileAsString().trim() });

    return tasks;
}

inline std::vector<int> threadsNamed (const juce::String& name)
{
    std::vector<int> ids;

    for (const auto& task : processThreads())
        if (task.name == name)
            ids.push_back (task.id);

    return ids;
}
} // namespace vqtest
