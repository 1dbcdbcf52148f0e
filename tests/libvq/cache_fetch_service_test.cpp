/*
 * Drives the model cache, the user cache and the account calls end to end, checking both the
 * request that reaches the service and what comes back to the caller. A test may first give the
 * service a route. It then creates an outcome with the number of callbacks it expects, starts the
 * fetch with callbacks bound to that outcome, and waits before reading results or the last
 * request. The release test differs: it expects no callbacks and waits on the service's request
 * count instead.
 */
#include "libvq/EndpointTestSupport.h"
#include "libvq/api/Model.h"
#include "libvq/api/User.h"

// The caches fetching what they lack, and the user lookups, against the
// fake assistant and account services.
namespace
{
using vqtest::members;

class CacheFetch : public vqtest::Endpoints
{
protected:
    // Fetches the model; the outcome succeeds with it or fails as missing.
    std::shared_ptr<vqtest::Outcome> fetchModel (const juce::String& id, std::shared_ptr<vq::Model>* found = nullptr, int calls = 1)
    {
        // With calls at 0 the outcome stands for a fetch that must stay silent, so there is
        // nothing to wait for.
        auto outcome = expect (calls);
        // The missing callback only sets done, so a waiting test wakes either way and tells the
        // two endings apart by succeeded.
        api->modelCache->fetchObject (id,
                                      successOf<std::shared_ptr<vq::Model>> (outcome, [found] (std::shared_ptr<vq::Model> m)
                                      {
                                          if (found != nullptr)
                                              *found = m;
                                      }),
                                      vqtest::Callers::counted<> (outcome->caller, [outcome] { outcome->done = true; }));
        return outcome;
    }
};
} // namespace

TEST_F (CacheFetch, AModelIdIsReadAsAtoiReadsIt)
{
    // Only the leading digits of "12abc" count, so the request goes to /models/12 and this route
    // answers it.
    service.setRoute ("/models/12", members ({ { "json", members ({ { "model", members ({ { "id", 12 }, { "name", "Twelve" } }) } }) } }));

    std::shared_ptr<vq::Model> found;
    const auto twelve = fetchModel ("12abc", &found);
    ASSERT_TRUE (wait (twelve));
    EXPECT_EQ (lastRequest()["path"].toString(), "/models/12");
    ASSERT_TRUE (twelve->succeeded);
    EXPECT_EQ (found->name, "Twelve");
    // The cache is keyed by the parsed number, 12, and holds the very object the caller was given,
    // not an equal copy.
    EXPECT_EQ (api->modelCache->getCachedObject (12), found);

    // Nothing to read: model 0, which the service does not have. The
    // missing callback runs once, without the failure's details.
    const auto none = fetchModel ("abc");
    ASSERT_TRUE (wait (none));
    EXPECT_EQ (lastRequest()["path"].toString(), "/models/0");
    EXPECT_FALSE (none->succeeded);
}

TEST_F (CacheFetch, NeitherCallbackOnceTheApiObjectHasGone)
{
    // The delays keep both replies outstanding while the API object is released.
    service.setRoute ("/models/1", members ({ { "delay", 0.5 }, { "json", members ({ { "model", members ({ { "id", 1 } }) } }) } }));
    service.setRoute ("/me/users/u-1", members ({ { "delay", 0.5 }, { "json", members ({ { "user", members ({ { "id", "u-1" } }) } }) } }));

    fetchModel ("1", nullptr, 0);

    auto userOutcome = expect (0);
    api->userCache->fetchObject ("u-1", successOf<std::shared_ptr<vq::User>> (userOutcome, [] (std::shared_ptr<vq::User>) {}),
                                 vqtest::Callers::counted<> (userOutcome->caller, [] {}));

    // Both requests must have arrived before the release; otherwise the test could pass without
    // any reply being in flight.
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return service.requests().size() == 2; }, 10000));
    release();
}

TEST_F (CacheFetch, AUserIsStoredBeforeTheCallerHearsOfIt)
{
    struct Heard : vq::UserCache::Listener
    {
        void objectChanged (std::shared_ptr<vq::User> changed) override { stored = changed; }
        std::shared_ptr<vq::User> stored;
    } heard;

    // Listening has to start before the fetch, or the store could go unnoticed.
    api->userCache->addListener ("u-42", &heard);

    auto outcome = expect();
    std::shared_ptr<vq::User> received, storedFirst;
    api->getUser ("u-42", successOf<std::shared_ptr<vq::User>> (outcome, [&] (std::shared_ptr<vq::User> u)
                  {
                      // Copying heard.stored inside the callback captures the order: had the user
                      // been stored afterwards, storedFirst would be null and the comparison with
                      // received would fail.
                      received = u;
                      storedFirst = heard.stored;
                  }),
                  failureOf (outcome));
    ASSERT_TRUE (wait (outcome));
    api->userCache->removeListener ("u-42", &heard);

    EXPECT_EQ (lastRequest()["path"].toString(), "/me/users/u-42");
    EXPECT_EQ (lastRequest()["headers"]["Authorization"].toString(), "Bearer access-ada");
    ASSERT_NE (received, nullptr);
    EXPECT_EQ (received->id, "u-42");
    EXPECT_EQ (storedFirst, received);

    // The user cache fetches through the same endpoint.
    std::shared_ptr<vq::User> fetched;
    auto viaCache = expect();
    // A missing user also sets done, so the wait ends and the null check on fetched reports it.
    api->userCache->fetchObject ("u-7", successOf<std::shared_ptr<vq::User>> (viaCache, [&] (std::shared_ptr<vq::User> u) { fetched = u; }),
                                 vqtest::Callers::counted<> (viaCache->caller, [viaCache] { viaCache->done = true; }));
    ASSERT_TRUE (wait (viaCache));
    ASSERT_NE (fetched, nullptr);
    EXPECT_EQ (fetched->id, "u-7");
}

TEST_F (CacheFetch, TheSignedInUserAndOnlyWithOk)
{
    auto outcome = expect();
    std::shared_ptr<vq::User> me;
    api->getMe (successOf<std::shared_ptr<vq::User>> (outcome, [&] (std::shared_ptr<vq::User> u) { me = u; }), failureOf (outcome));
    ASSERT_TRUE (wait (outcome));
    EXPECT_EQ (lastRequest()["path"].toString(), "/me");
    ASSERT_NE (me, nullptr);
    EXPECT_EQ (me->firstName, "Ada");

    // HTTP counts 201 as success and the body carries a user, yet getMe must take the failure path
    // and pass on the status.
    service.setRoute ("/me", members ({ { "status", 201 }, { "json", members ({ { "user", members ({ { "id", "ada" } }) } }) } }));
    auto created = expect();
    api->getMe (successOf<std::shared_ptr<vq::User>> (created, [] (std::shared_ptr<vq::User>) {}), failureOf (created));
    ASSERT_TRUE (wait (created));
    EXPECT_FALSE (created->succeeded);
    EXPECT_EQ (created->status, 201);
}
