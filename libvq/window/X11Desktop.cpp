// JUCE's X11 declarations (its display, its atoms, its Xlib entry points)
// come with these headers only.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "libvq/window/X11Desktop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string_view>
#include <vector>

namespace vq::xdesktop
{
namespace
{
using juce::X11Symbols;

// The atoms JUCE's peer names without looking whether they exist (a missing
// WM_PROTOCOLS or WM_STATE gives BadAtom on every window), and those the
// library itself names.
const char* const atomNames[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
    "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "WM_CLIENT_LEADER"
};

struct LibraryAtoms
{
    ::Display* display = nullptr;
    Atom wmState = None, netWmState = None, above = None, supported = None, activeWindow = None, pid = None,
         clientLeader = None;
};

// Set by prepareDisplay for JUCE's connection of the moment.
LibraryAtoms libraryAtoms;

std::atomic<int> droppedErrors { 0 };

// Xlib asks a connection's error converter before the process's error
// handler, and drops the error when it answers False. Only the library's
// connection gets this one.
Bool dropError (::Display*, XErrorEvent*, void*)
{
    ++droppedErrors;
    return False;
}

// Entry points JUCE's table lacks, from the libX11 JUCE has loaded. Looked
// up at each use: JUCE unloads the library when its loop ends.
template <typename Function>
Function xlibFunction (const char* name)
{
    Function function = nullptr;

    if (auto* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
    {
        function = reinterpret_cast<Function> (::dlsym (xlib, name));
        ::dlclose (xlib);
    }

    return function;
}

void keepErrorsFromTheProcess (::Display* display)
{
    using Converter = Bool (*) (::Display*, XErrorEvent*, void*);
    using SetConverter = Converter (*) (::Display*, int, Converter);
    const auto setConverter = xlibFunction<SetConverter> ("XESetWireToError");

    if (setConverter == nullptr)
        return;

    // Core errors and every extension's: an extension that converts its own
    // errors had them reach the process's handler afterwards.
    for (int code = 1; code < 256; ++code)
        setConverter (display, code, dropError);
}

::Display* libraryDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return nullptr;

    if (display != libraryAtoms.display)
        prepareDisplay();

    return libraryAtoms.display == display ? display : nullptr;
}

// A property of 32-bit items of the given type; empty when the window has
// none of that type or is gone.
std::vector<unsigned long> readProperty (::Display* display, ::Window window, Atom property, Atom type, long maxItems)
{
    std::vector<unsigned long> items;

    if (window == None || property == None)
        return items;

    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    if (X11Symbols::getInstance()->xGetWindowProperty (display, window, property, 0, maxItems, False, type, &actualType,
                                                       &format, &count, &after, &data) != Success)
        return items;

    if (data != nullptr)
    {
        // Xlib hands 32-bit items over as longs.
        if (actualType == type && format == 32)
        {
            const auto* values = reinterpret_cast<const unsigned long*> (data);
            items.assign (values, values + count);
        }

        X11Symbols::getInstance()->xFree (data);
    }

    return items;
}

bool contains (const std::vector<unsigned long>& items, unsigned long item)
{
    return std::find (items.begin(), items.end(), item) != items.end();
}

::Window windowOf (const juce::ComponentPeer& peer)
{
    return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
}

bool belongsToThisProcess (::Display* display, ::Window window)
{
    const auto self = (unsigned long) ::getpid();
    const auto ownedBySelf = [&] (::Window w) { return contains (readProperty (display, w, libraryAtoms.pid, XA_CARDINAL, 1), self); };

    if (ownedBySelf (window))
        return true;

    for (const auto link : { (Atom) XA_WM_TRANSIENT_FOR, libraryAtoms.clientLeader })
    {
        const auto linked = readProperty (display, window, link, XA_WINDOW, 1);

        if (! linked.empty() && linked.front() != None && linked.front() != window && ownedBySelf (linked.front()))
            return true;
    }

    return false;
}
} // namespace

void prepareDisplay()
{
    auto* system = juce::XWindowSystem::getInstance();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    keepErrorsFromTheProcess (display);

    auto* x = X11Symbols::getInstance();
    std::vector<Atom> atoms;

    for (const auto* name : atomNames)
        atoms.push_back (x->xInternAtom (display, name, False));

    // JUCE looked its atoms up when it connected, perhaps before they
    // existed; the object is JUCE's own and not const, only handed out so.
    const_cast<juce::XWindowSystemUtilities::Atoms&> (system->getAtoms()) = juce::XWindowSystemUtilities::Atoms (display);

    const auto atom = [&] (const char* name)
    {
        for (size_t i = 0; i < std::size (atomNames); ++i)
            if (std::string_view (atomNames[i]) == name)
                return atoms[i];

        return (Atom) None;
    };

    libraryAtoms.display = display;
    libraryAtoms.wmState = atom ("WM_STATE");
    libraryAtoms.netWmState = atom ("_NET_WM_STATE");
    libraryAtoms.above = atom ("_NET_WM_STATE_ABOVE");
    libraryAtoms.supported = atom ("_NET_SUPPORTED");
    libraryAtoms.activeWindow = atom ("_NET_ACTIVE_WINDOW");
    libraryAtoms.pid = atom ("_NET_WM_PID");
    libraryAtoms.clientLeader = atom ("WM_CLIENT_LEADER");
}

int droppedErrorCount()
{
    return droppedErrors.load();
}

Foreground foreground()
{
    auto* display = libraryDisplay();

    if (display == nullptr)
        return Foreground::unknown;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto root = X11Symbols::getInstance()->xDefaultRootWindow (display);
    const auto supported = readProperty (display, root, libraryAtoms.supported, XA_ATOM, 4096);

    // A manager that names the active window and changes states, but not
    // the one state asked for, would take the message and ignore it, every
    // time the rule looks again.
    if (! contains (supported, libraryAtoms.activeWindow) || ! contains (supported, libraryAtoms.netWmState)
        || ! contains (supported, libraryAtoms.above))
        return Foreground::unknown;

    const auto active = readProperty (display, root, libraryAtoms.activeWindow, XA_WINDOW, 1);

    if (active.empty() || active.front() == None)
        return Foreground::other;

    return belongsToThisProcess (display, active.front()) ? Foreground::host : Foreground::other;
}

bool isAbove (const juce::ComponentPeer& peer)
{
    auto* display = libraryDisplay();

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    return contains (readProperty (display, windowOf (peer), libraryAtoms.netWmState, XA_ATOM, 64), libraryAtoms.above);
}

bool setAbove (const juce::ComponentPeer& peer, bool above)
{
    auto* display = libraryDisplay();

    if (display == nullptr)
        return false;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = X11Symbols::getInstance();
    const auto window = windowOf (peer);
    auto states = readProperty (display, window, libraryAtoms.netWmState, XA_ATOM, 64);

    if (contains (states, libraryAtoms.above) == above)
        return false;

    // The window manager marks a window it manages with WM_STATE and takes
    // it away when the window is withdrawn (hidden).
    const bool managed = ! readProperty (display, window, libraryAtoms.wmState, libraryAtoms.wmState, 2).empty();

    if (managed)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = window;
        event.xclient.message_type = libraryAtoms.netWmState;
        event.xclient.format = 32;
        event.xclient.data.l[0] = above ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
        event.xclient.data.l[1] = (long) libraryAtoms.above;
        event.xclient.data.l[2] = 0;
        event.xclient.data.l[3] = 1;             // from an ordinary application

        x->xSendEvent (display, x->xDefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    else
    {
        if (above)
            states.push_back (libraryAtoms.above);
        else
            states.erase (std::remove (states.begin(), states.end(), libraryAtoms.above), states.end());

        x->xChangeProperty (display, window, libraryAtoms.netWmState, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*> (states.data()), (int) states.size());
    }

    x->xFlush (display);
    return true;
}

void raise (const juce::ComponentPeer& peer)
{
    using RaiseWindow = int (*) (::Display*, ::Window);
    const auto raiseWindow = xlibFunction<RaiseWindow> ("XRaiseWindow");
    auto* display = libraryDisplay();

    if (display == nullptr || raiseWindow == nullptr)
        return;

    juce::XWindowSystemUtilities::ScopedXLock lock;
    raiseWindow (display, windowOf (peer));
    X11Symbols::getInstance()->xFlush (display);
}
} // namespace vq::xdesktop
