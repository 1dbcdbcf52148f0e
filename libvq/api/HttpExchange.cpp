/*
 * Runs HTTP requests on the scheduler's pool and sorts the way each one ends into a small set of
 * kinds. sendRequest turns away a base URL that is not secure; otherwise it queues a job that
 * builds address, body and options, passes them to runExchange and turns the outcome into a
 * response or a failure message. runExchange opens the stream through the request context and lets
 * readBody collect the answer, while a watchdog cuts the context off at the time limit. The
 * default limit is one atomic, since pool threads read it while another thread may set it.
 */
#include "libvq/api/HttpExchange.h"

#include "libvq/api/MessageThread.h"
#include "libvq/api/ServiceUrl.h"
#include "platform/Watchdog.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace vq
{
namespace
{
constexpr int defaultTimeLimitMs = 45000;

std::atomic<int> timeLimitMs { defaultTimeLimitMs };

// The failure of a request that never reached the pool: on the message
// thread, like every other completion the caller reposts, or at once when
// there is no message loop to post to.
void deliverRefusal (const TransportFailureCallback& onFailure, const juce::String& message)
{
    // The posted lambda holds a copy of the callback, so the original can still be called when the
    // post is refused.
    if (! callOnMessageThread ([onFailure, message] { onFailure (message); }))
        onFailure (message);
}

enum class BodyRead
{
    complete,
    tooLarge,
    broken
};

// The whole body, refusing to hold more than maxBytes of it.
BodyRead readBody (juce::WebInputStream& stream, int maxBytes, juce::String& text)
{
    juce::MemoryOutputStream received;
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto count = stream.read (buffer.get(), 65536);

        if (count <= 0)
            break;

        // Checked before the write, so the memory held never exceeds the cap: a body of exactly
        // maxBytes passes, one byte more ends the read as tooLarge.
        if (received.getDataSize() + (size_t) count > (size_t) maxBytes)
            return BodyRead::tooLarge;

        received.write (buffer.get(), (size_t) count);
    }

    // A connection that broke off mid-body ends the read like a finished
    // one; only the stream's error tells them apart.
    if (stream.isError())
        return BodyRead::broken;

    text = received.toString();
    return BodyRead::complete;
}

// Whether one of the header lines is an Authorization line.
bool carriesAuthorization (const juce::String& headers)
{
    // Leading blanks and letter case are ignored, so "  authorization: x" counts too; sendRequest
    // allows no redirect when this finds a line.
    for (const auto& line : juce::StringArray::fromLines (headers))
        if (line.trimStart().startsWithIgnoreCase ("Authorization:"))
            return true;

    return false;
}

juce::String fullPathOf (const juce::URL& baseUrl, const juce::String& endpointPath)
{
    const auto basePath = baseUrl.getSubPath (false);
    // withNewSubPath replaces the whole path, so the base URL's own has to be put in front: "v1"
    // and "models/7" give "v1/models/7".
    return basePath.isNotEmpty() ? basePath + "/" + endpointPath : endpointPath;
}
} // namespace

int getExchangeTimeLimitMs()
{
    return timeLimitMs.load();
}

void setExchangeTimeLimitMs (int milliseconds)
{
    timeLimitMs = milliseconds;
}

ExchangeOutcome runExchange (RequestScheduler::RequestContext& context,
                             const juce::URL& url,
                             const juce::URL::InputStreamOptions& options,
                             int timeLimitMs,
                             int maxBodyBytes)
{
    const auto start = juce::Time::currentTimeMillis();

    // Atomic because the watchdog's callback sets it while this thread may be blocked in opening
    // or reading.
    std::atomic<bool> expired { false };
    bool answered = false;
    auto read = BodyRead::broken;
    ExchangeOutcome outcome;

    {
        // Lives only in this block, so it is gone before the outcome is judged, and the locals its
        // callback refers to outlive it.
        const Watchdog watchdog (timeLimitMs, [&expired, &context]
        {
            expired = true;
            context.cutOff();
        });

        // With no stream, or a cancellation during opening, answered stays false, read stays
        // broken and the status stays 0.
        if (auto* stream = context.open (url, options); stream != nullptr && ! context.isCancelled())
        {
            answered = true;
            outcome.status = stream->getStatusCode();
            read = maxBodyBytes > 0 ? readBody (*stream, maxBodyBytes, outcome.text) : BodyRead::complete;
        }
    }

    using Kind = ExchangeOutcome::Kind;

    // The order decides when several things are true: cancellation wins over the time limit, and
    // the limit wins over a body that was read whole. For the last two cases, with a limit of
    // 45000, a break at 43999 ms is failed and one at 44000 ms is expired; a limit of 1000 or less
    // leaves no room for failed.
    if (context.isCancelled())
        outcome.kind = Kind::cancelled;
    else if (expired)
        outcome.kind = Kind::expired;
    else if (answered && read == BodyRead::complete)
        outcome.kind = Kind::answered;
    else if (read == BodyRead::tooLarge)
        outcome.kind = Kind::tooLarge;
    // JUCE reports its own connection time-out as a failed connection; one
    // that ends within a second of the limit ran out of time.
    else if (juce::Time::currentTimeMillis() - start < timeLimitMs - 1000)
        outcome.kind = Kind::failed;
    else
        outcome.kind = Kind::expired;

    // A body read whole can still end as expired or cancelled, so its text is dropped here. The
    // status is kept: putExamples decides by it even when the body was lost.
    if (outcome.kind != Kind::answered)
        outcome.text.clear();

    return outcome;
}

void sendRequest (std::shared_ptr<RequestScheduler> scheduler,
                  const juce::URL& baseUrl,
                  const juce::String& endpointPath,
                  const juce::String& command,
                  const juce::String& headers,
                  const juce::var& body,
                  ResponseCallback onResponse,
                  TransportFailureCallback onFailure)
{
    const auto host = baseUrl.getDomain();

    if (! isSecureServiceUrl (baseUrl))
    {
        deliverRefusal (onFailure, "Could not reach " + host + " (not an https address)");
        return;
    }

    // Everything is captured by value, because the job runs after sendRequest has returned.
    auto job = [baseUrl, fullPath = fullPathOf (baseUrl, endpointPath), body, command, headers,
                onResponse, onFailure, host] (RequestScheduler::RequestContext& context)
    {
        // Read once when the job starts, so a changed limit also reaches requests still queued,
        // and the connection time-out and the whole exchange use the same value.
        const auto limit = getExchangeTimeLimitMs();

        auto url = baseUrl.withNewSubPath (fullPath);
        // A void body means that no data is attached; anything else goes out as JSON on one line.
        const auto bodyText = body.isVoid() ? juce::String() : juce::JSON::toString (body, true, 15);

        if (bodyText.isNotEmpty())
            url = url.withPOSTData (juce::MemoryBlock (bodyText.toRawUTF8(), bodyText.getNumBytesAsUTF8()));

        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withHttpRequestCmd (command)
                                 .withConnectionTimeoutMs (limit)
                                 .withExtraHeaders (headers)
                                 .withNumRedirectsToFollow (carriesAuthorization (headers) ? 0 : 5);

        const auto outcome = runExchange (context, url, options, limit, maxResponseBytes);

        using Kind = ExchangeOutcome::Kind;

        if (outcome.kind == Kind::answered)
        {
            onResponse (outcome.status, outcome.text);
            return;
        }

        const auto reason = outcome.kind == Kind::cancelled ? "request cancelled"
                          : outcome.kind == Kind::expired   ? "no response within 45 s"
                          : outcome.kind == Kind::tooLarge  ? "response too large"
                                                            : "connection failed";

        onFailure ("Could not reach " + host + " (" + reason + ")");
    };

    // The null check comes first, as post needs a scheduler. The job has been moved from by the
    // time a post is refused, so the refusal uses this function's own onFailure and host.
    if (scheduler == nullptr || ! scheduler->post (std::move (job)))
        deliverRefusal (onFailure, "Could not reach " + host + " (the plug-in is shutting down)");
}

juce::String serverReason (const juce::var& answer)
{
    if (auto* object = answer.getDynamicObject())
    {
        // An empty text does not end the search: an errorMessage of "" with a message of "No such
        // product" gives "No such product".
        for (auto* key : { "errorMessage", "message", "error" })
        {
            if (object->hasProperty (key))
            {
                const auto text = object->getProperty (key).toString();

                if (text.isNotEmpty())
                    return text;
            }
        }
    }

    return {};
}

juce::String serverErrorText (int status, const juce::var& answer)
{
    const auto reason = serverReason (answer);
    return reason.isNotEmpty() ? reason : "HTTP " + juce::String (status) + " with no details from the server";
}
} // namespace vq
