#pragma once

namespace juce
{
class ComponentPeer;
}

// The library's own dealings with the X server, beside JUCE's X11 peer: its
// connection is JUCE's. A host may run with Xlib's default error handler,
// which ends the process on any X error, so nothing here may cause one that
// reaches it. Message thread only. Xlib stays in the .cpp, so that its
// macros never meet the rest of the library.
namespace vq::xdesktop
{
// Run before the library puts a window on the desktop, each time: makes the
// atoms the library's windows name exist on the server (on a server without
// a window manager nobody else makes them, and a request that names a
// missing atom is an error), and keeps every X error of the library's
// connection away from the process's error handler.
void prepareDisplay();

// The X errors of the library's connection kept from the process's error
// handler since the library was loaded.
int droppedErrorCount();

enum class Foreground
{
    unknown, // the window manager does not say which window is active, cannot
             // change a window's state in place, or has no above state
    host,    // the active window belongs to this process
    other    // another process's window is active, or none is
};

// Which process the window manager's active window belongs to: this one by
// the window's _NET_WM_PID, or by that of its transient-for or client-leader
// window.
Foreground foreground();

// Whether the window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE.
bool isAbove (const juce::ComponentPeer& peer);

// Puts the window into the "above" state or takes it out, in place: a window
// the window manager manages is changed through its _NET_WM_STATE message,
// one it does not (hidden) by its own property, which the manager reads when
// the window is shown. Nothing happens when the window is in that state
// already; true when something was asked.
bool setAbove (const juce::ComponentPeer& peer, bool above);

// Raises the window to the top of its layer.
void raise (const juce::ComponentPeer& peer);
} // namespace vq::xdesktop
