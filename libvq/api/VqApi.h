#pragma once

#include "libvq/api/ApiConfig.h"
#include "libvq/api/RAIIJuceGUI.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace vq
{
class Auth;
class RequestScheduler;

// The service client object that CreateApi hands to a host: the request
// pool, the base URLs of the services, the sign-in state and, later, the
// caches. It owns itself from CreateApi to ReleaseApi; code inside the
// library takes further owners from its weak self reference.
class VqApi : public std::enable_shared_from_this<VqApi>
{
public:
    // Joins the message loop and starts the request pool; throws when
    // either cannot be had.
    VqApi (int abiVersion, const juce::String& accountApiBaseUrl, const juce::String& assistantApiBaseUrl);

    // Shuts the request pool down before anything else goes.
    ~VqApi();

    // CreateApi: null for an ABI version other than 2 to 4 or an environment
    // name Auth refuses; otherwise a new object. Throws when it cannot be
    // built, after releasing what was.
    static VqApi* create (const ApiConfig* config, int abiVersion);

    // ReleaseApi: drops the object's own reference. The destruction runs on
    // the library's message thread, where timers and completions run; the
    // caller waits for it, at most destructionWaitMs.
    static void release (VqApi* api);

    // The last owner of an object lets go of it on the message thread (at
    // once when already there, or when there is no loop to post to), waiting
    // at most destructionWaitMs.
    static void releaseOnMessageThread (std::shared_ptr<VqApi> owner);

    static constexpr int minAbiVersion = 2;
    static constexpr int maxAbiVersion = 4;
    static constexpr int destructionWaitMs = 10000;

    juce::SharedResourcePointer<RAIIJuceGUI> messageLoop;
    std::shared_ptr<RequestScheduler> scheduler;
    const int abiVersion;
    const juce::String accountApiBaseUrl;
    const juce::String assistantApiBaseUrl;
    std::shared_ptr<Auth> auth;
    std::shared_ptr<VqApi> self;

private:
    JUCE_DECLARE_NON_COPYABLE (VqApi)
};
} // namespace vq
