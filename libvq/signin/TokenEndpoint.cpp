/*
 * Builds the form POST and its stream options, then leaves sending, reading and judging the
 * outcome to runExchange.
 */
#include "libvq/signin/TokenEndpoint.h"

namespace vq
{
ExchangeOutcome postToTokenEndpoint (RequestScheduler::RequestContext& context,
                                     const juce::URL& loginBaseUrl,
                                     const juce::String& form,
                                     int maxReplyBytes)
{
    const auto url = loginBaseUrl.withNewSubPath ("oauth2/token").withPOSTData (form);
    // The same limit is used twice: as the connection timeout in the options and as the limit
    // runExchange is given for the exchange.
    const auto limit = getExchangeTimeLimitMs();

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withHttpRequestCmd ("POST")
                             .withConnectionTimeoutMs (limit)
                             .withExtraHeaders ("Content-Type: application/x-www-form-urlencoded\r\n")
                             .withNumRedirectsToFollow (0);

    return runExchange (context, url, options, limit, maxReplyBytes);
}
} // namespace vq
