/*
 * Looks at the X server over Xlib connections apart from JUCE's, to read pixels, top-level windows
 * and clipboard text, and to send a window an empty message. The three readers each open a
 * connection with connect() and drop it on return, so they share no state, while nudgeWindow keeps
 * one. A request on these connections reports failure through its return value alone, so the code
 * tests those values, and a reader that gets no connection returns an empty result.
 */
#include "XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xlibint.h>

#include <future>
#include <memory>

#include <poll.h>

namespace guitest
{
namespace
{
struct DisplayCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};

using Connection = std::unique_ptr<Display, DisplayCloser>;

// Xlib calls this hook when an error arrives, before the process's error handler. False tells it
// that the error needs no further handling, so the handler is not called.
Bool dropError (Display*, XErrorEvent*, xError*)
{
    return False;
}

// The null name makes Xlib use $DISPLAY. The result is null when that fails, so callers check it
// before use.
Connection connect()
{
    Connection display (XOpenDisplay (nullptr));
    keepXErrorsOn (display.get());
    return display;
}

// Counts the zero bits below a channel's mask: 0xff0000 gives 16 and 0xff gives 0. The test for
// zero keeps an empty mask from looping forever.
int channelShift (unsigned long mask)
{
    int shift = 0;

    while (mask != 0 && (mask & 1) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return shift;
}

juce::String windowName (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const auto netName = XInternAtom (display, "_NET_WM_NAME", False);
    const auto utf8 = XInternAtom (display, "UTF8_STRING", False);

    // The length is in units of four bytes, so this reads up to 4096 bytes. A property of another
    // type comes back with no items, which leaves the name empty.
    if (XGetWindowProperty (display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        // The count is in bytes but the String takes it as a limit in characters. Text with
        // multibyte characters ends earlier, at the zero byte Xlib adds after the data.
        juce::String name (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data)), (size_t) count);
        XFree (data);

        // An empty name falls through to the older WM_NAME below.
        if (name.isNotEmpty())
            return name;
    }

    char* plain = nullptr;

    if (XFetchName (display, window, &plain) != 0 && plain != nullptr)
    {
        juce::String name (plain);
        XFree (plain);
        return name;
    }

    return {};
}

// The process that made the window, as its toolkit noted it (0 when none).
int windowProcess (Display* display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int pid = 0;

    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                            &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        // Xlib hands out 32-bit items as an array of unsigned long, which is 64 bits wide on
        // 64-bit Linux, hence the cast to that type.
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = (int) *reinterpret_cast<unsigned long*> (data);

        XFree (data);
    }

    return pid;
}
} // namespace

juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto display = connect();

    if (display == nullptr || area.isEmpty())
        return {};

    // An area reaching outside the root window makes the request fail, which gives null here.
    auto* image = XGetImage (display.get(), DefaultRootWindow (display.get()), area.getX(), area.getY(),
                             (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    // Left uncleared because the loops below write every pixel.
    juce::Image result (juce::Image::ARGB, area.getWidth(), area.getHeight(), false);
    const int redShift = channelShift (image->red_mask);
    const int greenShift = channelShift (image->green_mask);
    const int blueShift = channelShift (image->blue_mask);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // Masking and then shifting brings a channel down to 0..255 when it has eight bits:
            // 0x336699 with red mask 0xff0000 gives 0x330000, then 0x33.
            const auto pixel = XGetPixel (image, x, y);
            result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel & image->red_mask) >> redShift),
                                                   (juce::uint8) ((pixel & image->green_mask) >> greenShift),
                                                   (juce::uint8) ((pixel & image->blue_mask) >> blueShift),
                                                   (juce::uint8) 255));
        }
    }

    XDestroyImage (image);
    return result;
}

// Code 0 means success, so the hooks start at 1. A null display is ignored, which lets connect()
// call this before anyone has checked the connection.
void keepXErrorsOn (void* opaqueDisplay)
{
    if (auto* display = static_cast<Display*> (opaqueDisplay))
        for (int code = 1; code < 256; ++code)
            XESetWireToError (display, code, dropError);
}

std::vector<TopLevelWindow> topLevelWindows()
{
    std::vector<TopLevelWindow> result;
    auto display = connect();

    if (display == nullptr)
        return result;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const auto rootWindow = DefaultRootWindow (display.get());

    if (XQueryTree (display.get(), rootWindow, &root, &parent, &children, &count) == 0)
        return result;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};

        // The window may have gone since the tree was read; it is left out and the rest still
        // count.
        if (XGetWindowAttributes (display.get(), children[i], &attributes) == 0)
            continue;

        int x = 0, y = 0;
        Window child = 0;
        // Translating the window's own origin gives the corner inside its border, which is where
        // its width and height are measured from.
        XTranslateCoordinates (display.get(), children[i], rootWindow, 0, 0, &x, &y, &child);

        result.push_back ({ windowName (display.get(), children[i]),
                            { x, y, attributes.width, attributes.height },
                            attributes.map_state == IsViewable,
                            windowProcess (display.get(), children[i]) });
    }

    if (children != nullptr)
        XFree (children);

    return result;
}

// The waiting happens on another thread because the clipboard's owner may be this very process:
// its message loop has to run to answer the request.
juce::String readClipboard (const std::function<void()>& pump, int timeoutMs)
{
    auto reader = std::async (std::launch::async, [timeoutMs]() -> juce::String
    {
        auto display = connect();

        if (display == nullptr)
            return {};

        auto* d = display.get();
        // Never mapped; it only gives the owner a place to store the answer.
        const auto window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0);
        const auto clipboard = XInternAtom (d, "CLIPBOARD", False);
        const auto utf8 = XInternAtom (d, "UTF8_STRING", False);
        const auto property = XInternAtom (d, "CORVELL_TEST_CLIPBOARD", False);

        XConvertSelection (d, clipboard, utf8, property, window, CurrentTime);
        XFlush (d);

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        juce::String text;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // XNextEvent would block on an empty queue, past the deadline. Polling only when
            // nothing is queued avoids sleeping on events Xlib has already read, and the 20 ms
            // limit brings the loop back to the deadline.
            if (XPending (d) == 0)
            {
                pollfd descriptor { ConnectionNumber (d), POLLIN, 0 };
                ::poll (&descriptor, 1, 20);
                continue;
            }

            XEvent event {};
            XNextEvent (d, &event);

            if (event.type != SelectionNotify || event.xselection.requestor != window)
                continue;

            // None means that there is no owner or that it refused the conversion; the text then
            // stays empty.
            if (event.xselection.property != None)
            {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;

                if (XGetWindowProperty (d, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                                        &after, &data) == Success
                    && data != nullptr)
                {
                    text = juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data)), (size_t) count);
                    XFree (data);
                }
            }

            break;
        }

        XDestroyWindow (d, window);
        return text;
    });

    // A wait of zero only asks whether the thread is done, so `pump` must return regularly for the
    // answer to be noticed.
    while (reader.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        pump();

    return reader.get();
}

void nudgeWindow (juce::ComponentPeer& peer)
{
    // One connection for the process; it closes with it.
    static Connection connection = connect();

    // A failed first attempt is kept too, so later calls do nothing; $DISPLAY must be right before
    // the first call.
    if (connection == nullptr)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) peer.getNativeHandle();
    event.xclient.message_type = None;
    event.xclient.format = 32;
    // With an empty event mask the server sends the event to the client that created the window,
    // whatever events it selected.
    XSendEvent (connection.get(), event.xclient.window, False, NoEventMask, &event);
    // No reply is awaited here, so without the flush the message could stay in Xlib's buffer.
    XFlush (connection.get());
}
} // namespace guitest
