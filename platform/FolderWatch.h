#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Tells the message thread when anything in a folder changes (a file
// written, created, removed, renamed or its attributes changed), through
// inotify: nothing is polled. Works only on a folder that exists when it is
// made; isWatching turns false when the watch cannot be made or ends (the
// folder itself was removed or moved), and the owner looks another way.
//
// Every watch of the process shares one inotify instance, open while any
// watch exists: the user's instances are few (128 by default, for all of
// their programs together), and a host may hold a hundred API objects.
// When the kernel's queue of that instance overflows, what was lost is not
// known, so every watch is told of a change and looks again.
class FolderWatch
{
public:
    // Made on any thread. Destroyed on the message thread, or on another
    // while a further watch keeps the shared instance open (the last one
    // closes it, which is the message thread's to do): a change of this
    // watch being told meanwhile is waited for, and none is told after.
    //
    // With an entry name, only changes of the entry of that name in the
    // folder are told (and the end of the watch): a folder watched for one
    // of its entries to appear may be a busy one (the home folder) whose
    // other changes are nobody's business here.
    FolderWatch (const juce::File& folder, std::function<void()> onChange, const juce::String& onlyEntry = {});
    ~FolderWatch();

    bool isWatching() const noexcept;

    // The process's inotify instance and one watch's place in it.
    class SharedInotify;
    struct Watcher;

private:
    std::shared_ptr<Watcher> watcher;

    FolderWatch (const FolderWatch&) = delete;
    FolderWatch& operator= (const FolderWatch&) = delete;
};
