/*
 * Takes a JSON request from the message thread through the sign-in and the network and back again.
 * One shared, constant record travels in the callbacks of every step, which keeps it alive until
 * the last of them is gone. An attempt fetches the header line, sends, and has the answer judged
 * on a pool thread; a first 401 leads through a renewal to a second attempt, and the isRetry flag
 * carried along makes the next 401 final.
 */
#include "libvq/api/ApiRequest.h"

#include "libvq/api/HttpExchange.h"
#include "libvq/api/MessageThread.h"
#include "libvq/api/ServiceJson.h"

namespace vq
{
namespace
{
constexpr int unauthorizedStatus = 401;
constexpr int excerptLength = 80;

const juce::String shuttingDownText ("the library is shutting down");

// What every attempt of one request sends again unchanged.
struct Request
{
    // Locked anew at each step that needs it; a null result means the owner has gone and the
    // request ends with shuttingDownText.
    std::weak_ptr<RequestScheduler> scheduler;
    std::weak_ptr<BearerTokenSource> auth;
    // Tells a request that never had a token source from one whose source has since gone, since
    // both weak pointers lock to null. Without it the second kind would be sent with no bearer
    // token.
    bool hasAuth = false;
    juce::URL baseUrl;
    juce::String path;
    juce::String method;
    juce::var body;
    ApiResponseCallback onResponse;
    ApiFailureCallback onFailure;
};

using RequestPtr = std::shared_ptr<const Request>;

// Declared ahead because the calls form a circle: attempt, send, onAnswer, renewAndRetry, and
// attempt again.
void attempt (const RequestPtr& request, bool isRetry);

juce::String notJsonMessage (int status, const juce::String& text)
{
    // Trimming comes first so that leading blank lines do not use up the 80 characters. Line
    // breaks are swapped one for one, so CR LF becomes two spaces and the length stays within the
    // limit.
    const auto excerpt = text.trim().substring (0, excerptLength).replaceCharacter ('\r', ' ').replaceCharacter ('\n', ' ');

    juce::String message = "HTTP " + juce::String (status) + " returned a page that is not JSON";

    if (excerpt.isNotEmpty())
        message << " (starts with \"" << excerpt << "\")";

    return message + ". If you are on public Wi-Fi, open a browser to complete the network sign-in, then retry.";
}

// The second 401: the server does not take even a renewed token.
void reject (const RequestPtr& request)
{
    // Only ending the session needs the source; the failure callback below runs even when it has
    // gone.
    if (auto auth = request->auth.lock())
        auth->rejectSession ("The server rejected your sign-in (HTTP 401 from " + request->path
                             + "). Your session may have expired or this computer's clock may be wrong (local time "
                             + juce::Time::getCurrentTime().toISO8601 (true) + "). Please sign in again.");

    request->onFailure ("the server rejected the sign-in (HTTP 401)");
}

// The first 401: renew, then send once more.
void renewAndRetry (const RequestPtr& request)
{
    const auto auth = request->auth.lock();

    if (auth == nullptr)
    {
        request->onFailure (shuttingDownText);
        return;
    }

    auth->reauthenticate ([request]
                          {
                              // Either owner may have gone while the renewal ran, so both are
                              // checked again. Passing true is what keeps a server that always
                              // answers 401 from causing an endless loop.
                              if (request->scheduler.lock() != nullptr && request->auth.lock() != nullptr)
                                  attempt (request, true);
                              else
                                  request->onFailure (shuttingDownText);
                          },
                          [request] (const juce::String& text)
                          {
                              request->onFailure ("the sign-in could not be renewed: " + text);
                          });
}

// On a pool thread: judge and parse, then hand the outcome to the message
// thread.
void onAnswer (const RequestPtr& request, bool isRetry, int status, const juce::String& text)
{
    // Without a token source there is nothing to renew, so a 401 is then handled like any other
    // status.
    if (status == unauthorizedStatus && request->hasAuth)
    {
        // The token source may only be used on the message thread, hence the hop before either
        // branch.
        callOnMessageThread ([request, isRetry] { isRetry ? reject (request) : renewAndRetry (request); });
        return;
    }

    // An empty body is no JSON but no error either; any other text must hold
    // an object or an array.
    const auto value = text.trim().isEmpty() ? juce::var() : parseServiceJson (text);

    // Text that is not blank but parses to void is the failure case: "{}" reaches onResponse,
    // "<html>" reaches onFailure.
    if (text.trim().isEmpty() || ! value.isVoid())
        callOnMessageThread ([request, status, value] { request->onResponse (status, value); });
    else
        callOnMessageThread ([request, message = notJsonMessage (status, text)] { request->onFailure (message); });
}

// The header line must be empty or end in CR LF, because Content-Type is appended directly to it.
void send (const RequestPtr& request, bool isRetry, const juce::String& headerLine)
{
    const auto scheduler = request->scheduler.lock();

    if (scheduler == nullptr)
    {
        request->onFailure (shuttingDownText);
        return;
    }

    sendRequest (scheduler, request->baseUrl, request->path, request->method,
                 headerLine + "Content-Type: application/json\r\n", request->body,
                 [request, isRetry] (int status, const juce::String& text) { onAnswer (request, isRetry, status, text); },
                 [request] (const juce::String& text)
                 {
                     callOnMessageThread ([request, text] { request->onFailure (text); });
                 });
}

void attempt (const RequestPtr& request, bool isRetry)
{
    if (! request->hasAuth)
    {
        send (request, isRetry, {});
        return;
    }

    const auto auth = request->auth.lock();

    if (auth == nullptr)
    {
        request->onFailure (shuttingDownText);
        return;
    }

    // A retry asks for the header line again instead of reusing the old one, so it carries the
    // renewed token.
    auth->onceAuthenticated ([request, isRetry] (const juce::String& headerLine) { send (request, isRetry, headerLine); },
                             [request] (const juce::String& text) { request->onFailure (text); });
}
} // namespace

void sendApiRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                     std::shared_ptr<BearerTokenSource> auth,
                     const juce::URL& baseUrl,
                     const juce::String& path,
                     const juce::String& method,
                     const juce::var& body,
                     ApiResponseCallback onResponse,
                     ApiFailureCallback onFailure)
{
    auto request = std::make_shared<Request>();
    request->scheduler = scheduler;
    request->auth = auth;
    // Recorded while the caller's shared pointer is still at hand; the weak copy could not answer
    // this later.
    request->hasAuth = auth != nullptr;
    request->baseUrl = baseUrl;
    request->path = path;
    request->method = method;
    request->body = body;
    request->onResponse = std::move (onResponse);
    request->onFailure = std::move (onFailure);

    attempt (request, false);
}
} // namespace vq
