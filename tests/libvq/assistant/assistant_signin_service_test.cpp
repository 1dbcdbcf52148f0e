#include "AssistantTestSupport.h"

#include "libvq/ServiceTestSupport.h"
#include "libvq/AuthTestSupport.h"
#include "libvq/signin/Auth.h"

#include <gtest/gtest.h>

// The engine's user and models against the fake service: what it fetches
// when created signed in, and how it follows sign-in, sign-out and a change
// of user.
using namespace assistanttest;

namespace
{
class AssistantSignIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vq::VqDataDirectory::get().deleteRecursively();
        ASSERT_TRUE (service.isRunning());
        service.reset (vqtest::members ({ { "service", "assistant" } }));
    }

    void TearDown() override
    {
        // The recorder listens to the engine: it goes first.
        recorder.reset();
        server.reset();
        api.reset();
        vq::VqDataDirectory::get().deleteRecursively();
    }

    // The session file of the "staging" environment, as a sign-in leaves it.
    static void seedSession (const juce::String& user)
    {
        const auto file = vq::Auth::sessionFileFor ("staging");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (vqtest::sessionJson (user, "access-1", vqtest::nowSeconds())));
    }

    void create()
    {
        api = makeApi (service.baseUrl());
        ASSERT_NE (api, nullptr);
        server = makeServer (api.get(), nullptr, "{}", "P");
        ASSERT_NE (server, nullptr);
        recorder = std::make_unique<EngineRecorder> (engine (server));
    }

    juce::StringArray requestPaths() const
    {
        juce::StringArray paths;

        for (const auto& request : service.requests())
            paths.add (request["path"].toString());

        return paths;
    }

    // Runs the loop until the requests the engine made have been answered
    // and their completions delivered.
    void waitForRequests (int count)
    {
        ASSERT_TRUE (vqtest::pumpUntil ([&] { return service.requests().size() >= count; }, 20000));

        // The completions follow their replies; a round of the loop more than
        // a reply takes delivers them.
        vqtest::pumpUntil ([] { return false; }, 300);
    }

    testsupport::FakeService service;
    ApiPointer api;
    ServerPointer server;
    std::unique_ptr<EngineRecorder> recorder;
};
} // namespace

TEST_F (AssistantSignIn, CreatedSignedInItFetchesTheUserAndTheModelsOnce)
{
    seedSession ("ada");
    create();
    EXPECT_EQ (engine (server).lastSessionState, vq::Auth::signedInState);

    ASSERT_TRUE (vqtest::pumpUntil ([&] { return engine (server).user != nullptr; }, 20000));
    waitForRequests (3);

    // Signed in, creation also asks for the first page of past conversations.
    auto paths = requestPaths();
    paths.sort (false);
    ASSERT_EQ (paths.size(), 3);
    EXPECT_TRUE (paths[2].startsWith ("/products/P/conversations?digest=")) << paths[2];
    paths.remove (2);
    EXPECT_EQ (paths, juce::StringArray ({ "/me", "/models?productId=P" }));
    EXPECT_EQ (engine (server).user->id, "ada");
    EXPECT_EQ (recorder->events, juce::StringArray ({ "user:ada" }));

    // A user already held is not fetched again.
    engine (server).fetchUser();
    waitForRequests (3);
    EXPECT_EQ (service.requests().size(), 3);
}

TEST_F (AssistantSignIn, CreatedSignedOutItFetchesNothing)
{
    create();
    vqtest::pumpUntil ([] { return false; }, 300);
    EXPECT_TRUE (service.requests().isEmpty());
    EXPECT_EQ (engine (server).user, nullptr);
}

TEST_F (AssistantSignIn, SigningInAndOutWhileTheServerExists)
{
    create();
    auto& auth = *api->auth;

    vqtest::install (auth, vqtest::sessionJson ("ada", "access-1", vqtest::nowSeconds()));
    auth.sendSessionChanged();

    // At once without a user, then with the record once it matches.
    EXPECT_EQ (recorder->events, juce::StringArray ({ "user:none" }));
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return engine (server).user != nullptr; }, 20000));
    EXPECT_EQ (recorder->events, juce::StringArray ({ "user:none", "user:ada" }));
    waitForRequests (2);

    auth.signOut (false);
    EXPECT_EQ (recorder->events, juce::StringArray ({ "user:none", "user:ada", "user:none" }));
    EXPECT_EQ (engine (server).user, nullptr);

    // Signing out fetches nothing, and a notice without a change does
    // nothing at all.
    auth.sendSessionChanged();
    vqtest::pumpUntil ([] { return false; }, 300);
    EXPECT_EQ (service.requests().size(), 2);
    EXPECT_EQ (recorder->events.size(), 3);
}

TEST_F (AssistantSignIn, ARecordOfAnotherUserIsDropped)
{
    // The service answers for "ada" whoever asks.
    seedSession ("bob");
    create();
    waitForRequests (2);

    EXPECT_EQ (engine (server).user, nullptr);
    EXPECT_TRUE (recorder->events.isEmpty());
    EXPECT_TRUE (engine (server).error.isEmpty());
}

TEST_F (AssistantSignIn, AFailedUserFetchSetsTheErrorToItsText)
{
    service.setRoute ("GET /me", vqtest::members ({ { "status", 500 }, { "json", vqtest::members ({ { "message", "The account service is down" } }) } }));

    // What the service client reports for this failure.
    juce::String expected;
    {
        seedSession ("ada");
        auto probe = makeApi (service.baseUrl());
        bool failed = false;
        probe->getMe ([] (auto) {}, [&] (std::optional<int>, std::optional<int>, const juce::String& message)
                      {
                          expected = message;
                          failed = true;
                      });
        ASSERT_TRUE (vqtest::pumpUntil ([&] { return failed; }, 20000));
    }

    ASSERT_TRUE (expected.isNotEmpty());
    create();
    ASSERT_TRUE (vqtest::pumpUntil ([&] { return engine (server).error.isNotEmpty(); }, 20000));

    EXPECT_EQ (engine (server).error, expected);
    EXPECT_EQ (engine (server).user, nullptr);
    EXPECT_EQ (recorder->events, juce::StringArray (juce::String ("user:none"), "error:" + expected));
}
