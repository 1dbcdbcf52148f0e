// JUCE's display, to make an error on it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "XWindowState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

extern char** environ;

// From tests/ui/XScreen.h, whose other declarations need JUCE without the X
// headers this file needs.
namespace guitest
{
void keepXErrorsOn (void* display);
}

namespace xstate
{
namespace
{
struct DisplayCloser
{
    // unique_ptr skips its deleter for null, so a connection that failed to open is never passed
    // to XCloseDisplay.
    void operator() (Display* display) const { XCloseDisplay (display); }
};

using Connection = std::unique_ptr<Display, DisplayCloser>;

Connection connect()
{
    // A null name means the display in $DISPLAY. The result can be null, which callers check
    // before they use it.
    Connection display (XOpenDisplay (nullptr));
    guitest::keepXErrorsOn (display.get());
    return display;
}

// The test's own connection for windows it makes, open for the process.
Display* ownDisplay()
{
    // The X server destroys a client's windows when its connection closes, so windows made for a
    // test can't hang on a short-lived connection.
    static Connection display = connect();
    return display.get();
}

// Gives an empty list for a missing property, one of another type and a failed request alike. At
// most 1024 ids are read.
std::vector<unsigned long> readWindows (Display* display, Window window, const char* property)
{
    std::vector<unsigned long> windows;
    const auto atom = XInternAtom (display, property, False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, window, atom, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        // Xlib delivers format 32 items as C longs, which are 8 bytes each on 64-bit Linux, hence
        // the cast to unsigned long rather than to a 32-bit type.
        if (type == XA_WINDOW && format == 32)
            windows.assign (reinterpret_cast<const unsigned long*> (data), reinterpret_cast<const unsigned long*> (data) + count);

        XFree (data);
    }

    return windows;
}

void setWindowProperty (Display* display, Window window, const char* property, Atom type, const std::vector<unsigned long>& items)
{
    // Format 32 data must be an array of longs here too, and the last argument counts items, not
    // bytes.
    XChangeProperty (display, window, XInternAtom (display, property, False), type, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (items.data()), (int) items.size());
}
} // namespace

WindowManager::WindowManager()
{
    // posix_spawnp takes pointers to non-const char, so the arguments are writable arrays instead
    // of literals.
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = { program, noSession, nullptr };

    // Passing environ on gives the child the same $DISPLAY as the test.
    if (::posix_spawnp (&pid, "openbox", nullptr, nullptr, argv, environ) != 0)
    {
        // The value of pid is unspecified after a failed spawn; -1 tells the destructor that there
        // is no child.
        pid = -1;
        return;
    }

    // Ready once it has taken the screen and says what it supports.
    Connection display = connect();

    // Up to 1000 tries with 20 ms between them, so about 20 seconds before running is left false.
    // Without a connection the loop does not start.
    for (int i = 0; i < 1000 && display != nullptr && ! running; ++i)
    {
        const auto root = DefaultRootWindow (display.get());
        running = ! readWindows (display.get(), root, "_NET_SUPPORTING_WM_CHECK").empty();

        if (! running)
            ::usleep (20000);
    }
}

WindowManager::~WindowManager()
{
    // The check matters: kill with -1 would signal every process this user may signal.
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        // Waiting reaps the child and makes sure it has let go of the screen before another window
        // manager is started.
        int status = 0;
        ::waitpid (pid, &status, 0);
    }
}

unsigned long makeWindow (const WindowHints& hints)
{
    auto* display = ownDisplay();

    if (display == nullptr)
        return 0;

    const auto screen = DefaultScreen (display);
    const auto window = XCreateSimpleWindow (display, RootWindow (display, screen), hints.bounds.getX(), hints.bounds.getY(),
                                             (unsigned int) hints.bounds.getWidth(), (unsigned int) hints.bounds.getHeight(), 0,
                                             BlackPixel (display, screen), WhitePixel (display, screen));
    XStoreName (display, window, hints.name.toRawUTF8());

    // A window manager gives focus only to windows that take input.
    XWMHints wmHints {};
    wmHints.flags = InputHint;
    wmHints.input = True;
    XSetWMHints (display, window, &wmHints);

    // The hints are set before the window is mapped, so the window manager finds them when it
    // first looks at the window.
    if (hints.pid != 0)
        setWindowProperty (display, window, "_NET_WM_PID", XA_CARDINAL, { (unsigned long) hints.pid });

    if (hints.transientFor != 0)
        XSetTransientForHint (display, window, (Window) hints.transientFor);

    if (hints.clientLeader != 0)
        setWindowProperty (display, window, "WM_CLIENT_LEADER", XA_WINDOW, { hints.clientLeader });

    XMapWindow (display, window);
    // This waits for the X server, not for the window manager, which handles the new window in its
    // own time; isManaged tells when it has.
    XSync (display, False);
    return window;
}

void activate (unsigned long window)
{
    auto* display = ownDisplay();

    if (display == nullptr)
        return;

    // Zeroed, so the data fields not set below, such as the requestor's own active window, read as
    // none.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) window;
    event.xclient.message_type = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager obeys
    event.xclient.data.l[1] = CurrentTime;
    // Sent to the root with these two masks, the message reaches the window manager, which selects
    // for them. It is only a request: activeWindow may still give the old window right after this
    // returns.
    XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync (display, False);
}

unsigned long activeWindow()
{
    Connection display = connect();

    if (display == nullptr)
        return 0;

    const auto active = readWindows (display.get(), DefaultRootWindow (display.get()), "_NET_ACTIVE_WINDOW");
    // A property that holds 0 and a missing one both come out as 0.
    return active.empty() ? 0 : active.front();
}

bool isManaged (unsigned long window)
{
    Connection display = connect();

    if (display == nullptr)
        return false;

    const auto state = XInternAtom (display.get(), "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The property's type is the WM_STATE atom itself, so it serves as name and type. Only its
    // presence counts, not the state in it, so a minimised window is managed too.
    const bool found = XGetWindowProperty (display.get(), (Window) window, state, 0, 2, False, state, &type, &format, &count,
                                           &after, &data) == Success
                       && type == state && count > 0;

    if (data != nullptr)
        XFree (data);

    return found;
}

juce::Rectangle<int> managedWindowOfProcess (int pid)
{
    juce::Rectangle<int> largest;
    auto display = connect();

    if (display == nullptr)
        return largest;

    for (const auto window : readWindows (display.get(), DefaultRootWindow (display.get()), "_NET_CLIENT_LIST_STACKING"))
    {
        // Stays 0 for a window without a usable _NET_WM_PID, which then matches no real process
        // id.
        long windowPid = 0;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display.get(), window, XInternAtom (display.get(), "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                &type, &format, &count, &after, &data) == Success && data != nullptr)
        {
            if (type == XA_CARDINAL && format == 32 && count == 1)
                windowPid = *reinterpret_cast<const long*> (data);

            XFree (data);
        }

        XWindowAttributes attributes {};

        // The pid is compared first, so attributes are asked for only on this process's windows.
        // IsViewable leaves out windows that are unmapped or have an unmapped ancestor.
        if (windowPid != pid || XGetWindowAttributes (display.get(), window, &attributes) == 0
            || attributes.map_state != IsViewable)
            continue;

        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, which is often the window
        // manager's frame. Translating the window's own corner 0, 0 gives its place on the root;
        // the size stays that of the window without its frame.
        XTranslateCoordinates (display.get(), window, DefaultRootWindow (display.get()), 0, 0, &x, &y, &child);
        const juce::Rectangle<int> bounds (x, y, attributes.width, attributes.height);

        // Compared by area: 300 x 200 (60000) replaces 200 x 200 (40000). On a tie the earlier
        // one, lower in the stack, is kept.
        if (bounds.getWidth() * bounds.getHeight() > largest.getWidth() * largest.getHeight())
            largest = bounds;
    }

    return largest;
}

std::vector<unsigned long> stackingOrder()
{
    Connection display = connect();

    if (display == nullptr)
        return {};

    return readWindows (display.get(), DefaultRootWindow (display.get()), "_NET_CLIENT_LIST_STACKING");
}

void setRootHints (const juce::StringArray& supported, unsigned long active)
{
    // The lasting connection is used because a server that loses its last client may reset, and
    // the root's properties would go with it.
    auto* display = ownDisplay();

    if (display == nullptr)
        return;

    std::vector<unsigned long> atoms;

    for (const auto& name : supported)
        atoms.push_back (XInternAtom (display, name.toRawUTF8(), False));

    const auto root = DefaultRootWindow (display);
    setWindowProperty (display, root, "_NET_SUPPORTED", XA_ATOM, atoms);
    // With active at 0 the property is still written, holding one zero, which activeWindow reads
    // as none.
    setWindowProperty (display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, { active });
    XSync (display, False);
}

void causeErrorOnJucesConnection()
{
    // Looks for JUCE's window system without creating one, so nothing happens when JUCE has no
    // display open.
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    // A window id that no client has: BadWindow.
    XGetWindowProperty (display, (Window) 0x1fffffff, XA_WM_NAME, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);

    if (data != nullptr)
        XFree (data);

    XSync (display, False);
}

bool internAtoms (const juce::StringArray& names)
{
    // Kept open for the process: an X server without clients resets and
    // forgets every atom made meanwhile, and JUCE connects only later.
    static Connection display = connect();

    if (display == nullptr)
        return false;

    // False as the last argument creates the atom when it is missing. The first failure ends the
    // loop, and atoms made before it remain.
    for (const auto& name : names)
        if (XInternAtom (display.get(), name.toRawUTF8(), False) == None)
            return false;

    XSync (display.get(), False);
    return true;
}

juce::StringArray windowStateOf (unsigned long window)
{
    juce::StringArray names;
    Connection display = connect();

    if (display == nullptr)
        return names;

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // True asks for the atom only if it exists. Creating it here would change what JUCE finds on
    // the server, and without the atom no window can have the property.
    const auto state = XInternAtom (display.get(), "_NET_WM_STATE", True);

    if (state != None
        && XGetWindowProperty (display.get(), (Window) window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        if (type == XA_ATOM && format == 32)
        {
            // Atom is an unsigned long, so it matches the long-sized items of format 32.
            const auto* atoms = reinterpret_cast<const Atom*> (data);

            for (unsigned long i = 0; i < count; ++i)
            {
                if (auto* name = XGetAtomName (display.get(), atoms[i]))
                {
                    // The list takes its own copy of the text before Xlib's buffer is freed.
                    names.add (name);
                    XFree (name);
                }
            }
        }

        XFree (data);
    }

    return names;
}
} // namespace xstate
