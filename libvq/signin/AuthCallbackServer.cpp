/*
 * Runs one browser sign-in on its own thread: it claims a local port, sends the browser to the
 * login page with a fresh challenge and state, then serves connections one at a time until one
 * settles the sign-in or the deadline passes. The port has to be settled first, because the
 * redirect address sent to the login service contains it. Each way out of run reports through
 * postOutcome, which hands the result to the message thread. A cancel from another thread works
 * through the thread's exit flag, and reaches the listener and the token request under their own
 * locks.
 */
#include "libvq/signin/AuthCallbackServer.h"

#include "libvq/api/MessageThread.h"
#include "libvq/api/ServiceUrl.h"
#include "libvq/signin/Pkce.h"
#include "libvq/signin/Session.h"
#include "libvq/signin/SignInRequest.h"
#include "libvq/signin/SteadyClock.h"
#include "platform/LinkLauncher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace vq
{
namespace
{
// 10 * 60 * 1000 = 600000 ms, the ten minutes that timedOutText names in words; change both
// together.
constexpr int defaultRedirectWaitLimitMs = 10 * 60 * 1000;
constexpr int defaultIdleConnectionLimitMs = 10000;

// The accept loop wakes at least this often to look at its deadline.
constexpr int acceptSliceMs = 1000;

// Atomic because the setters may run on another thread than the listener. The redirect limit is
// read once when the wait begins and the idle limit once per connection, so a change does not
// affect a wait already under way.
std::atomic<int> redirectWaitLimitMs { defaultRedirectWaitLimitMs };
std::atomic<int> idleConnectionLimitMs { defaultIdleConnectionLimitMs };

const juce::String timedOutText ("Sign-in timed out: the browser did not come back within 10 minutes. Please try again.");

juce::String allPortsTakenText()
{
    return "Sign-in could not start: local ports " + juce::String (AuthCallbackServer::firstPort) + "-"
         + juce::String (AuthCallbackServer::lastPort)
         + " are all taken by other programs (or by several plug-ins signing in at once). "
           "Close other sign-in windows and try again.";
}

// Check 1: the port is free on every IPv4 interface. The socket only binds
// and listens, and is closed without accepting anything.
bool isFreeOnEveryInterface (int port)
{
    // Close-on-exec keeps a program started meanwhile, such as the browser, from inheriting the
    // socket and holding the port.
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return false;

    // Lets the bind succeed while closed connections of an earlier sign-in still linger on the
    // port. A port that another socket listens on is refused all the same.
    const int reuse = 1;
    ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof (reuse));

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) port);
    address.sin_addr.s_addr = htonl (INADDR_ANY);

    // With address reuse a bind alone can succeed on a contested port, so listen has to succeed
    // too. The socket is closed before returning, since checkPort opens the real listener on the
    // same port next.
    const bool free = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                   && ::listen (fd, 1) == 0;
    ::close (fd);
    return free;
}

// Check 3: whether a program answers on [::1] at the port. A browser
// resolving "localhost" may try that address first. Without IPv6 nobody
// can answer there.
bool answersOnIpv6Loopback (int port)
{
    const int fd = ::socket (AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (fd < 0)
        return false;

    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons ((uint16_t) port);
    address.sin6_addr = in6addr_loopback;

    bool answered = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

    // The socket does not block, so a connect that cannot finish at once is waited for here, at
    // most 1000 ms unless a signal restarts the wait.
    if (! answered && errno == EINPROGRESS)
    {
        pollfd waiting { fd, POLLOUT, 0 };
        int ready = 0;

        do
            ready = ::poll (&waiting, 1, 1000);
        while (ready < 0 && errno == EINTR);

        // A refused connect also wakes the poll, so readiness proves nothing by itself; the
        // socket's pending error tells. Refused: ready is 1 and error is nonzero, so nobody
        // answers. Timed out: ready is 0, with the same result.
        int error = 0;
        socklen_t length = sizeof (error);
        answered = ready > 0 && ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }

    ::close (fd);
    return answered;
}
} // namespace

int AuthCallbackServer::getRedirectWaitLimitMs()           { return redirectWaitLimitMs.load(); }
void AuthCallbackServer::setRedirectWaitLimitMs (int ms)   { redirectWaitLimitMs = ms; }
int AuthCallbackServer::getIdleConnectionLimitMs()         { return idleConnectionLimitMs.load(); }
void AuthCallbackServer::setIdleConnectionLimitMs (int ms) { idleConnectionLimitMs = ms; }

AuthCallbackServer::AuthCallbackServer (const juce::URL& loginBase,
                                        const juce::String& clientId,
                                        OutcomeHandler handler,
                                        std::shared_ptr<SignInTrace> traceToUse,
                                        AddressHandler addressHandler)
    : juce::Thread (threadName),
      loginBaseUrl (loginBase),
      oauthClientId (clientId),
      onOutcome (std::move (handler)),
      onManualAddress (std::move (addressHandler)),
      trace (std::move (traceToUse))
{
}

// Cancelling first breaks the thread's waits, so that it normally ends well within the 5000 ms;
// JUCE ends a thread by force after that.
AuthCallbackServer::~AuthCallbackServer()
{
    cancel();
    stopThread (5000);
}

// Returns without waiting for the thread. The exit flag is set first: whoever wakes from a closed
// listener or a cancelled request then sees a cancel, not a failure. A listener or token request
// being created at this moment either sees the flag under its lock or is closed or cancelled here.
void AuthCallbackServer::cancel()
{
    signalThreadShouldExit();
    closeListener();

    const juce::ScopedLock sl (tokenRequestLock);

    if (tokenRequest != nullptr)
        tokenRequest->cancel();
}

// Used in the login address and again in the token request, where OAuth requires the same value,
// so port must not change between the two.
juce::String AuthCallbackServer::redirectUri() const
{
    return "http://localhost:" + juce::String (port);
}

void AuthCallbackServer::closeListener()
{
    const juce::ScopedLock sl (listenerLock);
    listener.close();
}

void AuthCallbackServer::run()
{
    // The code and the verifier travel to the token endpoint: never in
    // clear beyond this computer.
    if (! isSecureServiceUrl (loginBaseUrl))
    {
        finishWithError (nullptr, "Could not reach " + loginBaseUrl.getDomain() + " to complete the sign-in");
        return;
    }

    const auto skipped = searchPorts();

    {
        const juce::ScopedLock sl (trace->lock);
        trace->port = port;
        trace->skippedPorts = skipped;
    }

    // Tested before the port: a cancelled search also leaves port at -1 and would otherwise be
    // reported as all ports taken.
    if (threadShouldExit())
    {
        postOutcome ({ nullptr, {}, true });
        return;
    }

    if (port < 0)
    {
        finishWithError (nullptr, allPortsTakenText());
        return;
    }

    const auto codeVerifier = Pkce::randomToken();
    state = Pkce::randomToken();

    if (codeVerifier.isEmpty() || state.isEmpty())
    {
        closeListener();
        finishWithError (nullptr, "Sign-in could not start: the system's random source failed");
        return;
    }

    // Only the challenge derived from the verifier goes through the browser; the verifier itself
    // is kept for the token request. The state comes back in the redirect, and serveRequest uses
    // it to tell this sign-in's redirect from stray requests.
    const auto loginAddress = loginBaseUrl.withNewSubPath ("login").toString (false)
                            + "?client_id=" + juce::URL::addEscapeChars (oauthClientId, true)
                            + "&response_type=code&code_challenge=" + Pkce::challengeFor (codeVerifier)
                            + "&code_challenge_method=S256&scope=email+openid&redirect_uri="
                            + juce::URL::addEscapeChars (redirectUri(), true)
                            + "&state=" + state;

    // Plain http only for a login service on this computer (tests).
    const auto accepted = loginBaseUrl.getScheme().equalsIgnoreCase ("https") ? LinkLauncher::https : LinkLauncher::http;

    if (threadShouldExit())
    {
        postOutcome ({ nullptr, {}, true });
        return;
    }

    if (! LinkLauncher::open (loginAddress, accepted))
    {
        // Without a way to show the address, the sign-in cannot go on.
        if (! onManualAddress)
        {
            closeListener();
            finishWithError (nullptr, "Could not open your web browser to " + loginBaseUrl.getDomain()
                                          + ". Set a default browser, or open the sign-in page manually and try again.");
            return;
        }

        // The handler and the address are copied into the call, which may run after this object is
        // gone. The sign-in then waits for its redirect as if the browser had opened.
        callOnMessageThread ([handler = onManualAddress, loginAddress] { handler (loginAddress); });
    }

    waitForRedirect (codeVerifier);
    closeListener();
}

// Takes the first port that passes checkPort and leaves the listener open on it. Returns the ports
// passed over with their reasons, in the form "<port> (in use), <port> (in use)", for the trace.
juce::String AuthCallbackServer::searchPorts()
{
    juce::String skipped;

    for (int candidate = firstPort; candidate <= lastPort; ++candidate)
    {
        if (threadShouldExit())
            break;

        // Set before the check, because probeListener connects to the member, not to the
        // candidate.
        port = candidate;
        const auto reason = checkPort (candidate);

        if (reason.isEmpty())
            return skipped;

        // The later checks fail with the listener already open, so it is closed before the next
        // candidate.
        closeListener();

        if (skipped.isNotEmpty())
            skipped << ", ";

        skipped << candidate << " (" << reason << ")";
    }

    closeListener();
    port = -1;
    return skipped;
}

// Empty when the port can be used (the listener then listens on it),
// otherwise why not.
juce::String AuthCallbackServer::checkPort (int candidate)
{
    if (! isFreeOnEveryInterface (candidate))
        return "in use";

    {
        const juce::ScopedLock sl (listenerLock);

        if (threadShouldExit() || ! listener.createListener (candidate, "127.0.0.1"))
            return "in use";
    }

    if (answersOnIpv6Loopback (candidate))
        return "another program answers on the IPv6 loopback";

    if (! probeListener())
        return "another program takes its connections";

    return {};
}

// Connections to 127.0.0.1 at the port reach our listener and nobody else:
// a line sent there comes out of the connection it accepts.
bool AuthCallbackServer::probeListener()
{
    // A new identifier each time, so that no other connection's data can pass for this probe.
    const auto probe = ("VQ-PROBE " + juce::Uuid().toString() + "\r\n").toStdString();

    juce::StreamingSocket client;

    if (! client.connect ("127.0.0.1", port, 1000))
        return false;

    if (::send (client.getRawSocketHandle(), probe.data(), probe.size(), MSG_NOSIGNAL) < 1)
        return false;

    // The system completes the connect before anyone accepts it, which lets one thread play both
    // ends. If another program received the connection, ours stays silent and the port is given up
    // after a second.
    if (listener.waitUntilReady (true, 1000) != 1)
        return false;

    const std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());

    if (accepted == nullptr)
        return false;

    std::string received;

    // The line is 9 + 32 + 2 = 43 bytes and normally comes in one read, but TCP may split it, so
    // pieces are gathered until the length is reached.
    for (int attempt = 0; attempt < 20 && received.size() < probe.size() && accepted->isConnected(); ++attempt)
    {
        if (accepted->waitUntilReady (true, 50) < 0)
            break;

        char buffer[128];
        const auto count = accepted->read (buffer, (int) sizeof (buffer), false);

        if (count <= 0)
            break;

        received.append (buffer, (size_t) count);
    }

    return received == probe;
}

void AuthCallbackServer::waitForRedirect (const juce::String& codeVerifier)
{
    // Fixed once for the whole wait and also checked by handleConnection, so stray connections
    // cannot prolong the sign-in.
    redirectDeadlineMs = steadyNowMs() + getRedirectWaitLimitMs();

    for (;;)
    {
        if (threadShouldExit())
        {
            finishWithCancel (nullptr);
            return;
        }

        const auto remaining = redirectDeadlineMs - steadyNowMs();

        if (remaining <= 0)
        {
            finishWithError (nullptr, timedOutText);
            return;
        }

        // With 2500 ms left the waits are about 1000, 1000 and 500 ms, so the deadline is not
        // overshot by a full slice.
        const auto ready = listener.waitUntilReady (true, (int) juce::jmin<juce::int64> (remaining, acceptSliceMs));

        // A cancel closes the listener, which can end the wait with an error; testing the flag
        // first keeps that from being reported as a failed accept.
        if (threadShouldExit())
        {
            finishWithCancel (nullptr);
            return;
        }

        if (ready == 0)
            continue;

        const std::unique_ptr<juce::StreamingSocket> connection (ready > 0 ? listener.waitForNextConnection() : nullptr);

        if (threadShouldExit())
        {
            finishWithCancel (connection.get());
            return;
        }

        if (connection == nullptr)
        {
            finishWithError (nullptr, "Could not accept the browser redirect connection");
            return;
        }

        {
            const juce::ScopedLock sl (trace->lock);
            ++trace->connectionsAccepted;
        }

        // True means an outcome has been posted. False means the connection was given up or was
        // not our redirect, and the wait goes on.
        const bool finished = handleConnection (*connection, codeVerifier);
        connection->close();

        if (finished)
            return;
    }
}

// The handler and the outcome are captured by copy, so the queued call does not need this object
// to exist any more.
void AuthCallbackServer::postOutcome (const SignInOutcome& outcome)
{
    {
        const juce::ScopedLock sl (trace->lock);
        trace->finishedAtMs = juce::Time::currentTimeMillis();
        trace->outcome = outcome.session != nullptr ? juce::String ("signed in")
                       : outcome.cancelled          ? juce::String ("cancelled")
                                                    : outcome.error;
    }

    // Only while the library's loop exists: asking for the message manager
    // here would make this thread the message thread.
    callOnMessageThread ([handler = onOutcome, outcome]
    {
        if (handler)
            handler (outcome);
    });
}

// The outcome is posted before the browser is answered, since sendResponse can spend up to 8 * 250
// ms = 2 s waiting for the browser to close. Without a connection there is no page to show.
void AuthCallbackServer::finishWithError (juce::StreamingSocket* connection, const juce::String& message)
{
    const auto text = message.isNotEmpty() ? message : juce::String ("Unknown error");
    postOutcome ({ nullptr, text, false });

    if (connection != nullptr)
        sendResponse (*connection, "HTTP/1.1 500 Internal Server Error", SignInRequest::resultPage (text));
}

// The outcome carries the cancelled flag and no error text. As the exit flag is set by now,
// sendResponse does not linger once the page is sent.
void AuthCallbackServer::finishWithCancel (juce::StreamingSocket* connection)
{
    postOutcome ({ nullptr, {}, true });

    if (connection != nullptr)
        sendResponse (*connection, "HTTP/1.1 500 Internal Server Error", SignInRequest::resultPage ("Sign-in has been cancelled"));
}
} // namespace vq
