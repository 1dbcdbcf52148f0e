#pragma once

#include "libvq/api/ApiRequest.h"
#include "libvq/api/HttpExchange.h"
#include "libvq/api/RecordJson.h"

#include <functional>
#include <memory>
#include <optional>

// The three request templates every endpoint goes through. Each sends one
// authenticated JSON exchange and turns its outcome into exactly one call:
// the success callback with the endpoint's Response, built from the whole
// parsed answer, or the failure callback with the API failure. Only the one
// success status counts (200 for GET and PATCH, 201 for POST); any other
// status fails with that status, the answer's "errorCode" when it is an
// object that has one, and the server's error text. A Response whose
// construction throws fails with the success status and no code.
namespace vq
{
// An HTTP status when the server answered, a server error code when its
// answer carried one, and a message for the user.
using FailureCallback = std::function<void (std::optional<int> status, std::optional<int> errorCode, const juce::String& message)>;

inline const char* const decodeFailureText = "Could not decode object. Payload malformed or incomplete";

// The list under the key, or DecodeError when there is none.
inline const juce::Array<juce::var>& requiredList (const juce::var& json, const juce::Identifier& key)
{
    if (auto* list = json[key].getArray())
        return *list;

    throw DecodeError ("missing list");
}

namespace detail
{
template <typename Response>
void sendTypedRequest (const std::shared_ptr<RequestScheduler>& scheduler,
                       std::shared_ptr<BearerTokenSource> auth,
                       const juce::URL& baseUrl,
                       const juce::String& path,
                       const juce::String& method,
                       const juce::var& body,
                       int successStatus,
                       std::function<void (std::shared_ptr<Response>)> onSuccess,
                       FailureCallback onFailure)
{
    sendApiRequest (scheduler, std::move (auth), baseUrl, path, method, body,
                    [successStatus, onSuccess, onFailure] (int status, const juce::var& value)
                    {
                        if (status != successStatus)
                        {
                            onFailure (status, optionalIntField (value, "errorCode"), serverErrorText (status, value));
                            return;
                        }

                        std::shared_ptr<Response> response;

                        try
                        {
                            response = std::make_shared<Response> (value);
                        }
                        catch (...)
                        {
                            onFailure (status, std::nullopt, decodeFailureText);
                            return;
                        }

                        onSuccess (std::move (response));
                    },
                    [onFailure] (const juce::String& message) { onFailure (std::nullopt, std::nullopt, message); });
}
} // namespace detail

template <typename Response>
void sendGetRequest (const std::shared_ptr<RequestScheduler>& scheduler, std::shared_ptr<BearerTokenSource> auth, const juce::URL& baseUrl,
                     const juce::String& path, std::function<void (std::shared_ptr<Response>)> onSuccess, FailureCallback onFailure)
{
    detail::sendTypedRequest<Response> (scheduler, std::move (auth), baseUrl, path, "GET", {}, 200,
                                        std::move (onSuccess), std::move (onFailure));
}

template <typename Response>
void sendPostRequest (const std::shared_ptr<RequestScheduler>& scheduler, std::shared_ptr<BearerTokenSource> auth, const juce::URL& baseUrl,
                      const juce::String& path, const juce::var& body, std::function<void (std::shared_ptr<Response>)> onSuccess,
                      FailureCallback onFailure)
{
    detail::sendTypedRequest<Response> (scheduler, std::move (auth), baseUrl, path, "POST", body, 201,
                                        std::move (onSuccess), std::move (onFailure));
}

template <typename Response>
void sendPatchRequest (const std::shared_ptr<RequestScheduler>& scheduler, std::shared_ptr<BearerTokenSource> auth, const juce::URL& baseUrl,
                       const juce::String& path, const juce::var& body, std::function<void (std::shared_ptr<Response>)> onSuccess,
                       FailureCallback onFailure)
{
    detail::sendTypedRequest<Response> (scheduler, std::move (auth), baseUrl, path, "PATCH", body, 200,
                                        std::move (onSuccess), std::move (onFailure));
}
} // namespace vq
