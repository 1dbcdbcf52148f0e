#include "libvq/api/HttpExchange.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/LibvqTestSupport.h"
#include "libvq/VqApiTestSupport.h"
#include "support/FakeService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// An object made on one host thread and released on another while its
// requests are still on the wire. ReleaseApi does not wait for them: each
// comes back cancelled on its own, after the release has returned (5 s at
// most after it began: a release that waited for the requests returns only
// after that). Run under ASan and TSan as well.
TEST (VqApiService, ReleasedOnAnotherThreadWithRequestsInFlight)
{
    testsupport::FakeService service;
    ASSERT_TRUE (service.isRunning());
    service.reset (testsupport::FakeService::behaviour ({ { "stall", 60 } }));

    for (int round = 0; round < 3; ++round)
    {
        vq::VqApi* api = nullptr;
        std::atomic<int> cancelled { 0 }, otherOutcomes { 0 }, beforeReleaseReturned { 0 };
        std::atomic<bool> released { false };
        const auto requestsBefore = service.requests().size();

        std::thread creator ([&]
        {
            api = CreateApi (nullptr, 4);

            if (api == nullptr)
                return;

            for (int i = 0; i < 10; ++i)
                vq::sendRequest (api->scheduler, service.url(), "rounds/" + juce::String (i), "GET", {}, {},
                                 [&] (int, const juce::String&) { ++otherOutcomes; },
                                 [&] (const juce::String& message)
                                 {
                                     if (! vqtest::waitUntil ([&] { return released.load(); }, 5000))
                                         ++beforeReleaseReturned;

                                     if (message == "Could not reach 127.0.0.1 (request cancelled)")
                                         ++cancelled;
                                     else
                                         ++otherOutcomes;
                                 });
        });
        creator.join();
        ASSERT_NE (api, nullptr);
        ASSERT_TRUE (service.waitForEvents ("request", requestsBefore + 6, 10000));

        std::thread releaser ([&] { ReleaseApi (api); released = true; });
        EXPECT_TRUE (vqtest::pumpUntil ([&] { return released.load(); }, 15000));
        releaser.join();

        // The six on the wire, cancelled; the four queued behind them were
        // dropped unsent.
        EXPECT_TRUE (vqtest::pumpUntil ([&] { return cancelled == 6; }, 15000)) << cancelled;
        EXPECT_TRUE (vq::RequestScheduler::waitForRetiredWorkers (15000));
        EXPECT_EQ (cancelled, 6);
        EXPECT_EQ (beforeReleaseReturned, 0) << "the release waited for its requests";
        EXPECT_EQ (otherOutcomes, 0);
        EXPECT_EQ (service.requests().size(), requestsBefore + 6);
    }
}
