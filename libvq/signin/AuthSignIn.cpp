/*
 * Runs one browser sign-in from the request to its outcome. signIn starts a listener thread and
 * returns; the outcome comes back later through finishSignIn, which takes the listener down and
 * either installs and stores the new session or reports the error. cancelSignIn only asks the
 * thread to stop, so a cancelled attempt also ends in finishSignIn.
 */
#include "libvq/signin/Auth.h"

#include "libvq/signin/AuthCallbackServer.h"
#include "libvq/signin/Session.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
void Auth::signIn()
{
    std::shared_ptr<Session> held;

    {
        const std::lock_guard<std::mutex> guard (sessionLock);
        held = session;
    }

    // A refusal sets only the error text; an attempt already running goes on undisturbed.
    if (held != nullptr || signingIn || signingOut)
    {
        error = signInRefusedText;
        sendErrorChanged();
        return;
    }

    // The login panel shows an error ahead of the sign-in state, so an old one would hide "Signing
    // in...".
    if (error.isNotEmpty())
    {
        error.clear();
        sendErrorChanged();
    }

    // The handlers hold Auth weakly: it owns the server that keeps them, and a strong pointer
    // would close a cycle.
    const std::weak_ptr<Auth> weak = weak_from_this();
    signingIn.exchange (true);

    auto trace = std::make_shared<SignInTrace>();

    {
        const std::lock_guard<std::mutex> guard (sessionLock);
        signInTrace = trace;
    }

    auto server = std::make_unique<AuthCallbackServer> (loginBaseUrl, oauthClientId,
                                                        [weak] (const SignInOutcome& outcome)
                                                        {
                                                            if (auto self = weak.lock())
                                                                self->finishSignIn (outcome);
                                                        },
                                                        trace,
                                                        [weak] (const juce::String& address)
                                                        {
                                                            auto self = weak.lock();

                                                            // An address that arrives after the attempt has
                                                            // ended is dropped.
                                                            if (self != nullptr && self->signingIn)
                                                            {
                                                                self->manualSignInAddress = address;
                                                                self->sendSessionChanged();
                                                            }
                                                        });

    {
        const juce::ScopedLock sl (trace->lock);
        trace->startedAtMs = juce::Time::currentTimeMillis();
    }

    if (! server->startThread())
    {
        // callbackServer is still null here, so finishSignIn only has to clear the flag and report
        // the error.
        server.reset();
        finishSignIn ({ nullptr, "Sign-in could not start: no thread for the sign-in listener", false });
        return;
    }

    callbackServer = std::move (server);
    sendSessionChanged();
}

void Auth::cancelSignIn()
{
    {
        const std::lock_guard<std::mutex> guard (sessionLock);

        if (session != nullptr)
            return;
    }

    if (! signingIn || callbackServer == nullptr)
        return;

    // signingIn stays set until the outcome arrives, so a new signIn before then is refused.
    callbackServer->cancel();
}

void Auth::finishSignIn (const SignInOutcome& outcome)
{
    // Waits for the thread, which by now at most answers the browser.
    callbackServer.reset();
    // Cleared before listeners are told, as they read the state back from here.
    signingIn.exchange (false);
    manualSignInAddress.clear();

    if (outcome.session != nullptr)
    {
        replaceSession (outcome.session);
        sendSessionChanged();
        storeSession();
        return;
    }

    sendSessionChanged();

    // A cancelled attempt returns to signed out without an error text.
    if (! outcome.cancelled)
    {
        error = outcome.error;
        sendErrorChanged();
    }
}
} // namespace vq
