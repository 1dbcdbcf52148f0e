#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The window manager hints of X windows, read through a connection of the
// test's own, as a window manager would read them. Xlib stays in the .cpp.
namespace xstate
{
// Makes these atoms exist on the server. JUCE sets only hints whose atoms
// exist already, and without a window manager nobody else makes them: call
// this before JUCE opens its display. The connection stays open for the
// process, so that the server keeps them.
bool internAtoms (const juce::StringArray& names);

// The names of the atoms in the window's _NET_WM_STATE; empty when it has
// none or the server cannot be reached.
juce::StringArray windowStateOf (unsigned long window);

// A window manager of the test's own on $DISPLAY (Debian's openbox), running
// from construction until destruction.
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    // Started and managing the screen (it says so on the root window).
    bool isRunning() const { return running; }

    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

private:
    int pid = -1;
    bool running = false;
};

// What a host's toolkit sets on its top-level windows.
struct WindowHints
{
    juce::String name;
    int pid = 0;                        // _NET_WM_PID, 0 for none
    unsigned long transientFor = 0;     // WM_TRANSIENT_FOR, 0 for none
    unsigned long clientLeader = 0;     // WM_CLIENT_LEADER, 0 for none
    juce::Rectangle<int> bounds { 100, 100, 300, 200 };
};

// Makes and shows a top-level window on the test's own connection, which
// stays open for the process; 0 on failure.
unsigned long makeWindow (const WindowHints& hints);

// Asks the window manager to make the window the active one, as a pager or
// a click on it would.
void activate (unsigned long window);

// The window manager's active window (_NET_ACTIVE_WINDOW on the root), 0 for none.
unsigned long activeWindow();

// The bounds on the root of the mapped window of this process (by its
// _NET_WM_PID) that the window manager manages, the largest if several;
// empty when there is none.
juce::Rectangle<int> managedWindowOfProcess (int pid);

// Whether a window manager manages the window (it carries WM_STATE).
bool isManaged (unsigned long window);

// The managed windows in stacking order, bottom first
// (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> stackingOrder();

// The root window's _NET_SUPPORTED and _NET_ACTIVE_WINDOW, as a window
// manager writes them, for a server that has none.
void setRootHints (const juce::StringArray& supported, unsigned long active);

// Sends a request that fails (a property of a window that does not exist)
// on JUCE's connection, as a window that has just gone can make the library
// do, and waits for the server's answer.
void causeErrorOnJucesConnection();
} // namespace xstate
