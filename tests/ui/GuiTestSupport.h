#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

// What the tests that open real windows under Xvfb share.
namespace guitest
{
// JUCE installs an X error handler only in stand-alone applications; a
// plug-in relies on its host's. Under a bare Xvfb without a window manager
// JUCE asks for window-manager atoms that do not exist, and Xlib's default
// handler would end the process, so the test installs a quiet one as a host
// does.
inline void ignoreXErrors()
{
    juce::Desktop::getInstance(); // connects to the display, loading Xlib

    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });

        ::dlclose (xlib);
    }
}

// Pumps the message loop until the condition holds or a minute passes. The
// deadline is for a slow machine under load (Mesa's software renderer then
// takes its time); a wait ends as soon as the condition holds.
template <typename Condition>
bool waitFor (Condition&& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;

    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    return condition();
}

// Writes the image as a PNG file, replacing an older one; false on failure.
inline bool savePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        return false;

    stream.flush();
    return file.getSize() > 0;
}
// Runs `body (scheme, scale, file name stem)` for each colour scheme at UI
// scales 1 and 2, the stem naming both ("tandem-glow-x2").
template <typename Body>
void forEachSchemeAndScale (Body&& body)
{
    const char* names[] = { "corvell", "modern", "tandem-glow" };

    for (int scheme = 0; scheme < 3; ++scheme)
    {
        for (float scale : { 1.0f, 2.0f })
        {
            const auto stem = juce::String (names[scheme]) + "-x" + juce::String ((int) scale);
            SCOPED_TRACE (stem);
            body (scheme, scale, stem);
        }
    }
}
} // namespace guitest
