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
    // Message thread. With an entry name, only changes of the entry of that
    // name in the folder are told (and the end of the watch): a folder
    // watched for one of its entries to appear may be a busy one (the
    // home folder) whose other changes are nobody's business here.
    FolderWatch (const juce::File& folder, std::function<void()> onChange, const juce::String& onlyEntry = {});

    bool isWatching() const noexcept { return watching; }

private:
    void readEvents (int fd);

    std::function<void()> onChange;
    juce::String entryName;
    bool watching = false;
    std::unique_ptr<RunLoopDescriptor> descriptor;
};
