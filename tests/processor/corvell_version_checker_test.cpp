#include "processor/CorvellVersionChecker.h"

#include <gtest/gtest.h>

// What the checker does without any server: its starting values, its names
// for the plug-in formats, and the update URLs it builds from host names.

TEST (CorvellVersionChecker, StartsCheckingWithNothingKnown)
{
    CorvellVersionChecker checker ("Zestrel", "1.5.6", 3, {}, {});
    const auto result = checker.getResult();

    EXPECT_EQ (result.state, CorvellVersionChecker::checking);
    EXPECT_EQ (result.statusText, "Checking latest plug-in version...");
    EXPECT_EQ (result.latestVersion, "");
    EXPECT_FALSE (result.updateAvailable);
    EXPECT_TRUE (result.followupUrl.isEmpty());
    EXPECT_EQ (checker.getThreadName(), "VersionCheckerThread");
    EXPECT_FALSE (checker.isThreadRunning());
}

TEST (CorvellVersionChecker, PluginTypeNames)
{
    // JUCE's wrapper types in their enum order; LV2 (8) and anything
    // unknown have no name in the form.
    const char* expected[] = { "undefined", "VST", "VST3", "AU", "AUv3", "AAX", "Standalone", "Unity", "", "" };

    for (int type = 0; type < 10; ++type)
        EXPECT_EQ (CorvellVersionChecker::getPluginTypeName (type), expected[type]) << type;

    EXPECT_EQ (CorvellVersionChecker::getPluginTypeName (-1), "");
}

TEST (CorvellVersionChecker, UpdateUrlsFromHostNames)
{
    EXPECT_TRUE (CorvellVersionChecker::makeUpdateUrl ("").isEmpty());
    EXPECT_EQ (CorvellVersionChecker::makeUpdateUrl ("updates.example.com").toString (true),
               "https://updates.example.com/pluginVersion.php");

    // Whatever the build configured, the product only ever asks over https.
    for (const auto& url : { CorvellVersionChecker::getProductPrimaryUrl(), CorvellVersionChecker::getProductFallbackUrl() })
        EXPECT_TRUE (url.isEmpty() || url.toString (false).startsWith ("https://")) << url.toString (false);
}

TEST (CorvellVersionChecker, WithoutUpdateHostsNothingIsSentAndTheCheckFails)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        CorvellVersionChecker checker ("Zestrel", "1.5.6", 3, {}, {});
        checker.run();

        EXPECT_EQ (checker.getState(), CorvellVersionChecker::failed);
        EXPECT_EQ (checker.getStatusText(), "Both primary and fallback URL failed");
        EXPECT_EQ (checker.getLatestVersion(), "");
        EXPECT_FALSE (checker.isUpdateAvailable());
    }
}

TEST (CorvellVersionChecker, DestroyedWhileItsThreadRunsOrNeverStarted)
{
    {
        CorvellVersionChecker idle ("Zestrel", "1.5.6", 3, {}, {});
    }

    CorvellVersionChecker checker ("Zestrel", "1.5.6", 3, {}, {});
    ASSERT_TRUE (checker.startCheck());
    ASSERT_TRUE (checker.waitForThreadToExit (10000));
    EXPECT_EQ (checker.getState(), CorvellVersionChecker::failed);

    // The next check can be started once the last one ended.
    EXPECT_TRUE (checker.startCheck());
}
