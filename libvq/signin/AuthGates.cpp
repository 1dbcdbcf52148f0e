#include "libvq/signin/Auth.h"

#include "libvq/api/MessageThread.h"
#include "libvq/signin/Session.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace
{
// A failed renewal: one that can never succeed ends the sign-in first.
Auth::ErrorCallback failureHandler (std::weak_ptr<Auth> weak, Auth::FailureCallback onFailure)
{
    return [weak = std::move (weak), onFailure = std::move (onFailure)] (const juce::String& text, bool fatal)
    {
        if (fatal)
            if (auto self = weak.lock())
                self->rejectSession ("the sign-in could not be renewed (" + text + ")");

        onFailure (text);
    };
}

bool isStale (const Session& session)
{
    const auto nowSeconds = juce::Time::currentTimeMillis() / 1000;
    const auto age = (double) (nowSeconds - session.issuedOn);

    // In 64 bits: a lifetime near the bottom of the int range must not wrap
    // round to a session that never goes stale.
    const auto limit = (double) ((juce::int64) session.expiresIn - Auth::renewalMarginSeconds);

    return age > limit;
}
} // namespace

juce::String Auth::authorizationHeaderLine (const juce::String& accessToken)
{
    return "Authorization: Bearer " + accessToken + "\r\n";
}

void Auth::onceAuthenticated (HeaderCallback onHeader, FailureCallback onFailure)
{
    // Only the message thread replaces the session; it reads it unlocked.
    const auto current = session;

    if (current == nullptr)
    {
        // Listeners re-read the signed-out state before the caller hears.
        sendSessionChanged();
        callOnMessageThread ([onFailure] { onFailure ("Logged out"); });
        return;
    }

    if (! isStale (*current))
    {
        callOnMessageThread ([onHeader, line = authorizationHeaderLine (current->accessToken)] { onHeader (line); });
        return;
    }

    refreshSession ([onHeader, onFailure] (std::shared_ptr<Session> renewed)
                    {
                        if (renewed == nullptr)
                            callOnMessageThread ([onFailure] { onFailure ("Logged out"); });
                        else
                            callOnMessageThread ([onHeader, line = authorizationHeaderLine (renewed->accessToken)] { onHeader (line); });
                    },
                    failureHandler (weak_from_this(), onFailure));
}

void Auth::reauthenticate (std::function<void()> onDone, FailureCallback onFailure)
{
    if (session == nullptr)
    {
        onFailure ("signed out");
        return;
    }

    refreshSession ([onDone, onFailure] (std::shared_ptr<Session> renewed)
                    {
                        if (renewed == nullptr)
                            onFailure ("signed out");
                        else
                            callOnMessageThread (onDone);
                    },
                    failureHandler (weak_from_this(), onFailure));
}

void Auth::rejectSession (const juce::String& reason)
{
    if (session == nullptr)
        return;

    listeners.call ([&reason] (Listener& l) { l.authSessionRejected (reason); });
    signOut (false);
}
} // namespace vq
