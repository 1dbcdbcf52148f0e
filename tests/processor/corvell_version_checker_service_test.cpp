/*
 * Runs the version checker against two local servers, a primary and a fallback, and checks the
 * form it posts, the result it keeps and the change messages it sends. Each test scripts the
 * servers first, then builds a checker on their URLs. Calling run() does the whole check on the
 * test's own thread, so results can be read on the next line. Calling startCheck() does it on the
 * checker's thread, and the test must then pump the message loop before a listener hears of it.
 */
#include "processor/CorvellVersionChecker.h"
#include "support/FakeService.h"
#include "support/Waiting.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

// The checker talks real HTTP to a stand-in for the update service
// (the fake service), started for each test on 127.0.0.1 and told how to
// behave. Nothing here reaches further than the loopback interface.
namespace
{
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot upset the time limits
// checked with it.
double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

using testsupport::pumpUntil;

// The condition is never true, so the wait always runs to its time limit and delivers queued
// messages meanwhile.
void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

// The update service: the fake service, answering on the update path.
class UpdateServer : public testsupport::FakeService
{
public:
    // Hides the base's url(), so the call has to name FakeService to reach the one that takes a
    // path.
    juce::URL url() const { return FakeService::url ("/pluginVersion.php"); }

    // Takes name and value pairs such as { "drop", true } or { "stall", 0.8 }; juce::var lets
    // flags and numbers share one list.
    void behave (std::initializer_list<std::pair<const char*, juce::var>> behaviour)
    {
        reset (FakeService::behaviour (behaviour));
    }
};

// Keeps the usual path, so that the refused connection is the only difference from a working URL.
juce::URL refusedUrl()
{
    return juce::URL (testsupport::FakeService::refusedBaseUrl() + "/pluginVersion.php");
}

// The alert flag and the message version are vars, so that a case can send another type or text
// than the usual one, such as the number 1 for true.
juce::String replyJson (const juce::var& shouldShowAlert, const juce::String& tooltip,
                        const juce::String& followup, const juce::var& messageVersion = "1.0")
{
    auto* reply = new juce::DynamicObject();
    reply->setProperty ("messageVersion", messageVersion);
    reply->setProperty ("shouldShowAlert", shouldShowAlert);
    reply->setProperty ("tooltip", tooltip);
    reply->setProperty ("followupURL", followup);
    // The var takes over the reference-counted object, which is freed with it; nothing here has to
    // delete it.
    return juce::JSON::toString (juce::var (reply));
}

// The checker has no version field to read: it cuts the version out of this sentence, between the
// "v" and ". Click to download". Changing the wording here would change what the tests find.
juce::String offering (const juce::String& version)
{
    return "There is an update available: v" + version + ". Click to download";
}

const juce::String bothFailed = "Both primary and fallback URL failed";
const juce::String corruptedJson = "Server returned corrupted JSON";
const juce::String unsupportedFormat = "Server returned unsupported message format";

// The number of VST3 among JUCE's wrapper types; the form must turn it into the text "VST3".
constexpr int vst3 = 2;

// The installed version is fixed at 1.5.6, which is what each offered version is compared with.
// The checker is held by pointer so that a test can destroy it at a chosen moment.
std::unique_ptr<CorvellVersionChecker> makeChecker (const juce::URL& primary, const juce::URL& fallback)
{
    return std::make_unique<CorvellVersionChecker> ("Zestrel", "1.5.6", vst3, primary, fallback);
}

// Change messages carry no state of their own, so the listener reads the checker's state when a
// message is delivered. JUCE merges messages that are still pending, so the count may be lower
// than the number of state changes. The starting -1 matches none of the states the tests wait for.
struct MessageCounter : juce::ChangeListener
{
    explicit MessageCounter (CorvellVersionChecker& c) : checker (c) {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++count;
        lastState = checker.getState();
    }

    // Used only inside the callback, so the listener may outlive the checker as long as no message
    // arrives after that.
    CorvellVersionChecker& checker;
    int count = 0;
    int lastState = -1;
};

class VersionCheckerService : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a server
    // that did not start.
    void SetUp() override
    {
        ASSERT_TRUE (primary.isRunning());
        ASSERT_TRUE (fallback.isRunning());
    }

    // Built anew for each test and destroyed after its body, so a checker local to the test is
    // gone before the servers are.
    UpdateServer primary, fallback;
};
} // namespace

TEST_F (VersionCheckerService, PostsTheFormToThePrimaryHost)
{
    primary.replyWith (replyJson (false, "", ""));
    auto checker = makeChecker (primary.url(), fallback.url());
    checker->run();

    const auto requests = primary.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "POST");
    EXPECT_EQ (requests[0]["path"].toString(), "/pluginVersion.php");
    EXPECT_EQ (requests[0]["headers"]["Content-Type"].toString(), "application/x-www-form-urlencoded");
    // The body is compared as one string, so the order of the fields is fixed as well as their
    // values.
    EXPECT_EQ (requests[0]["body"].toString(),
               "product=Zestrel&version=1.5.6&operatingSystem=" + juce::SystemStats::getOperatingSystemName()
                   + "&hostType=Unknown&pluginType=VST3&cmd=CheckForUpdate");

    EXPECT_TRUE (fallback.requests().isEmpty());
    EXPECT_EQ (checker->getState(), CorvellVersionChecker::done);
}

TEST_F (VersionCheckerService, Replies)
{
    // State 2 is a finished check and 1 a failed one, which leaves the version empty. The followup
    // is the link as it was sent; the https one is empty unless that link uses https.
    struct Case
    {
        const char* what;
        juce::String body;
        int state;
        juce::String latestVersion;
        bool updateAvailable;
        juce::String statusText;
        juce::String followup;
        juce::String httpsFollowup;
    };

    const juce::String link = "https://example.com/zestrel/download";

    const Case cases[] = {
        { "newer version", replyJson (true, offering ("1.6.0"), link), 2, "1.6.0", true, "", link, link },
        { "no alert, whatever the tooltip says", replyJson (false, offering ("1.6.0"), link), 2, "1.5.6", false, "", link, link },
        { "alert given as a number", replyJson (1, offering ("1.6.0"), link), 2, "1.6.0", true, "", link, link },
        { "same version", replyJson (true, offering ("1.5.6"), link), 2, "1.5.6", false, "", link, link },
        { "same version with an extra zero field", replyJson (true, offering ("1.5.6.0"), link), 2, "1.5.6.0", false, "", link, link },
        { "same numbers, trailing letter", replyJson (true, offering ("1.5.6a"), link), 2, "1.5.6a", false, "", link, link },
        { "older version", replyJson (true, offering ("1.4.9"), link), 2, "1.5.6", false, "", link, link },
        { "one field", replyJson (true, offering ("2"), link), 2, "2", true, "", link, link },
        { "fields compared as numbers", replyJson (true, offering ("1.10.0"), link), 2, "1.10.0", true, "", link, link },
        { "newer by an added field", replyJson (true, offering ("1.5.6.1"), link), 2, "1.5.6.1", true, "", link, link },
        { "huge field", replyJson (true, offering ("1.99999999999999999999"), link), 2, "1.99999999999999999999", true, "", link, link },
        { "markers in other letter case", replyJson (true, "THERE IS AN UPDATE AVAILABLE: V1.7. click TO Download", link), 2, "1.7", true, "", link, link },
        { "no leading marker", replyJson (true, "Version 1.9.0 is out. Click to download", link), 2, "1.5.6", false, "", link, link },
        { "no trailing marker", replyJson (true, "There is an update available: v1.6.1", link), 2, "1.6.1", true, "", link, link },
        { "no tooltip or link", "{\"messageVersion\": \"1.0\", \"shouldShowAlert\": true}", 2, "1.5.6", false, "", "", "" },
        { "plain http link is not offered for opening", replyJson (true, offering ("1.6.0"), "http://example.com/dl"), 2, "1.6.0", true, "", "http://example.com/dl", "" },
        { "script link is not offered for opening", replyJson (true, offering ("1.6.0"), "javascript:alert(1)"), 2, "1.6.0", true, "", "javascript:alert(1)", "" },
        { "corrupt JSON", "{\"messageVersion\": \"1.0\", ", 1, "", false, corruptedJson, "", "" },
        { "error page", "<html><body>Internal error</body></html>", 1, "", false, corruptedJson, "", "" },
        { "nested deeper than any reply", juce::String::repeatedString ("[", 200000), 1, "", false, corruptedJson, "", "" },
        // A double quote inside a single-quoted string opens nothing: the
        // brackets after it still count.
        { "nesting hidden behind a quote in a single-quoted string", "['\"', " + juce::String::repeatedString ("[", 200000), 1, "", false, corruptedJson, "", "" },
        { "other message version", replyJson (true, offering ("1.6.0"), link, "1.1"), 1, "", false, unsupportedFormat, "", "" },
        { "message version with a space", replyJson (true, offering ("1.6.0"), link, "1.0 "), 1, "", false, unsupportedFormat, "", "" },
        { "no message version", "{\"shouldShowAlert\": true}", 1, "", false, unsupportedFormat, "", "" },
        { "empty reply", "", 1, "", false, unsupportedFormat, "", "" },
    };

    // Each case gets a new checker, so no result can carry over from the case before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        primary.replyWith (c.body);
        auto checker = makeChecker (primary.url(), fallback.url());
        checker->run();

        const auto result = checker->getResult();
        EXPECT_EQ (result.state, c.state);
        EXPECT_EQ (result.latestVersion, c.latestVersion);
        EXPECT_EQ (result.updateAvailable, c.updateAvailable);
        EXPECT_EQ (result.statusText, c.statusText);
        EXPECT_EQ (result.followupUrl.toString (true), c.followup);
        EXPECT_EQ (checker->getHttpsFollowupUrl().toString (true), c.httpsFollowup);
    }

    // A reply the checker could not use is still the service's answer: the
    // fallback host is never asked.
    EXPECT_TRUE (fallback.requests().isEmpty());
}

TEST_F (VersionCheckerService, FallbackAnswersWhenThePrimaryRefuses)
{
    fallback.replyWith (replyJson (true, offering ("1.6.0"), "https://example.com/dl"));
    auto checker = makeChecker (refusedUrl(), fallback.url());
    checker->run();

    EXPECT_EQ (checker->getState(), CorvellVersionChecker::done);
    EXPECT_EQ (checker->getLatestVersion(), "1.6.0");
    EXPECT_TRUE (checker->isUpdateAvailable());

    const auto requests = fallback.requests();
    ASSERT_EQ (requests.size(), 1);
    // Only the end of the form is checked, enough to show that the fallback is sent the form too.
    EXPECT_TRUE (requests[0]["body"].toString().endsWith ("&pluginType=VST3&cmd=CheckForUpdate"));
}

TEST_F (VersionCheckerService, FallbackAnswersWhenThePrimaryDropsTheConnection)
{
    primary.behave ({ { "drop", true } });
    fallback.replyWith (replyJson (false, "", ""));
    auto checker = makeChecker (primary.url(), fallback.url());
    checker->run();

    EXPECT_EQ (checker->getState(), CorvellVersionChecker::done);
    // The primary did receive the request before it dropped the connection, and it is not asked a
    // second time.
    EXPECT_EQ (primary.requests().size(), 1);
    EXPECT_EQ (fallback.requests().size(), 1);
}

TEST_F (VersionCheckerService, BothHostsUnreachable)
{
    const auto start = Clock::now();
    auto checker = makeChecker (refusedUrl(), refusedUrl());
    checker->run();

    EXPECT_EQ (checker->getState(), CorvellVersionChecker::failed);
    EXPECT_EQ (checker->getStatusText(), bothFailed);
    // A failed check does not fall back on the installed version, unlike a usable reply that
    // offers nothing newer.
    EXPECT_EQ (checker->getLatestVersion(), "");
    EXPECT_FALSE (checker->isUpdateAvailable());
    EXPECT_LT (secondsSince (start), 8.0) << "two refused connections should fail fast";

    // The second half covers hosts that accept the connection and then close it; the outcome must
    // be the same as for refused connections.
    primary.behave ({ { "drop", true } });
    fallback.behave ({ { "drop", true } });
    auto dropped = makeChecker (primary.url(), fallback.url());
    dropped->run();
    EXPECT_EQ (dropped->getState(), CorvellVersionChecker::failed);
    EXPECT_EQ (dropped->getStatusText(), bothFailed);
}

TEST_F (VersionCheckerService, StallingPrimaryGivesWayToTheFallback)
{
    // Two ways of being slow: holding the request back, and sending bytes without coming to an
    // end. Each must be given up early enough for the fallback to answer within the limit.
    for (auto* stall : { "stall", "trickle" })
    {
        SCOPED_TRACE (stall);
        primary.behave ({ { stall, 30 } });
        fallback.replyWith (replyJson (true, offering ("1.6.0"), ""));

        const auto start = Clock::now();
        auto checker = makeChecker (primary.url(), fallback.url());
        checker->run();

        EXPECT_EQ (checker->getState(), CorvellVersionChecker::done);
        EXPECT_EQ (checker->getLatestVersion(), "1.6.0");
        EXPECT_LT (secondsSince (start), 10.0);
    }
}

TEST_F (VersionCheckerService, TricklingServersCannotHoldTheCheckOpen)
{
    // Enough bytes arrive to keep libcurl's own low-speed limit happy, so only
    // the checker's time limit ends this.
    primary.behave ({ { "trickle", 60 } });
    // With both hosts trickling, the checker has to give up twice, and the limit below covers the
    // two attempts together.
    fallback.behave ({ { "trickle", 60 } });

    const auto start = Clock::now();
    auto checker = makeChecker (primary.url(), fallback.url());
    checker->run();

    EXPECT_LT (secondsSince (start), 10.0);
    EXPECT_EQ (checker->getState(), CorvellVersionChecker::failed);
    EXPECT_EQ (checker->getStatusText(), bothFailed);
    EXPECT_EQ (primary.requests().size(), 1);
    EXPECT_EQ (fallback.requests().size(), 1);
}

TEST_F (VersionCheckerService, ChangeMessagesOnTheMessageThread)
{
    primary.replyWith (replyJson (true, offering ("1.6.0"), ""));
    auto checker = makeChecker (primary.url(), fallback.url());
    MessageCounter listener (*checker);
    checker->addChangeListener (&listener);

    ASSERT_TRUE (checker->startCheck());
    ASSERT_TRUE (pumpUntil ([&] { return listener.lastState == CorvellVersionChecker::done; }, 10000));
    // At least one, not an exact number, since messages for several state changes can arrive as
    // one.
    EXPECT_GE (listener.count, 1);
    EXPECT_EQ (checker->getLatestVersion(), "1.6.0");

    // The listener is declared after the checker and so is destroyed first; left registered, it
    // would leave the checker with a dangling pointer.
    checker->removeChangeListener (&listener);
}

TEST_F (VersionCheckerService, RetryRunsOnTheCheckersOwnThread)
{
    primary.behave ({ { "drop", true } });
    fallback.behave ({ { "drop", true } });
    auto checker = makeChecker (primary.url(), fallback.url());
    MessageCounter listener (*checker);
    checker->addChangeListener (&listener);

    ASSERT_TRUE (checker->startCheck());
    ASSERT_TRUE (pumpUntil ([&] { return listener.lastState == CorvellVersionChecker::failed; }, 10000));
    EXPECT_EQ (checker->getStatusText(), bothFailed);

    // The retry returns at once, while the server still sits on the request.
    primary.behave ({ { "stall", 0.8 } });
    fallback.replyWith (replyJson (true, offering ("1.6.0"), ""));
    // The thread may be started again after a failure; the same checker object serves for the
    // retry.
    ASSERT_TRUE (checker->startCheck());
    // Holds only while the primary is still stalling, so the stall must outlast these two checks.
    EXPECT_NE (checker->getState(), CorvellVersionChecker::done);
    EXPECT_FALSE (checker->startCheck()) << "a second check started while one is running";

    // The last state seen was a failure, so only a message from the retry can end this wait.
    ASSERT_TRUE (pumpUntil ([&] { return listener.lastState == CorvellVersionChecker::done; }, 10000));
    EXPECT_EQ (checker->getLatestVersion(), "1.6.0");
    // The count covers both checks: one request from the failed one and one from the retry.
    EXPECT_EQ (primary.requests().size(), 2);

    checker->removeChangeListener (&listener);
}

TEST_F (VersionCheckerService, DestroyingDuringASlowRequest)
{
    primary.behave ({ { "stall", 60 } });
    fallback.behave ({ { "stall", 60 } });

    auto checker = makeChecker (primary.url(), fallback.url());
    MessageCounter listener (*checker);
    checker->addChangeListener (&listener);
    ASSERT_TRUE (checker->startCheck());
    // Waits until the request has reached the server, so that destruction meets a transfer under
    // way and not a thread that is still starting.
    ASSERT_TRUE (primary.waitForEvents ("request", 1, 10000));

    // Let the message that the check began arrive, and leave one more the
    // checker might still send queued: neither may be delivered once
    // destruction has begun.
    pumpFor (50);
    const auto messagesBefore = listener.count;

    const auto start = Clock::now();
    // The listener is deliberately still registered: the destructor itself has to see that nothing
    // more is delivered.
    checker.reset();
    const auto destroyTook = secondsSince (start);

    // Gives a late message time to arrive; it would raise the count and read the state of a
    // destroyed checker.
    pumpFor (300);
    EXPECT_EQ (listener.count, messagesBefore);
    EXPECT_LT (destroyTook, 5.0) << "destruction waited for the server";

    // The request was cancelled, not abandoned: the server sees the client go.
    EXPECT_TRUE (primary.waitForEvents ("client_closed", 1, 30000));
    // Cancelling ends the whole check: the broken-off request must not be taken for a failed
    // primary and passed on to the fallback.
    EXPECT_TRUE (fallback.requests().isEmpty());
}
