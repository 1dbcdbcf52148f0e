#pragma once

// The stand-in browser (browser_standin.py) first on PATH as "xdg-open",
// where the link launcher looks for the desktop's opener, for as long as
// the object lives. Tests that use it define VQ_TEST_BROWSER_STANDIN.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vqtest
{
class BrowserStandInOnPath
{
public:
    // Writes the wrapper into the folder; `arguments` (already quoted for
    // the shell) go before the address.
    explicit BrowserStandInOnPath (const juce::File& folder, const juce::String& arguments = {})
    {
        const auto wrapper = folder.getChildFile ("xdg-open");
        ready = wrapper.replaceWithText ("#!/bin/sh\nexec '" CORVELL_TEST_PYTHON3 "' '" VQ_TEST_BROWSER_STANDIN "' "
                                             + arguments + " \"$@\"\n",
                                         false, false, nullptr)
             && wrapper.setExecutePermission (true);

        const char* path = std::getenv ("PATH");
        previousPath = path != nullptr ? path : "";
        ::setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~BrowserStandInOnPath() { ::setenv ("PATH", previousPath.toRawUTF8(), 1); }

    bool isReady() const { return ready; }

    BrowserStandInOnPath (const BrowserStandInOnPath&) = delete;
    BrowserStandInOnPath& operator= (const BrowserStandInOnPath&) = delete;

private:
    juce::String previousPath;
    bool ready = false;
};
} // namespace vqtest
