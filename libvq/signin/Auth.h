#pragma once

#include "libvq/api/BearerTokenSource.h"
#include "platform/FolderWatch.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace vq
{
class RequestScheduler;
class AuthCallbackServer;
struct Session;
struct SignInOutcome;
struct SignInTrace;

// The sign-in state of one API object: at most one session, the session
// file that every instance on the computer shares, the error text for the
// user, and the listeners. Instances stay in step only through the file:
// whoever signs in or renews writes it, whoever signs out deletes it, and
// every Auth looks at it every 3000 ms. An unreadable file is set aside
// under another name and the user is told.
//
// Everything runs on the library's message thread, except getSessionState
// and getCurrentUserId, which any thread may call. The session is written
// only on the message thread and only under sessionLock; the lock is never
// held while listeners are called or files are touched.
//
// The file holds the user's tokens: it is written owner-only and replaced
// in one step, and no token ever goes into an error text or a log.
class Auth : public std::enable_shared_from_this<Auth>,
             public juce::Timer,
             public BearerTokenSource
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void authSessionChanged() {}
        virtual void authErrorChanged() {}
        virtual void authSessionRejected (const juce::String& reason) { juce::ignoreUnused (reason); }
    };

    // What getSessionState reports. Only signedIn counts as signed in.
    static constexpr int signedOutState = 0;
    static constexpr int signingInState = 1;
    static constexpr int signedInState = 2;
    static constexpr int signingOutState = 3;

    static constexpr int filePollIntervalMs = 3000;

    static constexpr const char* saveFailureText =
        "Saving your sign-in failed because the needed disk permissions are missing. "
        "You will have to sign in again next time. Please contact support if this keeps happening.";

    using SessionCallback = std::function<void (std::shared_ptr<Session>)>;
    using ErrorCallback = std::function<void (const juce::String& text, bool fatal)>;

    // A session is renewed once it is older than its lifetime minus this.
    static constexpr int renewalMarginSeconds = 120;

    // The longest token answer read; a longer one is malformed.
    static constexpr int maxRenewalReplyBytes = 1024 * 1024;

    // How long a renewal keeps the lock between instances after delivering
    // a session, waiting for the message thread to store it.
    static constexpr int renewalHandoffWaitMs = 10000;

    // How long a renewal waits for another instance's renewal to end
    // (50 s). Tests shorten it.
    static int getRenewalLockWaitMs();
    static void setRenewalLockWaitMs (int milliseconds);

    // Reads the session file once (setting an unreadable one aside) and
    // starts watching it. Always made by std::make_shared.
    Auth (std::shared_ptr<RequestScheduler> scheduler,
          const juce::URL& loginBaseUrl,
          const juce::String& oauthClientId,
          const juce::String& environment);

    ~Auth() override;

    // An environment names the session file: letters, digits, "_" and "-"
    // only (empty is allowed), so that no name can lead out of the data
    // folder.
    static bool isValidEnvironmentName (const juce::String& environment);

    // "." + environment + ".session" in the library's data folder.
    static juce::File sessionFileFor (const juce::String& environment);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Any thread.
    int getSessionState() const;
    juce::String getCurrentUserId() const;

    // Ends the session here and, through the file, in every instance. With
    // showProgress the state reads signingOutState until the message loop
    // next turns.
    void signOut (bool showProgress);

    // Writes the held session to the file, or deletes the file when none is
    // held. A failed write sets the save-failure error; the session stays.
    void storeSession();

    void sendSessionChanged();
    void sendErrorChanged();

    // Moves an unreadable session file aside (its name + ".corrupt",
    // replacing an older one) and tells the user why.
    void setAsideCorruptSessionFile (const juce::String& reason);

    // Looks at the session file and adopts what another instance did to it.
    void timerCallback() override;

    // Renews the held session with its refresh token. Callers that ask while
    // a renewal runs join it: one token request answers them all, in the
    // order they asked. The outcome is installed, announced and stored once,
    // here, before any caller hears of it; onSession then receives the
    // session now in place, or null when the user signed out meanwhile (here
    // or in another instance), in which case nothing was installed. onError
    // receives a failure text and whether the sign-in can never be renewed.
    // Callbacks run on the message thread, later; before this returns when
    // the request pool refuses the job. Message thread only.
    //
    // Instances take turns: the job holds a lock between processes and looks
    // at the session file first, so that a session another instance has
    // just renewed is adopted rather than renewed again with a refresh token
    // the login service may already have retired.
    void refreshSession (SessionCallback onSession, ErrorCallback onError);

    // Ends the renewal in flight with its outcome (a session, or a failure)
    // and answers every waiting caller.
    void finishRefresh (std::shared_ptr<Session> renewed, const juce::String& text, bool fatal);

    // Hands the caller the authorization header line of a fresh session,
    // renewing a stale one first. Without a session the listeners are told
    // at once and the failure "Logged out" follows a loop turn later.
    // Callbacks run on the message thread, never inside the call, except a
    // renewal failure when the request pool refuses the job.
    void onceAuthenticated (HeaderCallback onHeader, FailureCallback onFailure) override;

    // Renews the session whatever its age, after a server refused its token.
    // "signed out", at once, when no session is held.
    void reauthenticate (std::function<void()> onDone, FailureCallback onFailure) override;

    // Tells every listener why the session ends, then signs out. Nothing
    // happens while no session is held, so one event that several requests
    // report ends the session once.
    void rejectSession (const juce::String& reason) override;

    // Starts a browser sign-in and returns at once: the state reads
    // signingInState until the outcome arrives on the message thread, where
    // a session is installed, announced and stored, or the error text set.
    // Refused, with signInRefusedText, while signed in, signing in or
    // signing out. Message thread only.
    void signIn();

    // Asks a running browser sign-in to stop, without waiting; the outcome
    // (cancelled, or "Sign-in cancelled" during the token exchange) arrives
    // later. Nothing happens while signed in or when no sign-in runs.
    void cancelSignIn();

    // Where a browser sign-in's outcome lands, on the message thread.
    void finishSignIn (const SignInOutcome& outcome);

    static constexpr const char* signInRefusedText = "Already signed-in or signin in progress";

    // "Authorization: Bearer <token>" and CR LF.
    static juce::String authorizationHeaderLine (const juce::String& accessToken);

    const std::shared_ptr<RequestScheduler> scheduler;
    const juce::URL loginBaseUrl;
    const juce::String oauthClientId;
    const juce::String environment;
    const juce::File sessionFile;
    std::unique_ptr<AuthCallbackServer> callbackServer;
    std::shared_ptr<SignInTrace> signInTrace;
    std::atomic<bool> signingIn { false };
    std::atomic<bool> signingOut { false };
    bool refreshing = false;
    std::vector<std::pair<SessionCallback, ErrorCallback>> pendingRefreshes;
    std::shared_ptr<Session> session;
    mutable std::mutex sessionLock;
    juce::String error;

    // While a sign-in waits and no browser could be started: the sign-in
    // page's address, for the user to open by hand. Message thread only.
    juce::String manualSignInAddress;
    juce::ListenerList<Listener> listeners;
    bool lastFileExists = false;
    juce::int64 lastFileModifiedMs = 0;
    juce::int64 lastFileSize = 0;
    std::unique_ptr<FolderWatch> sessionFolderWatch;
    juce::File watchedFolder;

    // How a renewal ended, handed from its job to the message thread.
    struct RenewalResult
    {
        std::shared_ptr<Session> session;   // renewed, or adopted from the file
        bool adopted = false;               // the file already holds it
        juce::String text;                  // the failure when there is no session
        bool fatal = false;
        bool signedOutElsewhere = false;    // the file went away meanwhile
    };

    // Where the renewal job's outcome lands on the message thread: the
    // session is installed and stored (or dropped), afterStore runs, then
    // every waiting caller hears.
    void completeRenewal (const RenewalResult& result, const std::function<void()>& afterStore);

private:
    void recordFileState();

    // True when the file needs no further look for now (false: half
    // written, or this object is busy deciding it).
    bool lookAtSessionFile();
    // Makes sure the session file's folder is watched, or while it does not
    // exist, the nearest folder above it that does, for the next folder
    // down to appear; then looks at the file. False when no watch can be
    // made or the look has to be repeated: the poll looks instead.
    bool watchSessionFolder();
    void sessionFolderChanged();
    void replaceSession (std::shared_ptr<Session> newSession);
    void finishSignOut();
    void dropSessionForMissingFile();

    // The session the renewal in flight renews, and whether the session
    // file existed when it began.
    std::shared_ptr<Session> renewing;
    bool renewalFileExisted = false;

    JUCE_DECLARE_NON_COPYABLE (Auth)
};
} // namespace vq
