#pragma once

#include "platform/LinkLauncher.h"

#include <vector>

namespace launchertest
{
// Records the argument vectors it is given instead of starting anything,
// for its own life.
class RecordingLauncher
{
public:
    RecordingLauncher()
    {
        previous = LinkLauncher::setLauncher ([this] (const juce::StringArray& arguments)
        {
            calls.push_back (arguments);
            return opens;
        });
    }

    ~RecordingLauncher() { LinkLauncher::setLauncher (previous); }

    RecordingLauncher (const RecordingLauncher&) = delete;
    RecordingLauncher& operator= (const RecordingLauncher&) = delete;

    std::vector<juce::StringArray> calls;
    // What the pretended start reports: false stands for a desktop without
    // an opener.
    bool opens = true;

private:
    LinkLauncher::Launcher previous;
};
} // namespace launchertest
