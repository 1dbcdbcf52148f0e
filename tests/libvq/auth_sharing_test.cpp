#include "libvq/AuthTestSupport.h"
#include "support/MessageLoopWakeUps.h"

// Instances share the sign-in only through the session file. Here two Auths
// of one process watch one file while a Python script plays a third
// program writing and deleting it. Waits are "within 3000 ms plus one
// tick" of the watcher's real timer; where nothing may happen, the watcher
// is ticked by hand instead.
namespace
{
using vqtest::AuthRecorder;
using vqtest::install;
using vqtest::makeAuth;
using vqtest::sessionJson;

constexpr int withinATick = vq::Auth::filePollIntervalMs * 2;

class AuthSharing : public vqtest::AuthTest
{
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        ASSERT_TRUE (folder().createDirectory());
        a = makeAuth();
        b = makeAuth();
    }

    void TearDown() override
    {
        a.reset();
        b.reset();
        AuthTest::TearDown();
    }

    void other (const juce::StringArray& arguments)
    {
        juce::StringArray all (arguments);
        all.insert (1, sessionFile().getFullPathName());
        tool (all);
    }

    bool bothAre (const juce::String& user)
    {
        return vqtest::pumpUntil ([&] { return a->getCurrentUserId() == user && b->getCurrentUserId() == user; }, withinATick);
    }

    bool bothSignedOut()
    {
        return vqtest::pumpUntil ([&]
        {
            return a->getSessionState() == vq::Auth::signedOutState && b->getSessionState() == vq::Auth::signedOutState;
        }, withinATick);
    }

    std::shared_ptr<vq::Auth> a, b;
};
} // namespace

TEST_F (AuthSharing, WritesAndDeletionsOfAnotherProgram)
{
    AuthRecorder recorderA (*a), recorderB (*b);

    other ({ "write", sessionJson ("ada") });
    EXPECT_TRUE (bothAre ("ada"));
    EXPECT_EQ (recorderA.states, (std::vector<int> { 2 }));
    EXPECT_EQ (recorderB.states, (std::vector<int> { 2 }));

    other ({ "delete" });
    EXPECT_TRUE (bothSignedOut());
    EXPECT_EQ (recorderA.states, (std::vector<int> { 2, 0 }));

    // Half a file is skipped, not set aside; the rest completes it.
    const auto whole = sessionJson ("bea");
    other ({ "write", whole.substring (0, whole.length() / 2) });
    a->timerCallback();
    b->timerCallback();
    EXPECT_EQ (a->getSessionState(), vq::Auth::signedOutState);
    EXPECT_EQ (b->getSessionState(), vq::Auth::signedOutState);
    EXPECT_FALSE (corruptFile().exists());
    EXPECT_EQ (a->error + b->error, "");

    other ({ "append", whole.substring (whole.length() / 2) });
    EXPECT_TRUE (bothAre ("bea"));

    // An object without an identity token: set aside, sessions dropped. The
    // first to look moves it; the other then finds no file.
    other ({ "write", R"({"access_token": "a", "refresh_token": "r"})" });
    EXPECT_TRUE (bothSignedOut());
    EXPECT_TRUE (corruptFile().existsAsFile());
    EXPECT_FALSE (sessionFile().exists());
    EXPECT_TRUE ((a->error + b->error).contains ("(missing id_token)")) << a->error << " / " << b->error;
}

TEST_F (AuthSharing, OneInstanceSignsInAndOutForTheOther)
{
    AuthRecorder recorderA (*a), recorderB (*b);

    install (*a, sessionJson ("cy"));
    a->storeSession();
    EXPECT_TRUE (bothAre ("cy"));
    EXPECT_EQ (recorderB.states, (std::vector<int> { 2 }));

    // Its own write is no news to the writer.
    a->timerCallback();
    EXPECT_TRUE (recorderA.states.empty());

    a->signOut (false);
    EXPECT_TRUE (bothSignedOut());
    EXPECT_EQ (recorderB.states, (std::vector<int> { 2, 0 }));
}

TEST_F (AuthSharing, ChangesWaitWhileARenewalOrSignInRuns)
{
    for (auto* flag : { "refreshing", "signingIn" })
    {
        SCOPED_TRACE (flag);
        const auto user = juce::String (flag).toLowerCase();
        const auto set = [&] (bool value)
        {
            if (juce::String (flag) == "refreshing")
                b->refreshing = value;
            else
                b->signingIn = value;
        };

        set (true);
        other ({ "write", sessionJson (user) });
        b->timerCallback();
        b->timerCallback();
        EXPECT_EQ (b->getCurrentUserId(), "");

        set (false);
        EXPECT_TRUE (vqtest::pumpUntil ([&] { return b->getCurrentUserId() == user; }, withinATick));

        b->signOut (false);
        a->signOut (false);
    }
}

TEST_F (AuthSharing, AFolderNamedLikeTheFileIsNobodysSession)
{
    ASSERT_TRUE (sessionFile().createDirectory());
    ASSERT_TRUE (sessionFile().getChildFile ("inside").replaceWithText (sessionJson ("ada")));

    a->timerCallback();
    EXPECT_EQ (a->getSessionState(), vq::Auth::signedOutState);
    EXPECT_EQ (a->error, "");

    // Not written over...
    install (*a, sessionJson ("bea"));
    a->storeSession();
    EXPECT_TRUE (sessionFile().isDirectory());
    EXPECT_EQ (a->error, vq::Auth::saveFailureText);

    // ...and not deleted.
    a->signOut (false);
    EXPECT_TRUE (sessionFile().getChildFile ("inside").existsAsFile());

    // A new instance reads nothing there either.
    auto c = makeAuth();
    EXPECT_EQ (c->getSessionState(), vq::Auth::signedOutState);
    EXPECT_EQ (c->error, "");
    EXPECT_FALSE (corruptFile().exists());
}

//==============================================================================
// Signed out on a machine where no instance ever ran: neither the data folder
// nor the folder above it exists. Nothing is looked at while nothing
// changes; the folders appear, another program signs in, and the instance
// follows at once, without waiting for a poll.
namespace
{
class AuthWithoutAFolder : public vqtest::AuthTest
{
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        ASSERT_TRUE (configFolder().deleteRecursively());
    }

    void TearDown() override
    {
        a.reset();
        AuthTest::TearDown();
    }

    static juce::File configFolder() { return folder().getParentDirectory(); }

    std::shared_ptr<vq::Auth> a;
};
} // namespace

TEST_F (AuthWithoutAFolder, NothingPollsAndASignInElsewhereArrivesAtOnce)
{
    a = makeAuth();
    EXPECT_EQ (a->getSessionState(), vq::Auth::signedOutState);

    // Longer than the poll's period.
    EXPECT_EQ (testsupport::wakeUpsWithWorkOver (vq::Auth::filePollIntervalMs + 500), 0);

    // The folders come one at a time, as an installer or another instance
    // makes them; a file beside them is nobody's business.
    ASSERT_TRUE (configFolder().createDirectory());
    ASSERT_TRUE (configFolder().getSiblingFile ("unrelated.txt").replaceWithText ("x"));
    ASSERT_TRUE (folder().createDirectory());

    juce::StringArray arguments { "write", sessionJson ("ada") };
    arguments.insert (1, sessionFile().getFullPathName());
    tool (arguments);
    EXPECT_TRUE (vqtest::pumpUntil ([&] { return a->getCurrentUserId() == "ada"; }, vq::Auth::filePollIntervalMs / 2));

    // And quiet again, watching the folder itself now.
    testsupport::wakeUpsWithWorkOver (500);
    EXPECT_EQ (testsupport::wakeUpsWithWorkOver (vq::Auth::filePollIntervalMs + 500), 0);

    tool ({ "delete", sessionFile().getFullPathName() });
    EXPECT_TRUE (vqtest::pumpUntil ([&] { return a->getSessionState() == vq::Auth::signedOutState; }, vq::Auth::filePollIntervalMs / 2));
}
