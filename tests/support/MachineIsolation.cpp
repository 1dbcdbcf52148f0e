/*
 * Moves a test process onto folders of its own. A static initialiser may set a flag before main;
 * isolateFromTheMachine then reads it, hides installed copies if asked, and places the home and
 * system root under one folder made on first use. The flag and folder are function-local statics,
 * so the initialisation order between source files does not matter.
 */
#include "support/MachineIsolation.h"

#include "platform/ProductFolders.h"
#include "support/PrivateHome.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <string>

namespace testsupport
{
namespace
{
bool& builtBinariesFlag()
{
    static bool loads = false;
    return loads;
}

// The folder this process keeps its private home and root in, removed when
// the process ends.
const juce::File& processFolder()
{
    static const juce::File folder = []
    {
        auto made = makeUniqueFolder ("/tmp/corvell-test-XXXXXX");

        if (made == juce::File())
            std::abort();

        return made;
    }();

    // Registered after `folder` is constructed, so at exit this handler runs before that File is
    // destroyed.
    static const bool removedAtExit = (std::atexit ([] { processFolder().deleteRecursively(); }) == 0);
    juce::ignoreUnused (removedAtExit);
    return folder;
}

} // namespace

bool loadsBuiltBinaries()
{
    builtBinariesFlag() = true;
    return true;
}

// The kernel's copy keeps the starting values, so the setenv in usePrivateHome does not show here.
juce::String homeAtStart()
{
    juce::MemoryBlock environment;
    juce::File ("/proc/self/environ").loadFileAsData (environment);
    const auto* text = static_cast<const char*> (environment.getData());

    for (size_t offset = 0; offset < environment.getSize();)
    {
        const juce::String entry (juce::CharPointer_UTF8 (text + offset),
                                  juce::CharPointer_UTF8 (text + ::strnlen (text + offset, environment.getSize() - offset) + offset));

        if (entry.startsWith ("HOME="))
            return entry.substring (5);

        // Entries are separated by a zero byte: "A=bc" takes 4 bytes, so the next begins 5 further
        // on.
        offset += (size_t) entry.getNumBytesAsUTF8() + 1;
    }

    return {};
}

bool isolateFromTheMachine (juce::String& whyNot)
{
    // First, while the process has one thread: a new user namespace is
    // refused to a process that has more.
    if (std::string reason; builtBinariesFlag() && ! hideInstalledCopies (reason))
        return (whyNot = reason, false);

    if (! privateHomeInUse())
    {
        const auto home = processFolder().getChildFile ("home");

        if (! home.createDirectory())
            return (whyNot = "no private home", false);

        usePrivateHome (home);
    }

    const auto root = processFolder().getChildFile ("root");

    if (! root.createDirectory())
        return (whyNot = "no private root", false);

    ProductFolders::setSystemRootOverride (root);
    return true;
}
} // namespace testsupport
