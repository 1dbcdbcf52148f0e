#pragma once

// For a lilv program that instantiates the built plug-in: the plug-in keeps
// its folders under $HOME and looks for its factory content and libvq in
// the system's folders. Before main() runs, the copies installed on the
// machine are hidden from this process and HOME becomes a fresh folder of
// its own, removed at exit. No JUCE here (see the program's header).

#include "tests/support/HideInstalledCopies.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace lilvtest
{
inline std::string& privateHome()
{
    static std::string folder;
    return folder;
}

inline const bool machineHidden = []
{
    std::string whyNot;

    if (! testsupport::hideInstalledCopies (whyNot))
    {
        fprintf (stderr, "Refusing to run: the plug-in and libvq installed on this machine cannot be hidden (%s)\n", whyNot.c_str());
        ::exit (2);
    }

    char folder[] = "/tmp/zestrel-lilv-home-XXXXXX";

    if (::mkdtemp (folder) == nullptr)
    {
        perror ("mkdtemp");
        ::exit (2);
    }

    privateHome() = folder;
    ::setenv ("HOME", folder, 1);

    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_MUSIC_DIR" })
        ::unsetenv (name);

    ::atexit ([]
    {
        ::nftw (privateHome().c_str(), [] (const char* path, const struct stat*, int, FTW*) { return ::remove (path); },
                16, FTW_DEPTH | FTW_PHYS);
    });

    return true;
}();
} // namespace lilvtest
