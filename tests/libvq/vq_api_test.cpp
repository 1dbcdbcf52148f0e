#include "libvq/api/RAIIJuceGUI.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/LibvqTestSupport.h"
#include "libvq/VqApiTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

// The API object on the static core. The test program has a message
// manager of its own (this thread), which the library uses and never tears
// down.
namespace
{
struct ApiDeleter
{
    void operator() (vq::VqApi* api) const { ReleaseApi (api); }
};

using ApiPointer = std::unique_ptr<vq::VqApi, ApiDeleter>;

ApiPointer create (const vq::ApiConfig* config = nullptr, int abiVersion = 4)
{
    return ApiPointer (CreateApi (config, abiVersion));
}
} // namespace

TEST (VqApi, SettingsComeFromTheRecordOrAreBuiltIn)
{
    const auto builtIn = create();
    ASSERT_NE (builtIn, nullptr);
    EXPECT_EQ (builtIn->abiVersion, 4);
    EXPECT_EQ (builtIn->accountApiBaseUrl, VQ_TEST_DEFAULT_ACCOUNT_URL);
    EXPECT_EQ (builtIn->assistantApiBaseUrl, VQ_TEST_DEFAULT_ASSISTANT_URL);

    // Single fields get no default; bytes above 127 are Latin-1 characters.
    const vq::ApiConfig record { "https://caf\xe9.example/assistant", nullptr, nullptr, nullptr, nullptr };
    const auto configured = create (&record, 2);
    ASSERT_NE (configured, nullptr);
    EXPECT_EQ (configured->abiVersion, 2);
    EXPECT_EQ (configured->assistantApiBaseUrl, juce::String (juce::CharPointer_UTF8 ("https://caf\xc3\xa9.example/assistant")));
    EXPECT_EQ (configured->accountApiBaseUrl, "");

    for (auto version : { 1, 5, 0, -4 })
        EXPECT_EQ (create (&record, version), nullptr) << version;
}

TEST (VqApi, OwnsItselfUntilReleased)
{
    auto* api = CreateApi (nullptr, 4);
    ASSERT_NE (api, nullptr);

    std::weak_ptr<vq::VqApi> watcher = api->weak_from_this();
    EXPECT_FALSE (watcher.expired());

    // Code inside the library may hold it beyond the release.
    auto inside = api->shared_from_this();
    ReleaseApi (api);
    EXPECT_FALSE (watcher.expired());
    EXPECT_EQ (api->self, nullptr);

    inside.reset();
    EXPECT_TRUE (watcher.expired());
    ReleaseApi (nullptr);
}

TEST (VqApi, EachObjectHasSixPoolThreadsOfItsOwn)
{
    const auto first = create();
    const auto second = create();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first->scheduler, second->scheduler);

    std::mutex lock;
    std::set<pthread_t> threads;
    std::set<juce::String> names;
    std::atomic<int> arrived { 0 };

    for (auto* api : { first.get(), second.get() })
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE (api->scheduler->post ([&] (vq::RequestScheduler::RequestContext&)
            {
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    threads.insert (::pthread_self());
                    names.insert (vqtest::currentThreadName());
                }

                ++arrived;
                vqtest::waitUntil ([&] { return arrived == 12; }, 10000);
            }));

    ASSERT_TRUE (vqtest::waitUntil ([&] { return arrived == 12; }, 10000)) << arrived;

    // Releasing does not wait for the bodies, and these use the test's
    // counters to the end.
    first->scheduler->shutdown();
    second->scheduler->shutdown();

    const std::lock_guard<std::mutex> guard (lock);
    EXPECT_EQ (threads.size(), 12u);
    // Linux keeps 15 characters of the name.
    EXPECT_EQ (names, (std::set<juce::String> { juce::String (vq::RequestScheduler::threadName).substring (0, 15) }));
}

TEST (VqApi, UsesTheProgramsMessageLoopAndNeverEndsIt)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    ASSERT_NE (messageManager, nullptr);
    ASSERT_EQ (vq::RAIIJuceGUI::liveCount().load(), 0);

    {
        const auto first = create();
        const auto second = create();
        EXPECT_EQ (vq::RAIIJuceGUI::liveCount().load(), 1);
        EXPECT_TRUE (vq::RAIIJuceGUI::hasMessageLoop());
        EXPECT_TRUE (vqtest::threadsNamed (vq::RAIIJuceGUI::threadName).empty());
    }

    EXPECT_EQ (vq::RAIIJuceGUI::liveCount().load(), 0);
    vqtest::pumpUntil ([] { return false; }, 600);
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), messageManager);

    const auto again = create();
    EXPECT_NE (again, nullptr);
}

TEST (VqApi, ReleasedFromAnotherThreadTheObjectGoesOnTheMessageThread)
{
    auto* api = CreateApi (nullptr, 4);
    ASSERT_NE (api, nullptr);
    std::weak_ptr<vq::VqApi> watcher = api->weak_from_this();

    // A message loop that does not run holds up neither the host nor the
    // object's end: ReleaseApi returns...
    std::thread releaser ([&] { ReleaseApi (api); });
    releaser.join();

    // ...the object stays while this thread's loop does not run...
    EXPECT_FALSE (vqtest::waitUntil ([&] { return watcher.expired(); }, 300));

    // ...and goes as soon as it does.
    EXPECT_TRUE (vqtest::pumpUntil ([&] { return watcher.expired(); }, 10000));
}
