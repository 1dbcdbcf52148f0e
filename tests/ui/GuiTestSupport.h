#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
} // namespace guitest
