#include "libvq/api/VqApi.h"

#include "libvq/api/HandOver.h"
#include "libvq/api/ModelCache.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/api/SignInState.h"
#include "libvq/api/UserCache.h"
#include "libvq/api/VqDataDirectory.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <set>
#include <stdexcept>

#ifndef VQ_DEFAULT_ASSISTANT_API_BASE_URL
 #define VQ_DEFAULT_ASSISTANT_API_BASE_URL ""
#endif
#ifndef VQ_DEFAULT_ACCOUNT_API_BASE_URL
 #define VQ_DEFAULT_ACCOUNT_API_BASE_URL ""
#endif
#ifndef VQ_DEFAULT_LOGIN_BASE_URL
 #define VQ_DEFAULT_LOGIN_BASE_URL ""
#endif
#ifndef VQ_DEFAULT_OAUTH_CLIENT_ID
 #define VQ_DEFAULT_OAUTH_CLIENT_ID ""
#endif

namespace vq
{
namespace
{
// One byte per character: a byte above 127 is the Latin-1 character of
// that value.
juce::String latin1 (const char* text)
{
    juce::String result;

    if (text != nullptr)
        for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
            result += juce::String::charToString ((juce::juce_wchar) *p);

    return result;
}

struct Settings
{
    juce::String assistantApiBaseUrl, accountApiBaseUrl, loginBaseUrl, oauthClientId, environment;
};

Settings settingsFrom (const ApiConfig* config)
{
    if (config == nullptr)
        return { VQ_DEFAULT_ASSISTANT_API_BASE_URL, VQ_DEFAULT_ACCOUNT_API_BASE_URL, VQ_DEFAULT_LOGIN_BASE_URL,
                 VQ_DEFAULT_OAUTH_CLIENT_ID, "production" };

    return { latin1 (config->assistantApiBaseUrl), latin1 (config->accountApiBaseUrl), latin1 (config->loginBaseUrl),
             latin1 (config->oauthClientId), latin1 (config->environment) };
}

// The objects create has handed out and release has not yet taken back.
struct LiveObjects
{
    std::mutex lock;
    std::set<const VqApi*> objects;
};

LiveObjects& liveObjects()
{
    // Never destroyed: a host may release its object during static
    // destruction.
    static auto* live = new LiveObjects();
    return *live;
}

std::shared_ptr<RequestScheduler> makeScheduler()
{
    if (! RAIIJuceGUI::hasMessageLoop())
        throw std::runtime_error ("the library has no message loop");

    return std::make_shared<RequestScheduler>();
}
} // namespace

VqApi::VqApi (int abiVersionToUse, const juce::String& accountUrl, const juce::String& assistantUrl)
    : scheduler (makeScheduler()),
      abiVersion (abiVersionToUse),
      accountApiBaseUrl (accountUrl),
      assistantApiBaseUrl (assistantUrl)
{
}

VqApi::~VqApi()
{
    // Not waited for: the release that lands here is a host's, often on its
    // message thread. The cancelled requests come back on their own and
    // find nothing of this object (their steps hold weak references).
    scheduler->cancelAll();
}

VqApi* VqApi::create (const ApiConfig* config, int abiVersion)
{
    if (abiVersion < minAbiVersion || abiVersion > maxAbiVersion)
        return nullptr;

    const auto settings = settingsFrom (config);

    // The environment names the session file; a name that could lead out of
    // the data folder is refused.
    if (! VqDataDirectory::isPlainName (settings.environment))
        return nullptr;

    auto api = std::make_shared<VqApi> (abiVersion, settings.accountApiBaseUrl, settings.assistantApiBaseUrl);

    try
    {
        auto signIn = makeSignInState (api->scheduler, juce::URL (settings.loginBaseUrl),
                                       settings.oauthClientId, settings.environment);
        api->auth = std::move (signIn.auth);
        api->tokens = std::move (signIn.tokens);
        api->userCache = std::make_shared<UserCache> (*api, cacheMaxAgeSeconds);
        api->modelCache = std::make_shared<ModelCache> (*api, cacheMaxAgeSeconds);
        api->self = api;

        auto& live = liveObjects();
        const std::lock_guard<std::mutex> guard (live.lock);
        live.objects.insert (api.get());
    }
    catch (...)
    {
        api->self.reset();
        releaseOnMessageThread (std::move (api));
        throw;
    }

    return api.get();
}

void VqApi::release (VqApi* api)
{
    std::shared_ptr<VqApi> owner;

    {
        auto& live = liveObjects();
        const std::lock_guard<std::mutex> guard (live.lock);

        if (live.objects.erase (api) == 0)
            return;

        owner = std::move (api->self);
    }

    releaseOnMessageThread (std::move (owner));
}

std::shared_ptr<VqApi> VqApi::findLive (const VqApi* api)
{
    auto& live = liveObjects();
    const std::lock_guard<std::mutex> guard (live.lock);

    if (live.objects.count (api) == 0)
        return nullptr;

    return api->self;
}

void VqApi::releaseOnMessageThread (std::shared_ptr<VqApi> owner)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        owner.reset();
        return;
    }

    // A server released just before, still on its way out, holds the
    // object: the host's reference goes with it, and there is nothing to
    // wait for.
    const auto heldByReleasedServer = owner->releasedServersHolding.load() > 0;
    auto handOver = std::make_shared<HandOver> (std::move (owner));

    if (handOver->post (new HandOverMessage (handOver)) && ! heldByReleasedServer)
        handOver->wait (handOverWaitMs);
}
} // namespace vq
