#pragma once

// HOME for a test or benchmark process: every folder JUCE derives from it
// (the Music folder, ~/.config, ~/.vst3, ~/.lv2) then lies in a folder the
// process made for itself. Header-only, as the benchmarks use it too.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace testsupport
{
// True once something in this process has pointed HOME at a private folder.
inline bool& privateHomeInUse()
{
    static bool inUse = false;
    return inUse;
}

// Points HOME at the folder. The XDG variables that name folders outside
// HOME are dropped, so that nothing falls back on the user's own.
inline void usePrivateHome (const juce::File& folder)
{
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_MUSIC_DIR" })
        ::unsetenv (name);

    privateHomeInUse() = true;
}
} // namespace testsupport
