/*
 * Goes from fixed GECOS strings, through the live account database, to a replaced source behind
 * get(). The last test changes what get() returns beyond its own body, so it has to end by putting
 * the earlier source back.
 */
#include "platform/UserFullName.h"

#include <gtest/gtest.h>

#include <unistd.h>

// The user's full name: the GECOS field's first part, read from the account
// database, compared with what getent(1) reports; and the test hook.

TEST (UserFullName, TheNameIsTheFirstFieldOfTheGecosEntry)
{
    EXPECT_EQ (UserFullName::fromGecos ("Ana Lima,Room 4,555-1234,"), "Ana Lima");
    EXPECT_EQ (UserFullName::fromGecos ("Bo Chen"), "Bo Chen");
    EXPECT_EQ (UserFullName::fromGecos (",,,"), "");
    EXPECT_EQ (UserFullName::fromGecos (""), "");
    // A null pointer gives an empty name, as an empty string does.
    EXPECT_EQ (UserFullName::fromGecos (nullptr), "");
    EXPECT_EQ (UserFullName::fromGecos ("J\xc3\xb6rg M\xc3\xbcller,,"), juce::String::fromUTF8 ("J\xc3\xb6rg M\xc3\xbcller"));
}

TEST (UserFullName, TheAccountsNameIsWhatGetentReports)
{
    juce::ChildProcess getent;
    ASSERT_TRUE (getent.start (juce::StringArray { "getent", "passwd", juce::String ((int) ::getuid()) }));
    // The output is drained before the wait, so getent cannot stall on a full pipe.
    const auto line = getent.readAllProcessOutput().trimEnd();
    getent.waitForProcessToFinish (10000);

    if (line.isEmpty())
        GTEST_SKIP() << "the account database has no entry for this user";

    // name:password:uid:gid:gecos:home:shell
    const auto fields = juce::StringArray::fromTokens (line, ":", {});
    // Field 4 is read next, so at least five fields are needed.
    ASSERT_GE (fields.size(), 5);
    EXPECT_EQ (UserFullName::readFromAccount(), fields[4].upToFirstOccurrenceOf (",", false, false).trim());
}

TEST (UserFullName, TheSourceCanBeReplacedAndRestored)
{
    // setSource hands back the source it replaces, kept here for the last line.
    const auto previous = UserFullName::setSource ([] { return juce::String ("Test User"); });
    EXPECT_EQ (UserFullName::get(), "Test User");

    // An empty source makes get() read the account again.
    UserFullName::setSource ({});
    EXPECT_EQ (UserFullName::get(), UserFullName::readFromAccount());
    UserFullName::setSource (previous);
}
