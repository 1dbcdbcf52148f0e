#include "libvq/signin/Auth.h"

#include "libvq/api/ServiceJson.h"
#include "libvq/api/SignInState.h"
#include "libvq/api/VqDataDirectory.h"
#include "libvq/signin/AuthCallbackServer.h"
#include "libvq/signin/PrivateFiles.h"
#include "libvq/signin/Session.h"
#include "platform/BoundedJson.h"
#include "platform/JsonWriter.h"

#include <unistd.h>

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
namespace
{
// The session file's form: the keys in this order, indented on several lines.
juce::String sessionFileText (const Session& s)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("id_token", s.idToken);
    object->setProperty ("access_token", s.accessToken);
    object->setProperty ("refresh_token", s.refreshToken);
    object->setProperty ("token_type", s.tokenType);
    object->setProperty ("expires_in", s.expiresIn);
    object->setProperty ("issued_on", s.issuedOn);
    return JsonWriter::toText (juce::var (object), false);
}

// Whether the text is JSON at all. A file caught half-written by another
// process is not; one nested too deep counts as JSON here, so that the
// session parser rejects it and it is set aside.
bool parsesAsJson (const juce::String& text)
{
    if (! BoundedJson::isSafeToParse (text, maxServiceJsonDepth))
        return true;

    juce::var parsed;
    return juce::JSON::parse (text, parsed).wasOk();
}
} // namespace

Auth::Auth (std::shared_ptr<RequestScheduler> schedulerToUse,
            const juce::URL& loginBase,
            const juce::String& clientId,
            const juce::String& environmentName)
    : scheduler (std::move (schedulerToUse)),
      loginBaseUrl (loginBase),
      oauthClientId (clientId),
      environment (environmentName),
      sessionFile (sessionFileFor (environmentName))
{
    if (PrivateFiles::stateOf (sessionFile).exists)
    {
        juce::String reason;

        if (auto stored = Session::tryParse (sessionFile.loadFileAsString(), reason))
            replaceSession (std::move (stored));
        else
            setAsideCorruptSessionFile (reason);
    }

    recordFileState();

    if (! watchSessionFolder())
        startTimer (filePollIntervalMs);
}

SignInState makeSignInState (std::shared_ptr<RequestScheduler> scheduler,
                             const juce::URL& loginBaseUrl,
                             const juce::String& oauthClientId,
                             const juce::String& environment)
{
    auto auth = std::make_shared<Auth> (std::move (scheduler), loginBaseUrl, oauthClientId, environment);
    return { auth, auth };
}

Auth::~Auth()
{
    stopTimer();
    sessionFolderWatch.reset();

    // A sign-in still running stops here; the outcome it may already have
    // posted finds no Auth.
    callbackServer.reset();
}

bool Auth::isValidEnvironmentName (const juce::String& name)
{
    return VqDataDirectory::isPlainName (name);
}

juce::File Auth::sessionFileFor (const juce::String& name)
{
    return VqDataDirectory::get().getChildFile ("." + name + ".session");
}

void Auth::addListener (Listener* listener)
{
    listeners.add (listener);
}

void Auth::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

int Auth::getSessionState() const
{
    bool held = false;

    {
        const std::lock_guard<std::mutex> guard (sessionLock);
        held = session != nullptr;
    }

    if (held)
        return signedInState;

    if (signingIn)
        return signingInState;

    if (signingOut)
        return signingOutState;

    return signedOutState;
}

juce::String Auth::getCurrentUserId() const
{
    std::shared_ptr<Session> current;

    {
        const std::lock_guard<std::mutex> guard (sessionLock);
        current = session;
    }

    return current != nullptr ? current->userName : juce::String();
}

void Auth::signOut (bool showProgress)
{
    replaceSession (nullptr);
    sendSessionChanged();
    storeSession();

    if (! showProgress)
    {
        sendSessionChanged();
        return;
    }

    signingOut.exchange (true);
    sendSessionChanged();

    // "Signing out" shows until the message loop next turns.
    const auto posted = juce::MessageManager::callAsync ([weak = weak_from_this()]
    {
        if (auto self = weak.lock())
            self->finishSignOut();
    });

    if (! posted)
        finishSignOut();
}

void Auth::finishSignOut()
{
    signingOut.exchange (false);
    replaceSession (nullptr);
    sendSessionChanged();
    storeSession();
    sendSessionChanged();
}

void Auth::storeSession()
{
    // Only the message thread writes the session, so it reads it unlocked.
    if (const auto current = session)
    {
        if (! PrivateFiles::replaceWithText (sessionFile, sessionFileText (*current)))
        {
            error = saveFailureText;
            sendErrorChanged();
        }
    }
    else if (PrivateFiles::stateOf (sessionFile).exists)
    {
        // A folder of that name is nobody's session: it stays.
        sessionFile.deleteFile();
    }

    // What this object wrote is not news to its own watcher.
    recordFileState();
}

void Auth::sendSessionChanged()
{
    listeners.call ([] (Listener& l) { l.authSessionChanged(); });
}

void Auth::sendErrorChanged()
{
    listeners.call ([] (Listener& l) { l.authErrorChanged(); });
}

void Auth::setAsideCorruptSessionFile (const juce::String& reason)
{
    const auto target = sessionFile.getSiblingFile (sessionFile.getFileName() + ".corrupt");

    // Only the latest unreadable file is kept, as private as the original.
    if (target.existsAsFile())
        target.deleteFile();

    if (::rename (sessionFile.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        PrivateFiles::makeOwnerOnly (target);

    error = "Your saved sign-in could not be read (" + reason + ") and was set aside. Please sign in again.";
    sendErrorChanged();
}

// Other processes (another host, another plug-in) sign in and out through
// the same file. Its folder is watched, so nothing is looked at while
// nothing changes, and while the folder does not exist yet, the nearest
// folder above it is watched for the way down to appear. The poll runs only
// while a look has to be repeated (the file half written, or this object
// busy deciding it) and when no watch can be made at all.
void Auth::timerCallback()
{
    if (lookAtSessionFile() && watchSessionFolder())
        stopTimer();
    else if (getTimerInterval() != filePollIntervalMs)
        startTimer (filePollIntervalMs);
}

void Auth::sessionFolderChanged()
{
    // A folder on the way down appeared, or the watched folder went: the
    // watch moves on the timer's next turn, not inside its own callback.
    const bool onTheFolder = sessionFolderWatch != nullptr && sessionFolderWatch->isWatching()
                             && watchedFolder == sessionFile.getParentDirectory();

    if (! onTheFolder)
    {
        startTimer (1);
        return;
    }

    if (! lookAtSessionFile() && ! isTimerRunning())
        startTimer (filePollIntervalMs);
}

bool Auth::watchSessionFolder()
{
    const auto folder = sessionFile.getParentDirectory();

    for (;;)
    {
        // The session's folder, or the nearest one above it that exists,
        // and in it the name of the next folder down.
        auto target = folder;
        juce::String nextDown;

        while (! target.isDirectory() && target != target.getParentDirectory())
        {
            nextDown = target.getFileName();
            target = target.getParentDirectory();
        }

        if (! target.isDirectory())
            return false;

        const bool watched = sessionFolderWatch != nullptr && sessionFolderWatch->isWatching() && watchedFolder == target;

        if (! watched)
        {
            // The new watch is made before the old one goes, so that the
            // process's inotify instance stays open across the move.
            auto watch = std::make_unique<FolderWatch> (target, [this] { sessionFolderChanged(); }, nextDown);

            if (! watch->isWatching())
            {
                sessionFolderWatch.reset();
                return false;
            }

            sessionFolderWatch = std::move (watch);
            watchedFolder = target;
        }

        // What changed before the watch began.
        if (target == folder)
            return lookAtSessionFile();

        // Made between the look and the watch: go further down.
        if (! target.getChildFile (nextDown).isDirectory())
            return lookAtSessionFile();
    }
}

bool Auth::lookAtSessionFile()
{
    // A sign-in, a shown sign-out or a renewal is about to decide the file
    // itself; changes are looked at on the first look afterwards.
    if (callbackServer != nullptr || signingIn || signingOut || refreshing)
        return false;

    const PrivateFiles::FileState recorded { lastFileExists, lastFileModifiedMs, lastFileSize };

    if (PrivateFiles::stateOf (sessionFile) == recorded)
        return true;

    const auto noted = PrivateFiles::stateOf (sessionFile);

    if (! noted.exists)
    {
        lastFileExists = false;
        lastFileModifiedMs = lastFileSize = 0;

        if (session != nullptr)
        {
            replaceSession (nullptr);
            sendSessionChanged();
        }

        return true;
    }

    const auto text = sessionFile.loadFileAsString();

    // Another process may be in the middle of writing it: look again a
    // moment later, without noting anything.
    if (! parsesAsJson (text))
        return false;

    lastFileExists = noted.exists;
    lastFileModifiedMs = noted.modifiedMs;
    lastFileSize = noted.size;

    juce::String reason;

    if (auto adopted = Session::tryParse (text, reason))
    {
        replaceSession (std::move (adopted));
        sendSessionChanged();
        return true;
    }

    setAsideCorruptSessionFile (reason);

    if (session != nullptr)
    {
        replaceSession (nullptr);
        sendSessionChanged();
    }

    return true;
}

void Auth::recordFileState()
{
    const auto state = PrivateFiles::stateOf (sessionFile);
    lastFileExists = state.exists;
    lastFileModifiedMs = state.modifiedMs;
    lastFileSize = state.size;
}

void Auth::replaceSession (std::shared_ptr<Session> newSession)
{
    std::shared_ptr<Session> old;

    {
        const std::lock_guard<std::mutex> guard (sessionLock);
        old = std::exchange (session, std::move (newSession));
    }
}
} // namespace vq
