/*
 * Drives an Auth with an outdated session through renewals against a login service on this
 * machine, then compares four things: what the callbacks received, which requests arrived, what
 * the session file holds and what state the Auth is in. A test first sets the service's reply and
 * signs in, then starts the renewal and pumps until a callback has filled its record. The session
 * file and the lock next to it are the state that several instances share; a helper process can
 * hold that lock to make a renewal wait.
 */
#include "libvq/SignInServiceSupport.h"

#include <optional>

// Renewing the session against the fake login service: the request, one
// renewal shared by every waiting caller, every kind of answer, and
// instances in one process or in two taking turns through the lock beside
// the session file.
namespace
{
using vqtest::Callers;
using vqtest::members;

// The outcome of one renewal. Success fills session and leaves failure empty; failure fills
// failure and fatal and leaves session null.
struct Renewal
{
    std::shared_ptr<vq::Session> session;
    // Optional, so that "no failure reported" differs from an empty text; the checks show it as
    // "(none)".
    std::optional<juce::String> failure;
    bool fatal = false;
    // Set last in both callbacks, so whoever sees it true finds the other fields filled.
    bool done = false;
};

// A Python process holding the lock beside the session file, as another
// instance does while it renews.
class OtherInstanceRenewing
{
public:
    // Only starts the process. The lock may not be taken yet when this returns, so a test has to
    // check holdsTheLock before it relies on it.
    explicit OtherInstanceRenewing (const juce::File& sessionFile)
        : folder (sessionFile.getParentDirectory())
    {
        // The suffix is added to the full file name: session.json would give session.json.lock in
        // the same folder.
        const auto lockFile = sessionFile.getSiblingFile (sessionFile.getFileName() + ".lock");
        // The last argument, 0, captures neither output stream, so the process cannot block on a
        // pipe that nobody reads.
        started = process.start (juce::StringArray { CORVELL_TEST_PYTHON3, VQ_TEST_SESSION_TOOL, "lock", lockFile.getFullPathName(),
                                                     ready().getFullPathName(), stop().getFullPathName() }, 0);
    }

    // Also covers a test that ends early at a failed assertion, so that the process does not go on
    // holding the lock.
    ~OtherInstanceRenewing() { letGo(); }

    // Waits up to 10000 ms for the ready file, by which the process reports. If the process never
    // started, it answers false at once.
    bool holdsTheLock() const { return started && vqtest::waitUntil ([this] { return ready().exists(); }, 10000); }

    // Can be called twice, as happens when a test lets go and the destructor follows: the stop
    // file may already exist, and a finished process is not waited for.
    void letGo()
    {
        stop().create();
        // Waits for the exit so that a renewal started after this call does not meet the lock
        // still held.
        process.waitForProcessToFinish (10000);
    }

private:
    juce::File ready() const { return folder.getChildFile ("lock-ready"); }
    juce::File stop() const { return folder.getChildFile ("lock-stop"); }

    const juce::File folder;
    juce::ChildProcess process;
    bool started = false;
};

class SessionRenewal : public vqtest::SignInService
{
protected:
    // Starts a renewal on the Auth; the record fills in when it ends.
    std::shared_ptr<Renewal> refresh (vq::Auth& target)
    {
        // Both callbacks hold the record by shared pointer, so it stays alive for them even if the
        // test has dropped its own.
        auto renewal = std::make_shared<Renewal>();
        // One caller serves both callbacks, because a renewal ends in one or the other.
        auto caller = callers.add();

        target.refreshSession (Callers::counted<std::shared_ptr<vq::Session>> (caller, [renewal] (std::shared_ptr<vq::Session> s)
                               {
                                   renewal->session = std::move (s);
                                   renewal->done = true;
                               }),
                               Callers::counted<const juce::String&, bool> (caller, [renewal] (const juce::String& text, bool fatal)
                               {
                                   renewal->failure = text;
                                   renewal->fatal = fatal;
                                   renewal->done = true;
                               }));
        // The record may already be done here: a refused renewal reports its failure inside the
        // call.
        return renewal;
    }

    // Pumps for up to 20000 ms. After a timeout the test goes on with an unfinished record, since
    // a function that returns a value can use EXPECT but not ASSERT.
    std::shared_ptr<Renewal> refreshAndWait (vq::Auth& target)
    {
        auto renewal = refresh (target);
        EXPECT_TRUE (vqtest::pumpUntil ([&] { return renewal->done; }, 20000));
        return renewal;
    }
};
} // namespace

TEST_F (SessionRenewal, SendsTheRefreshGrantAsAFormInItsOrder)
{
    signInStale (*auth);
    const auto renewal = refreshAndWait (*auth);
    ASSERT_NE (renewal->session, nullptr);

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "POST");
    EXPECT_EQ (requests[0]["path"].toString(), "/oauth2/token");
    EXPECT_EQ (requests[0]["headers"]["Content-Type"].toString(), "application/x-www-form-urlencoded");
    // Compares the whole body, so the order of the fields counts as well as their values.
    EXPECT_EQ (requests[0]["body"].toString(), "grant_type=refresh_token&refresh_token=refresh-ada&client_id=client");
    // The client is named by client_id in the body alone.
    EXPECT_FALSE (requests[0]["headers"].hasProperty ("Authorization"));

    // Issued now, with the lifetime the service gave; installed and stored.
    EXPECT_NEAR ((double) renewal->session->issuedOn, (double) vqtest::nowSeconds(), 5.0);
    EXPECT_EQ (renewal->session->expiresIn, 3600);
    EXPECT_EQ (accessTokenOf (*auth), renewal->session->accessToken);
    EXPECT_EQ (fileJson()["access_token"].toString(), renewal->session->accessToken);
}

// Only the front of the base address is used: "/some/prefix" is dropped, not put before
// "/oauth2/token".
TEST_F (SessionRenewal, TheLoginBasesPathIsReplaced)
{
    auto other = makeAuth (service.baseUrl() + "/some/prefix");
    signInStale (*other);
    ASSERT_NE (refreshAndWait (*other)->session, nullptr);
    EXPECT_EQ (service.requests()[0]["path"].toString(), "/oauth2/token");
}

TEST_F (SessionRenewal, CallersWaitingTogetherShareOneRequestAndOneSession)
{
    vqtest::AuthRecorder recorder (*auth);
    signInStale (*auth);

    std::vector<int> order;
    std::vector<std::shared_ptr<vq::Session>> received;

    // Nothing is pumped between the three calls, so the second and third arrive while the first
    // renewal is still under way.
    for (int i = 0; i < 3; ++i)
    {
        auto caller = callers.add();
        auth->refreshSession (Callers::counted<std::shared_ptr<vq::Session>> (caller, [&, i] (std::shared_ptr<vq::Session> s)
                              {
                                  // The index is captured by value, since the loop counter has
                                  // moved on by the time the callback runs.
                                  order.push_back (i);
                                  received.push_back (s);
                              }),
                              Callers::counted<const juce::String&, bool> (caller, [] (const juce::String&, bool) {}));
    }

    ASSERT_TRUE (callers.waitForAll());
    EXPECT_EQ (tokenPosts(), 1);
    EXPECT_EQ (order, (std::vector<int> { 0, 1, 2 }));
    ASSERT_NE (received[0], nullptr);
    // Compares pointers: the callers get the very same session object, not equal copies.
    EXPECT_EQ (received[1], received[0]);
    EXPECT_EQ (received[2], received[0]);

    // Installed, announced and stored once.
    EXPECT_EQ (recorder.states, (std::vector<int> { 2 }));
}

TEST_F (SessionRenewal, ARenewalAskedForWhileFinishingStartsAnotherRequest)
{
    signInStale (*auth);

    auto inner = std::make_shared<Renewal>();
    auto caller = callers.add();

    auth->refreshSession (Callers::counted<std::shared_ptr<vq::Session>> (caller, [&] (std::shared_ptr<vq::Session>)
                          {
                              // The flag is already down when callbacks run. If it were still up,
                              // the renewal asked for below would join one that is already over.
                              EXPECT_FALSE (auth->refreshing);
                              // Adds a caller of its own, so the waitForAll below covers this
                              // renewal too.
                              inner = refresh (*auth);
                          }),
                          Callers::counted<const juce::String&, bool> (caller, [] (const juce::String&, bool) {}));

    ASSERT_TRUE (callers.waitForAll());
    EXPECT_EQ (tokenPosts(), 2);
    EXPECT_NE (inner->session, nullptr);
}

// One Auth goes through all the answers in turn. A failure is fatal only when status and error
// code fit together: invalid_grant is fatal with 400 but not with 403, and a 401 without a body is
// not fatal either.
TEST_F (SessionRenewal, EveryKindOfAnswerAndItsText)
{
    struct Case
    {
        const char* name;
        juce::var reply;
        const char* text;
        bool fatal;
    };

    const juce::String html ("<html><body>Internal error</body></html>");

    // The error code joins the text only where the reply carries one. The oversized reply is one
    // byte above the limit, and the 307 is reported as an answer, not followed.
    const Case cases[] = {
        { "invalid_grant", members ({ { "status", 400 }, { "json", members ({ { "error", "invalid_grant" } }) } }),
          "the login server answered 400 invalid_grant", true },
        { "invalid_client", members ({ { "status", 401 }, { "json", members ({ { "error", "invalid_client" } }) } }),
          "the login server answered 401 invalid_client", true },
        { "unauthorized_client", members ({ { "status", 400 }, { "json", members ({ { "error", "unauthorized_client" } }) } }),
          "the login server answered 400 unauthorized_client", true },
        { "invalid_request", members ({ { "status", 400 }, { "json", members ({ { "error", "invalid_request" } }) } }),
          "the login server answered 400 invalid_request", false },
        { "403 invalid_grant", members ({ { "status", 403 }, { "json", members ({ { "error", "invalid_grant" } }) } }),
          "the login server answered 403 invalid_grant", false },
        { "500 page", members ({ { "status", 500 }, { "body", html }, { "content_type", "text/html" } }),
          "the login server answered 500", false },
        { "401 without body", members ({ { "status", 401 } }), "the login server answered 401", false },
        { "200 array", members ({ { "status", 200 }, { "body", "[1, 2]" } }),
          "the login server returned a malformed response", false },
        { "200 page", members ({ { "status", 200 }, { "body", html } }),
          "the login server returned a malformed response", false },
        { "200 without access_token",
          members ({ { "status", 200 }, { "json", members ({ { "id_token", vqtest::makeToken ("{}") }, { "expires_in", 3600 } }) } }),
          "the login server returned a session that could not be read (missing access_token)", false },
        { "over a mebibyte", members ({ { "status", 200 }, { "size", vq::Auth::maxRenewalReplyBytes + 1 } }),
          "the login server returned a malformed response", false },
        { "dropped", members ({ { "drop", true } }), "could not reach 127.0.0.1 to renew the sign-in", false },
        { "307", members ({ { "status", 307 }, { "headers", members ({ { "Location", service.baseUrl() + "/elsewhere" } }) } }),
          "the login server answered 307", false },
    };

    signInStale (*auth);
    // Taken once before the loop, so each case is compared with the session from the sign-in and
    // not with the case before.
    const auto before = accessTokenOf (*auth);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setTokenReply (c.reply);

        const auto renewal = refreshAndWait (*auth);
        EXPECT_EQ (renewal->session, nullptr);
        EXPECT_EQ (renewal->failure.value_or ("(none)"), c.text);
        EXPECT_EQ (renewal->fatal, c.fatal);

        // refreshSession itself never ends the sign-in; its callers do.
        EXPECT_EQ (accessTokenOf (*auth), before);
        // Needed for the next round too: its renewal has to send its own request.
        EXPECT_FALSE (auth->refreshing);
    }

    // The redirect took the refresh token nowhere.
    for (const auto& request : service.requests())
        EXPECT_EQ (request["path"].toString(), "/oauth2/token");
}

TEST_F (SessionRenewal, ANewRefreshTokenIsKeptAndTheSentOneOnlyWithoutOne)
{
    signInStale (*auth);

    setLogin (members ({ { "refresh", "none" }, { "expires_in", 600 } }));
    auto renewal = refreshAndWait (*auth);
    ASSERT_NE (renewal->session, nullptr);
    // The reply brought no refresh token, so the new session carries on with the one that was
    // sent.
    EXPECT_EQ (renewal->session->refreshToken, "refresh-ada");
    EXPECT_EQ (renewal->session->expiresIn, 600);

    // A rotating service: two renewals in a row both succeed, each with the
    // token the one before received, and the file holds the newest.
    setLogin (members ({ { "refresh", "rotate" } }));
    renewal = refreshAndWait (*auth);
    ASSERT_NE (renewal->session, nullptr);
    // Kept aside because the next renewal replaces the record, and the last check needs this
    // token.
    const auto first = renewal->session->refreshToken;
    EXPECT_TRUE (first.startsWith ("refresh-issued-")) << first;

    renewal = refreshAndWait (*auth);
    ASSERT_NE (renewal->session, nullptr) << renewal->failure.value_or ("");
    EXPECT_NE (renewal->session->refreshToken, first);
    EXPECT_EQ (fileJson()["refresh_token"].toString(), renewal->session->refreshToken);

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 3);
    // The third request must carry the token the second one brought. The closing "&" makes the
    // match exact; without it, a token ending in 1 would also match one ending in 12.
    EXPECT_TRUE (requests[2]["body"].toString().contains ("refresh_token=" + first + "&"));
}

TEST_F (SessionRenewal, AStalledLoginServerFailsWithinTheLimitAndTheWatcherResumes)
{
    // Well below the 20000 ms that refreshAndWait allows, so the failure comes from this limit and
    // not from the test's own timeout.
    vq::setExchangeTimeLimitMs (1000);
    setTokenReply (members ({ { "stall", 30 } }));
    signInStale (*auth);

    const auto renewal = refreshAndWait (*auth);
    EXPECT_EQ (renewal->failure.value_or ("(none)"), "could not reach 127.0.0.1 to renew the sign-in");
    EXPECT_FALSE (renewal->fatal);
    EXPECT_FALSE (auth->refreshing);
    EXPECT_EQ (auth->getCurrentUserId(), "ada");

    // Another program signs in as somebody else: picked up again.
    tool ({ "write", sessionFile().getFullPathName(), vqtest::sessionJson ("bea") });
    // Two poll intervals leave room for a full one, wherever the watcher stood when the file was
    // written.
    EXPECT_TRUE (vqtest::pumpUntil ([&] { return auth->getCurrentUserId() == "bea"; }, vq::Auth::filePollIntervalMs * 2));
}

TEST_F (SessionRenewal, APoolThatRefusesAnswersBeforeTheCallReturns)
{
    signInStale (*auth);
    // Has to come before the renewal, which then finds no pool to take its work.
    schedulers.back()->shutdown();

    // Uses refresh, not refreshAndWait: nothing is pumped, so a finished record proves that the
    // callback ran inside the call.
    const auto renewal = refresh (*auth);
    EXPECT_TRUE (renewal->done);
    EXPECT_EQ (renewal->failure.value_or ("(none)"), "could not reach the login server to renew the sign-in");
    EXPECT_FALSE (renewal->fatal);
    EXPECT_FALSE (auth->refreshing);
}

TEST_F (SessionRenewal, ALoginBaseInClearIsNeverContacted)
{
    // localhost reaches the fake service, but only the literal loopback
    // addresses may be spoken to without TLS.
    auto other = makeAuth ("http://localhost:" + juce::String (service.getPort()));
    signInStale (*other);

    const auto renewal = refreshAndWait (*other);
    EXPECT_EQ (renewal->failure.value_or ("(none)"), "could not reach localhost to renew the sign-in");
    EXPECT_FALSE (renewal->fatal);
    // The failure text alone would not tell a refusal from a lost connection; the empty request
    // list does.
    EXPECT_EQ (service.requests().size(), 0);
}

TEST_F (SessionRenewal, TwoInstancesRenewingOneRotatingSessionTakeTurns)
{
    setLogin (members ({ { "refresh", "rotate" } }));
    signInStale (*auth);

    // Created after the sign-in, so it starts from the session file the first instance wrote.
    auto second = makeAuth();
    ASSERT_EQ (second->getCurrentUserId(), "ada");

    vqtest::AuthRecorder recorderA (*auth), recorderB (*second);
    // Both renewals are started before anything is pumped, so they compete for the same lock.
    const auto a = refresh (*auth);
    const auto b = refresh (*second);
    ASSERT_TRUE (callers.waitForAll());

    // The second found the first's session in the file and took it.
    EXPECT_EQ (tokenPosts(), 1);
    ASSERT_NE (a->session, nullptr);
    ASSERT_NE (b->session, nullptr);
    EXPECT_EQ (a->session->accessToken, b->session->accessToken);
    EXPECT_EQ (accessTokenOf (*auth), accessTokenOf (*second));
    EXPECT_EQ (fileJson()["refresh_token"].toString(), a->session->refreshToken);
    EXPECT_EQ (recorderA.states, (std::vector<int> { 2 }));
    // Taking over a session from the file is announced just like one received from the service.
    EXPECT_EQ (recorderB.states, (std::vector<int> { 2 }));
}

TEST_F (SessionRenewal, ASessionAnotherProgramWritesWhileHoldingTheLockIsAdopted)
{
    signInStale (*auth);

    OtherInstanceRenewing other (sessionFile());
    // The lock must be held before the renewal starts, or the renewal could go straight to the
    // service.
    ASSERT_TRUE (other.holdsTheLock());

    // Waiting here would run into the timeout, because the renewal cannot end before the lock is
    // released further down.
    const auto renewal = refresh (*auth);
    tool ({ "write", sessionFile().getFullPathName(), vqtest::sessionJson ("ada", "access-from-elsewhere", vqtest::nowSeconds()) });

    // No request: the renewal waited for its turn, and then found the file
    // renewed.
    other.letGo();
    EXPECT_TRUE (vqtest::pumpUntil ([&] { return renewal->done; }, 20000));

    ASSERT_NE (renewal->session, nullptr);
    EXPECT_EQ (renewal->session->accessToken, "access-from-elsewhere");
    EXPECT_EQ (accessTokenOf (*auth), "access-from-elsewhere");
    EXPECT_EQ (tokenPosts(), 0);
}

TEST_F (SessionRenewal, ALockHeldTooLongFailsWithoutEndingTheSignIn)
{
    // Shortens the wait for the lock to 800 ms, so the renewal gives up while the other process
    // still holds it.
    vq::Auth::setRenewalLockWaitMs (800);
    signInStale (*auth);

    OtherInstanceRenewing other (sessionFile());
    ASSERT_TRUE (other.holdsTheLock());

    const auto renewal = refreshAndWait (*auth);
    // Only after the renewal has ended; letting go earlier would give it its turn.
    other.letGo();

    EXPECT_EQ (renewal->failure.value_or ("(none)"), "could not reach 127.0.0.1 to renew the sign-in");
    EXPECT_FALSE (renewal->fatal);
    EXPECT_EQ (tokenPosts(), 0);
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedInState);

    // With the lock free again the next renewal goes through.
    EXPECT_NE (refreshAndWait (*auth)->session, nullptr);
    // This one request belongs to the second renewal, as the first sent none.
    EXPECT_EQ (tokenPosts(), 1);
}
