// The Standalone program's entry point, in place of JUCE's own. JUCE's
// application makes its window as it starts, and without a display it dies
// doing so (a segmentation fault inside the window's constructor): a user
// on a machine without one (over ssh, DISPLAY unset) learns nothing from
// that. This one first makes sure there is a display to open; when there
// is none it says so, names the installed plug-in that hosts load without
// one, says how to start the program under a display, and ends with code 1.
// With a display, JUCE's application starts as before.
//
// DISPLAY unset is no display here, although Xlib would then try ":0",
// which may be another user's server.

#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

// Defined by JUCE's Standalone client: makes JUCE's application.
juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
// Why no display can be opened, or nothing when one can.
std::optional<std::string> whyNoDisplay()
{
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == '\0')
        return "DISPLAY is not set";

    Display* display = XOpenDisplay (name);

    if (display == nullptr)
        return "the display \"" + std::string (name) + "\" named by DISPLAY cannot be opened";

    XCloseDisplay (display);
    return std::nullopt;
}

// The copies of the plug-in in the folders that hosts search.
std::vector<std::string> installedPlugins()
{
    std::vector<std::filesystem::path> candidates;

    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != '\0')
        candidates = { std::filesystem::path (home) / ".vst3/Zestrel.vst3", std::filesystem::path (home) / ".lv2/Zestrel.lv2" };

    for (const char* folder : { "/usr/local/lib/vst3/Zestrel.vst3", "/usr/lib/vst3/Zestrel.vst3",
                                "/usr/local/lib/lv2/Zestrel.lv2", "/usr/lib/lv2/Zestrel.lv2" })
        candidates.emplace_back (folder);

    std::vector<std::string> found;
    std::error_code error;

    for (const auto& candidate : candidates)
        if (std::filesystem::is_directory (candidate, error))
            found.push_back (candidate.string());

    return found;
}

void explain (const std::string& why, const char* program)
{
    std::cerr << "Zestrel: the Standalone program needs a display, and there is none: " << why << ".\n";

    const auto installed = installedPlugins();

    if (installed.empty())
    {
        std::cerr << "The plug-in is not installed in the folders hosts search (~/.vst3, ~/.lv2, /usr/local/lib/vst3, "
                     "/usr/lib/vst3, /usr/local/lib/lv2, /usr/lib/lv2); ./run.sh installs it.\n";
    }
    else
    {
        std::cerr << "The plug-in itself is installed for hosts to load, with or without a display:\n";

        for (const auto& path : installed)
            std::cerr << "  " << path << "\n";
    }

    std::cerr << "To start the Standalone program, run it in a desktop session, or with DISPLAY naming a running X server "
                 "(for example: DISPLAY=:0 " << program << "), or over ssh with X forwarding (ssh -X).\n";
}
} // namespace

int main (int argc, char* argv[])
{
    if (const auto why = whyNoDisplay())
    {
        explain (*why, argc > 0 ? argv[0] : "Zestrel");
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
