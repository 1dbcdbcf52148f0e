#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace vq
{
struct Session;

// How one browser sign-in ended: signed in (session set), cancelled
// (cancelled set, no error) or failed (error set).
struct SignInOutcome
{
    std::shared_ptr<Session> session;
    juce::String error;
    bool cancelled = false;
};

// The diagnostics of the latest browser sign-in, shared by Auth and the
// listener and kept after the attempt. It never holds a secret: of the
// authorization code only its length, of the request line only the names
// of its query.
struct SignInTrace
{
    juce::CriticalSection lock;         // guards every field below
    juce::int64 startedAtMs = 0;        // wall clock, ms since 1970
    juce::int64 finishedAtMs = 0;       // 0 while running
    int port = -1;                      // the chosen port, or -1
    juce::String skippedPorts;          // "49152 (in use), ..."
    int connectionsAccepted = 0;
    int closedWithoutRequest = 0;       // given up before a whole request header came
    bool redirectReceived = false;      // a whole request header came
    juce::String requestLine;           // the latest one, values replaced by "*"
    int code = 0;                       // the authorization code's length
    juce::String outcome;               // "signed in", "cancelled" or the error text
};

// The loopback listener of one browser sign-in, on a thread of its own for
// as long as the sign-in lasts: it picks a port no other program can catch
// the redirect on, opens the login page in the user's browser with a PKCE
// challenge and a random state, waits for the browser's redirect on
// 127.0.0.1, exchanges the code for tokens and posts exactly one outcome to
// the library's message thread. Auth owns it while the sign-in runs.
class AuthCallbackServer : public juce::Thread
{
public:
    using OutcomeHandler = std::function<void (const SignInOutcome&)>;

    // Called on the message thread with the sign-in page's address when no
    // browser could be started: the user opens it by hand, and the sign-in
    // keeps waiting for the browser to come back as usual.
    using AddressHandler = std::function<void (const juce::String&)>;

    static constexpr int firstPort = 49152;
    static constexpr int lastPort = 49161;

    // A request header longer than this is not read.
    static constexpr int maxRequestHeaderBytes = 16384;

    // The longest token answer read.
    static constexpr int maxTokenReplyBytes = 1024 * 1024;

    static constexpr const char* threadName = "AuthCallbackServer";

    // How long the sign-in waits for the browser to come back (10 minutes),
    // and how long a connection may stay silent (10 s) before it is closed
    // and the next one taken. Tests shorten them.
    static int getRedirectWaitLimitMs();
    static void setRedirectWaitLimitMs (int milliseconds);
    static int getIdleConnectionLimitMs();
    static void setIdleConnectionLimitMs (int milliseconds);

    AuthCallbackServer (const juce::URL& loginBaseUrl,
                        const juce::String& oauthClientId,
                        OutcomeHandler onOutcome,
                        std::shared_ptr<SignInTrace> trace,
                        AddressHandler onManualAddress = {});

    // Cancels and waits for the thread.
    ~AuthCallbackServer() override;

    void run() override;

    // Asks the sign-in to stop and returns at once: the exit flag is set,
    // the listener closed (which wakes a waiting accept) and a running token
    // request cancelled. The thread then posts the outcome.
    void cancel();

    // "http://localhost:" and the port.
    juce::String redirectUri() const;

    // Records the outcome in the trace and posts it to the message thread
    // (dropped when the library's message loop has gone).
    void postOutcome (const SignInOutcome& outcome);

    // A failed or cancelled outcome; with a connection, the browser is then
    // shown the page. The outcome is always posted before the page is sent.
    void finishWithError (juce::StreamingSocket* connection, const juce::String& message);
    void finishWithCancel (juce::StreamingSocket* connection);

    // Serves one accepted connection. True when the sign-in is finished (an
    // outcome has been posted); false when the connection was not the
    // redirect (closed without a request, silent too long, too long, or
    // some other request, answered 404) and the next one is to be taken.
    bool handleConnection (juce::StreamingSocket& connection, const juce::String& codeVerifier);

    // Writes one whole answer, ends the sending direction and lets the
    // browser close first (at most about 2 s).
    void sendResponse (juce::StreamingSocket& connection, const juce::String& statusLine, const juce::String& body);

    int port = -1;
    const juce::URL loginBaseUrl;
    const juce::String oauthClientId;
    juce::StreamingSocket listener;
    juce::CriticalSection tokenRequestLock;
    std::unique_ptr<juce::WebInputStream> tokenRequest;
    const OutcomeHandler onOutcome;
    const AddressHandler onManualAddress;
    const std::shared_ptr<SignInTrace> trace;
    std::vector<char> scratch = std::vector<char> (256, 0);

private:
    class TokenExchange;

    juce::String searchPorts();
    juce::String checkPort (int candidate);
    bool probeListener();
    void closeListener();
    void waitForRedirect (const juce::String& codeVerifier);
    bool serveRequest (juce::StreamingSocket& connection, const juce::String& requestLine, const juce::String& codeVerifier);
    std::shared_ptr<Session> exchangeCode (const juce::String& code, const juce::String& codeVerifier);
    bool giveUpConnection();

    // Guards creating and closing the listener, which the message thread
    // does when it cancels.
    juce::CriticalSection listenerLock;

    // The value the redirect must carry back; set before the browser opens.
    juce::String state;

    // When the wait for the browser ends, on the steady clock.
    juce::int64 redirectDeadlineMs = 0;

    JUCE_DECLARE_NON_COPYABLE (AuthCallbackServer)
};
} // namespace vq
