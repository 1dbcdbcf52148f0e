#pragma once

// A private HOME for tests and benchmarks: every folder the processor
// computes (HOME, XDG config, the product's music and support folders) lies
// inside it, so nothing touches the user's real folders. No GoogleTest here:
// the benchmarks use it too.

#include "platform/ProductFolders.h"
#include "tests/support/PrivateHome.h"
#include "tests/support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace presettest
{
inline void pointFoldersAt (const juce::File& home)
{
    testsupport::usePrivateHome (home);
    ProductFolders::setMusicFolderOverride (home.getChildFile ("Music"));
    ProductFolders::setSystemSupportFolderOverride (home.getChildFile ("share"));
}

// One home for the whole process, made on the first call (whose mkdtemp
// pattern names it) and removed when the process ends. Calling it from a
// static initialiser sets HOME before anything asks for a folder. The
// system's folders lie in an empty root inside it, so that nothing installed
// on the machine is read (the benchmarks rely on this; test_main gives
// every test program a private root of its own as well).
inline const juce::File& processHome (const char* pattern = "/tmp/zestrel-test-home-XXXXXX")
{
    static const juce::File home = [pattern]
    {
        const auto folder = testsupport::makeUniqueFolder (pattern);

        if (folder == juce::File())
            std::abort();

        pointFoldersAt (folder);
        ProductFolders::setSystemRootOverride (folder.getChildFile ("root"));
        return folder;
    }();

    // Registered once the home is complete, so that it runs before the
    // home's own destructor.
    static const bool removedAtExit = (std::atexit ([] { processHome().deleteRecursively(); }) == 0);
    juce::ignoreUnused (removedAtExit);

    return home;
}

// A home for a scope: the folders point into it while it lives; afterwards
// the product folders are back to their defaults and the home is gone.
class TemporaryHome
{
public:
    TemporaryHome() { pointFoldersAt (folder.get()); }

    ~TemporaryHome()
    {
        ProductFolders::setMusicFolderOverride ({});
        ProductFolders::setSystemSupportFolderOverride ({});
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    const juce::File& get() const { return folder.get(); }
    juce::File child (const juce::String& name) const { return folder.child (name); }

private:
    testsupport::TempFolder folder;
};
} // namespace presettest
