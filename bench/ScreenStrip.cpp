/*
 * Counts exact-colour pixels by copying a strip one pixel high from the root window on each call,
 * over a connection held for the object's lifetime.
 */
#include "ScreenStrip.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct ScreenStrip::Connection
{
    Display* display = XOpenDisplay (nullptr);
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

ScreenStrip::ScreenStrip() : connection (std::make_unique<Connection>()) {}
ScreenStrip::~ScreenStrip() = default;

void ScreenStrip::ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

bool ScreenStrip::isConnected() const
{
    return connection->display != nullptr;
}

int ScreenStrip::countPixels (int x, int y, int width, unsigned int rgb) const
{
    auto* display = connection->display;

    if (display == nullptr || width <= 0)
        return 0;

    // A strip reaching off the screen raises an X error, so the null check below needs a handler
    // that returns.
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned int) width, 1, AllPlanes, ZPixmap);

    if (image == nullptr)
        return 0;

    int count = 0;

    // The mask drops bits above the colour, so 0xff2d2e30 matches 0x2d2e30.
    for (int i = 0; i < width; ++i)
        if ((XGetPixel (image, i, 0) & 0xffffff) == rgb)
            ++count;

    XDestroyImage (image);
    return count;
}
