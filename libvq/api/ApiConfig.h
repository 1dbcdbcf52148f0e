#pragma once

namespace vq
{
// What a host may pass to CreateApi: five NUL-terminated texts, read one
// byte per character. Without a record the library's built-in settings
// apply; in a record, a null or empty field is an empty text.
struct ApiConfig
{
    const char* assistantApiBaseUrl;
    const char* accountApiBaseUrl;
    const char* loginBaseUrl;
    const char* oauthClientId;
    const char* environment;
};
} // namespace vq
