#include "libvq/AuthTestSupport.h"
#include "libvq/VqApiTestSupport.h"
#include "support/FakeService.h"
#include "support/MessageLoopWakeUps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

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

//==============================================================================
// The kernel queues at most max_queued_events events per inotify instance;
// past that it drops them and queues one overflow instead. What was dropped
// is not known, so the sign-in that came in it has to be looked for.
namespace
{
int inotifyQueueLimit()
{
    const auto text = juce::File ("/proc/sys/fs/inotify/max_queued_events").loadFileAsString().trim();
    return text.isEmpty() ? 16384 : text.getIntValue();
}

// Files made in a folder with nothing reading the events: each brings two
// (created, closed after writing), so the queue overflows whatever it held.
void crowd (const juce::File& folder)
{
    const auto count = inotifyQueueLimit();

    for (int i = 0; i < count; ++i)
    {
        const auto path = folder.getChildFile ("crowd-" + juce::String (i)).getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE (fd, 0) << path;
        ::close (fd);
    }
}

void removeCrowd (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "crowd-*"))
        file.deleteFile();
}
} // namespace

TEST_F (AuthWithoutAFolder, ASignInDuringAnOverflowOfTheQueueIsSeen)
{
    struct Case
    {
        const char* name;
        bool folderThere;      // the session folder exists when the instance starts
        bool folderReplaced;   // it is removed and made again during the overflow
    };

    const Case cases[] = {
        { "the session folder appears", false, false },
        { "the session folder was there", true, false },
        { "the session folder is replaced", true, true },
    };

    const auto home = configFolder().getParentDirectory();
    const auto within = vq::Auth::filePollIntervalMs / 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (configFolder().deleteRecursively());

        if (c.folderThere)
            ASSERT_TRUE (folder().createDirectory());

        a = makeAuth();
        ASSERT_EQ (a->getSessionState(), vq::Auth::signedOutState);

        // Crowded where the instance watches: its own folder, or the
        // nearest one above while its own is missing. Nothing is read
        // meanwhile: this thread is the message thread.
        const auto crowded = c.folderThere ? folder() : home;
        crowd (crowded);

        if (c.folderReplaced)
            ASSERT_TRUE (folder().deleteRecursively());

        ASSERT_TRUE (folder().createDirectory());
        tool ({ "write", sessionFile().getFullPathName(), sessionJson ("ada") });
        EXPECT_TRUE (vqtest::pumpUntil ([&] { return a->getCurrentUserId() == "ada"; }, within));

        // And the watch goes on after it.
        tool ({ "delete", sessionFile().getFullPathName() });
        EXPECT_TRUE (vqtest::pumpUntil ([&] { return a->getSessionState() == vq::Auth::signedOutState; }, within));

        a.reset();
        removeCrowd (home);
    }
}

//==============================================================================
// A host with many plug-in instances holds many API objects. inotify
// instances are few for each user (128 by default, shared with every other
// program of theirs): the process holds one for all of its objects, and
// each object still follows another program's sign-in at once.
namespace
{
int inotifyInstancesOfThisProcess()
{
    int count = 0;

    for (const auto& link : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        char target[64] {};
        const auto length = ::readlink (link.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);

        if (length > 0 && std::string (target, (size_t) length) == "anon_inode:inotify")
            ++count;
    }

    return count;
}

struct ApiRelease
{
    void operator() (vq::VqApi* api) const { ReleaseApi (api); }
};

class ManyApiObjects : public vqtest::AuthTest
{
protected:
    void TearDown() override
    {
        apis.clear();
        vq::RequestScheduler::waitForRetiredWorkers (30000);
        AuthTest::TearDown();
    }

    bool all (const std::function<bool (vq::Auth&)>& holds) const
    {
        return std::all_of (apis.begin(), apis.end(), [&] (const auto& api) { return holds (*api->auth); });
    }

    std::vector<std::unique_ptr<vq::VqApi, ApiRelease>> apis;
};
} // namespace

TEST_F (ManyApiObjects, TwoHundredHoldOneInotifyInstanceAndEachFollowsASignInElsewhere)
{
    ASSERT_TRUE (folder().createDirectory());
    const auto before = inotifyInstancesOfThisProcess();

    // Nothing here may reach past this machine.
    const auto nowhere = testsupport::FakeService::refusedBaseUrl();
    const vq::ApiConfig config { nowhere.toRawUTF8(), nowhere.toRawUTF8(), nowhere.toRawUTF8(), "client", "production" };

    for (int i = 0; i < 200; ++i)
    {
        apis.emplace_back (CreateApi (&config, 4));
        ASSERT_NE (apis.back(), nullptr) << i;
    }

    EXPECT_EQ (inotifyInstancesOfThisProcess(), before + 1);

    // Within 1.5 s, half of the poll's period, and for every object.
    constexpr int within = 1500;
    tool ({ "write", sessionFile().getFullPathName(), sessionJson ("ada") });
    EXPECT_TRUE (vqtest::pumpUntil ([&] { return all ([] (vq::Auth& auth) { return auth.getCurrentUserId() == "ada"; }); }, within));

    tool ({ "delete", sessionFile().getFullPathName() });
    EXPECT_TRUE (vqtest::pumpUntil ([&] { return all ([] (vq::Auth& auth) { return auth.getSessionState() == vq::Auth::signedOutState; }); }, within));

    // Released, none is left open.
    apis.clear();
    EXPECT_EQ (inotifyInstancesOfThisProcess(), before);
}
