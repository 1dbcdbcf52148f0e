#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The full name of the user running the process, as the account database
// keeps it: the first comma-separated field of the account's GECOS entry
// (the rest holds room and telephone numbers). Empty when the account has
// none.
class UserFullName
{
public:
    using Source = std::function<juce::String()>;

    // The name from the current source (the account database by default).
    static juce::String get();

    // Replaces the process-wide source (tests give a name of their own) and
    // returns the one it replaces. An empty function restores the default.
    static Source setSource (Source replacement);

    // The name part of a GECOS field: up to its first comma, trimmed.
    static juce::String fromGecos (const char* gecos);

    // The default source: the GECOS entry of the process's real user.
    static juce::String readFromAccount();
};
