#pragma once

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
             public juce::Timer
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
    juce::ListenerList<Listener> listeners;
    bool lastFileExists = false;
    juce::int64 lastFileModifiedMs = 0;
    juce::int64 lastFileSize = 0;

private:
    void recordFileState();
    void replaceSession (std::shared_ptr<Session> newSession);
    void finishSignOut();

    JUCE_DECLARE_NON_COPYABLE (Auth)
};
} // namespace vq
