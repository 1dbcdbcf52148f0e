#include "libvq/signin/Auth.h"

#include "libvq/api/HttpExchange.h"
#include "libvq/api/MessageThread.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/api/ServiceJson.h"
#include "libvq/api/ServiceUrl.h"
#include "libvq/signin/PrivateFiles.h"
#include "libvq/signin/Session.h"
#include "libvq/signin/TokenEndpoint.h"
#include "platform/UserProcessLock.h"

#include <atomic>
#include <optional>

namespace vq
{
namespace
{
constexpr int defaultLockWaitMs = 50000;
constexpr int lockSliceMs = 100;
constexpr int handoffSliceMs = 50;

std::atomic<int> lockWaitMs { defaultLockWaitMs };

const juce::String poolRefusedText ("could not reach the login server to renew the sign-in");
const juce::String malformedText ("the login server returned a malformed response");

using Result = Auth::RenewalResult;

Result failure (const juce::String& text, bool fatal = false)
{
    Result result;
    result.text = text;
    result.fatal = fatal;
    return result;
}

// Signalled when the message thread has stored or dropped a delivered
// session, or when the call that would have done so is destroyed unrun.
struct StoreSignal
{
    explicit StoreSignal (std::shared_ptr<juce::WaitableEvent> e) : event (std::move (e)) {}
    ~StoreSignal() { event->signal(); }

    const std::shared_ptr<juce::WaitableEvent> event;
};

// What the job copies from Auth: it touches no member of it on the pool.
struct RenewalJob
{
    std::weak_ptr<Auth> auth;
    std::shared_ptr<Session> held;
    juce::URL loginBaseUrl;
    juce::String oauthClientId;
    juce::File sessionFile;
    bool fileExistedAtStart = false;

    juce::String host() const { return loginBaseUrl.getDomain(); }
    juce::String unreachableText() const { return "could not reach " + host() + " to renew the sign-in"; }

    void run (RequestScheduler::RequestContext& context) const;

private:
    bool takeTurn (UserProcessLock& lock, RequestScheduler::RequestContext& context) const;
    std::optional<Result> lookAtFile() const;
    Result requestTokens (RequestScheduler::RequestContext& context) const;
    Result interpret (int status, const juce::String& text) const;
    std::shared_ptr<juce::WaitableEvent> deliver (const Result& result) const;
};

// A session the file holds that this one is not: renewed or signed in by
// another instance. An older one (left behind by a save that failed here)
// is not taken.
bool isNewerSession (const Session& found, const Session& held)
{
    const bool same = found.idToken == held.idToken && found.accessToken == held.accessToken
                   && found.refreshToken == held.refreshToken && found.issuedOn == held.issuedOn;

    return ! same && found.issuedOn >= held.issuedOn;
}

void RenewalJob::run (RequestScheduler::RequestContext& context) const
{
    if (! isSecureServiceUrl (loginBaseUrl))
    {
        deliver (failure (unreachableText()));
        return;
    }

    UserProcessLock lock (sessionFile.getFileName() + ".lock", sessionFile.getParentDirectory());

    if (! takeTurn (lock, context))
    {
        deliver (failure (unreachableText()));
        return;
    }

    auto result = lookAtFile();

    if (! result.has_value())
        result = requestTokens (context);

    const auto stored = deliver (*result);

    // Another instance waiting for its turn must find the new session in
    // the file, so the lock is kept until the message thread has written it.
    if (result->session != nullptr && stored != nullptr)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) Auth::renewalHandoffWaitMs;

        while (! stored->wait (handoffSliceMs) && ! context.isCancelled()
               && juce::Time::getMillisecondCounter() < deadline)
        {
        }
    }
}

bool RenewalJob::takeTurn (UserProcessLock& lock, RequestScheduler::RequestContext& context) const
{
    PrivateFiles::makePrivateFolder (sessionFile.getParentDirectory());

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, Auth::getRenewalLockWaitMs());

    while (! context.isCancelled())
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto remaining = deadline > now ? (int) (deadline - now) : 0;

        if (lock.enter (juce::jmin (lockSliceMs, remaining)))
            return true;

        if (remaining == 0)
            break;
    }

    return false;
}

// What the file says now that this instance has its turn: nothing to do
// yet, a session to adopt, or a sign-out.
std::optional<Result> RenewalJob::lookAtFile() const
{
    if (! PrivateFiles::stateOf (sessionFile).exists)
    {
        if (! fileExistedAtStart)
            return std::nullopt;

        Result signedOut;
        signedOut.signedOutElsewhere = true;
        return signedOut;
    }

    juce::String ignored;
    auto found = Session::tryParse (sessionFile.loadFileAsString(), ignored);

    if (found != nullptr && isNewerSession (*found, *held))
    {
        Result adopted;
        adopted.session = std::move (found);
        adopted.adopted = true;
        return adopted;
    }

    return std::nullopt;
}

Result RenewalJob::requestTokens (RequestScheduler::RequestContext& context) const
{
    const auto form = "grant_type=refresh_token&refresh_token=" + juce::URL::addEscapeChars (held->refreshToken, true)
                    + "&client_id=" + juce::URL::addEscapeChars (oauthClientId, true);

    // No redirect: a 307 would send the refresh token on to wherever it
    // points, perhaps in clear.
    const auto outcome = postToTokenEndpoint (context, loginBaseUrl, form, Auth::maxRenewalReplyBytes);

    switch (outcome.kind)
    {
        case ExchangeOutcome::Kind::answered:  return interpret (outcome.status, outcome.text);
        case ExchangeOutcome::Kind::tooLarge:  return failure (malformedText);
        case ExchangeOutcome::Kind::cancelled:
        case ExchangeOutcome::Kind::expired:
        case ExchangeOutcome::Kind::failed:    break;
    }

    return failure (unreachableText());
}

Result RenewalJob::interpret (int status, const juce::String& text) const
{
    const auto answer = parseServiceJson (text);
    auto* object = answer.getDynamicObject();

    if (status != 200)
    {
        const auto code = object != nullptr && object->hasProperty ("error") ? object->getProperty ("error").toString()
                                                                             : juce::String();

        // Only a refused grant or client can never be renewed.
        const bool fatal = (status == 400 || status == 401)
                        && (code == "invalid_grant" || code == "invalid_client" || code == "unauthorized_client");

        return failure ("the login server answered " + juce::String (status) + (code.isNotEmpty() ? " " + code : juce::String()),
                        fatal);
    }

    if (object == nullptr)
        return failure (malformedText);

    // A login service that rotates refresh tokens retires the one sent as
    // soon as it issues a new one; only an answer without one keeps it.
    const auto issued = object->getProperty ("refresh_token");

    if (! issued.isString() || issued.toString().isEmpty())
        object->setProperty ("refresh_token", held->refreshToken);

    juce::String error;

    if (auto renewed = Session::tryParse (juce::JSON::toString (answer, true), error))
    {
        Result result;
        result.session = std::move (renewed);
        return result;
    }

    return failure ("the login server returned a session that could not be read (" + error + ")");
}

// Posts the result to the message thread. The event it returns is
// signalled once a delivered session has been stored or dropped there; null
// when there is no message loop to post to.
std::shared_ptr<juce::WaitableEvent> RenewalJob::deliver (const Result& result) const
{
    auto stored = std::make_shared<juce::WaitableEvent> (true);
    auto signal = std::make_shared<StoreSignal> (stored);

    const auto posted = callOnMessageThread ([weak = auth, result, signal]
    {
        if (auto self = weak.lock())
            self->completeRenewal (result, [signal] { signal->event->signal(); });
    });

    return posted ? stored : nullptr;
}
} // namespace

int Auth::getRenewalLockWaitMs()
{
    return lockWaitMs.load();
}

void Auth::setRenewalLockWaitMs (int milliseconds)
{
    lockWaitMs = milliseconds;
}

void Auth::refreshSession (SessionCallback onSession, ErrorCallback onError)
{
    pendingRefreshes.emplace_back (std::move (onSession), std::move (onError));

    if (refreshing)
        return;

    refreshing = true;

    // Only the message thread replaces the session; it reads it unlocked.
    const auto held = session;

    if (held == nullptr)
    {
        Result signedOut;
        signedOut.signedOutElsewhere = true;
        completeRenewal (signedOut, {});
        return;
    }

    renewing = held;
    renewalFileExisted = PrivateFiles::stateOf (sessionFile).exists;

    RenewalJob job { weak_from_this(), held, loginBaseUrl, oauthClientId, sessionFile, renewalFileExisted };

    if (! scheduler->post ([job] (RequestScheduler::RequestContext& context) { job.run (context); }))
        finishRefresh (nullptr, poolRefusedText, false);
}

void Auth::finishRefresh (std::shared_ptr<Session> renewed, const juce::String& text, bool fatal)
{
    Result result;
    result.session = std::move (renewed);
    result.text = text;
    result.fatal = fatal;
    completeRenewal (result, {});
}

void Auth::completeRenewal (const RenewalResult& result, const std::function<void()>& afterStore)
{
    refreshing = false;
    auto waiting = std::exchange (pendingRefreshes, {});

    std::shared_ptr<Session> installed;
    const bool ended = result.session != nullptr || result.signedOutElsewhere;

    if (ended)
    {
        // A sign-out, here or in another instance (the file that was there
        // is gone), wins over the renewal: nothing is installed or written
        // back, and nothing is sent for a user who signed out.
        const bool fileWent = result.signedOutElsewhere
                           || (renewalFileExisted && ! PrivateFiles::stateOf (sessionFile).exists);

        if (fileWent)
        {
            dropSessionForMissingFile();
        }
        else if (session != nullptr && session == renewing)
        {
            // One renewal, one effect: installed, announced and stored once
            // however many callers waited for it.
            replaceSession (result.session);
            sendSessionChanged();

            // What came from the file is not written back: other instances
            // would only read it again.
            if (result.adopted)
                recordFileState();
            else
                storeSession();

            installed = result.session;
        }
        else if (session != nullptr)
        {
            // Signed in anew meanwhile: that session stays and serves.
            installed = session;
        }
    }

    renewing.reset();

    if (afterStore)
        afterStore();

    for (auto& [onSession, onError] : waiting)
    {
        if (ended)
            onSession (installed);
        else
            onError (result.text, result.fatal);
    }
}

void Auth::dropSessionForMissingFile()
{
    recordFileState();

    if (session != nullptr)
    {
        replaceSession (nullptr);
        sendSessionChanged();
    }
}
} // namespace vq
