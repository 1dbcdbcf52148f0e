#include "libvq/BrowserStandIn.h"
#include "libvq/SignInServiceSupport.h"
#include "libvq/signin/AuthCallbackServer.h"
#include "libvq/signin/Pkce.h"
#include "libvq/signin/SignInRequest.h"
#include "platform/LinkLauncher.h"
#include "support/TempFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <mutex>
#include <string>

// The browser sign-in end to end against the fake login service: the real
// launcher starts a stand-in browser (a script first on PATH as xdg-open),
// which opens the login page and follows its redirect to the loopback
// listener as a browser does. Where a test needs to come between the login
// page and the redirect, the launcher is replaced by one that only notes
// the address, and the test plays the browser and the strays itself.
namespace
{
using vqtest::AuthRecorder;
using vqtest::members;

// An upper bound for slow machines. The waits end as soon as their condition holds, so only a
// failing test takes this long.
constexpr int outcomeWaitMs = 30000;

// Each log line, wherever it comes from.
class CapturedLog : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        // Log lines may come from the sign-in's thread while the test thread reads them.
        const std::lock_guard<std::mutex> guard (lock);
        lines.add (message);
    }

    juce::String all() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines.joinIntoString ("\n");
    }

private:
    mutable std::mutex lock;
    juce::StringArray lines;
};

// A launcher that notes the login address and starts nothing.
struct LaunchRecorder
{
    // Returns a copy made under the lock, so the caller can index it while another launch is being
    // added.
    juce::StringArray urls() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return launched;
    }

    void add (const juce::String& url)
    {
        const std::lock_guard<std::mutex> guard (lock);
        launched.add (url);
    }

    mutable std::mutex lock;
    juce::StringArray launched;
};

// An answer as the browser received it.
struct Answer
{
    juce::String statusLine, header, body;
    // Kept apart from the body's length, which counts characters: one é is one character but two
    // bytes, and Content-Length counts bytes.
    size_t bodyBytes = 0;
};

// Cuts at the first blank line, working on UTF-8 bytes. For "HTTP/1.1 200 OK", one header line "A:
// b" and the body "hi", the blank line is found at 21 of 27 bytes, which leaves 27 - 21 - 4 = 2
// for the body. The header keeps no line break at its end. Text without a blank line gives an
// empty Answer, which then fails the caller's checks.
Answer splitAnswer (const juce::String& raw)
{
    Answer answer;
    const std::string bytes (raw.toRawUTF8(), raw.getNumBytesAsUTF8());
    const auto end = bytes.find ("\r\n\r\n");

    if (end == std::string::npos)
        return answer;

    answer.header = juce::String::fromUTF8 (bytes.data(), (int) end);
    answer.statusLine = answer.header.upToFirstOccurrenceOf ("\r\n", false, false);
    answer.bodyBytes = bytes.size() - end - 4;
    answer.body = juce::String::fromUTF8 (bytes.data() + end + 4, (int) answer.bodyBytes);
    return answer;
}

// The values of a query or form text, decoded.
juce::StringPairArray formValues (const juce::String& text)
{
    // The host is a dummy: it turns the text into an address that JUCE can split and decode, so
    // "email+openid" comes out as "email openid". Where a name occurs twice, the last value stays.
    const juce::URL url ("http://x/?" + text);
    juce::StringPairArray values;

    for (int i = 0; i < url.getParameterNames().size(); ++i)
        values.set (url.getParameterNames()[i], url.getParameterValues()[i]);

    return values;
}

// Sends the bytes to the listener and reads until it closes (or the time is
// up); what came back.
juce::String ask (int port, const std::string& request, int timeoutMs = 10000)
{
    juce::StreamingSocket socket;

    if (! socket.connect ("127.0.0.1", port, 2000))
        return "(no connection)";

    // Without a request the connection is opened and nothing is said on it. MSG_NOSIGNAL matters
    // because the listener may have closed already, and the signal for a broken pipe would end the
    // whole test program.
    if (! request.empty())
        ::send (socket.getRawSocketHandle(), request.data(), request.size(), MSG_NOSIGNAL);

    std::string received;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // With a time limit of 0 the loop is not entered, and the socket closes on return: a
    // connection opened and dropped unused.
    while (juce::Time::getMillisecondCounter() < end)
    {
        // Waits in slices of 100 ms, so the deadline is looked at again even when nothing arrives.
        const auto ready = socket.waitUntilReady (true, 100);

        if (ready < 0)
            break;

        if (ready == 0)
            continue;

        char buffer[4096];
        const auto count = socket.read (buffer, (int) sizeof (buffer), false);

        // Closed or reset, the answer is over. An empty result therefore means closed without a
        // word, which callers can tell from the texts in brackets.
        if (count <= 0)
            return juce::String::fromUTF8 (received.data(), (int) received.size());

        received.append (buffer, (size_t) count);
    }

    return "(still open)";
}

// Whether the other side closed the connection within the time.
bool closedByPeer (juce::StreamingSocket& socket, int timeoutMs)
{
    return vqtest::waitUntil ([&socket]
    {
        // A closed connection counts as readable and then yields no bytes. Bytes that do arrive
        // are thrown away, and the wait goes on until the close.
        if (socket.waitUntilReady (true, 0) != 1)
            return false;

        char buffer[256];
        return socket.read (buffer, (int) sizeof (buffer), false) <= 0;
    }, timeoutMs);
}

// A socket on [::1] only, listening; -1 where the machine has no IPv6
// loopback or the port is taken.
int listenOnIpv6LoopbackOnly (int port)
{
    const int fd = ::socket (AF_INET6, SOCK_STREAM, 0);

    if (fd < 0)
        return -1;

    // Has to be set before bind. The IPv4 side of the port stays free, so that a listener there
    // can still be opened on the same number.
    const int on = 1;
    ::setsockopt (fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof (on));

    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons ((uint16_t) port);
    address.sin6_addr = in6addr_loopback;

    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 4) != 0)
    {
        ::close (fd);
        return -1;
    }

    // The descriptor now belongs to the caller, who has to close it.
    return fd;
}

// The trace's values as they were at one moment, so tests can compare them without holding its
// lock. The defaults are what traceOf returns when there is no trace yet.
struct TraceCopy
{
    juce::int64 startedAtMs = 0, finishedAtMs = 0;
    int port = -1, connectionsAccepted = 0, closedWithoutRequest = 0, code = 0;
    bool redirectReceived = false;
    juce::String skippedPorts, requestLine, outcome;
};

class BrowserSignIn : public vqtest::SignInService
{
protected:
    void SetUp() override
    {
        SignInService::SetUp();
        service.setRoute ("GET /login", members ({ { "login_page", members ({}) } }));

        // The stand-in browser, where the launcher looks for xdg-open.
        browser = std::make_unique<vqtest::BrowserStandInOnPath> (bin.get(), "--report '" + reportFile().getFullPathName() + "'");
        ASSERT_TRUE (browser->isReady());

        juce::Logger::setCurrentLogger (&log);
    }

    void TearDown() override
    {
        // Comes before the logger is taken out, so what the base still logs lands in the captured
        // log.
        SignInService::TearDown();
        // JUCE keeps a bare pointer to the logger, so it has to be cleared before the log member
        // is destroyed.
        juce::Logger::setCurrentLogger (nullptr);
        LinkLauncher::setLauncher ({});
        browser.reset();
        // The limits are static and would carry over into the next test. They go back to the
        // values read when the fixture was made.
        vq::AuthCallbackServer::setRedirectWaitLimitMs (redirectWaitLimitMs);
        vq::AuthCallbackServer::setIdleConnectionLimitMs (idleConnectionLimitMs);
    }

    // PATH is restored when the stand-in goes, at the end of the test.
    static void usePath (const juce::String& path) { ::setenv ("PATH", path.toRawUTF8(), 1); }

    juce::File reportFile() const { return bin.child ("browser-report.json"); }

    // Replaces the launcher: login addresses are noted, nothing is started.
    void recordLaunches()
    {
        // The launcher holds its own reference to the recorder, so a late launch still finds one.
        // It returns true to report the browser as started, which keeps the sign-in waiting for a
        // redirect.
        LinkLauncher::setLauncher ([recorder = launches] (const juce::StringArray& arguments)
        {
            // The first argument is the program, the second the address to open.
            recorder->add (arguments[1]);
            return true;
        });
    }

    // The login address of the count-th launch (the first by default).
    juce::String waitForLaunch (int count = 1)
    {
        // Counts from 1, and earlier launches stay in the list, so a second sign-in has to ask for
        // 2. After a timeout the index is out of range and JUCE gives an empty string.
        EXPECT_TRUE (vqtest::pumpUntil ([this, count] { return launches->urls().size() >= count; }, outcomeWaitMs));
        return launches->urls()[count - 1];
    }

    // Until the outcome has reached the Auth.
    bool waitForOutcome (vq::Auth& target)
    {
        // Both are needed: the server has to be gone and the flag cleared before the test may look
        // at the error or start another sign-in.
        return vqtest::pumpUntil ([&target] { return target.callbackServer == nullptr && ! target.signingIn; }, outcomeWaitMs);
    }

    TraceCopy traceOf (vq::Auth& target)
    {
        // The pointer is fetched under the session's lock and the values under the trace's own,
        // one after the other, so the two locks are not held together. The shared pointer keeps
        // the trace alive in between, even if the Auth moves on to a new one.
        std::shared_ptr<vq::SignInTrace> trace;

        {
            const std::lock_guard<std::mutex> guard (target.sessionLock);
            trace = target.signInTrace;
        }

        TraceCopy copy;

        if (trace == nullptr)
            return copy;

        const juce::ScopedLock sl (trace->lock);
        copy.startedAtMs = trace->startedAtMs;
        copy.finishedAtMs = trace->finishedAtMs;
        copy.port = trace->port;
        copy.skippedPorts = trace->skippedPorts;
        copy.connectionsAccepted = trace->connectionsAccepted;
        copy.closedWithoutRequest = trace->closedWithoutRequest;
        copy.redirectReceived = trace->redirectReceived;
        copy.requestLine = trace->requestLine;
        copy.code = trace->code;
        copy.outcome = trace->outcome;
        return copy;
    }

    // What the stand-in browser started by the launcher reported.
    juce::var browserReport()
    {
        // The script writes its report in a process of its own, so this wait needs no pumping.
        EXPECT_TRUE (vqtest::waitUntil ([this] { return reportFile().existsAsFile(); }, outcomeWaitMs));
        auto report = juce::JSON::parse (reportFile().loadFileAsString());
        // Deleted once read. A later sign-in in the same test would otherwise find this report and
        // take it for its own.
        reportFile().deleteFile();
        EXPECT_FALSE (report.hasProperty ("error")) << report["error"].toString();
        return report;
    }

    // Plays the browser for a login address the launcher noted.
    juce::var runBrowser (const juce::String& url, int pad = 0)
    {
        const auto report = bin.child ("direct-report.json");
        report.deleteFile();

        juce::StringArray arguments { CORVELL_TEST_PYTHON3, VQ_TEST_BROWSER_STANDIN, "--report", report.getFullPathName() };

        // The size the request header is to be filled up to, used to test the listener's limit.
        // Without it the browser sends its plain request.
        if (pad > 0)
            arguments.addArray ({ "--pad", juce::String (pad) });

        arguments.add (url);
        EXPECT_TRUE (vqtest::runToEnd (arguments).has_value());
        return juce::JSON::parse (report.loadFileAsString());
    }

    juce::Array<juce::var> requestsTo (const juce::String& method, const juce::String& path) const
    {
        juce::Array<juce::var> found;

        // Recorded paths carry their query, which is cut off for the comparison. The callers take
        // the query from the returned request again.
        for (const auto& request : service.requests())
            if (request["method"].toString() == method && request["path"].toString().upToFirstOccurrenceOf ("?", false, false) == path)
                found.add (request);

        return found;
    }

    testsupport::TempFolder bin { "signin-browser" };
    std::unique_ptr<vqtest::BrowserStandInOnPath> browser;
    CapturedLog log;
    // Shared and not held by value, because the installed launcher keeps a reference too.
    std::shared_ptr<LaunchRecorder> launches = std::make_shared<LaunchRecorder>();
    const int redirectWaitLimitMs = vq::AuthCallbackServer::getRedirectWaitLimitMs();
    const int idleConnectionLimitMs = vq::AuthCallbackServer::getIdleConnectionLimitMs();
};

TEST_F (BrowserSignIn, SignsInThroughTheBrowserAndKeepsNoSecret)
{
    AuthRecorder recorder (*auth);
    auth->signIn();
    // The state changes within signIn itself, before the message loop has run.
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingInState);

    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedInState; }, outcomeWaitMs)) << auth->error;
    EXPECT_EQ (recorder.states, (std::vector<int> { vq::Auth::signingInState, vq::Auth::signedInState }));
    EXPECT_EQ (auth->error, "");
    EXPECT_EQ (auth->getCurrentUserId(), "ada");

    // The browser was shown the page, its length counted in bytes.
    const auto report = browserReport();
    const auto answer = splitAnswer (report["response"].toString());
    EXPECT_EQ (report["connected_to"].toString(), "127.0.0.1");
    EXPECT_EQ (answer.statusLine, "HTTP/1.1 200 OK");
    EXPECT_TRUE (answer.header.contains ("\r\nContent-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE (answer.header.contains ("\r\nContent-Length: " + juce::String ((juce::int64) answer.bodyBytes) + "\r\n"));
    // splitAnswer leaves out the final line break, so this must be the last header line, with
    // nothing after it.
    EXPECT_TRUE (answer.header.endsWith ("\r\nConnection: close"));
    EXPECT_TRUE (answer.body.contains (">You have been signed in</p>"));

    // The session is in memory and in the file.
    const auto stored = fileJson();
    EXPECT_TRUE (accessTokenOf (*auth).startsWith ("access-issued-"));
    EXPECT_EQ (stored["access_token"].toString(), accessTokenOf (*auth));
    EXPECT_TRUE (stored["refresh_token"].toString().startsWith ("refresh-issued-"));

    // The login page got the challenge of the verifier the token request
    // proved, and both carried the redirect address on the chosen port.
    const auto trace = traceOf (*auth);
    // One visit to the page and one token request: nothing was asked twice.
    ASSERT_EQ (requestsTo ("GET", "/login").size(), 1);
    ASSERT_EQ (requestsTo ("POST", "/oauth2/token").size(), 1);
    const auto page = formValues (requestsTo ("GET", "/login")[0]["path"].toString().fromFirstOccurrenceOf ("?", false, false));
    const auto tokenBody = requestsTo ("POST", "/oauth2/token")[0]["body"].toString();
    const auto form = formValues (tokenBody);
    const auto redirectUri = "http://localhost:" + juce::String (trace.port);

    EXPECT_EQ (page["client_id"], "client");
    EXPECT_EQ (page["response_type"], "code");
    EXPECT_EQ (page["code_challenge_method"], "S256");
    EXPECT_EQ (page["scope"], "email openid");
    EXPECT_EQ (page["redirect_uri"], redirectUri);
    // 43 characters are 32 bytes in base64url without padding: 256 bits at 6 per character make
    // 42.67, rounded up.
    EXPECT_EQ (page["state"].length(), 43);
    // The page sees the challenge alone and the verifier first appears in the token request.
    // Working one out from the other shows that they belong to the same sign-in.
    EXPECT_EQ (page["code_challenge"], vq::Pkce::challengeFor (form["code_verifier"]));

    // Compares the whole list, so a field too many or in another place fails as well.
    EXPECT_EQ (formValues (tokenBody).getAllKeys(),
               juce::StringArray ({ "grant_type", "code", "client_id", "redirect_uri", "code_verifier" }));
    EXPECT_EQ (form["grant_type"], "authorization_code");
    // The slash travels escaped in the redirect. A code passed on undecoded would start with
    // c0de%2F and fail here.
    EXPECT_TRUE (form["code"].startsWith ("c0de/")) << "the code reaches the token request decoded";
    EXPECT_EQ (form["client_id"], "client");
    EXPECT_EQ (form["redirect_uri"], redirectUri);
    EXPECT_EQ (form["code_verifier"].length(), 43);

    EXPECT_GE (trace.port, vq::AuthCallbackServer::firstPort);
    EXPECT_LE (trace.port, vq::AuthCallbackServer::lastPort);
    EXPECT_GT (trace.startedAtMs, 0);
    EXPECT_GE (trace.finishedAtMs, trace.startedAtMs);
    EXPECT_EQ (trace.connectionsAccepted, 1);
    EXPECT_TRUE (trace.redirectReceived);
    // The trace keeps the names of the parameters and stars in place of their values.
    EXPECT_EQ (trace.requestLine, "GET /?code=*&state=*");
    // Holds the length of the code and not the code, which is enough to notice a cut one.
    EXPECT_EQ (trace.code, form["code"].length());
    EXPECT_EQ (trace.outcome, "signed in");

    // Nothing of the secrets is kept where diagnostics or the user see it.
    const juce::String secrets[] = { form["code"], juce::URL::addEscapeChars (form["code"], true), form["code_verifier"],
                                     page["state"], stored["access_token"], stored["refresh_token"], stored["id_token"] };
    const juce::String places[] = { log.all(), auth->error, trace.requestLine, trace.skippedPorts, trace.outcome };

    for (const auto& secret : secrets)
    {
        // An empty text is contained in any other, so a missing value has to fail here under its
        // own name.
        ASSERT_TRUE (secret.isNotEmpty());

        for (const auto& place : places)
            EXPECT_FALSE (place.contains (secret)) << place;
    }

    // A second sign-in has a verifier and a state of its own.
    auth->signOut (false);
    // Works because of the sign-out before it: signIn refuses while a session is there.
    auth->signIn();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedInState; }, outcomeWaitMs));
    // Waits for the second browser to finish and checks that it met no error.
    browserReport();

    // The service's record goes on across sign-ins, so index 1 below is the second one.
    ASSERT_EQ (requestsTo ("GET", "/login").size(), 2);
    const auto secondPage = formValues (requestsTo ("GET", "/login")[1]["path"].toString().fromFirstOccurrenceOf ("?", false, false));
    const auto secondForm = formValues (requestsTo ("POST", "/oauth2/token")[1]["body"].toString());
    EXPECT_EQ (secondForm["code_verifier"].length(), 43);
    EXPECT_EQ (secondPage["state"].length(), 43);
    EXPECT_NE (secondForm["code_verifier"], form["code_verifier"]);
    EXPECT_NE (secondPage["state"], page["state"]);
}

// What the user reads, and the browser shows, when the login service or
// the token endpoint does not sign the user in.
TEST_F (BrowserSignIn, RefusalsAndBrokenAnswersEndTheSignInWithTheirText)
{
    struct Case
    {
        const char* name;
        juce::var loginPage;
        juce::var tokenReply;       // void: the fake login service's own
        juce::String expected;      // "{port}" stands for the chosen port
        int exchangeLimitMs = 45000;
    };

    const auto error = [] (const char* description)
    {
        return members ({ { "outcome", "error" }, { "error", "access_denied" }, { "error_description", description } });
    };

    const auto login = members ({});
    const juce::var real;

    // In the first three cases the login page sends no code. The others get one and fail at the
    // token endpoint, whose refusals name the HTTP status, while replies that are too large, cut
    // off or too slow read as not reachable. One byte above maxTokenReplyBytes is enough for that.
    // The trickling reply has a limit of 1500 ms, so the case ends soon.
    const Case cases[] = {
        { "refused", error ("User said no"), real,
          "The login server refused the sign-in: access_denied: User said no (redirect port {port})" },
        { "refused with markup", error ("1+1 <b>not</b> & more"), real,
          "The login server refused the sign-in: access_denied: 1+1 <b>not</b> & more (redirect port {port})" },
        { "no code, no error", members ({ { "outcome", "bare" } }), real,
          "The browser redirect did not contain a sign-in code" },
        { "invalid grant", login, members ({ { "status", 400 }, { "json", members ({ { "error", "invalid_grant" } }) } }),
          "The login server refused to complete the sign-in (HTTP 400 invalid_grant, redirect port {port})" },
        { "invalid grant described", login,
          members ({ { "status", 400 }, { "json", members ({ { "error", "invalid_grant" }, { "error_description", "code expired" } }) } }),
          "The login server refused to complete the sign-in (HTTP 400 invalid_grant: code expired, redirect port {port})" },
        { "HTML error page", login,
          members ({ { "status", 502 }, { "body", "<html><body>Bad gateway</body></html>" }, { "content_type", "text/html" } }),
          "The login server refused to complete the sign-in (HTTP 502, redirect port {port})" },
        { "redirect not followed", login,
          members ({ { "status", 307 }, { "headers", members ({ { "Location", service.baseUrl() + "/elsewhere" } }) } }),
          "The login server refused to complete the sign-in (HTTP 307, redirect port {port})" },
        { "unreadable session", login, members ({ { "json", members ({ { "access_token", "a" } }) } }),
          "The login server returned a session that could not be read (missing id_token)" },
        { "reply too large", login, members ({ { "size", vq::AuthCallbackServer::maxTokenReplyBytes + 1 } }),
          "Could not reach 127.0.0.1 to complete the sign-in" },
        { "connection dropped", login, members ({ { "drop", "before_reply" } }),
          "Could not reach 127.0.0.1 to complete the sign-in" },
        { "reply trickles", login, members ({ { "trickle", 20 } }),
          "Could not reach 127.0.0.1 to complete the sign-in", 1500 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Page and token reply are both set in each round, so nothing is left over from the case
        // before.
        service.setRoute ("GET /login", members ({ { "login_page", c.loginPage } }));

        if (c.tokenReply.isVoid())
            setLogin (members ({}));
        else
            setTokenReply (c.tokenReply);

        vq::setExchangeTimeLimitMs (c.exchangeLimitMs);

        auth->signIn();
        ASSERT_TRUE (waitForOutcome (*auth));

        // The port is known only after the run, as busy ones are skipped. With port 49152 the text
        // ends in "redirect port 49152)".
        const auto expected = c.expected.replace ("{port}", juce::String (traceOf (*auth).port));
        EXPECT_EQ (auth->error, expected);
        EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
        EXPECT_FALSE (sessionFile().exists());
        EXPECT_EQ (traceOf (*auth).outcome, expected);

        // A failed sign-in still answers the browser, so the user does not end up on an empty
        // page.
        const auto answer = splitAnswer (browserReport()["response"].toString());
        EXPECT_EQ (answer.statusLine, "HTTP/1.1 500 Internal Server Error");
        // The page shows the same text as the panel, but escaped: a <b> in the server's
        // description must arrive as &lt;b&gt;, while auth->error keeps it as sent.
        EXPECT_TRUE (answer.body.contains (">" + vq::SignInRequest::escapeHtml (expected) + "</p>")) << answer.body;
        EXPECT_FALSE (answer.body.contains ("<b>"));
    }

    // Status 307 asks for the same method again, and some clients turn a redirected POST into a
    // GET, so both are looked for. Following it would hand the code and the verifier to another
    // address.
    EXPECT_TRUE (requestsTo ("POST", "/elsewhere").isEmpty());
    EXPECT_TRUE (requestsTo ("GET", "/elsewhere").isEmpty());
}

TEST_F (BrowserSignIn, FailsBeforeTheBrowserOpens)
{
    // A login service that is neither https nor on this computer would see
    // the code and the verifier in clear.
    {
        // Should the check on the address fail to stop the sign-in, the launch is noted here and
        // no browser opens.
        recordLaunches();
        auto plain = makeAuth ("http://login.example.com");
        plain->signIn();
        ASSERT_TRUE (waitForOutcome (*plain));
        EXPECT_EQ (plain->error, "Could not reach login.example.com to complete the sign-in");
        EXPECT_TRUE (launches->urls().isEmpty());
        LinkLauncher::setLauncher ({});
    }

    EXPECT_TRUE (requestsTo ("GET", "/login").isEmpty());
}

// No opener to be found: the sign-in page's address is handed to the panel
// for the user to open by hand, and the sign-in keeps waiting for the
// browser until it is cancelled.
TEST_F (BrowserSignIn, WithoutABrowserThePagesAddressIsOfferedAndTheSignInWaits)
{
    usePath (bin.child ("empty").getFullPathName());
    auth->signIn();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->manualSignInAddress.isNotEmpty(); }, outcomeWaitMs));

    const auto port = juce::String (traceOf (*auth).port);
    // Compared in parts, since the challenge and the state differ from one sign-in to the next.
    EXPECT_TRUE (auth->manualSignInAddress.startsWith (service.baseUrl() + "/login?client_id=client&response_type=code"))
        << auth->manualSignInAddress;
    EXPECT_TRUE (auth->manualSignInAddress.contains ("&redirect_uri=http%3A%2F%2Flocalhost%3A" + port + "&state="));
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingInState);
    EXPECT_TRUE (auth->error.isEmpty());

    // Cancelling is what ends this wait, and it also takes the offered address away again.
    auth->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*auth));
    EXPECT_TRUE (auth->error.isEmpty());
    EXPECT_TRUE (auth->manualSignInAddress.isEmpty());
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    EXPECT_TRUE (requestsTo ("GET", "/login").isEmpty());
}

TEST_F (BrowserSignIn, TheLoginPageIsAtTheLoginHostsOwnPath)
{
    recordLaunches();
    // The path and the closing slash must not reach the login address: the page is expected at
    // /login directly below the host.
    auto withPath = makeAuth (service.baseUrl() + "/tenant/v2/");
    withPath->signIn();
    const auto url = waitForLaunch();
    const auto port = juce::String (traceOf (*withPath).port);

    // The challenge and the state are 43 characters of base64url each.
    const auto challenge = url.fromFirstOccurrenceOf ("&code_challenge=", false, false).upToFirstOccurrenceOf ("&", false, false);
    // The state is the last parameter, so it runs to the end of the address.
    const auto state = url.fromLastOccurrenceOf ("&state=", false, false);
    // Puts the address together again around the two random values, which fixes the order of the
    // parameters and rules out further ones.
    EXPECT_EQ (url, service.baseUrl() + "/login?client_id=client&response_type=code&code_challenge=" + challenge
                        + "&code_challenge_method=S256&scope=email+openid&redirect_uri=http%3A%2F%2Flocalhost%3A" + port
                        + "&state=" + state);

    for (const auto& value : { challenge, state })
    {
        EXPECT_EQ (value.length(), 43) << value;
        EXPECT_TRUE (value.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")) << value;
    }

    withPath->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*withPath));
}

TEST_F (BrowserSignIn, APortInUseIsSkipped)
{
    // Keeps the port until the end of the test, so the sign-in finds it taken.
    juce::StreamingSocket other;

    if (! other.createListener (vq::AuthCallbackServer::firstPort, "127.0.0.1"))
        GTEST_SKIP() << "another program has the first port";

    recordLaunches();
    auth->signIn();
    const auto url = waitForLaunch();

    const auto trace = traceOf (*auth);
    // The ports are tried upwards from 49152, so the next one is 49153.
    EXPECT_EQ (trace.port, 49153);
    EXPECT_EQ (trace.skippedPorts, "49152 (in use)");
    EXPECT_TRUE (url.contains ("&redirect_uri=http%3A%2F%2Flocalhost%3A49153&state=")) << url;

    auth->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*auth));
}

TEST_F (BrowserSignIn, AProgramOnTheIpv6LoopbackMakesThePortUnsafe)
{
    // The redirect names localhost, which a browser may resolve to ::1 first. The code would then
    // go to the program listening there, so a free IPv4 port is not enough.
    const int other = listenOnIpv6LoopbackOnly (vq::AuthCallbackServer::firstPort);

    if (other < 0)
        GTEST_SKIP() << "no IPv6 loopback here, or the port is taken";

    {
        // Another program's listener on the IPv4 loopback would be found first.
        juce::StreamingSocket probe;

        // The probe lives in a block of its own and gives the port back before the sign-in starts.
        // Otherwise the port would be skipped as in use and the IPv6 check not reached.
        if (! probe.createListener (vq::AuthCallbackServer::firstPort, "127.0.0.1"))
        {
            ::close (other);
            GTEST_SKIP() << "another program has the first port";
        }
    }

    recordLaunches();
    auth->signIn();
    // By the time of the launch the port has been chosen, so the other listener may go.
    waitForLaunch();
    ::close (other);

    const auto trace = traceOf (*auth);
    EXPECT_EQ (trace.port, 49153);
    EXPECT_EQ (trace.skippedPorts, "49152 (another program answers on the IPv6 loopback)");

    auth->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*auth));
}

TEST_F (BrowserSignIn, AllPortsTakenEndsTheSignInBeforeTheBrowser)
{
    // Owns the listeners, which have to stay open until the sign-in has tried all the ports.
    std::vector<std::unique_ptr<juce::StreamingSocket>> taken;
    juce::StringArray entries;

    // Both ends are included: 49152 to 49161 are ten ports, and their entries are expected in this
    // order.
    for (int port = vq::AuthCallbackServer::firstPort; port <= vq::AuthCallbackServer::lastPort; ++port)
    {
        // A port another program has already is just as taken.
        taken.push_back (std::make_unique<juce::StreamingSocket>());
        taken.back()->createListener (port, "127.0.0.1");
        entries.add (juce::String (port) + " (in use)");
    }

    AuthRecorder recorder (*auth);
    recordLaunches();
    auth->signIn();
    ASSERT_TRUE (waitForOutcome (*auth));

    EXPECT_EQ (auth->error, "Sign-in could not start: local ports 49152-49161 are all taken by other programs "
                            "(or by several plug-ins signing in at once). Close other sign-in windows and try again.");
    EXPECT_EQ (recorder.states, (std::vector<int> { vq::Auth::signingInState, vq::Auth::signedOutState }));
    EXPECT_EQ (recorder.errorNotices, 1);

    const auto trace = traceOf (*auth);
    // With no port won, the trace keeps -1 and the launcher is not called.
    EXPECT_EQ (trace.port, -1);
    EXPECT_EQ (trace.skippedPorts, entries.joinIntoString (", "));
    EXPECT_TRUE (launches->urls().isEmpty());
}

// Requests that are not the redirect, and connections that bring none, are
// dealt with one by one while the sign-in waits for its own redirect.
TEST_F (BrowserSignIn, StraysBeforeTheRedirectLeaveTheSignInWaiting)
{
    recordLaunches();
    auth->signIn();
    const auto url = waitForLaunch();
    const auto port = traceOf (*auth).port;
    // The strays below need the true state, so that they are turned away for their method or form
    // and not for a wrong state.
    const auto state = formValues (url.fromFirstOccurrenceOf ("?", false, false))["state"].toStdString();

    // Each fails for a reason of its own: another path, a wrong state, no state, a method other
    // than GET, and a fourth word in the request line.
    const std::string notTheRedirect[] = {
        "GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n",
        "GET /?code=stolen&state=guess HTTP/1.1\r\nHost: localhost\r\n\r\n",
        "GET /?code=stolen HTTP/1.1\r\nHost: localhost\r\n\r\n",
        "POST /?code=stolen&state=" + state + " HTTP/1.1\r\nHost: localhost\r\n\r\n",
        "GET /?code=stolen&state=" + state + " HTTP/1.1 extra\r\n\r\n",
    };

    for (const auto& request : notTheRedirect)
    {
        SCOPED_TRACE (request);
        EXPECT_EQ (ask (port, request), "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\n"
                                        "Content-Length: 0\r\nConnection: close\r\n\r\n");
    }

    // A spare connection closed unused.
    ask (port, {}, 0);

    // A header longer than any redirect is closed without an answer.
    EXPECT_EQ (ask (port, "GET /?" + std::string (vq::AuthCallbackServer::maxRequestHeaderBytes - 5, 'a')), "");

    // The last header was "GET /?" with 6 characters plus the limit less 5, so one byte over the
    // limit. None of the strays may have ended the sign-in or left an error.
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingInState);
    EXPECT_EQ (auth->error, "");

    // The browser's redirect, its header exactly as long as allowed and
    // its blank line coming after.
    const auto report = runBrowser (url, vq::AuthCallbackServer::maxRequestHeaderBytes);
    EXPECT_EQ (splitAnswer (report["response"].toString()).statusLine, "HTTP/1.1 200 OK");
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedInState; }, outcomeWaitMs));

    const auto trace = traceOf (*auth);
    // The five refused requests, the unused connection, the oversized header and the browser make
    // eight.
    EXPECT_EQ (trace.connectionsAccepted, (int) std::size (notTheRedirect) + 3);
    // The unused connection and the oversized header. The five answered with 404 did bring a
    // request.
    EXPECT_EQ (trace.closedWithoutRequest, 2);
    EXPECT_EQ (trace.requestLine, "GET /?code=*&state=*");
    // None of the stray codes was taken to the token endpoint.
    EXPECT_EQ (requestsTo ("POST", "/oauth2/token").size(), 1);
}

TEST_F (BrowserSignIn, ASilentConnectionIsClosedAndTheRedirectBehindItServed)
{
    // Has to be in place before the sign-in starts. 600 ms lets the browser get its turn without a
    // long wait.
    vq::AuthCallbackServer::setIdleConnectionLimitMs (600);
    recordLaunches();
    auth->signIn();
    const auto url = waitForLaunch();

    juce::StreamingSocket silent;
    // Connects first, so the listener has it in hand when the browser's connection queues up
    // behind.
    ASSERT_TRUE (silent.connect ("127.0.0.1", traceOf (*auth).port, 2000));

    const auto report = runBrowser (url);
    EXPECT_EQ (splitAnswer (report["response"].toString()).statusLine, "HTTP/1.1 200 OK");
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return auth->getSessionState() == vq::Auth::signedInState; }, outcomeWaitMs));

    // This end has not been closed, so the close must come from the listener.
    EXPECT_TRUE (closedByPeer (silent, 5000));
    const auto trace = traceOf (*auth);
    EXPECT_EQ (trace.connectionsAccepted, 2);
    EXPECT_EQ (trace.closedWithoutRequest, 1);
}

TEST_F (BrowserSignIn, CancelWhileWaitingForTheBrowser)
{
    AuthRecorder recorder (*auth);
    recordLaunches();
    auth->signIn();
    waitForLaunch();

    auth->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*auth));

    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    // Cancelled before the browser came back, the sign-in ends without a text or an error notice.
    // The trace alone records it.
    EXPECT_EQ (auth->error, "");
    EXPECT_EQ (recorder.states, (std::vector<int> { vq::Auth::signingInState, vq::Auth::signedOutState }));
    EXPECT_EQ (recorder.errorNotices, 0);
    EXPECT_EQ (traceOf (*auth).outcome, "cancelled");

    // With nothing running, cancelling does nothing.
    auth->cancelSignIn();
    // The number of notices is unchanged, so the call went by without one.
    EXPECT_EQ (recorder.states.size(), 2u);
}

TEST_F (BrowserSignIn, CancelDuringAStalledTokenRequest)
{
    setTokenReply (members ({ { "stall", 30 } }));
    auth->signIn();
    // Cancels only once the request has reached the service, so that it is caught in the middle of
    // the exchange.
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return tokenPosts() == 1; }, outcomeWaitMs));

    auth->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*auth));

    // Unlike a cancel before the redirect this one has a text, as the browser is still connected
    // and needs something to show.
    EXPECT_EQ (auth->error, "Sign-in cancelled");
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    // Seen from the service's side: the connection was dropped at once and not left to run out
    // behind the user's back.
    EXPECT_TRUE (service.waitForEvents ("client_closed", 1, 10000)) << "the token request was aborted";

    const auto answer = splitAnswer (browserReport()["response"].toString());
    EXPECT_EQ (answer.statusLine, "HTTP/1.1 500 Internal Server Error");
    EXPECT_TRUE (answer.body.contains (">Sign-in cancelled</p>"));
}

TEST_F (BrowserSignIn, EndsOnItsOwnWhenTheBrowserNeverComesBack)
{
    // Shortens the wait to 1.2 seconds. The text below still says 10 minutes, because it does not
    // follow the limit.
    vq::AuthCallbackServer::setRedirectWaitLimitMs (1200);
    recordLaunches();
    auth->signIn();
    ASSERT_TRUE (waitForOutcome (*auth));

    EXPECT_EQ (auth->error, "Sign-in timed out: the browser did not come back within 10 minutes. Please try again.");
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedOutState);
    EXPECT_EQ (launches->urls().size(), 1);
}

TEST_F (BrowserSignIn, DestroyingAuthStopsTheSignIn)
{
    recordLaunches();
    auth->signIn();
    waitForLaunch();
    // Read beforehand, because the trace goes with the Auth.
    const auto port = traceOf (*auth).port;

    // The fixture's list and its pointer both let go, so the Auth is destroyed here. The thread is
    // looked for without any wait, so the destructor has to have ended it by the time it returns.
    auths.clear();
    auth.reset();

    // Linux keeps 15 characters of a thread's name.
    EXPECT_TRUE (vqtest::threadsNamed (juce::String (vq::AuthCallbackServer::threadName).substring (0, 15)).empty());

    // Whatever was posted finds no Auth; the port is free again.
    vqtest::settle();
    // Listening on the very same port works only if the sign-in's listener has been closed.
    juce::StreamingSocket again;
    EXPECT_TRUE (again.createListener (port, "127.0.0.1"));
}

TEST_F (BrowserSignIn, SignInIsRefusedWhileSignedInSigningInOrSigningOut)
{
    recordLaunches();
    AuthRecorder recorder (*auth);
    const juce::String refused = vq::Auth::signInRefusedText;

    // Signing in.
    auth->signIn();
    waitForLaunch();
    // The refusal sets the text and sends a notice, but leaves the first sign-in running.
    auth->signIn();
    EXPECT_EQ (auth->error, refused);
    EXPECT_EQ (recorder.errorNotices, 1);
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signingInState);
    auth->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*auth));
    EXPECT_EQ (auth->error, refused) << "a cancelled sign-in leaves the text";

    // Signed in.
    vqtest::install (*auth, vqtest::sessionJson ("ada"));
    auth->signIn();
    EXPECT_EQ (recorder.errorNotices, 2);
    // No server means that the refused call started nothing.
    EXPECT_EQ (auth->callbackServer, nullptr);
    // Cancelling with a session present must not sign the user out.
    auth->cancelSignIn();
    EXPECT_EQ (auth->getSessionState(), vq::Auth::signedInState);

    // Signing out.
    auth->signOut (false);
    // signOut (false) is over when it returns, so the state in between is set by hand.
    auth->signingOut.exchange (true);
    auth->signIn();
    EXPECT_EQ (recorder.errorNotices, 3);
    EXPECT_EQ (auth->callbackServer, nullptr);
    auth->signingOut.exchange (false);

    // The three refusals launched nothing; the one launch is that of the first sign-in.
    EXPECT_EQ (launches->urls().size(), 1);

    // Allowed again: the old text goes first, then the sign-in starts.
    recorder.states.clear();
    auth->signIn();
    EXPECT_EQ (auth->error, "");
    // Clearing the old text is a notice of its own, so the count goes from 3 to 4 without a new
    // error.
    EXPECT_EQ (recorder.errorNotices, 4);
    EXPECT_EQ (recorder.states, (std::vector<int> { vq::Auth::signingInState }));
    // The recorder still holds the first launch, so this waits for the second before cancelling.
    waitForLaunch (2);
    auth->cancelSignIn();
    ASSERT_TRUE (waitForOutcome (*auth));
}
} // namespace
