#include "support/MachineIsolation.h"

#include "platform/ProductFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

// What test_main does before any test runs: whatever the machine has
// installed and whatever the user keeps at home, no test gets to see it.
namespace
{
juce::File currentHome()
{
    const char* home = std::getenv ("HOME");
    return home != nullptr ? juce::File (home) : juce::File();
}

TEST (MachineIsolation, HomeIsAFreshPrivateFolderNotTheOneTheProgramWasStartedWith)
{
    const auto home = currentHome();
    ASSERT_NE (home, juce::File());

    EXPECT_TRUE (home.isDirectory());
    EXPECT_TRUE (home.isAChildOf (juce::File ("/tmp"))) << home.getFullPathName();
    EXPECT_NE (home.getFullPathName(), testsupport::homeAtStart());

    // What JUCE derives from HOME follows it.
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userMusicDirectory).isAChildOf (home));
    EXPECT_TRUE (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (home));
    EXPECT_TRUE (ProductFolders::getMusicFolder().isAChildOf (home));

    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        EXPECT_EQ (std::getenv (name), nullptr) << name;
}

// A test that resets a folder override (an empty File) still gets a
// private folder, not the machine's.
TEST (MachineIsolation, SystemFoldersLieInAPrivateRootEvenWithTheirOverridesReset)
{
    ProductFolders::setSystemSupportFolderOverride ({});

    const juce::File systemRoot ("/");
    const auto support = ProductFolders::getSystemSupportFolder();
    const auto libraries = ProductFolders::getSystemLibraryFolder();

    for (const auto& folder : { support, libraries, ProductFolders::getFactoryContentFolder ("Zestrel") })
    {
        EXPECT_FALSE (folder.getFullPathName().startsWith ("/usr/")) << folder.getFullPathName();
        EXPECT_TRUE (folder.isAChildOf (juce::File ("/tmp"))) << folder.getFullPathName();
    }

    EXPECT_TRUE (support.getFullPathName().endsWith ("/usr/local/share"));
    EXPECT_TRUE (libraries.getFullPathName().endsWith ("/usr/local/lib"));
    EXPECT_FALSE (ProductFolders::getFactoryContentFolder ("Zestrel").exists());
}
} // namespace
