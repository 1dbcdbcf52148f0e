#pragma once

#include "libvq/api/RequestScheduler.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace vq
{
// Status and whole body of an answer, whatever the status.
using ResponseCallback = std::function<void (int status, const juce::String& text)>;

// "Could not reach <host> (<reason>)" when no answer came.
using TransportFailureCallback = std::function<void (const juce::String& message)>;

// One HTTP exchange with a service, run on the request pool. The endpoint
// path goes below the base URL's own path. Exactly one callback is called,
// once and later: the response callback or a transport failure on the pool
// thread that ran the exchange; a refused request's failure on the library's
// message thread (at once when there is no message loop).
//
// A base URL that fails isSecureServiceUrl is never contacted. Every
// exchange ends within the time limit, body included; a longer answer is
// cut off and fails, as does a body above maxResponseBytes. A request that
// carries an Authorization line follows no redirect: the token must never
// be replayed to another address, so a 3xx reaches the caller as it is.
void sendRequest (std::shared_ptr<RequestScheduler> scheduler,
                  const juce::URL& baseUrl,
                  const juce::String& endpointPath,
                  const juce::String& command,
                  const juce::String& headers,
                  const juce::var& body,
                  ResponseCallback onResponse,
                  TransportFailureCallback onFailure);

// The message for an unsuccessful answer: the first non-empty of its
// "errorMessage", "message" and "error", else "HTTP <status> with no details
// from the server".
juce::String serverErrorText (int status, const juce::var& answer);

// The reason an answer gives (as above), or empty when it gives none.
juce::String serverReason (const juce::var& answer);

// Longest reply body read, in bytes.
inline constexpr int maxResponseBytes = 16 * 1024 * 1024;

// The time limit of one exchange from its start to the last byte (45 s).
// Tests shorten it.
int getExchangeTimeLimitMs();
void setExchangeTimeLimitMs (int milliseconds);

// How one exchange on a pool thread ended.
struct ExchangeOutcome
{
    enum class Kind
    {
        answered,   // status and, when asked for, the whole body
        cancelled,  // the job was stopped or the scheduler is stopping
        expired,    // the time limit ran out
        tooLarge,   // the body was longer than allowed
        failed      // no connection, or it broke off
    };

    Kind kind = Kind::failed;
    int status = 0;
    juce::String text;
};

// Opens the stream through the context and, with maxBodyBytes above 0,
// reads the whole body, all within timeLimitMs from the start: a server that
// trickles keeps libcurl's own low-speed limit satisfied for ever, so the
// exchange is cut off from outside. With maxBodyBytes 0 only the status is
// read. The caller's options decide method, headers, redirects and the
// connection time-out.
ExchangeOutcome runExchange (RequestScheduler::RequestContext& context,
                             const juce::URL& url,
                             const juce::URL::InputStreamOptions& options,
                             int timeLimitMs,
                             int maxBodyBytes);
} // namespace vq
