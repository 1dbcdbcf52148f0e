#include "libvq/api/HttpExchange.h"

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
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::callAsync ([onFailure, message] { onFailure (message); }))
        return;

    onFailure (message);
}

enum class BodyRead
{
    complete,
    tooLarge,
    broken
};

// The whole body, refusing to hold more than maxResponseBytes of it.
BodyRead readBody (juce::WebInputStream& stream, juce::String& text)
{
    juce::MemoryOutputStream received;
    juce::HeapBlock<char> buffer (65536);

    for (;;)
    {
        const auto count = stream.read (buffer.get(), 65536);

        if (count <= 0)
            break;

        if (received.getDataSize() + (size_t) count > (size_t) maxResponseBytes)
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

juce::String fullPathOf (const juce::URL& baseUrl, const juce::String& endpointPath)
{
    const auto basePath = baseUrl.getSubPath (false);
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

    auto job = [baseUrl, fullPath = fullPathOf (baseUrl, endpointPath), body, command, headers,
                onResponse, onFailure, host] (RequestScheduler::RequestContext& context)
    {
        const auto start = juce::Time::currentTimeMillis();
        const auto limit = getExchangeTimeLimitMs();

        auto url = baseUrl.withNewSubPath (fullPath);
        const auto bodyText = body.isVoid() ? juce::String() : juce::JSON::toString (body, true, 15);

        if (bodyText.isNotEmpty())
            url = url.withPOSTData (juce::MemoryBlock (bodyText.toRawUTF8(), bodyText.getNumBytesAsUTF8()));

        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withHttpRequestCmd (command)
                                 .withConnectionTimeoutMs (limit)
                                 .withExtraHeaders (headers);

        std::atomic<bool> expired { false };
        bool answered = false;
        auto read = BodyRead::broken;
        int status = 0;
        juce::String text;

        {
            // A server that trickles its answer keeps libcurl's low-speed
            // limit satisfied for ever; the watchdog ends the exchange.
            const Watchdog watchdog (limit, [&expired, &context]
            {
                expired = true;
                context.cutOff();
            });

            if (auto* stream = context.open (url, options); stream != nullptr && ! context.isCancelled())
            {
                answered = true;
                status = stream->getStatusCode();
                read = readBody (*stream, text);
            }
        }

        if (answered && read == BodyRead::complete && ! expired && ! context.isCancelled())
        {
            onResponse (status, text);
            return;
        }

        juce::String reason;

        if (context.isCancelled())
            reason = "request cancelled";
        else if (expired)
            reason = "no response within 45 s";
        else if (read == BodyRead::tooLarge)
            reason = "response too large";
        else if (juce::Time::currentTimeMillis() - start < limit - 1000)
            reason = "connection failed";
        else
            reason = "no response within 45 s";

        onFailure ("Could not reach " + host + " (" + reason + ")");
    };

    if (scheduler == nullptr || ! scheduler->post (std::move (job)))
        deliverRefusal (onFailure, "Could not reach " + host + " (the plug-in is shutting down)");
}

juce::String serverErrorText (int status, const juce::var& answer)
{
    if (auto* object = answer.getDynamicObject())
    {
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

    return "HTTP " + juce::String (status) + " with no details from the server";
}
} // namespace vq
