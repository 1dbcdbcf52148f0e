#pragma once

// The service endpoints against the fake service playing the assistant and
// account services: one API object whose three base URLs are the fake
// service, signed in with a fresh session, and a check at the end of every
// test that each call ended in exactly one callback on the message thread.

#include "libvq/AuthTestSupport.h"
#include "libvq/ServiceTestSupport.h"
#include "libvq/VqApiTestSupport.h"
#include "libvq/api/HttpExchange.h"
#include "libvq/api/ModelCache.h"
#include "libvq/api/UserCache.h"
#include "support/FakeService.h"

#include <optional>
#include <string>

namespace vqtest
{
// How one endpoint call ended.
struct Outcome
{
    std::shared_ptr<Caller> caller;
    bool done = false;
    bool succeeded = false;
    std::optional<int> status;
    std::optional<int> errorCode;
    juce::String message;
};

class Endpoints : public AuthTest
{
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        ASSERT_TRUE (service.isRunning());
        service.setDefault (testsupport::FakeService::behaviour ({ { "service", "assistant" } }));

        base = service.baseUrl().toStdString();
        const vq::ApiConfig config { base.c_str(), base.c_str(), base.c_str(), "client", "production" };
        api = CreateApi (&config, 4);
        ASSERT_NE (api, nullptr);
        install (*api->auth, sessionJson ("ada", "access-ada", nowSeconds()));
    }

    void TearDown() override
    {
        // Its cancelled requests come back; then whatever is queued runs.
        release();
        settle();
        callers.expectEachCalledAsExpectedOnMessageThread();

        vq::VqApi::setUploadTimeLimitMs (10 * 60 * 1000);
        vq::setExchangeTimeLimitMs (45000);
        AuthTest::TearDown();
    }

    void release()
    {
        if (api != nullptr)
            releaseApiAndItsRequests (std::exchange (api, nullptr));
    }

    // A call that must end in one callback (or, with 0, in none).
    std::shared_ptr<Outcome> expect (int calls = 1)
    {
        auto outcome = std::make_shared<Outcome>();
        outcome->caller = callers.add (calls);
        return outcome;
    }

    static vq::FailureCallback failureOf (const std::shared_ptr<Outcome>& outcome)
    {
        return Callers::counted<std::optional<int>, std::optional<int>, const juce::String&> (outcome->caller,
            [outcome] (std::optional<int> status, std::optional<int> code, const juce::String& message)
            {
                outcome->done = true;
                outcome->status = status;
                outcome->errorCode = code;
                outcome->message = message;
            });
    }

    // A success callback that notes the outcome, then hands its arguments
    // to `keep`.
    template <typename... Args, typename Keep>
    static std::function<void (Args...)> successOf (const std::shared_ptr<Outcome>& outcome, Keep keep)
    {
        return Callers::counted<Args...> (outcome->caller, [outcome, keep] (Args... args)
        {
            outcome->done = true;
            outcome->succeeded = true;
            keep (args...);
        });
    }

    static bool wait (const std::shared_ptr<Outcome>& outcome, int timeoutMs = 20000)
    {
        return pumpUntil ([outcome] { return outcome->done; }, timeoutMs);
    }

    juce::Array<juce::var> requests() const { return service.requests(); }

    juce::var lastRequest() const
    {
        const auto all = service.requests();
        return all.isEmpty() ? juce::var() : all.getLast();
    }

    static juce::StringArray texts (const juce::var& list)
    {
        juce::StringArray result;

        if (auto* array = list.getArray())
            for (const auto& element : *array)
                result.add (element.toString());

        return result;
    }

    testsupport::FakeService service;
    Callers callers;
    std::string base;
    vq::VqApi* api = nullptr;
};
} // namespace vqtest
