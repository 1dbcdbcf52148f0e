/*
 * Sends requests through vq::sendRequest to a local service and checks both ends: what the
 * callbacks report, and the request as the service recorded it. Every callback appends an Outcome
 * to an Outcomes collector under its mutex, and the test pumps the message loop until enough have
 * come in. Most tests go through the fixture's exchange(), which runs one request to its end and
 * then replaces the scheduler; the shutdown and concurrency tests call sendRequest directly so
 * that many requests share one pool. A collector must outlive its requests, because the callbacks
 * hold a plain pointer to it.
 */
#include "libvq/api/HttpExchange.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/api/ServiceJson.h"
#include "libvq/LibvqTestSupport.h"
#include "support/FakeService.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

// Real HTTP against the fake service on 127.0.0.1.
namespace
{
using testsupport::FakeService;

// An answer fills answered, status and text; a failure fills failure and onMessageThread. A
// default-constructed Outcome therefore reads as "nothing was reported".
struct Outcome
{
    bool answered = false;
    int status = 0;
    juce::String text;
    juce::String failure;
    // Recorded for failures only. It stays false for an answer, whichever thread that came on.
    bool onMessageThread = false;
};

// Collects what the callbacks of any number of requests report.
class Outcomes
{
public:
    // The index is a tag chosen by the caller. Outcomes are stored in order of arrival, so with
    // several requests in flight the tag is the only link back to the request.
    vq::ResponseCallback onResponse (int index = 0)
    {
        return [this, index] (int status, const juce::String& text)
        {
            Outcome o;
            o.answered = true;
            o.status = status;
            o.text = text;
            add (index, o);
        };
    }

    vq::TransportFailureCallback onFailure (int index = 0)
    {
        return [this, index] (const juce::String& message)
        {
            Outcome o;
            o.failure = message;
            // Has to be asked inside the callback: the test reads the outcome later, on its own
            // thread.
            o.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            add (index, o);
        };
    }

    size_t count() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return all.size();
    }

    // Pumps the message loop: refused requests report there.
    bool waitFor (size_t n, int timeoutMs) const
    {
        // True as soon as at least n outcomes are in, so a surplus goes unnoticed here; tests that
        // need an exact number check count() or get() afterwards.
        return vqtest::pumpUntil ([&] { return count() >= n; }, timeoutMs);
    }

    // Returns a copy, so the caller can loop over it without the lock while callbacks may still be
    // appending.
    std::vector<std::pair<int, Outcome>> get() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return all;
    }

    // With nothing reported this gives a default Outcome, so after a timeout the test fails on its
    // expectations instead of reading the front of an empty vector.
    Outcome first() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return all.empty() ? Outcome() : all.front().second;
    }

private:
    void add (int index, const Outcome& outcome)
    {
        const std::lock_guard<std::mutex> guard (lock);
        all.emplace_back (index, outcome);
    }

    mutable std::mutex lock;
    std::vector<std::pair<int, Outcome>> all;
};

class HttpExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service.isRunning());
    }

    void TearDown() override
    {
        // The limit is set through a free function and is not tied to the fixture, so a shorter
        // one would carry over into later tests. The 45 s test relies on this value.
        vq::setExchangeTimeLimitMs (45000);
    }

    // One exchange; waits for its one outcome and for the job to end, so
    // that a second callback would have been seen. The wait outlasts the
    // exchange's own time limit (45 s): every exchange ends with the outcome
    // it reached, however slow the machine (16 MiB read under a sanitizer
    // on a loaded machine took longer than 20 s).
    Outcome exchange (const juce::String& base, const juce::String& path, const juce::String& command = "GET",
                      const juce::var& body = {}, const juce::String& headers = {}, int timeoutMs = 60000)
    {
        Outcomes outcomes;
        vq::sendRequest (scheduler, juce::URL (base), path, command, headers, body,
                         outcomes.onResponse(), outcomes.onFailure());
        EXPECT_TRUE (outcomes.waitFor (1, timeoutMs)) << path;
        // Needed after a timed-out wait too: the callbacks point at the local outcomes, and
        // shutdown() waits for running bodies before this function returns and destroys it.
        scheduler->shutdown();
        // A scheduler that has been shut down refuses requests, so the next exchange() of the same
        // test needs a new one.
        scheduler = std::make_shared<vq::RequestScheduler>();
        EXPECT_EQ (outcomes.count(), 1u) << path;
        return outcomes.first();
    }

    static juce::String failureText (const juce::String& host, const juce::String& reason)
    {
        return "Could not reach " + host + " (" + reason + ")";
    }

    FakeService service;
    std::shared_ptr<vq::RequestScheduler> scheduler = std::make_shared<vq::RequestScheduler>();
};

// Builds a JSON object from key and value pairs. The tests use it both for request bodies and for
// telling the fake service how to behave.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    return FakeService::behaviour (members);
}
} // namespace

TEST_F (HttpExchange, EndpointPathGoesBelowTheBaseUrlsPath)
{
    struct Case { juce::String basePath; juce::String endpoint; juce::String requested; };

    // The base path is kept exactly as given and joined with a slash, so "/api/" and "models" make
    // "/api//models". A query in the base moves behind the endpoint: "/api?key=1" and "rounds/7"
    // make "/api/rounds/7?key=1".
    const Case cases[] = {
        { "", "models", "/models" },
        { "/api/v2", "models", "/api/v2/models" },
        { "/api/", "models", "/api//models" },
        { "", "models?productId=zstl", "/models?productId=zstl" },
        { "/api?key=1", "rounds/7", "/api/rounds/7?key=1" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = exchange (service.baseUrl() + c.basePath, c.endpoint);
        EXPECT_TRUE (outcome.answered) << c.endpoint;
    }

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), (int) std::size (cases));

    // Matching by position works because exchange() ends each request before the next is sent.
    for (int i = 0; i < requests.size(); ++i)
        EXPECT_EQ (requests[i]["path"].toString(), cases[i].requested);
}

TEST_F (HttpExchange, CommandHeadersAndBodyAsGiven)
{
    auto patch = object ({ { "verbosity", "low" }, { "descriptionModelId", 3 } });

    EXPECT_TRUE (exchange (service.baseUrl(), "models").answered);
    // An empty object is still a body and goes out as "{}", while the void default of the GET
    // above sends nothing.
    EXPECT_TRUE (exchange (service.baseUrl(), "conversations", "POST", object ({})).answered);
    EXPECT_TRUE (exchange (service.baseUrl(), "rounds/1", "PATCH", patch,
                           "Authorization: Bearer abc\r\nContent-Type: application/json\r\n").answered);
    // As a double the sum is 0.30000000000000004, so printing every digit would not give the
    // expected 0.3.
    EXPECT_TRUE (exchange (service.baseUrl(), "rounds/2", "POST", juce::var (0.1 + 0.2)).answered);

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 4);

    EXPECT_EQ (requests[0]["method"].toString(), "GET");
    EXPECT_EQ (requests[0]["body"].toString(), "");

    EXPECT_EQ (requests[1]["method"].toString(), "POST");
    EXPECT_EQ (requests[1]["body"].toString(), "{}");

    EXPECT_EQ (requests[2]["method"].toString(), "PATCH");
    EXPECT_EQ (requests[2]["body"].toString(), R"({"verbosity": "low", "descriptionModelId": 3})");
    EXPECT_EQ (requests[2]["headers"]["Authorization"].toString(), "Bearer abc");
    EXPECT_EQ (requests[2]["headers"]["Content-Type"].toString(), "application/json");

    // At most 15 decimal places.
    EXPECT_EQ (requests[3]["body"].toString(), "0.3");
}

TEST_F (HttpExchange, EveryStatusIsAnAnswer)
{
    struct Case { int status; const char* body; };
    const Case cases[] = { { 200, R"({"models": []})" }, { 201, "{}" }, { 500, "" }, { 404, R"({"error": "gone"})" }, { 401, "" } };

    // Error statuses and empty bodies arrive through the response callback like a 200 does. The
    // failure callback is kept for exchanges that brought no complete reply.
    for (const auto& c : cases)
    {
        service.replyWith (c.body, c.status);
        const auto outcome = exchange (service.baseUrl(), "models");
        EXPECT_TRUE (outcome.answered) << c.status;
        EXPECT_EQ (outcome.status, c.status);
        EXPECT_EQ (outcome.text, c.body);
    }
}

TEST_F (HttpExchange, TransportFailures)
{
    FakeService selfSigned (true);
    ASSERT_TRUE (selfSigned.isRunning());

    struct Case { const char* what; juce::var behaviour; juce::String base; const char* reason; };

    // In the mid-body case part of the reply has already arrived, and it must still end as a
    // failure, not as a shortened answer. The last case is one byte over the limit;
    // SixteenMebibytesAreRead sends exactly the limit, which is accepted.
    const Case cases[] = {
        { "connection refused", object ({}), FakeService::refusedBaseUrl(), "connection failed" },
        { "dropped before the reply", object ({ { "drop", "before_reply" } }), service.baseUrl(), "connection failed" },
        { "dropped mid-body", object ({ { "json", juce::String::repeatedString ("x", 100000) }, { "drop", "mid_body" } }), service.baseUrl(), "connection failed" },
        { "certificate nobody trusts", object ({}), selfSigned.baseUrl(), "connection failed" },
        { "one byte too long", object ({ { "size", vq::maxResponseBytes + 1 } }), service.baseUrl(), "response too large" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        service.reset (c.behaviour);
        const auto outcome = exchange (c.base, "models");
        EXPECT_FALSE (outcome.answered);
        EXPECT_EQ (outcome.failure, failureText ("127.0.0.1", c.reason));
    }

    // The https server was reached: it is the certificate that failed.
    EXPECT_TRUE (selfSigned.requests().isEmpty());
}

TEST_F (HttpExchange, SixteenMebibytesAreRead)
{
    service.reset (object ({ { "size", vq::maxResponseBytes } }));
    const auto outcome = exchange (service.baseUrl(), "datasets");
    ASSERT_TRUE (outcome.answered);
    // length() counts characters, so it equals the byte limit only while the service fills the
    // body with one-byte characters.
    EXPECT_EQ (outcome.text.length(), vq::maxResponseBytes);
}

TEST_F (HttpExchange, DeeplyNestedReplyArrivesAndIsNotParsed)
{
    // Opening brackets only. The exchange passes the text on unexamined; it is parseServiceJson
    // that turns it down by returning void.
    service.replyWith (juce::String::repeatedString ("[", 100000));
    const auto outcome = exchange (service.baseUrl(), "models");
    ASSERT_TRUE (outcome.answered);
    EXPECT_EQ (outcome.text.length(), 100000);
    EXPECT_TRUE (vq::parseServiceJson (outcome.text).isVoid());
}

TEST_F (HttpExchange, AddressesThatAreNotHttpsAreNeverContacted)
{
    // The service's real port is used so that a request wrongly sent to localhost could arrive and
    // show up in the final check.
    const auto port = ":" + juce::String (service.getPort());

    struct Case { juce::String base; juce::String host; };
    // The empty address has an empty host, so its expected message has two spaces in a row: "Could
    // not reach  (not an https address)".
    const Case cases[] = {
        { "http://localhost" + port, "localhost" },
        { "http://127.0.0.2" + port, "127.0.0.2" },
        { "ftp://127.0.0.1" + port, "127.0.0.1" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = exchange (c.base, "models", "POST", object ({ { "token", "secret" } }));
        EXPECT_EQ (outcome.failure, failureText (c.host, "not an https address")) << c.base;
        EXPECT_TRUE (outcome.onMessageThread);
    }

    EXPECT_TRUE (service.requests().isEmpty());
}

TEST_F (HttpExchange, TrickleAndStallAreCutAtTheTimeLimit)
{
    vq::setExchangeTimeLimitMs (2000);

    for (auto* kind : { "trickle", "stall" })
    {
        SCOPED_TRACE (kind);
        service.reset (object ({ { kind, 60 } }));

        const auto start = juce::Time::getMillisecondCounter();
        const auto outcome = exchange (service.baseUrl(), "models");
        const auto took = juce::Time::getMillisecondCounter() - start;

        EXPECT_FALSE (outcome.answered) << "a partial body was passed on";
        // The text says 45 s although 2 s are in force here: the wording does not follow
        // setExchangeTimeLimitMs.
        EXPECT_EQ (outcome.failure, failureText ("127.0.0.1", "no response within 45 s"));
        // The lower bound allows 100 ms of timer slack under the 2000 ms limit. The upper one
        // leaves room for a slow machine yet stays far below the 60 given to the service, so
        // waiting the server out would fail.
        EXPECT_GE (took, 1900u);
        EXPECT_LT (took, 10000u);
    }

    // Two closes, one for each kind: giving up has to close the connection as well as report.
    EXPECT_TRUE (service.waitForEvents ("client_closed", 2, 30000)) << "the connections were left open";
}

TEST_F (HttpExchange, AServerThatNeverAnswersFailsAfterFortyFiveSeconds)
{
    service.reset (object ({ { "stall", 120 } }));

    const auto start = juce::Time::getMillisecondCounter();
    // The wait must exceed the 45 s limit, or it would run out before the exchange reports.
    const auto outcome = exchange (service.baseUrl(), "models", "GET", {}, {}, 60000);
    const auto took = juce::Time::getMillisecondCounter() - start;

    EXPECT_EQ (outcome.failure, failureText ("127.0.0.1", "no response within 45 s"));
    EXPECT_GE (took, 44000u);
    EXPECT_LT (took, 52000u);
}

TEST_F (HttpExchange, ShutdownCancelsRunningRequestsAndDropsQueuedOnes)
{
    service.reset (object ({ { "stall", 60 } }));
    Outcomes outcomes;

    // Six requests occupy the pool's six threads and the other hundred stay queued.
    for (int i = 0; i < 106; ++i)
        vq::sendRequest (scheduler, service.url(), "rounds/" + juce::String (i), "GET", {}, {},
                         outcomes.onResponse (i), outcomes.onFailure (i));

    // Shutdown may only start once all six are at the server; earlier, fewer than six might be
    // running and the counts below would not hold.
    ASSERT_TRUE (service.waitForEvents ("request", 6, 10000));

    const auto start = juce::Time::getMillisecondCounter();
    scheduler->shutdown();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);

    // The six running ones have reported by the time shutdown returns; the
    // hundred queued ones never ran and never will.
    const auto reported = outcomes.get();
    ASSERT_EQ (reported.size(), 6u);

    for (const auto& [index, outcome] : reported)
        EXPECT_EQ (outcome.failure, failureText ("127.0.0.1", "request cancelled")) << index;

    EXPECT_EQ (service.requests().size(), 6);
    EXPECT_TRUE (service.waitForEvents ("client_closed", 6, 30000));

    // Refused from now on, on the message thread.
    Outcomes late;
    vq::sendRequest (scheduler, service.url(), "models", "GET", {}, {}, late.onResponse(), late.onFailure());
    ASSERT_TRUE (late.waitFor (1, 30000));
    EXPECT_EQ (late.first().failure, failureText ("127.0.0.1", "the plug-in is shutting down"));
    EXPECT_TRUE (late.first().onMessageThread);
    // Counted again after waitFor has pumped the message loop, which would have delivered a late
    // report from a queued request.
    EXPECT_EQ (outcomes.count(), 6u);
}

TEST_F (HttpExchange, ConcurrentRequestsGetTheirOwnAnswers)
{
    // Twelve requests are twice what the pool runs at once, so half of them have to wait for a
    // thread, and the delay makes the running ones overlap.
    for (int i = 0; i < 12; ++i)
        service.setRoute ("/rounds/" + juce::String (i),
                          object ({ { "json", object ({ { "round", i } }) }, { "delay", 0.2 } }));

    Outcomes outcomes;

    for (int i = 0; i < 12; ++i)
        vq::sendRequest (scheduler, service.url(), "rounds/" + juce::String (i), "GET", {}, {},
                         outcomes.onResponse (i), outcomes.onFailure (i));

    ASSERT_TRUE (outcomes.waitFor (12, 20000));

    for (const auto& [index, outcome] : outcomes.get())
    {
        ASSERT_TRUE (outcome.answered) << outcome.failure;
        // The index comes from the callback and the number from the reply's body, so a mix-up
        // between requests shows here in whatever order they finish.
        EXPECT_EQ ((int) juce::JSON::parse (outcome.text)["round"], index);
    }
}
