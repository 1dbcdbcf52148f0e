/*
 * Calls onceAuthenticated and reauthenticate on a vq::Auth whose session the test has put in
 * place, while the login service gives the replies the test chose. The fixture's wrappers turn the
 * callbacks into a shared Gate that a test waits for with the message loop running, and register
 * each caller with the number of calls it must get. The tests then compare the gate with the token
 * requests made, the session in memory, the session file and what the listeners heard.
 */
#include "libvq/SignInServiceSupport.h"

#include <optional>

// The gates between a request and the session: a fresh session's header
// line, a stale one renewed first, a refused token renewed whatever its
// age, and a session nobody accepts any more ended once.
namespace
{
using vqtest::Callers;
using vqtest::members;
using vqtest::sessionJson;

// What one caller was told. Either callback sets done, and the optionals tell an empty text from a
// callback that never ran. It is shared with the callbacks, so it outlives a test that drops its
// own pointer.
struct Gate
{
    std::optional<juce::String> header;
    std::optional<juce::String> failure;
    bool done = false;
};

class AuthGates : public vqtest::SignInService
{
protected:
    std::shared_ptr<Gate> onceAuthenticated (vq::Auth& target)
    {
        auto gate = std::make_shared<Gate>();
        // Both callbacks are counted on this one caller, so hearing a header and a failure would
        // be two calls where one is expected.
        auto caller = callers.add (expectedCalls);

        target.onceAuthenticated (Callers::counted<const juce::String&> (caller, [gate] (const juce::String& line)
                                  {
                                      gate->header = line;
                                      gate->done = true;
                                  }),
                                  Callers::counted<const juce::String&> (caller, [gate] (const juce::String& text)
                                  {
                                      gate->failure = text;
                                      gate->done = true;
                                  }));
        return gate;
    }

    // Success carries no value here: it shows as done with no failure, and header stays empty.
    std::shared_ptr<Gate> reauthenticate (vq::Auth& target)
    {
        auto gate = std::make_shared<Gate>();
        auto caller = callers.add (expectedCalls);

        target.reauthenticate (Callers::counted<> (caller, [gate] { gate->done = true; }),
                               Callers::counted<const juce::String&> (caller, [gate] (const juce::String& text)
                               {
                                   gate->failure = text;
                                   gate->done = true;
                               }));
        return gate;
    }

    bool wait (const std::shared_ptr<Gate>& gate) { return vqtest::pumpUntil ([gate] { return gate->done; }, 20000); }

    // How often the callers made from now on must hear (checked at the end).
    int expectedCalls = 1;
};
} // namespace

TEST_F (AuthGates, FreshnessIsTheLifetimeLessTwoMinutes)
{
    struct Case
    {
        const char* name;
        int lifetime;
        juce::int64 age;
        bool renewed;
    };

    // The limit for 3600 s is 3600 - 120 = 3480, and an age equal to it still counts as fresh. For
    // a lifetime of 100 s the limit is -20, so even a session of age 0 is renewed. An issue time
    // 1000 s ahead gives age -1000, which is under the limit and needs no renewal.
    const Case cases[] = {
        { "exactly at the limit", 3600, 3480, false },
        { "a second past it", 3600, 3481, true },
        { "a lifetime under the margin", 100, 0, true },
        { "issued in the future", 3600, -1000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto postsBefore = tokenPosts();
        std::shared_ptr<Gate> gate;

        // The gate reads the clock inside the call; repeated until the
        // second did not change around it. An attempt set aside may have
        // renewed, so the count starts again with each attempt.
        for (;;)
        {
            postsBefore = tokenPosts();
            const auto now = vqtest::nowSeconds();
            vqtest::install (*auth, sessionJson ("ada", "access-ada", now - c.age, c.lifetime));
            auth->storeSession();
            gate = onceAuthenticated (*auth);

            // At age 3480 a clock that ticks between the two readings makes the gate see 3481 and
            // renew, which would fail the first case by chance.
            if (vqtest::nowSeconds() == now)
                break;

            // The attempt set aside is still waited for, so that a renewal it started cannot fall
            // into the next attempt's count.
            ASSERT_TRUE (wait (gate));
        }

        ASSERT_TRUE (wait (gate));
        ASSERT_TRUE (gate->header.has_value()) << gate->failure.value_or ("");

        if (c.renewed)
        {
            EXPECT_EQ (tokenPosts(), postsBefore + 1);
            EXPECT_EQ (*gate->header, vq::Auth::authorizationHeaderLine (accessTokenOf (*auth)));
            // The header check alone would also pass if the old token had stayed in the session,
            // so the change of token is checked separately.
            EXPECT_NE (accessTokenOf (*auth), "access-ada");
        }
        else
        {
            EXPECT_EQ (tokenPosts(), postsBefore);
            EXPECT_EQ (*gate->header, "Authorization: Bearer access-ada\r\n");
        }
    }
}

TEST_F (AuthGates, TheHeaderLineIsThePrefixTheTokenAndCrLf)
{
    // Only a session built without the parser's checks can have an empty
    // token; the line is still well formed.
    for (const auto* token : { "eyJ.a-b_c.~+/=", "" })
    {
        auto session = std::make_shared<vq::Session> (R"({"id_token": "a.b.c", "access_token": ")" + juce::String (token)
                                                      + R"(", "expires_in": 3600})");
        {
            // The braces release the lock before the gate is called: std::mutex is not recursive,
            // and a call that takes it on the same thread must not find it held.
            const std::lock_guard<std::mutex> guard (auth->sessionLock);
            auth->session = session;
        }

        const auto gate = onceAuthenticated (*auth);
        // Even a fresh session is answered from the message loop, so a caller can finish its own
        // setup before its callback runs.
        EXPECT_FALSE (gate->done) << "never inside the call";
        ASSERT_TRUE (wait (gate));
        EXPECT_EQ (gate->header.value_or ("(none)"), "Authorization: Bearer " + juce::String (token) + "\r\n");
    }
}

TEST_F (AuthGates, SignedOutListenersHearAtOnceAndTheCallerALoopTurnLater)
{
    vqtest::AuthRecorder recorder (*auth);

    const auto gate = onceAuthenticated (*auth);
    // Checked before the loop has run: the listeners have their state already, the caller has
    // nothing yet.
    EXPECT_EQ (recorder.states, (std::vector<int> { 0 }));
    EXPECT_FALSE (gate->done);

    ASSERT_TRUE (wait (gate));
    EXPECT_EQ (gate->failure.value_or ("(none)"), "Logged out");

    // Reauthenticating without a session fails inside the call.
    const auto again = reauthenticate (*auth);
    // There is no wait before this check, unlike for the other gate, and the failure text differs
    // too: signed out here, Logged out there.
    EXPECT_EQ (again->failure.value_or ("(none)"), "signed out");
    EXPECT_EQ (service.requests().size(), 0);
}

TEST_F (AuthGates, OneRenewalForSeveralCallersHasOneEffect)
{
    signInStale (*auth);
    vqtest::AuthRecorder recorder (*auth);

    // All three calls are made before the loop runs, so the later two find the first one's renewal
    // under way and must join it, although reauthenticate asks for a renewal of its own.
    const auto first = onceAuthenticated (*auth);
    const auto second = onceAuthenticated (*auth);
    const auto third = reauthenticate (*auth);
    ASSERT_TRUE (callers.waitForAll());

    EXPECT_EQ (tokenPosts(), 1);
    // Asserted because the header is dereferenced further down.
    ASSERT_TRUE (first->header.has_value());
    EXPECT_EQ (second->header, first->header);
    EXPECT_FALSE (third->failure.has_value());
    EXPECT_EQ (*first->header, vq::Auth::authorizationHeaderLine (accessTokenOf (*auth)));
    EXPECT_EQ (fileJson()["access_token"].toString(), accessTokenOf (*auth));
    // One state for the listeners, although three callers were waiting.
    EXPECT_EQ (recorder.states, (std::vector<int> { 2 }));
}

TEST_F (AuthGates, ARefusedGrantEndsTheSignInOnceForEveryoneWaiting)
{
    setTokenReply (members ({ { "status", 400 }, { "json", members ({ { "error", "invalid_grant" } }) } }));
    signInStale (*auth);
    vqtest::RejectionRecorder recorder (*auth);

    const auto first = onceAuthenticated (*auth);
    const auto second = reauthenticate (*auth);
    ASSERT_TRUE (callers.waitForAll());

    EXPECT_EQ (first->failure.value_or ("(none)"), "the login server answered 400 invalid_grant");
    EXPECT_EQ (second->failure.value_or ("(none)"), "the login server answered 400 invalid_grant");
    // Two callers fail, but the rejection is reported once, with the server's answer inside its
    // reason.
    EXPECT_EQ (recorder.reasons, juce::StringArray { "the sign-in could not be renewed (the login server answered 400 invalid_grant)" });
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    EXPECT_FALSE (sessionFile().exists());

    // A passing failure leaves the session alone.
    setTokenReply (members ({ { "status", 503 } }));
    // The refusal has removed the session, so a new stale one is needed. The 503 fails the caller
    // as the 400 did, but the session stays and no second rejection is recorded.
    signInStale (*auth);
    const auto third = onceAuthenticated (*auth);
    ASSERT_TRUE (wait (third));
    EXPECT_EQ (third->failure.value_or ("(none)"), "the login server answered 503");
    EXPECT_EQ (recorder.reasons.size(), 1);
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedInState);
}

TEST_F (AuthGates, ASignOutDuringTheRenewalWins)
{
    // The reply is held back for half a second, so that the sign-out falls between the request and
    // its answer.
    service.setRoute ("POST /oauth2/token", members ({ { "login", members ({}) }, { "delay", 0.5 } }));

    // Here...
    signInStale (*auth);
    auto header = onceAuthenticated (*auth);
    auto done = reauthenticate (*auth);
    auth->signOut (false);
    ASSERT_TRUE (callers.waitForAll());

    // Each gate fails with its own text for a sign-out, not with an error from the login server.
    EXPECT_EQ (header->failure.value_or ("(none)"), "Logged out");
    EXPECT_EQ (done->failure.value_or ("(none)"), "signed out");
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    EXPECT_FALSE (sessionFile().exists());

    // ...and in another program, which deletes the file.
    signInStale (*auth);
    vqtest::AuthRecorder recorder (*auth);
    header = onceAuthenticated (*auth);
    // Only the file goes; this process still has the session in memory. The renewal must take the
    // missing file for a sign-out and must not write it back with the new tokens.
    tool ({ "delete", sessionFile().getFullPathName() });
    ASSERT_TRUE (wait (header));

    EXPECT_EQ (header->failure.value_or ("(none)"), "Logged out");
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    EXPECT_EQ (recorder.states, (std::vector<int> { 0 }));
    EXPECT_FALSE (sessionFile().exists());
}

TEST_F (AuthGates, ASessionNeverSavedIsStillRenewedAndThenSaved)
{
    // The counterpart of the deleted file above: here too no file exists when the renewal ends,
    // but none was ever saved, so its absence must not count as a sign-out.
    vqtest::install (*auth, sessionJson ("ada", "access-ada", vqtest::nowSeconds() - 7200));
    ASSERT_FALSE (sessionFile().exists());

    const auto gate = onceAuthenticated (*auth);
    ASSERT_TRUE (wait (gate));
    ASSERT_TRUE (gate->header.has_value()) << gate->failure.value_or ("");
    EXPECT_EQ (fileJson()["access_token"].toString(), accessTokenOf (*auth));
}

TEST_F (AuthGates, NothingIsCalledOnceTheAuthHasGone)
{
    service.setRoute ("POST /oauth2/token", members ({ { "login", members ({}) }, { "delay", 0.5 } }));
    signInStale (*auth);

    // Set before the two calls, because a caller takes the number when it is added. From here on a
    // single callback is one too many.
    expectedCalls = 0;
    onceAuthenticated (*auth);
    reauthenticate (*auth);
    // Once the service has the request, the renewal is certainly in flight, and the delayed reply
    // leaves time to destroy the object under it.
    ASSERT_TRUE (service.waitForEvents ("request", 1, 10000));

    std::weak_ptr<vq::Auth> watcher = auth;
    // Both the list and the pointer let go, so anything that still kept the object alive would be
    // the renewal itself, and the weak pointer would show it.
    auths.clear();
    auth.reset();
    EXPECT_TRUE (watcher.expired()) << "a renewal in flight keeps nothing alive";
}
