#include "libvq/signin/AuthCallbackServer.h"

#include "libvq/api/HttpExchange.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/api/ServiceJson.h"
#include "libvq/signin/Session.h"
#include "libvq/signin/SignInRequest.h"
#include "libvq/signin/SteadyClock.h"
#include "libvq/signin/TokenEndpoint.h"

#include <cxxabi.h>
#include <sys/socket.h>

#include <stdexcept>

// How one accepted connection of the sign-in listener is served: the
// request header read with a size limit and an idle limit, the redirect
// recognised by its state, the code exchanged for tokens, and the browser
// answered.
namespace vq
{
namespace
{
const juce::String cancelledText ("Sign-in cancelled");

[[noreturn]] void fail (const juce::String& text)
{
    throw std::runtime_error (text.toStdString());
}

// Where the blank line ending a request header starts, looking from `from`
// on; -1 when it has not come yet.
int findHeaderEnd (const juce::MemoryOutputStream& received, size_t from)
{
    const auto* data = static_cast<const char*> (received.getData());
    const auto size = received.getDataSize();

    for (auto i = from; i + 4 <= size; ++i)
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n')
            return (int) i;

    return -1;
}

juce::String requestLineOf (const juce::MemoryOutputStream& received)
{
    const auto* data = static_cast<const char*> (received.getData());
    const auto size = received.getDataSize();
    size_t end = 0;

    while (end + 1 < size && ! (data[end] == '\r' && data[end + 1] == '\n'))
        ++end;

    return juce::String::fromUTF8 (data, (int) end);
}
} // namespace

// The token request runs on the listener thread through the same exchange
// as every other request of the library (time limit, size limit), with its
// stream kept where a cancel from the message thread can reach it.
class AuthCallbackServer::TokenExchange final : public RequestScheduler::RequestContext
{
public:
    explicit TokenExchange (AuthCallbackServer& ownerToUse) : owner (ownerToUse) {}

    ~TokenExchange() override
    {
        const juce::ScopedLock sl (owner.tokenRequestLock);
        owner.tokenRequest.reset();
    }

    juce::WebInputStream* open (const juce::URL& url, const juce::URL::InputStreamOptions& options) override
    {
        juce::WebInputStream* opened = nullptr;

        {
            const juce::ScopedLock sl (owner.tokenRequestLock);

            if (isCancelled() || wasCutOff)
                return nullptr;

            owner.tokenRequest = makeRequestStream (url, options);
            opened = owner.tokenRequest.get();
        }

        // Connected outside the lock, so that a cancel never waits for it.
        return connectForResponse (*opened) && ! isCancelled() ? opened : nullptr;
    }

    bool isCancelled() const override { return owner.threadShouldExit(); }

    void cutOff() override
    {
        const juce::ScopedLock sl (owner.tokenRequestLock);
        wasCutOff = true;

        if (owner.tokenRequest != nullptr)
            owner.tokenRequest->cancel();
    }

private:
    AuthCallbackServer& owner;
    bool wasCutOff = false;
};

bool AuthCallbackServer::handleConnection (juce::StreamingSocket& connection, const juce::String& codeVerifier)
{
    juce::MemoryOutputStream received (256);
    auto lastDataMs = steadyNowMs();
    const auto idleLimitMs = getIdleConnectionLimitMs();

    for (;;)
    {
        if (! connection.isConnected())
            return giveUpConnection();

        const auto ready = connection.waitUntilReady (true, 250);

        if (ready < 0)
            return giveUpConnection();

        if (threadShouldExit())
        {
            finishWithCancel (&connection);
            return true;
        }

        const auto now = steadyNowMs();

        // A connection that says nothing, or too little too slowly, would
        // hold the listener (it serves one at a time) and the sign-in.
        if (now >= redirectDeadlineMs)
            return giveUpConnection();

        if (ready == 0)
        {
            if (now - lastDataMs >= idleLimitMs)
                return giveUpConnection();

            continue;
        }

        const auto searchFrom = received.getDataSize() >= 3 ? received.getDataSize() - 3 : (size_t) 0;
        const auto first = connection.read (scratch.data(), (int) scratch.size(), false);

        if (first > 0)
        {
            received.write (scratch.data(), (size_t) first);
            lastDataMs = now;

            // Whatever has already arrived, but never much beyond the limit.
            while (received.getDataSize() <= (size_t) maxRequestHeaderBytes)
            {
                const auto more = connection.read (scratch.data(), (int) scratch.size(), false);

                if (more <= 0)
                    break;

                received.write (scratch.data(), (size_t) more);
            }
        }

        if (findHeaderEnd (received, searchFrom) >= 0)
            return serveRequest (connection, requestLineOf (received), codeVerifier);

        if (first <= 0 || ! connection.isConnected())
            return giveUpConnection();

        // Too long to be a browser's redirect: closed without an answer.
        if (received.getDataSize() > (size_t) maxRequestHeaderBytes)
            return giveUpConnection();
    }
}

bool AuthCallbackServer::giveUpConnection()
{
    const juce::ScopedLock sl (trace->lock);
    ++trace->closedWithoutRequest;
    return false;
}

bool AuthCallbackServer::serveRequest (juce::StreamingSocket& connection,
                                       const juce::String& requestLine,
                                       const juce::String& codeVerifier)
{
    try
    {
        {
            const juce::ScopedLock sl (trace->lock);
            trace->redirectReceived = true;
            trace->requestLine = SignInRequest::redact (requestLine);
        }

        using Kind = SignInRequest::Redirect::Kind;
        const auto redirect = SignInRequest::parseRedirect (requestLine, state);

        switch (redirect.kind)
        {
            case Kind::notForUs:
                // A favicon, a stray page, a guess at the state: the sign-in
                // goes on waiting for its own redirect.
                sendResponse (connection, "HTTP/1.1 404 Not Found", {});
                return false;

            case Kind::refused:
                fail ("The login server refused the sign-in: " + redirect.error
                      + (redirect.description.isNotEmpty() ? ": " + redirect.description : juce::String())
                      + " (redirect port " + juce::String (port) + ")");

            case Kind::noCode:
                fail ("The browser redirect did not contain a sign-in code");

            case Kind::code:
                break;
        }

        {
            const juce::ScopedLock sl (trace->lock);
            trace->code = redirect.code.length();
        }

        auto session = exchangeCode (redirect.code, codeVerifier);
        postOutcome ({ std::move (session), {}, false });
        sendResponse (connection, "HTTP/1.1 200 OK", SignInRequest::resultPage ("You have been signed in"));
        return true;
    }
    catch (abi::__forced_unwind&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        finishWithError (&connection, juce::String::fromUTF8 (e.what()));
    }
    catch (const std::string& text)
    {
        finishWithError (&connection, juce::String::fromUTF8 (text.c_str()));
    }
    catch (...)
    {
        finishWithError (&connection, "Unknown error");
    }

    return true;
}

std::shared_ptr<Session> AuthCallbackServer::exchangeCode (const juce::String& code, const juce::String& codeVerifier)
{
    const auto unreachable = "Could not reach " + loginBaseUrl.getDomain() + " to complete the sign-in";

    const auto form = "grant_type=authorization_code&code=" + juce::URL::addEscapeChars (code, true)
                    + "&client_id=" + juce::URL::addEscapeChars (oauthClientId, true)
                    + "&redirect_uri=" + juce::URL::addEscapeChars (redirectUri(), true)
                    + "&code_verifier=" + juce::URL::addEscapeChars (codeVerifier, true);

    ExchangeOutcome outcome;

    {
        TokenExchange exchange (*this);
        outcome = postToTokenEndpoint (exchange, loginBaseUrl, form, maxTokenReplyBytes);
    }

    if (threadShouldExit() || outcome.kind == ExchangeOutcome::Kind::cancelled)
        fail (cancelledText);

    if (outcome.kind != ExchangeOutcome::Kind::answered)
        fail (unreachable);

    if (outcome.status != 200)
    {
        const auto answer = parseServiceJson (outcome.text);
        juce::String errorCode, description;

        if (auto* object = answer.getDynamicObject())
        {
            if (object->hasProperty ("error"))
                errorCode = object->getProperty ("error").toString();

            if (object->hasProperty ("error_description"))
                description = object->getProperty ("error_description").toString();
        }

        fail ("The login server refused to complete the sign-in (HTTP " + juce::String (outcome.status)
              + (errorCode.isNotEmpty() ? " " + errorCode : juce::String())
              + (description.isNotEmpty() ? ": " + description : juce::String())
              + ", redirect port " + juce::String (port) + ")");
    }

    juce::String reason;
    auto session = Session::tryParse (outcome.text, reason);

    if (session == nullptr)
        fail ("The login server returned a session that could not be read (" + reason + ")");

    return session;
}

void AuthCallbackServer::sendResponse (juce::StreamingSocket& connection, const juce::String& statusLine, const juce::String& body)
{
    const auto text = SignInRequest::responseText (statusLine, body);
    const auto* data = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        if (! connection.isConnected() || connection.waitUntilReady (false, 1000) != 1)
            return;

        // MSG_NOSIGNAL: a browser that has gone must not raise SIGPIPE in
        // the host, whose default action ends the process.
        const auto sent = ::send (connection.getRawSocketHandle(), data, remaining, MSG_NOSIGNAL);

        if (sent <= 0)
            return;

        data += sent;
        remaining -= (size_t) sent;
    }

    // The end of the answer; then let the browser close first, so that
    // closing here does not reset a connection the page is still on.
    ::shutdown (connection.getRawSocketHandle(), SHUT_WR);

    for (int attempt = 0; attempt < 8; ++attempt)
    {
        if (threadShouldExit() || ! connection.isConnected())
            return;

        const auto ready = connection.waitUntilReady (true, 250);

        if (ready < 0)
            return;

        if (ready > 0 && connection.read (scratch.data(), (int) scratch.size(), false) <= 0)
            return;
    }
}
} // namespace vq
