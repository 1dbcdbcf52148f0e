#pragma once

// Sign-in state against the fake service's login route: Auths whose login
// service is the fake one, each with a request pool of its own as an API
// object has, and a check at the end of every test that each caller heard
// exactly once, on the message thread.

#include "libvq/AuthTestSupport.h"
#include "libvq/ServiceTestSupport.h"
#include "libvq/api/HttpExchange.h"
#include "support/FakeService.h"

#include <vector>

namespace vqtest
{
class SignInService : public AuthTest
{
protected:
    void SetUp() override
    {
        AuthTest::SetUp();
        ASSERT_TRUE (service.isRunning());
        setLogin (members ({}));
        auth = makeAuth();
    }

    void TearDown() override
    {
        // No job can post after this; then whatever is queued runs.
        for (auto& scheduler : schedulers)
            scheduler->shutdown();

        settle();
        callers.expectEachCalledAsExpectedOnMessageThread();

        auths.clear();
        auth.reset();
        vq::setExchangeTimeLimitMs (45000);
        vq::Auth::setRenewalLockWaitMs (50000);
        AuthTest::TearDown();
    }

    std::shared_ptr<vq::Auth> makeAuth (const juce::String& loginBase = {})
    {
        schedulers.push_back (std::make_shared<vq::RequestScheduler>());
        auto made = std::make_shared<vq::Auth> (schedulers.back(), juce::URL (loginBase.isNotEmpty() ? loginBase : service.baseUrl()),
                                                "client", "production");
        auths.push_back (made);
        return made;
    }

    // The token route: the fake login service with these settings.
    void setLogin (const juce::var& settings)
    {
        service.setRoute ("POST /oauth2/token", members ({ { "login", settings } }));
    }

    void setTokenReply (const juce::var& behaviour)
    {
        service.setRoute ("POST /oauth2/token", behaviour);
    }

    int tokenPosts() const
    {
        int count = 0;

        for (const auto& request : service.requests())
            if (request["method"].toString() == "POST" && request["path"].toString() == "/oauth2/token")
                ++count;

        return count;
    }

    // A session issued two hours ago with an hour's lifetime, in memory and
    // in the file.
    void signInStale (vq::Auth& target, const juce::String& user = "ada")
    {
        install (target, sessionJson (user, "access-" + user, nowSeconds() - 7200));
        target.storeSession();
    }

    void signInFresh (vq::Auth& target, const juce::String& user = "ada")
    {
        install (target, sessionJson (user, "access-" + user, nowSeconds()));
        target.storeSession();
    }

    juce::String accessTokenOf (const vq::Auth& target) const
    {
        const std::lock_guard<std::mutex> guard (target.sessionLock);
        return target.session != nullptr ? target.session->accessToken : juce::String();
    }

    juce::var fileJson() const { return juce::JSON::parse (sessionFile().loadFileAsString()); }

    testsupport::FakeService service;
    Callers callers;
    std::vector<std::shared_ptr<vq::RequestScheduler>> schedulers;
    std::vector<std::shared_ptr<vq::Auth>> auths;
    std::shared_ptr<vq::Auth> auth;
};

// Notes rejections as well as the state at every notice.
struct RejectionRecorder : public AuthRecorder
{
    using AuthRecorder::AuthRecorder;
    void authSessionRejected (const juce::String& reason) override { reasons.add (reason); }
    juce::StringArray reasons;
};
} // namespace vqtest
