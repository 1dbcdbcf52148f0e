#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Hands a link or a local path to the desktop's opener. JUCE's own helpers
// (URL::launchInDefaultBrowser, Process::openDocument, File::startAsProcess)
// pass the text through "/bin/sh -c" unescaped on Linux, so a link taken from
// a preset file or a server reply could run commands. Everything that opens
// something for the user goes through here instead: the text is checked
// against the kinds the caller is prepared to open, then given to xdg-open as
// a single argument, without a shell.
class LinkLauncher
{
public:
    // What a caller accepts, combined with |. A server's link is https only,
    // a preset author's link http or https, a file or folder a path only.
    enum Accept
    {
        https    = 1 << 0,
        http     = 1 << 1,
        filePath = 1 << 2
    };

    // Receives the argument vector, program name first.
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    // True when the text is one of the accepted kinds: a web link with the
    // scheme, a host and no white space or control characters, or an
    // absolute path without control characters.
    static bool isAcceptable (const juce::String& target, int accepted);

    // Opens the target when it is acceptable. Returns false when it is not,
    // or when the opener could not be started.
    static bool open (const juce::String& target, int accepted);

    // Replaces the process-wide launcher (tests record what would have been
    // started) and returns the one it replaces. An empty function restores
    // the default.
    static Launcher setLauncher (Launcher replacement);

    // The default launcher: posix_spawnp of the argument vector, stdin from
    // /dev/null, no inherited descriptors beyond the standard three.
    static bool spawnDetached (const juce::StringArray& arguments);
};
