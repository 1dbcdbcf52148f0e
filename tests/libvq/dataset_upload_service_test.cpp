/*
 * Checks an upload from api->uploadDataset() to its outcome: what reaches the service, which text,
 * status and error code a failure reports, and when the PUT must not be sent at all. The first
 * step's answer comes back through the message thread before the second is posted to the
 * scheduler's pool, and two tests aim at that gap. They fill the pool with BusyPool, wait until
 * the creation job has ended without delivering its answer, then take away the api object or the
 * pool. The other tests set a route on the fake service, upload, wait and compare.
 */
#include "libvq/EndpointTestSupport.h"
#include "libvq/api/Dataset.h"
#include "libvq/api/HttpExchange.h"
#include "libvq/api/RequestScheduler.h"

#include <atomic>

// The two steps of a dataset upload against the fake assistant service: the
// record, then the PUT of the examples to the address it names.
namespace
{
using testsupport::FakeService;
using vqtest::members;

// Holds five of the pool's six threads, so that a job posted after the one
// of interest can only run once that one has ended: the test then knows
// its outcome is queued on the message thread, not yet delivered.
class BusyPool
{
public:
    // Returns once the blocking jobs are running, or after 10 seconds. Build it before the upload
    // under test: with one thread left free, that upload and the marker job posted later have to
    // run one after the other.
    explicit BusyPool (vq::RequestScheduler& poolToUse) : pool (poolToUse)
    {
        // The jobs copy the shared_ptr instead of capturing this, so one that is still running
        // when the BusyPool is destroyed keeps its State alive. They also watch isCancelled(),
        // which lets a pool that is shutting down end them before letGo().
        for (int i = 0; i < vq::RequestScheduler::numThreads - 1; ++i)
            pool.post ([state = state] (vq::RequestScheduler::RequestContext& context)
            {
                ++state->busy;
                vqtest::waitUntil ([&] { return state->go.load() || context.isCancelled(); }, 30000);
            });

        vqtest::waitUntil ([this] { return state->busy == vq::RequestScheduler::numThreads - 1; }, 10000);
    }

    // Touches only the shared state and not pool, so it may run after a test has already let the
    // api object go. A second letGo() changes nothing.
    ~BusyPool() { letGo(); }

    bool waitForTheOtherJobToEnd()
    {
        // Shared with the job because the wait can time out and return while the marker is still
        // queued.
        auto ran = std::make_shared<std::atomic<bool>> (false);
        pool.post ([ran] (vq::RequestScheduler::RequestContext&) { *ran = true; });
        // Must not deliver messages while waiting, or the creation's answer would arrive here and
        // start the second step early.
        return vqtest::waitUntil ([ran] { return ran->load(); }, 10000);
    }

    void letGo() { state->go = true; }

private:
    struct State
    {
        std::atomic<int> busy { 0 };
        std::atomic<bool> go { false };
    };

    vq::RequestScheduler& pool;
    std::shared_ptr<State> state = std::make_shared<State>();
};

class DatasetUpload : public vqtest::Endpoints
{
protected:
    static juce::var examples()
    {
        return juce::JSON::parse (R"([{"prompt": "warm glue", "settings": {"threshold": -12.5, "ratio": 4, "link": true}},
                                     {"prompt": "caf\u00e9 \"crush\"", "settings": {"threshold": -30, "mix": 0.125, "tags": ["a", "b"]}}])");
    }

    // calls is the number of callbacks the outcome expects, 0 where neither success nor failure
    // may arrive. record is written from the success callback, so it has to outlive the wait.
    std::shared_ptr<vqtest::Outcome> upload (std::shared_ptr<vq::Dataset>* record = nullptr, int calls = 1)
    {
        auto outcome = expect (calls);
        api->uploadDataset ("zstl", "Drum presets", "All the drum bus presets",
                            members ({ { "parameters", juce::Array<juce::var> { "threshold", "ratio" } } }), "hash-1", examples(),
                            successOf<std::shared_ptr<vq::Dataset>> (outcome, [record] (std::shared_ptr<vq::Dataset> d)
                            {
                                if (record != nullptr)
                                    *record = d;
                            }),
                            failureOf (outcome));
        return outcome;
    }

    std::shared_ptr<vqtest::Outcome> uploadAndWait (std::shared_ptr<vq::Dataset>* record = nullptr)
    {
        auto outcome = upload (record);
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
        EXPECT_TRUE (wait (outcome));
        return outcome;
    }

    juce::Array<juce::var> puts() const
    {
        juce::Array<juce::var> found;

        for (const auto& request : service.requests())
            if (request["method"].toString() == "PUT")
                found.add (request);

        return found;
    }

    // The record the creation answers with, its "url" replaced.
    void answerRecordWithUrl (const juce::var& url)
    {
        auto record = members ({ { "id", "ds-9" } });

        // An undefined url leaves the key out altogether, which is a different case from an empty
        // string.
        if (! url.isUndefined())
            record.getDynamicObject()->setProperty ("url", url);

        service.setRoute ("POST /products/zstl/datasets", members ({ { "status", 201 }, { "json", record } }));
    }

    // A job that holds the creation's answer until the test lets go.
    void holdCreationAnswer() { service.setRoute ("POST /products/zstl/datasets", members ({ { "service", "assistant" }, { "delay", 0.3 } })); }
};
} // namespace

TEST_F (DatasetUpload, TheRecordThenTheExamplesToItsAddress)
{
    std::shared_ptr<vq::Dataset> record;
    const auto outcome = uploadAndWait (&record);
    ASSERT_TRUE (outcome->succeeded) << outcome->message;
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->id, "ds-1");
    EXPECT_EQ (record->productId, "zstl");

    const auto requests = service.requests();
    ASSERT_EQ (requests.size(), 2);

    const auto creation = requests[0];
    EXPECT_EQ (creation["method"].toString(), "POST");
    EXPECT_EQ (creation["path"].toString(), "/products/zstl/datasets");
    EXPECT_EQ (texts (creation["body_keys"]), (juce::StringArray { "name", "description", "schema", "schemaHash" }));
    EXPECT_EQ (creation["headers"]["Authorization"].toString(), "Bearer access-ada");

    // The query string exactly as the record gave it, no sign-in header, and
    // a body Python reads as the examples.
    const auto put = requests[1];
    EXPECT_EQ (put["method"].toString(), "PUT");
    // Decoding the address on the way would turn a%2Bb%2Fc into a+b/c and fail this comparison.
    EXPECT_EQ (put["path"].toString(), "/upload/ds-1?signature=a%2Bb%2Fc&expires=1700000000");
    EXPECT_FALSE (put["headers"].hasProperty ("Authorization"));
    // Compared as text because two juce::var objects are equal only when they are the same object;
    // the text also fixes the order of the keys.
    EXPECT_EQ (juce::JSON::toString (put["body_json"], true), juce::JSON::toString (examples(), true));
}

TEST_F (DatasetUpload, WhatTheUploadAddressAnswers)
{
    struct Case
    {
        const char* name;
        juce::var reply;
        // Empty when no HTTP answer was read, as for the dropped connection.
        std::optional<int> status;
        juce::String message;
    };

    // The plain juce::String constructor takes ASCII only, so bytes above 127 have to go through
    // fromUTF8.
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    // Even 201 and 204 count as failures. Control characters in a reason become one space each,
    // and the ends are trimmed: "\r\n\t" leaves three spaces, the last "\n" none. The long reason
    // has 60 times 5 = 300 characters; it is cut to 200, loses its trailing space and gains "...".
    // The literals split after \x9b because the digits that follow would otherwise be read as part
    // of the hex escape.
    const Case cases[] = {
        { "201", members ({ { "status", 201 } }), 201, "Upload failed, HTTP status code 201" },
        { "204", members ({ { "status", 204 } }), 204, "Upload failed, HTTP status code 204" },
        { "a redirect", members ({ { "status", 302 }, { "headers", members ({ { "Location", service.baseUrl() + "/elsewhere" } }) } }),
          302, "Upload failed, HTTP status code 302" },
        { "dropped", members ({ { "drop", true } }), std::nullopt, "Server returned malformed HTTP response" },

        // A refusal's reason, as the service gives it, follows the status.
        { "the service's reason", members ({ { "status", 500 }, { "json", members ({ { "errorMessage", "storage unavailable" } }) } }),
          500, "Upload failed, HTTP status code 500: storage unavailable" },
        { "a plain-text reason, on one line", members ({ { "status", 503 }, { "content_type", "text/plain" },
                                                         { "body", "storage unavailable\r\n\ttry again later\n" } }),
          503, "Upload failed, HTTP status code 503: storage unavailable   try again later" },
        // C1 controls too, written here in UTF-8: a next line (U+0085) and
        // the 8-bit escape introducer (U+009B), which a terminal acts on,
        // and the ends of their range; the no-break space after it stays.
        { "C1 controls in the service's reason",
          members ({ { "status", 500 }, { "json", members ({ { "errorMessage", utf8 ("storage\xc2\x85unavailable\xc2\x80\xc2\xa0\xc2\x9fnow") } }) } }),
          500, "Upload failed, HTTP status code 500: " + utf8 ("storage unavailable \xc2\xa0 now") },
        { "an escape introducer in a plain-text reason",
          members ({ { "status", 503 }, { "content_type", "text/plain" }, { "body", utf8 ("\xc2\x9b" "31mstorage unavailable\xc2\x9b" "0m") } }),
          503, "Upload failed, HTTP status code 503: 31mstorage unavailable 0m" },
        { "an error page says nothing readable", members ({ { "status", 502 }, { "content_type", "text/html" },
                                                            { "body", "<html><body><h1>Bad Gateway</h1></body></html>" } }),
          502, "Upload failed, HTTP status code 502" },
        { "an answer without a reason", members ({ { "status", 500 }, { "json", members ({ { "code", 7 } }) } }),
          500, "Upload failed, HTTP status code 500" },
        { "a long reason is cut", members ({ { "status", 500 }, { "json", members ({ { "message", juce::String::repeatedString ("slow ", 60) } }) } }),
          500, "Upload failed, HTTP status code 500: " + juce::String::repeatedString ("slow ", 40).trimEnd() + "..." },

        // A body too long to be read still leaves its status.
        { "a body past the bound on what is read", members ({ { "status", 500 }, { "size", vq::maxResponseBytes + 1 } }),
          500, "Upload failed, HTTP status code 500" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.setRoute ("PUT /upload/ds-1", c.reply);

        // The body past the bound is 16 MB, read up to the bound: a second
        // here, far longer in a sanitizer build.
        const auto outcome = upload();
        ASSERT_TRUE (wait (outcome, 180000));
        EXPECT_FALSE (outcome->succeeded);
        EXPECT_EQ (outcome->status, c.status);
        // Holds for the body with "code" 7 as well: a number there is not reported as an error
        // code.
        EXPECT_EQ (outcome->errorCode, std::nullopt);
        EXPECT_EQ (outcome->message, c.message);
    }

    // The log covers all the cases above, so this shows that the redirect was not followed.
    for (const auto& request : service.requests())
        EXPECT_NE (request["path"].toString(), "/elsewhere");
}

TEST_F (DatasetUpload, NoPutWithoutAGoodRecordOrAddress)
{
    struct Case
    {
        const char* name;
        juce::var url;   // undefined: no "url" key
        std::optional<int> status;
        juce::String message;
    };

    // The service's real port, so that an http or ftp address wrongly accepted would point at a
    // live listener rather than fail for want of one.
    const auto port = juce::String (service.getPort());

    const Case cases[] = {
        { "no url", juce::var::undefined(), std::nullopt, "server did not provide upload URL" },
        { "an empty url", "", std::nullopt, "server did not provide upload URL" },
        { "http to a name", "http://localhost:" + port + "/upload/ds-9", std::nullopt, "Server returned malformed HTTP response" },
        { "another scheme", "ftp://127.0.0.1:" + port + "/upload/ds-9", std::nullopt, "Server returned malformed HTTP response" },
        { "a file", "file:///etc/passwd", std::nullopt, "Server returned malformed HTTP response" },
        { "nobody listening", FakeService::refusedBaseUrl() + "/upload/ds-9", std::nullopt, "Server returned malformed HTTP response" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        answerRecordWithUrl (c.url);

        const auto outcome = uploadAndWait();
        EXPECT_FALSE (outcome->succeeded);
        // The creation was answered with 201, but that status is not passed on when the second
        // step fails.
        EXPECT_EQ (outcome->status, c.status);
        EXPECT_EQ (outcome->errorCode, std::nullopt);
        EXPECT_EQ (outcome->message, c.message);
    }

    // A creation answered with 200 where 201 is due fails, and goes no
    // further either.
    service.setRoute ("POST /products/zstl/datasets", members ({ { "status", 200 }, { "json", members ({ { "url", service.baseUrl() + "/upload/x" } }) } }));
    const auto outcome = uploadAndWait();
    EXPECT_EQ (outcome->status, 200);
    EXPECT_EQ (outcome->message, "HTTP 200 with no details from the server");

    // Counted once over the whole test, the 200 answer included.
    EXPECT_EQ (puts().size(), 0);
}

TEST_F (DatasetUpload, AStalledUploadEndsAtTheLimit)
{
    // Set before the upload starts, and static, so it isn't tied to this api object.
    vq::VqApi::setUploadTimeLimitMs (1000);
    service.setRoute ("PUT /upload/ds-1", members ({ { "stall", 30 } }));

    const auto outcome = uploadAndWait();
    // A timeout reads like a dropped connection: the same text and no status.
    EXPECT_EQ (outcome->status, std::nullopt);
    EXPECT_EQ (outcome->message, "Server returned malformed HTTP response");
    EXPECT_TRUE (service.waitForEvents ("client_closed", 1, 10000)) << "the connection was let go";
}

TEST_F (DatasetUpload, NothingOnceTheApiObjectGoesBetweenTheSteps)
{
    holdCreationAnswer();
    BusyPool busy (*api->scheduler);

    // Zero callbacks expected: once the object is gone, neither success nor failure may be
    // reported.
    upload (nullptr, 0);
    // Makes sure the creation is really under way; otherwise the object could go before the first
    // step and the gap would not be tested.
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return service.requests().size() == 1; }, 10000));

    // The creation's answer is queued, not delivered, when the object goes.
    ASSERT_TRUE (busy.waitForTheOtherJobToEnd());
    busy.letGo();
    release();

    EXPECT_EQ (puts().size(), 0);
}

TEST_F (DatasetUpload, APoolThatRefusesTheUploadCancelsIt)
{
    holdCreationAnswer();
    BusyPool busy (*api->scheduler);

    const auto outcome = upload();
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return service.requests().size() == 1; }, 10000));
    ASSERT_TRUE (busy.waitForTheOtherJobToEnd());
    busy.letGo();
    // Comes after the creation job has ended, so the shutdown meets the second step and not the
    // first. The api object still exists here, so the queued answer is delivered during wait(),
    // the pool refuses the PUT job, and the caller gets a failure instead of silence.
    api->scheduler->shutdown();

    ASSERT_TRUE (wait (outcome));
    EXPECT_FALSE (outcome->succeeded);
    EXPECT_EQ (outcome->status, std::nullopt);
    EXPECT_EQ (outcome->message, "Upload cancelled");
    EXPECT_EQ (puts().size(), 0);
}
