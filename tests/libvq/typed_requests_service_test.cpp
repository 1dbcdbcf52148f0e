/*
 * Sends GET, POST and PATCH requests through the typed templates, and model queries through the
 * API object, and checks what the caller's callbacks receive. A test takes an outcome from
 * expect(), binds the success and failure callbacks to it, and waits on it before reading anything
 * the callbacks wrote. Tests that need a particular answer set a route on the service before they
 * send; the others use the answers already in place. The checks then compare the outcome, the
 * request the service last saw and the contents of the model cache.
 */
#include "libvq/EndpointTestSupport.h"
#include "libvq/api/Model.h"
#include "libvq/api/TypedRequests.h"

// The request templates, and the model endpoints built on them, against the
// fake service.
namespace
{
using vqtest::members;

// Decodes anything, unless the answer asks it to fail.
struct Echo
{
    // Throwing from the constructor is how a reply such as {"fail": true} becomes a decode
    // failure. A reply without that key, such as {}, reads as false and decodes normally.
    explicit Echo (const juce::var& json) : value (json)
    {
        if (json["fail"])
            throw vq::DecodeError ("asked to");
    }

    juce::var value;
};

class TypedRequests : public vqtest::Endpoints
{
protected:
    // Sends one request to "thing" with the template for the method and returns its outcome once
    // it has finished. Any method other than GET or POST goes out as PATCH, and the small body is
    // used by POST and PATCH alone.
    std::shared_ptr<vqtest::Outcome> send (const juce::String& method)
    {
        auto outcome = expect();
        const auto onSuccess = successOf<std::shared_ptr<Echo>> (outcome, [] (std::shared_ptr<Echo>) {});
        const auto url = service.url();
        const auto body = members ({ { "x", 1 } });

        if (method == "GET")
            vq::sendGetRequest<Echo> (api->scheduler, api->auth, url, "thing", onSuccess, failureOf (outcome));
        else if (method == "POST")
            vq::sendPostRequest<Echo> (api->scheduler, api->auth, url, "thing", body, onSuccess, failureOf (outcome));
        else
            vq::sendPatchRequest<Echo> (api->scheduler, api->auth, url, "thing", body, onSuccess, failureOf (outcome));

        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE (wait (outcome));
        return outcome;
    }
};
} // namespace

TEST_F (TypedRequests, OneSuccessStatusPerMethodAndTheApiFailureOtherwise)
{
    struct Case
    {
        const char* name;
        const char* method;
        juce::var reply;
        bool succeeds;
        // Empty for the successes, and also where the failure carries no status.
        std::optional<int> status;
        // Empty and 0 are different results: an error body without a code gives empty, while an
        // explicit null code gives 0.
        std::optional<int> code;
        juce::String message;
    };

    const auto noDetails = [] (int status) { return "HTTP " + juce::String (status) + " with no details from the server"; };
    // The body is raw text, so a row can serve an empty or malformed answer as well as JSON.
    const auto reply = [] (int status, const juce::String& body) { return members ({ { "status", status }, { "body", body } }); };

    // Success needs the method's exact status: 200 for GET and PATCH, 201 for POST, so a POST
    // answered with 200 fails even with a good body. For failures, a code sent as the text "17"
    // arrives as 17, and the message may come from "message", "error" or "errorMessage". A body
    // that is JSON but cannot be decoded keeps its success status in the failure; one that is not
    // JSON reports no status, even for HTTP 500.
    const Case cases[] = {
        { "GET 200", "GET", reply (200, "{}"), true, {}, {}, {} },
        { "POST 201", "POST", reply (201, "{}"), true, {}, {}, {} },
        { "PATCH 200", "PATCH", reply (200, "{}"), true, {}, {}, {} },
        { "GET 201", "GET", reply (201, "{}"), false, 201, {}, noDetails (201) },
        { "GET 204", "GET", reply (204, ""), false, 204, {}, noDetails (204) },
        { "POST 200", "POST", reply (200, "{}"), false, 200, {}, noDetails (200) },
        { "PATCH 201", "PATCH", reply (201, "{}"), false, 201, {}, noDetails (201) },
        { "code 42", "GET", reply (400, R"({"errorCode": 42, "message": "Bad product"})"), false, 400, 42, "Bad product" },
        { "code as text", "GET", reply (409, R"({"errorCode": "17", "error": "Conflict"})"), false, 409, 17, "Conflict" },
        { "code null", "GET", reply (500, R"({"errorCode": null})"), false, 500, 0, noDetails (500) },
        { "no code", "GET", reply (503, R"({"errorMessage": "Down for maintenance"})"), false, 503, {}, "Down for maintenance" },
        { "an array", "GET", reply (500, R"([{"errorCode": 3}])"), false, 500, {}, noDetails (500) },
        { "empty", "GET", reply (502, ""), false, 502, {}, noDetails (502) },
        { "undecodable", "POST", reply (201, R"({"fail": true})"), false, 201, {}, vq::decodeFailureText },
        { "undecodable GET", "GET", reply (200, R"({"fail": true})"), false, 200, {}, vq::decodeFailureText },
        { "not JSON", "GET", reply (500, "oops"), false, {}, {},
          "HTTP 500 returned a page that is not JSON (starts with \"oops\"). If you are on public Wi-Fi, open a browser to "
          "complete the network sign-in, then retry." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every row reuses the same path, so its reply has to be in place before the request is
        // sent.
        service.setRoute ("/thing", c.reply);

        const auto outcome = send (c.method);
        EXPECT_EQ (outcome->succeeded, c.succeeds);
        EXPECT_EQ (outcome->status, c.status);
        EXPECT_EQ (outcome->errorCode, c.code);
        EXPECT_EQ (outcome->message, c.message);
        // Checked from the service's side, so a template that sent the wrong verb would show up
        // even if the outcome matched.
        EXPECT_EQ (lastRequest()["method"].toString(), c.method);
    }
}

// The cache is checked inside the success callback, because a check after the wait would also pass
// if the models were stored after the caller was told.
TEST_F (TypedRequests, ModelsAreListedAndStoredBeforeTheCallerHears)
{
    auto outcome = expect();
    std::vector<std::shared_ptr<vq::Model>> models;
    std::vector<int> defaults;

    api->listModels ("zstl", successOf<std::vector<std::shared_ptr<vq::Model>>, int, int, int> (outcome,
                         [&] (std::vector<std::shared_ptr<vq::Model>> list, int orchestrator, int worker, int description)
                         {
                             models = list;
                             defaults = { orchestrator, worker, description };

                             // Already in the cache.
                             EXPECT_EQ (api->modelCache->getCachedObject (2), list[1]);
                         }),
                     failureOf (outcome));
    ASSERT_TRUE (wait (outcome));

    EXPECT_EQ (lastRequest()["path"].toString(), "/models?productId=zstl");
    // Fatal, since the lines below index into the list.
    ASSERT_EQ (models.size(), 3u);
    EXPECT_EQ (models[0]->name, "Orchestrator");
    EXPECT_FALSE (models[0]->parentModelId.has_value());
    EXPECT_EQ (models[2]->providerModelId, "vq-3");
    EXPECT_EQ (defaults, (std::vector<int> { 1, 2, 3 }));
}

// A default id that is absent arrives as 0 and one sent as text is converted, so 4, "5" and
// nothing give 4, 5, 0. An empty list is a success, but "models" must be present and be an array.
TEST_F (TypedRequests, ModelListAnswersAndWhatTheyDeliver)
{
    struct Case
    {
        const char* name;
        juce::var answer;
        bool succeeds;
        size_t models;
        std::vector<int> defaults;
    };

    const Case cases[] = {
        { "empty, no ids", members ({ { "models", juce::Array<juce::var>() } }), true, 0, { 0, 0, 0 } },
        { "no description model",
          members ({ { "models", juce::Array<juce::var> { members ({ { "id", 9 } }) } }, { "orchestratorModelId", 4 }, { "workerModelId", "5" } }),
          true, 1, { 4, 5, 0 } },
        { "no models", members ({ { "model", members ({ { "id", 11 } }) } }), false, 0, {} },
        { "models an object", members ({ { "models", members ({ { "id", 11 } }) } }), false, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.setRoute ("/models", members ({ { "json", c.answer } }));

        auto outcome = expect();
        // No row expects 99, so a success callback that never ran cannot pass for an empty list.
        size_t count = 99;
        std::vector<int> defaults;

        api->listModels ("zstl", successOf<std::vector<std::shared_ptr<vq::Model>>, int, int, int> (outcome,
                             [&] (std::vector<std::shared_ptr<vq::Model>> list, int o, int w, int d)
                             {
                                 count = list.size();
                                 defaults = { o, w, d };
                             }),
                         failureOf (outcome));
        ASSERT_TRUE (wait (outcome));

        EXPECT_EQ (outcome->succeeded, c.succeeds);

        if (c.succeeds)
        {
            EXPECT_EQ (count, c.models);
            EXPECT_EQ (defaults, c.defaults);
        }
        else
        {
            // The HTTP exchange itself succeeded, so the failure carries status 200 together with
            // the decode text.
            EXPECT_EQ (outcome->status, 200);
            EXPECT_EQ (outcome->errorCode, std::nullopt);
            EXPECT_EQ (outcome->message, vq::decodeFailureText);
            // 11 is the id used in both failing rows, so a model stored despite the failure would
            // be found here.
            EXPECT_EQ (api->modelCache->getCachedObject (11), nullptr) << "nothing stored";
        }
    }
}

TEST_F (TypedRequests, OneModelByIdWithItsSignInDecimal)
{
    auto found = expect();
    std::shared_ptr<vq::Model> model;
    api->getModel (7, successOf<std::shared_ptr<vq::Model>> (found, [&] (std::shared_ptr<vq::Model> m) { model = m; }), failureOf (found));
    ASSERT_TRUE (wait (found));
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->name, "Worker (large)");
    // Compares pointers: the cache holds the very object the caller was given, not an equal copy.
    EXPECT_EQ (api->modelCache->getCachedObject (7), model);

    const auto missing = expect();
    // The minus sign must survive into the path, giving /models/-3, and the service's own error
    // code must arrive beside the HTTP status.
    api->getModel (-3, successOf<std::shared_ptr<vq::Model>> (missing, [] (std::shared_ptr<vq::Model>) {}), failureOf (missing));
    ASSERT_TRUE (wait (missing));
    EXPECT_EQ (lastRequest()["path"].toString(), "/models/-3");
    EXPECT_EQ (missing->status, 404);
    EXPECT_EQ (missing->errorCode, 4041);
    EXPECT_EQ (missing->message, "No such model");
}

// Storing in the cache is a side step of both calls: without a cache the results must still reach
// the caller.
TEST_F (TypedRequests, CallersStillHearOnceTheCacheHasGone)
{
    auto listed = expect();
    auto one = expect();
    size_t count = 0;
    std::shared_ptr<vq::Model> model;

    api->listModels ("zstl", successOf<std::vector<std::shared_ptr<vq::Model>>, int, int, int> (listed,
                         [&] (std::vector<std::shared_ptr<vq::Model>> list, int, int, int) { count = list.size(); }),
                     failureOf (listed));
    api->getModel (1, successOf<std::shared_ptr<vq::Model>> (one, [&] (std::shared_ptr<vq::Model> m) { model = m; }), failureOf (one));
    // Dropped after both requests are issued and before either is waited for.
    api->modelCache.reset();

    ASSERT_TRUE (wait (listed));
    ASSERT_TRUE (wait (one));
    EXPECT_EQ (count, 3u);
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->id, 1);
}

// With no HTTP answer at all, status and code stay empty rather than 0, and the message alone
// tells the caller what happened.
TEST_F (TypedRequests, ANetworkFailureHasNeitherStatusNorCode)
{
    service.setRoute ("/models", members ({ { "drop", true } }));

    auto outcome = expect();
    api->listModels ("zstl", successOf<std::vector<std::shared_ptr<vq::Model>>, int, int, int> (outcome,
                         [] (std::vector<std::shared_ptr<vq::Model>>, int, int, int) {}),
                     failureOf (outcome));
    ASSERT_TRUE (wait (outcome));

    EXPECT_FALSE (outcome->succeeded);
    EXPECT_EQ (outcome->status, std::nullopt);
    EXPECT_EQ (outcome->errorCode, std::nullopt);
    EXPECT_EQ (outcome->message, "Could not reach 127.0.0.1 (connection failed)");
}
