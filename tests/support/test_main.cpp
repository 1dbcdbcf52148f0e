#include "support/MachineIsolation.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
 #include <dlfcn.h>
 #include <link.h>

 #include <string>
 #include <vector>

namespace
{
// Mesa loads its DRI driver and GLX vendor library for the X display and
// unloads them when JUCE closes the display at shutdown, before the leak
// checker runs at exit. What Mesa keeps for the life of the process, held
// by those libraries' globals, would then count as leaked, from code that
// is in no module any more: no suppression can name it, and every test that
// drew through OpenGL would fail. Kept loaded, it stays reachable, and what
// Mesa does leak still comes with its library's name.
void keepMesaLoaded()
{
    std::vector<std::string> names;

    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* found) -> int
                     {
                         const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";

                         if (name.find ("/dri/") != std::string::npos || name.find ("libGLX_mesa") != std::string::npos)
                             static_cast<std::vector<std::string>*> (found)->push_back (name);

                         return 0;
                     },
                     &names);

    // Opened once more and never closed (outside the iteration, which holds
    // the loader's lock).
    for (const auto& name : names)
        dlopen (name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace
#endif

// Every test executable runs with JUCE initialised, so tests that need the
// message thread can pump it. The main thread is the message thread.
int main (int argc, char** argv)
{
    // Nothing a test does may read what is installed on the machine or touch
    // the user's own folders. Listing the tests (the build does that) runs
    // none.
    bool listing = false;

    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp (argv[i], "--gtest_list_tests") == 0;

    if (juce::String whyNot; ! listing && ! testsupport::isolateFromTheMachine (whyNot))
    {
        std::cerr << "Refusing to run: this program loads the built plug-in, and the plug-in and libvq installed on this machine "
                     "cannot be hidden from it (" << whyNot << "). Remove them, or allow user namespaces.\n";
        return 2;
    }

    // JUCE wakes its Linux message loop by writing to a socket pair. A
    // plug-in instance loaded by a test has a JUCE of its own, and a late
    // post into a queue whose reading end is already gone must fail quietly
    // instead of killing the test with SIGPIPE (hosts ignore SIGPIPE too).
    std::signal (SIGPIPE, SIG_IGN);

    // Run without a display, JUCE's X code falls back to ":0". That can be
    // the private Xvfb of a gui test running beside this one, which stops it
    // when it is done, and Xlib ends a process whose server goes away under
    // it. A run without a display stays without one; a test that starts its
    // own server names it here before JUCE opens one.
    if (std::getenv ("DISPLAY") == nullptr)
        ::setenv ("DISPLAY", ":none", 0);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();

#if defined(__SANITIZE_ADDRESS__)
    keepMesaLoaded();
#endif

    return result;
}
