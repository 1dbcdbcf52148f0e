/*
 * Sends JSON requests to a fake server and checks what the server received, which callback the
 * caller heard and what became of the sign-in. A test sets routes on the service and sends through
 * the fixture, which lets both callbacks of a request fill one shared Reply. It then runs the
 * message loop until the callbacks have run, and compares the Reply with the requests the service
 * recorded. The base fixture's teardown checks that each caller heard exactly once.
 */
#include "libvq/SignInServiceSupport.h"
#include "libvq/VqApiTestSupport.h"
#include "libvq/api/ApiRequest.h"

#include <optional>
#include <regex>

// Authenticated JSON requests against the fake service: the header block,
// what reaches the response and what the failure callback, the one retry
// after a 401 and the end of a session the server no longer takes.
namespace
{
using vqtest::Callers;
using vqtest::members;

// An answer sets status and value, a failure sets the text. The side that stays empty shows that
// its callback did not run.
struct Reply
{
    std::optional<int> status;
    juce::var value;
    std::optional<juce::String> failure;
    // Set last and read by the loop that waits. A plain bool is enough because the callbacks
    // belong on the thread that runs that loop, which teardown checks.
    bool done = false;
};

class ApiRequest : public vqtest::SignInService
{
protected:
    // One request through the given pool and sign-in state (none sends it
    // without a token).
    std::shared_ptr<Reply> send (const juce::String& path, std::shared_ptr<vq::Auth> via,
                                 const juce::String& method = "GET", const juce::var& body = {},
                                 std::shared_ptr<vq::RequestScheduler> pool = nullptr)
    {
        auto reply = std::make_shared<Reply>();
        // Both callbacks count for this one caller, so a request that answered and also failed
        // would count 2 where 1 is expected and fail at teardown.
        auto caller = callers.add();

        vq::sendApiRequest (pool != nullptr ? pool : schedulers.front(), std::move (via), service.url(), path, method, body,
                            Callers::counted<int, const juce::var&> (caller, [reply] (int status, const juce::var& value)
                            {
                                reply->status = status;
                                reply->value = value;
                                reply->done = true;
                            }),
                            Callers::counted<const juce::String&> (caller, [reply] (const juce::String& text)
                            {
                                reply->failure = text;
                                reply->done = true;
                            }));
        return reply;
    }

    std::shared_ptr<Reply> sendAndWait (const juce::String& path, std::shared_ptr<vq::Auth> via)
    {
        auto reply = send (path, std::move (via));
        // A timeout does not stop the test here: the Reply comes back with neither status nor
        // failure, and the comparisons that follow report it.
        EXPECT_TRUE (vqtest::pumpUntil ([reply] { return reply->done; }, 20000)) << path;
        return reply;
    }

    juce::Array<juce::var> requestsTo (const juce::String& path) const
    {
        juce::Array<juce::var> found;

        // The recorded path is compared whole, query included, so a request for
        // /conversations?count=20 is not found under /conversations.
        for (const auto& request : service.requests())
            if (request["path"].toString() == path)
                found.add (request);

        return found;
    }

    static juce::String notJson (int status, const juce::String& excerpt)
    {
        return "HTTP " + juce::String (status) + " returned a page that is not JSON"
             + (excerpt.isNotEmpty() ? " (starts with \"" + excerpt + "\")" : juce::String())
             + ". If you are on public Wi-Fi, open a browser to complete the network sign-in, then retry.";
    }
};
} // namespace

TEST_F (ApiRequest, TheHeaderBlockCarriesTheTokenAndTheContentType)
{
    signInFresh (*auth);
    service.setRoute ("/rounds", members ({ { "status", 201 }, { "json", members ({ { "ok", true } }) } }));

    const auto withToken = send ("rounds", auth, "POST", members ({ { "prompt", "warm" } }));
    const auto without = send ("rounds", nullptr);
    ASSERT_TRUE (callers.waitForAll());

    EXPECT_EQ (withToken->status, 201);
    EXPECT_EQ (without->status, 201);

    const auto requests = requestsTo ("/rounds");
    ASSERT_EQ (requests.size(), 2);

    // The two were sent without waiting in between, so they may arrive in either order; the method
    // tells them apart.
    for (const auto& request : requests)
    {
        const auto headers = request["headers"];
        EXPECT_EQ (headers["Content-Type"].toString(), "application/json");

        if (request["method"].toString() == "POST")
        {
            EXPECT_EQ (headers["Authorization"].toString(), "Bearer access-ada");
            EXPECT_EQ (request["body"].toString(), R"({"prompt": "warm"})");
        }
        else
        {
            EXPECT_FALSE (headers.hasProperty ("Authorization"));
            EXPECT_EQ (request["body"].toString(), "");
        }
    }
}

TEST_F (ApiRequest, JsonBodiesReachTheResponseWhateverTheStatusAndOthersFail)
{
    struct Case
    {
        const char* name;
        juce::var reply;
        std::optional<int> status;    // the response callback's, or none for a failure
        juce::String json;            // the value, written back as JSON
        juce::String failure;
    };

    // Longer than the excerpt and with white space in front, to show that trimming comes before
    // the cut at 80 characters: the excerpt starts at <!DOCTYPE, not at the two spaces.
    juce::String page = "  <!DOCTYPE html>\r\n<html><head><title>Hotel Wi-Fi</title></head><body>" + juce::String::repeatedString ("x", 200);
    // Two bytes in UTF-8. A cut at 80 bytes would leave 40 of them, where the case below expects
    // 80.
    const auto eAcute = juce::String::fromUTF8 ("\xc3\xa9");

    // An empty or blank body counts as an answer with a null value, and an object passes even with
    // status 500. A bare number or string is refused although it is valid JSON.
    const Case cases[] = {
        { "204 without body", members ({ { "status", 204 } }), 204, "null", {} },
        { "white space only", members ({ { "body", " \r\n\t " } }), 200, "null", {} },
        { "500 with JSON", members ({ { "status", 500 }, { "json", members ({ { "error", "boom" } }) } }), 500, R"({"error": "boom"})", {} },
        { "an array", members ({ { "json", juce::Array<juce::var> { 1, 2 } } }), 200, "[1, 2]", {} },
        { "an HTML page", members ({ { "body", page }, { "content_type", "text/html" } }), std::nullopt, {},
          notJson (200, page.trim().substring (0, 80).replace ("\r", " ").replace ("\n", " ")) },
        { "characters, not bytes", members ({ { "status", 502 }, { "body", juce::String::repeatedString (eAcute, 100) } }), std::nullopt, {},
          notJson (502, juce::String::repeatedString (eAcute, 80)) },
        { "a bare number", members ({ { "body", "42" } }), std::nullopt, {}, notJson (200, "42") },
        { "a bare string", members ({ { "body", "\"ok\"" } }), std::nullopt, {}, notJson (200, "\"ok\"") },
    };

    // The excerpt keeps both characters of a CR LF, as two spaces.
    EXPECT_TRUE (cases[4].failure.contains ("<!DOCTYPE html>  <html>"));

    signInFresh (*auth);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.setRoute ("/thing", c.reply);
        const auto reply = sendAndWait ("thing", auth);

        // For a refused body this compares two empty optionals, so it also shows that the response
        // callback stayed silent.
        EXPECT_EQ (reply->status, c.status);

        if (c.status.has_value())
            EXPECT_EQ (juce::JSON::toString (reply->value, true), c.json);
        else
            EXPECT_EQ (reply->failure.value_or ("(none)"), c.failure);
    }

    // A 401 to a request without a sign-in state is just an answer.
    service.setRoute ("/thing", members ({ { "status", 401 }, { "json", members ({ { "message", "who?" } }) } }));
    EXPECT_EQ (sendAndWait ("thing", nullptr)->status, 401);
    EXPECT_EQ (tokenPosts(), 0);
}

TEST_F (ApiRequest, TransportFailuresAndASignedOutStateArriveAsTexts)
{
    service.setRoute ("/thing", members ({ { "drop", true } }));
    EXPECT_EQ (sendAndWait ("thing", nullptr)->failure.value_or ("(none)"), "Could not reach 127.0.0.1 (connection failed)");

    // No session has been installed in auth yet, so this fails before anything is sent, and the
    // count stays at the one dropped request.
    EXPECT_EQ (sendAndWait ("thing", auth)->failure.value_or ("(none)"), "Logged out");
    EXPECT_EQ (requestsTo ("/thing").size(), 1);

    // A renewal that fails before anything was sent hands its text on.
    signInStale (*auth);
    // The session is an hour past its lifetime (issued 7200 seconds ago, good for 3600), so it has
    // to be renewed before the request can go out, and the login route now refuses that.
    setTokenReply (members ({ { "status", 503 } }));
    EXPECT_EQ (sendAndWait ("thing", auth)->failure.value_or ("(none)"), "the login server answered 503");
    EXPECT_EQ (requestsTo ("/thing").size(), 1);
}

TEST_F (ApiRequest, OneRefusedTokenIsRenewedAndTheRequestSentOnceMore)
{
    signInFresh (*auth);
    // The token access-ada was made up by the test and not issued by the fake login, so this route
    // refuses it and takes the one the renewal brings.
    service.setRoute ("/me", members ({ { "auth", "issued" }, { "json", members ({ { "user", members ({ { "id", "u1" } }) } }) } }));

    const auto reply = sendAndWait ("me", auth);
    EXPECT_EQ (reply->status, 200);
    EXPECT_EQ (reply->value["user"]["id"].toString(), "u1");

    const auto requests = requestsTo ("/me");
    ASSERT_EQ (requests.size(), 2);
    EXPECT_EQ (requests[0]["headers"]["Authorization"].toString(), "Bearer access-ada");
    EXPECT_EQ (requests[1]["headers"]["Authorization"].toString(), "Bearer " + accessTokenOf (*auth));
    EXPECT_EQ (tokenPosts(), 1);
}

TEST_F (ApiRequest, ASecondRefusalEndsTheSessionWithoutAThirdRequest)
{
    signInFresh (*auth);
    vqtest::RejectionRecorder recorder (*auth);
    // The route matches without the query, while the service records the path with it. It refuses
    // every token, the renewed one too.
    service.setRoute ("/conversations", members ({ { "status", 401 }, { "json", members ({ { "message", "expired" } }) } }));

    const auto before = juce::Time::getCurrentTime();
    const auto reply = sendAndWait ("conversations?count=20", auth);
    const auto after = juce::Time::getCurrentTime();

    EXPECT_EQ (reply->failure.value_or ("(none)"), "the server rejected the sign-in (HTTP 401)");
    // Refused, renewed once, sent again, refused again: that makes two requests and one token
    // post, after which the session is gone from memory and from the file.
    EXPECT_EQ (requestsTo ("/conversations?count=20").size(), 2);
    EXPECT_EQ (tokenPosts(), 1);
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    EXPECT_FALSE (sessionFile().exists());

    ASSERT_EQ (recorder.reasons.size(), 1);
    const auto reason = recorder.reasons[0];
    const juce::String start = "The server rejected your sign-in (HTTP 401 from conversations?count=20). "
                               "Your session may have expired or this computer's clock may be wrong (local time ";
    const juce::String end = "). Please sign in again.";
    ASSERT_TRUE (reason.startsWith (start) && reason.endsWith (end)) << reason;

    // The local time with milliseconds and its offset from UTC.
    const auto stamp = reason.substring (start.length(), reason.length() - end.length());
    const std::string text = stamp.toStdString();
    EXPECT_TRUE (std::regex_match (text, std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}([+-]\d\d:\d\d|Z))"))) << text;

    const auto parsed = juce::Time::fromISO8601 (stamp);
    EXPECT_GE (parsed.toMilliseconds(), before.toMilliseconds() - 1);
    EXPECT_LE (parsed.toMilliseconds(), after.toMilliseconds() + 1);
}

TEST_F (ApiRequest, EightRequestsRefusedOnceEachAreRenewedTogether)
{
    signInFresh (*auth);
    vqtest::AuthRecorder recorder (*auth);
    service.setRoute ("/models", members ({ { "auth", "issued" }, { "json", members ({ { "models", juce::Array<juce::var>() } }) } }));

    std::vector<std::shared_ptr<Reply>> replies;

    // All eight are handed over before the message loop runs again, so several can be refused with
    // the same token and share one renewal.
    for (int i = 0; i < 8; ++i)
        replies.push_back (send ("models", auth));

    ASSERT_TRUE (callers.waitForAll());

    for (const auto& reply : replies)
        EXPECT_EQ (reply->status, 200) << reply->failure.value_or ("");

    // Those refused after the first renewal had ended start a second one.
    const auto posts = tokenPosts();
    EXPECT_TRUE (posts == 1 || posts == 2) << posts;
    // Each request is sent twice, once with the made-up token and once with a renewed one: 8 x 2 =
    // 16, whether there were one or two renewals.
    EXPECT_EQ (requestsTo ("/models").size(), 16);
    // One notice for each token post: {2} after one renewal, {2, 2} after two.
    EXPECT_EQ (recorder.states, std::vector<int> ((size_t) posts, 2));
}

TEST_F (ApiRequest, ServersThatNeverTakeTheTokenEndTheSessionOnce)
{
    signInFresh (*auth);
    vqtest::RejectionRecorder recorder (*auth);
    service.setRoute ("/rounds/1", members ({ { "status", 401 } }));

    std::vector<std::shared_ptr<Reply>> replies;

    for (int i = 0; i < 3; ++i)
        replies.push_back (send ("rounds/1", auth));

    ASSERT_TRUE (callers.waitForAll());
    EXPECT_EQ (recorder.reasons.size(), 1);
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);

    // Each heard once: rejected, or signed out by the time it came back.
    for (const auto& reply : replies)
    {
        const auto text = reply->failure.value_or ("(none)");
        EXPECT_TRUE (text == "the server rejected the sign-in (HTTP 401)" || text == "Logged out"
                     || text == "the sign-in could not be renewed: signed out") << text;
    }

    // At most two sends for each of the three. A request that finds the session gone before its
    // first send or its retry makes it fewer.
    EXPECT_LE (requestsTo ("/rounds/1").size(), 6);
}

TEST_F (ApiRequest, ARedirectIsNotFollowedWithTheToken)
{
    signInFresh (*auth);
    service.setRoute ("/moved", members ({ { "status", 302 }, { "headers", members ({ { "Location", service.baseUrl() + "/target" } }) } }));
    service.setRoute ("/target", members ({ { "json", members ({ { "reached", true } }) } }));

    const auto reply = sendAndWait ("moved", auth);
    // With a token the 302 itself is the answer and reaches the response callback, so the token is
    // not carried to the address in Location.
    EXPECT_EQ (reply->status, 302);
    EXPECT_EQ (requestsTo ("/target").size(), 0);

    // Without a token the same answer is followed.
    EXPECT_EQ (sendAndWait ("moved", nullptr)->status, 200);
    const auto reached = requestsTo ("/target");
    ASSERT_EQ (reached.size(), 1);
    EXPECT_FALSE (reached[0]["headers"].hasProperty ("Authorization"));
}

TEST_F (ApiRequest, NothingIsSentOnceTheApiObjectHasGone)
{
    const auto base = service.baseUrl().toStdString();
    // The config holds pointers into base, so base has to stay alive and unchanged for as long as
    // they are used.
    const vq::ApiConfig config { base.c_str(), base.c_str(), base.c_str(), "client", "production" };

    auto* api = CreateApi (&config, 4);
    ASSERT_NE (api, nullptr);
    signInFresh (*api->auth);

    // The request waits for its header line, a loop turn away, when the
    // object is released.
    const auto reply = send ("models", api->auth, "GET", {}, api->scheduler);
    // Called before the message loop has had a turn. The request was given its own reference to
    // the sign-in state, so it does not need the object to keep that alive.
    ReleaseApi (api);

    ASSERT_TRUE (vqtest::pumpUntil ([reply] { return reply->done; }, 10000));
    EXPECT_EQ (reply->failure.value_or ("(none)"), "the library is shutting down");
    EXPECT_EQ (service.requests().size(), 0);
}
