#include "libvq/api/VqApi.h"

#include "libvq/api/Dataset.h"
#include "libvq/api/HttpExchange.h"
#include "libvq/api/MessageThread.h"
#include "libvq/api/PathPieces.h"
#include "libvq/api/RequestScheduler.h"
#include "libvq/api/ServiceJson.h"
#include "libvq/api/ServiceUrl.h"

#include <atomic>

namespace vq
{
namespace
{
constexpr int defaultUploadTimeLimitMs = 10 * 60 * 1000;

std::atomic<int> uploadTimeLimitMs { defaultUploadTimeLimitMs };

const juce::String noResponseText ("Server returned malformed HTTP response");

// Longest reason of a refused upload that is passed on: it ends up in a
// tooltip, not on a page.
constexpr int maxReasonLength = 200;

// What a refused upload says of why, or nothing: the service's JSON error
// fields, or else a short plain-text body. Markup (an HTML or XML error
// page) says nothing a person could read in a tooltip.
juce::String refusalReason (const juce::String& body)
{
    auto reason = serverReason (parseServiceJson (body));

    if (reason.isEmpty())
    {
        const auto text = body.trim();

        if (text.startsWithChar ('<') || text.startsWithChar ('{') || text.startsWithChar ('['))
            return {};

        reason = text;
    }

    // One line of printable text, whatever the body held: C0 and C1
    // controls alike (U+009B is the terminal's escape introducer in one
    // character) become spaces.
    juce::String line;

    for (const auto c : reason)
        line << (c < 0x20 || (c >= 0x7f && c <= 0x9f) ? (juce::juce_wchar) ' ' : c);

    line = line.trim();
    return line.length() > maxReasonLength ? line.substring (0, maxReasonLength).trimEnd() + "..." : line;
}

// The PUT of the examples, on a pool thread. The address comes from the
// server, so it is taken only when it keeps the examples off clear text:
// any other is never contacted and fails as an unreachable one does.
void putExamples (RequestScheduler::RequestContext& context,
                  const juce::String& address,
                  const juce::MemoryBlock& examples,
                  std::shared_ptr<Dataset> record,
                  const VqApi::DatasetCallback& onUploaded,
                  const FailureCallback& onFailure)
{
    // Unparsed, so that the query string goes out exactly as it came.
    const auto target = juce::URL::createWithoutParsing (address);
    auto outcome = ExchangeOutcome();

    if (isSecureServiceUrl (target))
    {
        // No sign-in header, and no redirect: no hop may leave https.
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withHttpRequestCmd ("PUT")
                                 .withConnectionTimeoutMs (getExchangeTimeLimitMs())
                                 .withNumRedirectsToFollow (0);

        // The body is read for the reason of a refusal, within the
        // bounds of every other answer.
        outcome = runExchange (context, target.withPOSTData (examples), options, VqApi::getUploadTimeLimitMs(),
                               maxResponseBytes);
    }

    using Kind = ExchangeOutcome::Kind;

    // The status decides, also when the body that followed it could not be
    // read whole: then there is only no reason.
    const auto answered = outcome.kind == Kind::answered || (outcome.status > 0 && outcome.kind != Kind::cancelled);

    if (! answered)
    {
        callOnMessageThread ([onFailure] { onFailure (std::nullopt, std::nullopt, noResponseText); });
        return;
    }

    const auto reason = outcome.status == 200 ? juce::String() : refusalReason (outcome.text);

    callOnMessageThread ([status = outcome.status, reason, record, onUploaded, onFailure]
    {
        if (status == 200)
            onUploaded (record);
        else
            onFailure (status, std::nullopt,
                       "Upload failed, HTTP status code " + juce::String (status) + (reason.isNotEmpty() ? ": " + reason : juce::String()));
    });
}
} // namespace

int VqApi::getUploadTimeLimitMs()
{
    return uploadTimeLimitMs.load();
}

void VqApi::setUploadTimeLimitMs (int milliseconds)
{
    uploadTimeLimitMs = milliseconds;
}

void VqApi::uploadExamples (std::shared_ptr<Dataset> record,
                            const juce::var& examples,
                            DatasetCallback onUploaded,
                            FailureCallback onFailure)
{
    if (record == nullptr || record->url.isEmpty())
    {
        onFailure (std::nullopt, std::nullopt, "server did not provide upload URL");
        return;
    }

    const auto text = juce::JSON::toString (examples);
    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

    const auto posted = scheduler->post ([address = record->url, bytes, record, onUploaded, onFailure] (RequestScheduler::RequestContext& context)
    {
        putExamples (context, address, bytes, record, onUploaded, onFailure);
    });

    if (! posted)
        onFailure (std::nullopt, std::nullopt, "Upload cancelled");
}

void VqApi::uploadDataset (const juce::String& productId,
                           const juce::String& name,
                           const juce::String& description,
                           const juce::var& schema,
                           const juce::String& schemaHash,
                           const juce::var& examples,
                           DatasetCallback onUploaded,
                           FailureCallback onFailure,
                           DatasetCallback onCreated)
{
    auto* body = new juce::DynamicObject();
    body->setProperty ("name", name);
    body->setProperty ("description", description);
    body->setProperty ("schema", schema);
    body->setProperty ("schemaHash", schemaHash);

    const auto onRecord = [weakApi = weak_from_this(), weakPool = std::weak_ptr<RequestScheduler> (scheduler),
                           examples, onUploaded, onFailure, onCreated] (std::shared_ptr<Dataset> record)
    {
        const auto api = weakApi.lock();
        const auto pool = weakPool.lock();

        if (api == nullptr || pool == nullptr)
            return;

        if (onCreated != nullptr && record->url.isNotEmpty())
            onCreated (record);

        api->uploadExamples (record, examples, onUploaded, onFailure);
    };

    sendPostRequest<Dataset> (scheduler, tokens, juce::URL (assistantApiBaseUrl), "products/" + pathSegment (productId) + "/datasets",
                              juce::var (body), onRecord,
                              [onFailure] (std::optional<int> status, std::optional<int> code, const juce::String& message)
                              {
                                  callOnMessageThread ([onFailure, status, code, message] { onFailure (status, code, message); });
                              });
}
} // namespace vq
