#pragma once

#include "platform/RunLoopDescriptor.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Tells the message thread when anything in a folder changes (a file
// written, created, removed, renamed or its attributes changed), through
// inotify: nothing is polled. Works only on a folder that exists when it is
// made; isWatching turns false when the watch cannot be made or ends (the
// folder itself was removed or moved), and the owner looks another way.
class FolderWatch
{
public:
    // Message thread.
    FolderWatch (const juce::File& folder, std::function<void()> onChange);

    bool isWatching() const noexcept { return watching; }

private:
    void readEvents (int fd);

    std::function<void()> onChange;
    bool watching = false;
    std::unique_ptr<RunLoopDescriptor> descriptor;
};
